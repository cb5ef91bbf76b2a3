/*
 * Sets up one playing instance of a blend state and advances it frame by frame. Construction sizes
 * the weights to the state's motions, then creates the clock, frame blender and world-offset
 * tracker, which all point back to this object. Each evaluated frame runs in a fixed order: step
 * the clock, save the incoming buffer, blend the poses into it, then give the tracker the motion
 * times and the saved buffer.
 */
#include "synthesis/pa_blend_data.h"

#include "controllers/me_controller_type_names.h"
#include "skeleton/sk_motion.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/pa_blend.h"
#include "synthesis/pa_frame_blender.h"
#include "synthesis/pa_scene_hooks.h"
#include "synthesis/pa_time_manager.h"
#include "synthesis/pa_world_offset_tracker.h"

namespace {

PABlend* sceneState(const std::string& name) {
  AvAnimationBlendManager* manager = PASceneHooks::sceneBlendManager();
  return manager ? manager->getBlend(name) : nullptr;
}

// A static string, so that stateName() can return a reference that outlives the call.
const std::string& noName() {
  static const std::string kEmpty;
  return kEmpty;
}

}  // namespace

PABlendData::PABlendData(PABlend* state, const std::vector<double>& weights, BlendMode blendMode,
                         WrapMode wrapMode, ScheduleMode scheduleMode, double stateTimeOffset,
                         double trim, bool directPlay)
    : _wrapMode(wrapMode),
      _blendMode(blendMode),
      _scheduleMode(scheduleMode),
      _state(state),
      _stateTimeOffset(float(stateTimeOffset)),
      _trim(float(trim)),
      _directPlay(directPlay) {
  if (_state) {
    _weights.assign(size_t(_state->getNumMotions()), 0.0);
    // For a state of three motions, weights {0.7, 0.3} become {0.7, 0.3, 0}.
    for (size_t i = 0; i < _weights.size() && i < weights.size(); ++i) _weights[i] = weights[i];
  }
  build();
}

PABlendData::PABlendData(const std::string& stateName, const std::vector<double>& weights,
                         BlendMode blendMode, WrapMode wrapMode, ScheduleMode scheduleMode,
                         double stateTimeOffset, double trim, bool directPlay)
    : PABlendData(sceneState(stateName), weights, blendMode, wrapMode, scheduleMode,
                  stateTimeOffset, trim, directPlay) {}

// Defined here, where the three parts are complete types, as their unique_ptr members need for
// deletion.
PABlendData::~PABlendData() = default;

void PABlendData::build() {
  _timeManager = std::make_unique<PATimeManager>(this);
  _frameBlender = std::make_unique<PAFrameBlender>(this);
  _worldOffsetTracker = std::make_unique<PAWorldOffsetTracker>(this);
}

bool PABlendData::isIdle() const {
  return !_state || _state->getName() == MeTypeNames::PseudoIdle();
}

const std::string& PABlendData::stateName() const {
  return _state ? _state->getName() : noName();
}

void PABlendData::buildChannelTable() {
  _channelTable.clear();
  if (!_state) return;
  for (SkMotion* motion : _state->getMotions()) {
    std::vector<int> table;
    if (motion) {
      // A null motion still gets an empty table, which keeps the tables indexed like the motion
      // list.
      const SkChannelArray& channels = motion->channels();
      table.reserve(size_t(channels.size()));
      for (int i = 0; i < channels.size(); ++i)
        table.push_back(channels.linear_search(channels.name(i), channels.type(i)));
    }
    _channelTable.push_back(std::move(table));
  }
}

void PABlendData::evaluate(double dt, GmBuffer<float>& buffer) {
  if (isIdle()) {
    _active = true;
    return;
  }
  // Stepped before the wrap mode is tested, so a looping state's clock advances too. At play speed
  // 2, a dt of 0.01 moves it by 0.02.
  const bool withinKeys = _timeManager->step(double(_playSpeed) * dt);
  // Must precede blendFrames, which overwrites the buffer the tracker needs to see.
  PAMotionChannels::copyBuffer(_before, buffer);
  if (_wrapMode == Loop || withinKeys) {
    _frameBlender->blendFrames(buffer, _timeManager->motionTimes());
    _worldOffsetTracker->update(_timeManager->motionTimes(), _before,
                                _timeManager->timeDiffs());
    _active = true;
  } else {
    _active = false;
  }
}

void PABlendData::evaluateTransition(double dt, GmBuffer<float>& buffer, bool stripIdleHeading) {
  if (!isIdle()) {
    evaluate(dt, buffer);
    return;
  }
  PAMotionChannels::copyBuffer(_before, buffer);
  // The clock is not stepped for the idle. With no weighted motion, blendFrames just strips the
  // base joint's heading, and _before still holds the unstripped transform.
  if (stripIdleHeading) _frameBlender->blendFrames(buffer, _timeManager->motionTimes());
  _worldOffsetTracker->update(_timeManager->motionTimes(), _before, _timeManager->timeDiffs());
  _active = true;
}
