#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "controllers/av_controller.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/gm_buffer.h"

class AvMotion;
class AvMotionEvent;
class AvmPawn;
class AvRetargetInterface;
class SkMotion;

// Plays one keyframed motion on a pawn: declares the motion's channels as its own, writes the
// motion at its local time into the tree's buffer, publishes the motion's timing points moved
// by a time offset and stretched by a time scale, loops on request and fires the motion's
// events as playback passes them. A motion made for another skeleton than the character's is
// retargeted when the scene knows a retargeting of that pair.
//
// The motion is shared with every other user of the asset and not owned here. Evaluation
// allocates nothing.
class AVATERA_API MeCtMotion : public AvController, public MeCtScheduler2::MotionController {
 public:
  MeCtMotion();
  ~MeCtMotion() override;

  // Binds a motion and a pawn. A motion that is already bound is only re-initialised: its
  // timing, events and loop count stay. Binding shifts the motion's key times so that its
  // first frame lies at 0, for all its users. False, with a log line and the binding left as it
  // was, for a null motion, a motion without frames, or a time scale that is not a positive
  // finite number (the published times would collapse or turn infinite).
  bool init(SkMotion* motion, AvmPawn* pawn, double timeOffset, double timeScale);
  bool init(SkMotion* motion, AvmPawn* pawn) { return init(motion, pawn, 0.0, 1.0); }
  // Plays only the rotations of the named joints; the list is replaced even when the binding
  // is refused.
  bool init(const std::vector<std::string>& jointNames, SkMotion* motion, AvmPawn* pawn);
  using MeController::init;

  // Rescales the blend and stroke times from the previous factor to this one. A factor that is
  // not a positive finite number is refused with a log line.
  bool set_time_scale(float factor);
  float time_scale() const { return _timeScale; }
  // The time offset given at binding.
  virtual double offset() const { return _timeOffset; }

  SkMotion* motion() const { return _motion; }
  SkMotion* scheduled_motion() override { return _motion; }
  // A looping controller repeats over its stop time and has no duration of its own.
  bool loop() const { return _loop; }
  void loop(bool loop) { _loop = loop; }
  int interpolation_type() const { return _interpolation; }
  void interpolation_type(int type) { _interpolation = type; }
  const std::vector<std::string>& joint_names() const { return _jointNames; }
  int last_frame() const { return _lastFrame; }
  // Whole passes over the motion seen at the last evaluation; -1 after binding.
  double loop_count() const { return _loopCount; }
  // Per motion channel: the buffer index of its first float, -1 when it is not written.
  GmBuffer<int>& channel_map() { return _channelMap; }
  // True when every mapped channel lies inside a buffer of that many floats.
  bool channel_map_fits(int bufferFloats) const { return _mapExtent <= bufferFloats; }
  // The events still to fire in this pass over the motion, earliest first.
  int pending_events() const { return int(_events.size() - _nextEvent); }

  void controller_map_updated() override;
  bool controller_evaluate(double time, MeFrameData& frame) override;
  // The bound motion's own channel array; empty while unbound.
  SkChannelArray& controller_channels() override;
  // The stop time, or -1 while looping or when the stop time is undefined.
  double controller_duration() override;
  const std::string& controller_type() const override;
  void print_state(int indent) override;

 private:
  void rebind(AvmPawn* pawn);
  void refill_events();
  void fire_events(double time);
  AvRetargetInterface* find_retarget() const;
  void reportFewBoundChannels(int targetChannels);

  SkMotion* _motion = nullptr;
  // The same motion when it is an AvMotion, which knows the skeleton it was made for.
  AvMotion* _avMotion = nullptr;
  AvmPawn* _character = nullptr;
  int _interpolation = 0;
  double _timeOffset = 0.0;
  float _timeScale = 1.0f;
  bool _loop = false;
  int _lastFrame = 0;
  double _loopCount = -1.0;
  GmBuffer<int> _channelMap;
  // Per motion channel: the context channel it writes, -1 for none.
  GmBuffer<int> _contextChannels;
  int _mapExtent = 0;
  // The motion's events at the last refill; those before _nextEvent have fired in this pass.
  std::vector<AvMotionEvent*> _events;
  size_t _nextEvent = 0;
  std::vector<std::string> _jointNames;
  // A motion made for another skeleton is said once per controller, not at every remap.
  bool _reportedFewBoundChannels = false;
};

// A time in single precision, as motions sample it and controllers keep their blend times:
// clamped to the float range (a playback time beyond it holds the last frame anyway, and
// narrowing it unclamped would be undefined). A NaN stays a NaN, which samples nothing.
AVATERA_API float me_ct_narrow_time(double t);
