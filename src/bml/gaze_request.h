#pragma once

#include <memory>
#include <string>

#include "avatera_export.h"
#include "bml/controller_request.h"

namespace BML {

// A gaze on the character's gaze scheduler. With a fade interval above 0 it is a pure fade of
// the gaze already in the character's tree under the controller's handle: at its start that
// gaze fades in or out (now, or scheduled at the start when that lies ahead) and no track is
// added.
class AVATERA_API GazeRequest : public MeControllerRequest {
 public:
  GazeRequest(const std::string& uniqueId, const std::string& localId, MeController* controller,
              MeCtScheduler2* gazeScheduler, const BehaviorSyncPoints& syncPoints);

  void realize_impl(const std::shared_ptr<BmlRequest>& request, AvScene* scene) override;

  // Seconds; 0 for no fade.
  float fadeInterval = 0.0f;
  // 1 fade in, 0 fade out.
  int fadeDirection = 0;
};

}  // namespace BML
