#pragma once

#include <memory>
#include <string>

#include "avatera_export.h"
#include "bml/behavior_request.h"

class MeCtParamAnimation;

namespace BML {

// A head movement played as a state of the scene's blend manager on the character's head
// parameterized-animation controller, once and at once, with (x, y, z) as its parameter point.
// The request holds a counted reference on the controller until it is destroyed.
class AVATERA_API ParameterizedAnimationRequest : public BehaviorRequest {
 public:
  ParameterizedAnimationRequest(const std::string& uniqueId, const std::string& localId,
                                MeCtParamAnimation* controller, const std::string& stateName,
                                double x, double y, double z,
                                const BehaviorSyncPoints& syncPoints);
  ~ParameterizedAnimationRequest() override;
  ParameterizedAnimationRequest(const ParameterizedAnimationRequest&) = delete;
  ParameterizedAnimationRequest& operator=(const ParameterizedAnimationRequest&) = delete;

  // A missing state, one that is not 3-D or one without exactly 4 keys (start, stroke, relax,
  // end) is logged and nothing plays; the block goes on.
  void realize_impl(const std::shared_ptr<BmlRequest>& request, AvScene* scene) override;
  // The state ends on its own: nothing to fade or remove.
  void unschedule(AvScene*, const std::shared_ptr<BmlRequest>&, double) override {}

  MeCtParamAnimation* getController() const { return _controller; }
  const std::string& getStateName() const { return _stateName; }
  double x, y, z;

 private:
  MeCtParamAnimation* _controller;
  std::string _stateName;
};

}  // namespace BML
