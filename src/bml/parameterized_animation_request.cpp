/*
 * Turns a head movement with sync points into one call on the parameterized-animation controller.
 * Realizing looks the named state up in the scene's blend manager, checks its shape, derives the
 * hold time z and a start offset from the sync points, and schedules the state. A failed check
 * returns before the controller is touched.
 */
#include "bml/parameterized_animation_request.h"

#include <vector>

#include "bml/behavior_scheduler.h"
#include "gm/kcom_log.h"
#include "scene/av_scene.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/me_ct_param_animation.h"
#include "synthesis/pa_blend.h"

namespace BML {

ParameterizedAnimationRequest::ParameterizedAnimationRequest(
    const std::string& uniqueId, const std::string& localId, MeCtParamAnimation* controller,
    const std::string& stateName, double x, double y, double z,
    const BehaviorSyncPoints& syncPoints)
    : BehaviorRequest(uniqueId, localId, syncPoints),
      x(x),
      y(y),
      z(z),
      _controller(controller),
      _stateName(stateName) {
  // The matching unref is in the destructor; a null controller is accepted here and makes
  // realize_impl return without playing.
  if (_controller) _controller->ref();
  // The document's own sync points place the movement; the state's clock fills the rest.
  setScheduler(std::make_shared<BehaviorSchedulerConstantSpeed>(0, 0, 0, 0, 0, 0, 0));
}

ParameterizedAnimationRequest::~ParameterizedAnimationRequest() {
  if (_controller) _controller->unref();
}

void ParameterizedAnimationRequest::realize_impl(const std::shared_ptr<BmlRequest>&,
                                                 AvScene* scene) {
  AvAnimationBlendManager* blends = scene ? scene->getBlendManager() : nullptr;
  PABlend* state = blends ? blends->getBlend(_stateName) : nullptr;
  if (!state) {
    LOG("ParameterizedAnimationRequest::realize_impl ERR: Can't find state name %s",
        _stateName.c_str());
    return;
  }
  if (state->getType() != 2) {
    LOG("ParameterizedAnimationRequest::realize_impl ERR: state %s is not a 3D state.",
        _stateName.c_str());
    return;
  }
  if (state->getNumKeys() != 4) {
    LOG("ParameterizedAnimationRequest::realize_impl ERR: state %s has %d keys; a parameterized "
        "animation state needs 4 keys (start, stroke, relax, end).",
        _stateName.c_str(), state->getNumKeys());
    return;
  }
  if (!_controller) return;
  // Both spans count from the start point: index 3 is the stroke and 5 the relax. Start 2.0,
  // stroke 2.5 and relax 3.25 give spans of 0.5 and 1.25, hence z = 0.75.
  const double start = behav_syncs.standardTime(0);
  const double relaxSpan = behav_syncs.standardTime(5) - start;
  const double strokeSpan = behav_syncs.standardTime(3) - start;
  double offset = 0.0;
  // z is the time held between stroke and relax when the document gives both.
  if (strokeSpan > 0 && relaxSpan > 0 && relaxSpan >= strokeSpan) z = relaxSpan - strokeSpan;
  const bool strokeOnly = strokeSpan > 0 && !(relaxSpan > 0);
  if (!strokeOnly && relaxSpan > 0) {
    // z must be final here because the weights are computed from it; a stroke at the start leaves
    // no hold.
    if (strokeSpan == 0) z = 0;
    std::vector<double> weights(size_t(state->getNumMotions()), 0.0);
    if (state->getWeightsFromParameters(x, y, z, weights)) {
      // The blended clock's keys are the weighted sums of the motions' keys.
      double blendedStart = 0.0, blendedRelax = 0.0;
      const std::vector<std::vector<double>>& keys = state->getKeys();
      for (size_t i = 0; i < keys.size() && i < weights.size(); ++i) {
        // Key 2, the relax key, is read below, so a motion with fewer than three keys adds
        // nothing.
        if (keys[i].size() < 3) continue;
        blendedStart += weights[i] * keys[i][0];
        blendedRelax += weights[i] * keys[i][2];
      }
      const double need = blendedRelax - blendedStart;
      // The offset is the part of the span that the blend does not need: 1.25 with a need of 0.8
      // leaves 0.45. A span that is too short would give a negative value, and 0 is used instead.
      offset = relaxSpan - need;
      if (offset < 0) {
        LOG("parse_bml_head Warning: parameterized head nod stroke time %f is not big enough for "
            "current parameter setting, it needs %f to arrive relax. Put startTime to 0 now.",
            relaxSpan, need);
        offset = 0;
      }
    }
  }
  _controller->schedule(state, PABlendData::Once, PABlendData::Now, PABlendData::Overwrite,
                        "spine4", true, x, y, z, offset);
}

}  // namespace BML
