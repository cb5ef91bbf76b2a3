/*
 * Turns two kinds of XML element into behaviours of a block. parse_bml_param checks its values
 * against a general parameter of the scene and wraps a channel writer in a controller request for
 * the character's parameter scheduler. parse_bml_states instead drives the character's param
 * animation controller while it reads, and returns an event request with empty messages that
 * carries the sync points. A null result from either means that nothing was built and the reason
 * was logged.
 */
#include "bml/bml_tag_parsers.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

#include <xercesc/dom/DOMElement.hpp>

#include "bml/bml_request.h"
#include "bml/bml_xml_constants.h"
#include "bml/controller_request.h"
#include "bml/event_request.h"
#include "controllers/me_ct_channel_writer.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"
#include "gm/xml_utils.h"
#include "scene/av_character.h"
#include "scene/av_general_param.h"
#include "scene/av_scene.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/me_ct_param_animation.h"
#include "synthesis/pa_blend.h"

namespace BML {

namespace {

std::string textOf(const XMLCh* name, const xercesc::DOMElement* element,
                   const std::string& byDefault = std::string()) {
  return xml_utils::xml_parse_string_default(name, element, byDefault);
}

// Changes ASCII letters only, so the result does not depend on the C locale and the bytes of
// multi-byte characters pass through.
std::string lowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// The default stands in for a missing or empty attribute only. Text that is present but is no
// number reads as 0, so a speed of "fast" gives 0 and not the default 1.
double numberOf(const XMLCh* name, const xercesc::DOMElement* element, double byDefault) {
  const std::string text = textOf(name, element);
  return text.empty() ? byDefault : gm_atof(text.c_str());
}

}  // namespace

std::shared_ptr<MeControllerRequest> parse_bml_param(const xercesc::DOMElement* element,
                                                     const std::string& uniqueId,
                                                     const BehaviorSyncPoints& syncPoints,
                                                     bool /*required*/,
                                                     const std::shared_ptr<BmlRequest>& request,
                                                     AvScene* scene) {
  const std::string name = textOf(ATTR_NAME, element);
  const std::string value = textOf(PARAM_VALUE, element);
  const std::string localId = textOf(ATTR_ID, element);
  AvCharacter* character = request ? request->actor : nullptr;
  // The block's own character: its name may hold "_", which the unique id cannot delimit.
  const std::string characterName = request ? request->actorId : std::string();
  // Counts, from 1, the parameters that list this character, up to the named one. If the first and
  // third entries list "ann" and the third is wanted, index is 2 and its channels are ann_2_1,
  // ann_2_2 and so on. The inner break keeps an owner listed twice from counting twice.
  int index = 0;
  const GeneralParam* parameter = nullptr;
  if (scene) {
    for (const auto& entry : scene->getGeneralParameters()) {
      for (const std::string& owner : entry.second.characterNames) {
        if (owner != characterName) continue;
        ++index;
        if (entry.first == name) parameter = &entry.second;
        break;
      }
      if (parameter) break;
    }
  }
  if (!parameter || !character) {
    LOG("WARNING: Cannot find the parameter name! Please check your initialization in Sequence "
        "File");
    return nullptr;
  }
  MeCtScheduler2* scheduler = character->getParamScheduler();
  if (!scheduler) {
    LOG("Character %s does not have a parameter scheduler, so cannot write parameters.",
        characterName.c_str());
    return nullptr;
  }
  // The value must hold exactly as many numbers as the parameter's size: for size 2, "0.5 1"
  // passes, while "0.5" and "0.5 1 2" are refused before a writer exists.
  std::istringstream tokens(value);
  std::string token;
  SkChannelArray channels;
  std::vector<float> values;
  for (int i = 1; i <= parameter->size; ++i) {
    if (!(tokens >> token)) {
      LOG("WARNING: The input value size is invalid! Size is smaller than required");
      return nullptr;
    }
    values.push_back(float(gm_atof(token.c_str())));
    channels.add(characterName + "_" + std::to_string(index) + "_" + std::to_string(i),
                 SkChannel::XPos);
  }
  if (tokens >> token) {
    LOG("WARNING: The input value size is invalid! Size is larger than required");
    return nullptr;
  }
  // This function's own reference keeps the writer alive during the set-up and is given up only
  // once the request has been built around it.
  auto* writer = new MeCtChannelWriter();
  writer->ref();
  writer->setName(uniqueId);
  writer->init(character, channels);
  writer->set_data(values.data());
  const double duration = writer->controller_duration();
  // A duration under one second is split between the two blends, so 0.6 gives 0.3 in and 0.3 out.
  // Longer or negative durations get 0.5 each.
  const float blend = duration >= 0 && duration < 1.0 ? float(duration / 2) : 0.5f;
  writer->set_in_out_times(blend, blend);
  auto behavior =
      std::make_shared<MeControllerRequest>(uniqueId, localId, writer, scheduler, syncPoints);
  writer->unref();
  return behavior;
}

// The controller is changed during this call, not when the returned behaviour reaches its sync
// points. An unknown state is no refusal: scheduling goes on with a null state and no weights.
std::shared_ptr<EventRequest> parse_bml_states(const xercesc::DOMElement* element,
                                               const std::string& uniqueId,
                                               const BehaviorSyncPoints& syncPoints,
                                               bool /*required*/,
                                               const std::shared_ptr<BmlRequest>& request,
                                               AvScene* scene) {
  const std::string localId = textOf(ATTR_ID, element);
  const std::string characterName = request ? request->actorId : std::string();
  AvCharacter* character = scene ? scene->getCharacter(characterName) : nullptr;
  if (!character) {
    LOG("parse_bml_states ERR: cannot find character with name %s.", characterName.c_str());
    return nullptr;
  }
  const std::string stateName = textOf(ATTR_NAME, element);
  if (stateName.empty()) {
    LOG("parse_bml_states ERR: expecting a state name.");
    return nullptr;
  }
  AvAnimationBlendManager* blends = scene->getBlendManager();
  PABlend* state = blends ? blends->getBlend(stateName) : nullptr;
  if (!state)
    LOG("parse_bml_states WARNING: Can't find state name %s, will schedule PseudoIdle state "
        "under schedule mode",
        stateName.c_str());
  const std::string mode = textOf(PARAM_MODE, element, "schedule");
  const std::string x = textOf(PARAM_X, element), y = textOf(PARAM_Y, element),
                    z = textOf(PARAM_Z, element);
  // One weight per motion, with everything on the first until coordinates say otherwise: three
  // motions without x, y or z give 1, 0, 0. One coordinate is enough to compute weights, and the
  // missing ones count as 0. The state's type decides how many of them are used.
  std::vector<double> weights;
  if (state) {
    weights.assign(size_t(state->getNumMotions()), 0.0);
    if (!weights.empty()) weights[0] = 1.0;
    if (!x.empty() || !y.empty() || !z.empty()) {
      const double px = gm_atof(x.c_str()), py = gm_atof(y.c_str()), pz = gm_atof(z.c_str());
      if (state->getType() == 0) state->getWeightsFromParameters(px, weights);
      if (state->getType() == 1) state->getWeightsFromParameters(px, py, weights);
      if (state->getType() == 2) state->getWeightsFromParameters(px, py, pz, weights);
    }
  }
  MeCtParamAnimation::ScheduleType options;
  // A missing or unknown word falls to the second choice here and in the next two modes: Loop,
  // Queued and Overwrite.
  options.wrapMode = lowerCase(textOf(PARAM_AVM_WRAP_MODE, element)) == "once" ? PABlendData::Once
                                                                              : PABlendData::Loop;
  options.scheduleMode = lowerCase(textOf(PARAM_AVM_SCHEDULE_MODE, element)) == "now"
                             ? PABlendData::Now
                             : PABlendData::Queued;
  options.blendMode = lowerCase(textOf(PARAM_AVM_BLEND_MODE, element)) == "additive"
                          ? PABlendData::Additive
                          : PABlendData::Overwrite;
  options.jointName = textOf(PARAM_AVM_PARTIAL_JOINT, element, "null");
  options.timeOffset = numberOf(SYNC_ATTR_START, element, 0.0);
  // Offset and trim cut into a single clip; a blend of several motions has no one clip to cut.
  const bool singleClip = dynamic_cast<AvAnimationBlend0D*>(state) != nullptr;
  options.stateTimeOffset = singleClip ? numberOf(PARAM_OFFSET, element, 0.0) : 0.0;
  options.stateTrim = singleClip ? numberOf(PARAM_TRIM, element, 0.0) : 0.0;
  // Left out, this length and the duration become -1, which keeps them distinct from a given 0.
  options.transitionLength = numberOf(PARAM_AVM_TRANSITION_LENGTH, element, -1.0);
  options.duration = numberOf(PARAM_AVM_DURATION, element, -1.0);
  options.playSpeed = numberOf(PARAM_SPEED, element, 1.0);
  options.directPlay = textOf(PARAM_AVM_DIRECT_PLAY, element) == "true";
  // The mode is matched exactly. With another word, or without a controller, nothing is played,
  // yet the block still gets its behaviour.
  MeCtParamAnimation* controller = character->getParamAnimationController();
  if (controller && mode == "schedule") controller->schedule(state, weights, options);
  if (controller && mode == "update") controller->updateWeights(weights);
  return std::make_shared<EventRequest>(uniqueId, localId, syncPoints, "", "");
}

}  // namespace BML
