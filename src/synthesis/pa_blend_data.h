#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_buffer.h"

class AvRetarget;
class PABlend;
class PAFrameBlender;
class PATimeManager;
class PAWorldOffsetTracker;

// One playing instance of a parameterized-animation state: the weights chosen for its motions,
// how it is played (loop or once, overwrite or additive, queued or immediate, time offset, trim
// and play speed), and the three parts that make it move: its clock, its frame blender and its
// world-offset tracker. The controller owns at most two, the current and the next state.
class AVATERA_API PABlendData {
 public:
  enum WrapMode { Loop = 0, Once = 1 };
  enum ScheduleMode { Now = 0, Queued = 1 };
  enum BlendMode { Overwrite = 0, Additive = 1 };

  // The weight list is sized to the state's motions (zeros) and the given weights copied into
  // it; extra ones are ignored.
  PABlendData(PABlend* state, const std::vector<double>& weights, BlendMode blendMode,
              WrapMode wrapMode, ScheduleMode scheduleMode, double stateTimeOffset, double trim,
              bool directPlay);
  // The state of that name in the scene's blend manager; without one the state is null and the
  // weights stay empty.
  PABlendData(const std::string& stateName, const std::vector<double>& weights,
              BlendMode blendMode, WrapMode wrapMode, ScheduleMode scheduleMode,
              double stateTimeOffset, double trim, bool directPlay);
  PABlendData(const PABlendData&) = delete;
  PABlendData& operator=(const PABlendData&) = delete;
  virtual ~PABlendData();

  // Steps the clock by dt times the play speed and writes the blended frame into the buffer,
  // with this frame's world-offset delta; the idle state only becomes active. A once-played
  // state past its end becomes inactive and writes nothing.
  virtual void evaluate(double dt, GmBuffer<float>& buffer);
  // For fades to or from the idle: the idle records its start base transform (and, when
  // stripIdleHeading, takes heading and ground position out of the base joint); any other state
  // evaluates.
  virtual void evaluateTransition(double dt, GmBuffer<float>& buffer, bool stripIdleHeading);

  // True for the idle state "PseudoIdle", and for a blend data whose state is missing, which
  // plays as the idle: it writes nothing.
  bool isIdle() const;
  // The state's name; empty without a state.
  const std::string& stateName() const;

  // Per motion, per channel of that motion: the index of its first channel of the same joint
  // name and type (-1 when none).
  void buildChannelTable();
  const std::vector<std::vector<int>>& channelTable() const { return _channelTable; }

  PABlend* state() const { return _state; }
  std::vector<double>& weights() { return _weights; }
  const std::vector<double>& weights() const { return _weights; }
  PATimeManager& timeManager() { return *_timeManager; }
  const PATimeManager& timeManager() const { return *_timeManager; }
  PAFrameBlender& frameBlender() { return *_frameBlender; }
  const PAFrameBlender& frameBlender() const { return *_frameBlender; }
  PAWorldOffsetTracker& worldOffsetTracker() { return *_worldOffsetTracker; }
  const PAWorldOffsetTracker& worldOffsetTracker() const { return *_worldOffsetTracker; }

  AvRetarget* retarget() const { return _retarget; }
  void setRetarget(AvRetarget* retarget) { _retarget = retarget; }
  WrapMode wrapMode() const { return _wrapMode; }
  BlendMode blendMode() const { return _blendMode; }
  ScheduleMode scheduleMode() const { return _scheduleMode; }
  float stateTimeOffset() const { return _stateTimeOffset; }
  void setStateTimeOffset(float offset) { _stateTimeOffset = offset; }
  float trim() const { return _trim; }
  void setTrim(float trim) { _trim = trim; }
  float transitionLength() const { return _transitionLength; }
  void setTransitionLength(float length) { _transitionLength = length; }
  float playSpeed() const { return _playSpeed; }
  void setPlaySpeed(float speed) { _playSpeed = speed; }
  bool active() const { return _active; }
  void setActive(bool active) { _active = active; }
  bool directPlay() const { return _directPlay; }
  const std::string& baseJointName() const { return _baseJointName; }
  void setBaseJointName(const std::string& name) { _baseJointName = name; }

 private:
  void build();

  std::vector<double> _weights;
  std::unique_ptr<PATimeManager> _timeManager;
  std::unique_ptr<PAWorldOffsetTracker> _worldOffsetTracker;
  std::unique_ptr<PAFrameBlender> _frameBlender;
  AvRetarget* _retarget = nullptr;
  WrapMode _wrapMode;
  BlendMode _blendMode;
  ScheduleMode _scheduleMode;
  PABlend* _state = nullptr;
  float _stateTimeOffset;
  float _trim;
  float _transitionLength = 0.0f;
  float _playSpeed = 1.0f;
  bool _active = false;
  bool _directPlay;
  std::string _baseJointName;
  std::vector<std::vector<int>> _channelTable;
  // The buffer as it was before this state wrote, for the world-offset tracker.
  GmBuffer<float> _before;
};
