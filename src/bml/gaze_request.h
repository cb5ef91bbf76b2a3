#pragma once

#include <memory>
#include <string>

#include "avatera_export.h"
#include "bml/controller_request.h"

namespace BML {

// A gaze played on a character's scheduler, or, with a fade interval above 0, a fade of the
// character's existing gaze controller named like this request's controller (its handle):
// such a request makes no track of its own.
class AVATERA_API GazeRequest : public MeControllerRequest {
 public:
  using MeControllerRequest::MeControllerRequest;

  void realize_impl(const std::shared_ptr<BmlRequest>& request, AvScene* scene) override;

  // Seconds; above 0 makes the request a pure fade.
  float fadeInterval = -1.0f;
  // 1 fades in, 0 fades out.
  int fadeDirection = 0;
};

}  // namespace BML
