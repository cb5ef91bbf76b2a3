#pragma once

#include "avatera_export.h"
#include "bml/controller_request.h"

namespace BML {

// An animation tag's motion, played on the character's motion scheduler.
class AVATERA_API MotionRequest : public MeControllerRequest {
 public:
  using MeControllerRequest::MeControllerRequest;
};

}  // namespace BML
