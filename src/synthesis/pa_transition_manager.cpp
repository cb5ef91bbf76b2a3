/*
 * Decides when one state gives way to another and mixes their poses and world offset steps
 * meanwhile. A definition states its ease intervals in the time of one motion, and
 * updateEaseIntervals converts them to the blended clocks of the two states. update then watches
 * the source clock cross an ease-out start, activates the destination and lays down the weight
 * curve. That curve falls from 1 to 0 over the duration; blend reads it as the source's share and
 * gives the destination the rest.
 */
#include "synthesis/pa_transition_manager.h"

#include <algorithm>
#include <cmath>

#include "controllers/me_controller_context.h"
#include "gm/gm_quat.h"
#include "gm/kcom_log.h"
#include "skeleton/sk_channel.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_motion.h"
#include "synthesis/av_animation_transition.h"
#include "synthesis/pa_blend.h"
#include "synthesis/pa_blend_data.h"
#include "synthesis/pa_time_manager.h"
#include "synthesis/pa_world_offset_tracker.h"

namespace {

// blendBuffers leaves the channels of this joint alone, because blend combines the world offset as
// whole transforms.
const char* const kWorldOffset = "world_offset";

// Every weight change while a defined transition waits converts the intervals again and the
// new candidates go behind the old ones, which match first. Past this many the later ones can
// only repeat what is already listed, so they are no longer kept: a pending transition under a
// steering agent that updates weights every frame would otherwise grow without end.
constexpr size_t kMaxEaseOutCandidates = 64;

// The index of the last motion of that name; -1 when none.
int lastMotionNamed(const PABlend* state, const std::string& name) {
  if (!state) return -1;
  for (int i = state->getNumMotions() - 1; i >= 0; --i)
    if (state->getMotionName(i) == name) return i;
  return -1;
}

// Answers 0 for a null or empty motion, so shifting an interval by it changes nothing.
double motionLength(const SkMotion* motion) {
  if (!motion || motion->frames() == 0) return 0.0;
  return double(motion->keytime(motion->frames() - 1)) - double(motion->keytime(0));
}

// A static empty list lets motionKeys return a reference even when the motion has no keys.
const std::vector<double>& noKeys() {
  static const std::vector<double> kNone;
  return kNone;
}

const std::vector<double>& motionKeys(const PABlend* state, int index) {
  if (!state || index < 0 || size_t(index) >= state->getKeys().size()) return noKeys();
  return state->getKeys()[size_t(index)];
}

}  // namespace

// Active from construction, with its curve in place, so the source starts to fade without waiting
// for update.
PATransitionManager::PATransitionManager(double length)
    : _active(true),
      _duration(length),
      _easeOutStart(0.0),
      _easeOutEnd(length),
      _easeInStart(0.0),
      _easeInEnd(length) {
  // Clamping holds the weight at 1 before the curve and at 0 after it instead of extending the
  // slope.
  _weightCurve.head_bound_mode = gmLinearCurve::BOUND_CLAMP;
  _weightCurve.tail_bound_mode = gmLinearCurve::BOUND_CLAMP;
  setWeightKeys();
}

// Waits for update, which measures start from the source's first blended key. A start of 2 and a
// length of 0.5 ease out from 2 to 2.5; the weight keys are laid down only when that start is
// crossed.
PATransitionManager::PATransitionManager(double start, double length)
    : _active(false),
      _duration(length),
      _easeOutStart(start),
      _easeOutEnd(start + length),
      _easeInStart(0.0),
      _easeInEnd(length) {
  _weightCurve.head_bound_mode = gmLinearCurve::BOUND_CLAMP;
  _weightCurve.tail_bound_mode = gmLinearCurve::BOUND_CLAMP;
}

// Builds its own definition object, because updateEaseIntervals writes shifted times back into it.
// The ease-out interval stays at -1 until update picks a candidate.
PATransitionManager::PATransitionManager(PABlendData* source,
                                         const AvAnimationTransition* definition,
                                         PABlendData* destination)
    : _active(false),
      _source(source),
      _destination(destination),
      _definition(std::make_unique<AvAnimationTransition>(
          definition, source ? source->state() : nullptr,
          destination ? destination->state() : nullptr)),
      _duration(0.0),
      _easeOutStart(-1.0),
      _easeOutEnd(-1.0),
      _easeInStart(0.0),
      _easeInEnd(0.0) {
  _weightCurve.head_bound_mode = gmLinearCurve::BOUND_CLAMP;
  _weightCurve.tail_bound_mode = gmLinearCurve::BOUND_CLAMP;
  // Reserved to the limit that updateEaseIntervals keeps to, so later weight changes append
  // without reallocating.
  _easeOutStarts.reserve(kMaxEaseOutCandidates);
  _easeOutEnds.reserve(kMaxEaseOutCandidates);
  updateEaseIntervals();
}

PATransitionManager::~PATransitionManager() = default;

void PATransitionManager::setWeightKeys() {
  _weightCurve.clear();
  _weightCurve.insert(0.0, 1.0);
  _weightCurve.insert(_duration, 0.0);
}

// Finds the segment of motionKeys that holds t and applies the same fraction to the keys of every
// weighted motion. With keys 0, 1, 2 and 0, 2, 4 at equal weights, t = 1.5 of the first is halfway
// through segment 1 and becomes 0.5 * 1.5 + 0.5 * 3 = 2.25. A t outside the keys, or fewer than
// two keys, gives -1.
double PATransitionManager::getTime(const std::vector<double>& motionKeys,
                                    const std::vector<std::vector<double>>& stateKeys,
                                    const std::vector<double>& weights, double t) {
  int segment = -1;
  // The last match wins, so a t on an inner key belongs to the segment that begins there.
  for (size_t i = 0; i + 1 < motionKeys.size(); ++i)
    if (motionKeys[i] <= t && t <= motionKeys[i + 1]) segment = int(i);
  if (segment < 0) {
    LOG("PATransitionManager::getTime ERR!");
    return -1.0;
  }
  const size_t b = size_t(segment);
  const double span = motionKeys[b + 1] - motionKeys[b];
  // A segment of no length holds t at its key.
  const double u = span != 0.0 ? (t - motionKeys[b]) / span : 0.0;
  double result = 0.0;
  for (size_t j = 0; j < weights.size() && j < stateKeys.size(); ++j) {
    const std::vector<double>& keys = stateKeys[j];
    // A motion without both keys of the segment adds nothing to the sum.
    if (b + 1 >= keys.size()) continue;
    result += weights[j] * (keys[b] + u * (keys[b + 1] - keys[b]));
  }
  return result;
}

void PATransitionManager::updateEaseIntervals() {
  if (!_definition || !_source || !_destination) return;
  const PABlend* from = _source->state();
  const PABlend* to = _destination->state();

  const int sourceMotion = lastMotionNamed(from, _definition->getSourceMotionName());
  const std::vector<double>& sourceKeys = motionKeys(from, sourceMotion);
  std::vector<double>& starts = _definition->getEaseOutStart();
  std::vector<double>& ends = _definition->getEaseOutEnd();
  if (!sourceKeys.empty() && !starts.empty()) {
    const double length = motionLength(from->getMotions()[size_t(sourceMotion)]);
    for (size_t k = 0; k < starts.size() && k < ends.size(); ++k) {
      // A start before the first key is taken to lie in the next pass of the motion: first key
      // 0.3, start 0.1 and length 1 give 1.1. The end moves along, so the interval keeps its
      // length.
      if (sourceKeys.front() > starts[k]) {
        starts[k] += length;
        ends[k] += length;
      }
      // Checked after the shift, so the definition's own times are moved even when the candidate
      // is no longer listed.
      if (_easeOutStarts.size() >= kMaxEaseOutCandidates) continue;
      _easeOutStarts.push_back(getTime(sourceKeys, from->getKeys(), _source->weights(), starts[k]));
      _easeOutEnds.push_back(getTime(sourceKeys, from->getKeys(), _source->weights(), ends[k]));
    }
  }

  const int destinationMotion = lastMotionNamed(to, _definition->getDestinationMotionName());
  const std::vector<double>& destinationKeys = motionKeys(to, destinationMotion);
  // The ease-in interval follows the same rule, with the length of the destination motion.
  if (!destinationKeys.empty() && destinationKeys.front() > _definition->getEaseInStart()) {
    const double length = motionLength(to->getMotions()[size_t(destinationMotion)]);
    _definition->setEaseInStart(_definition->getEaseInStart() + length);
    _definition->setEaseInEnd(_definition->getEaseInEnd() + length);
  }
  const std::vector<std::vector<double>> noStateKeys;
  const std::vector<std::vector<double>>& destinationStateKeys = to ? to->getKeys() : noStateKeys;
  _easeInStart = getTime(destinationKeys, destinationStateKeys, _destination->weights(),
                         _definition->getEaseInStart());
  _easeInEnd = getTime(destinationKeys, destinationStateKeys, _destination->weights(),
                       _definition->getEaseInEnd());
  // The transition lasts as long as its ease-in interval on the destination's blended clock.
  // Without destination keys both ends are -1 and the duration is 0.
  _duration = _easeInEnd - _easeInStart;
}

void PATransitionManager::update(PABlendData* source, PABlendData* destination) {
  if (!source || !destination) return;
  const PATimeManager& clock = source->timeManager();
  const double prev = clock.getPrevLocalTime() - clock.firstKey();
  const double now = clock.getLocalTime() - clock.firstKey();
  if (!_easeOutStarts.empty() && _easeOutStarts.size() == _easeOutEnds.size()) {
    // The first listed start that the last step crossed is taken. Both ends of the step count, so
    // a start exactly on a step boundary is not missed.
    for (size_t i = 0; i < _easeOutStarts.size(); ++i) {
      if (prev <= _easeOutStarts[i] && _easeOutStarts[i] <= now) {
        _easeOutStart = _easeOutStarts[i];
        _easeOutEnd = _easeOutEnds[i];
        break;
      }
    }
  }
  // Also serves a transition built from a start time, which has no candidates and keeps its given
  // interval.
  if (prev <= _easeOutStart && _easeOutStart <= now) {
    destination->setActive(true);
    _active = true;
    // The source already went past the start by its last step.
    _duration += prev - now;
    // Laid down after the duration is shortened: a duration of 0.5 begun by a step of 0.04 reaches
    // weight 0 at 0.46.
    setWeightKeys();
  }
}

double PATransitionManager::sourceRate() const {
  // Both differences are start minus end, so their signs cancel: easing out from 1 to 2 and in
  // from 0 to 0.5 gives a rate of 2. An ease-in without length would divide by 0 and answers 1
  // instead.
  const double in = _easeInStart - _easeInEnd;
  if (in == 0.0) return 1.0;
  const double rate = (_easeOutStart - _easeOutEnd) / in;
  return std::isfinite(rate) ? rate : 1.0;
}

void PATransitionManager::blendBuffers(const GmBuffer<float>& source,
                                       const GmBuffer<float>& destination,
                                       MeControllerContext* context, GmBuffer<float>& out,
                                       double w) {
  if (!context) return;
  SkChannelArray& channels = context->channels();
  // The smallest of the three buffers sets the limit, so a channel that does not fit completely in
  // each is skipped and its values in out stay as they were.
  const int limit = std::min({source.size(), destination.size(), out.size()});
  const float fw = float(w);
  for (int i = 0; i < channels.size(); ++i) {
    const SkChannel::Type type = channels.type(i);
    const bool position =
        type == SkChannel::XPos || type == SkChannel::YPos || type == SkChannel::ZPos;
    if (!position && type != SkChannel::Quat) continue;
    const int k = context->buffer_index(i);
    if (k < 0 || k + SkChannel::size(type) > limit) continue;
    if (channels.name(i) == kWorldOffset) continue;
    // At w = 0.25 a source of 2 and a destination of 4 give 3.5. The rotation call takes the
    // destination's share, hence 1 - fw, so both kinds of channel move at the same pace.
    if (position)
      out[k] = fw * source[k] + (1.0f - fw) * destination[k];
    else
      SkChannel::interp_quat(&source[k], &destination[k], 1.0f - fw, &out[k]);
  }
}

GmMat PATransitionManager::blend(const GmBuffer<float>& source,
                                 const GmBuffer<float>& destination,
                                 MeControllerContext* context, GmBuffer<float>& out,
                                 const GmMat& sourceDelta, const GmMat& destinationDelta,
                                 bool direct) {
  const double w = _weightCurve.evaluate(_time);
  blendBuffers(source, destination, context, out, w);
  // In direct mode both steps count in full, one composed with the other, while the pose above is
  // still mixed by w.
  if (direct) return sourceDelta * destinationDelta;
  return PAWorldOffsetTracker::blendTransforms(sourceDelta, destinationDelta, w);
}
