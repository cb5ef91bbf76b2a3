#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "controllers/av_controller.h"
#include "gm/gm_buffer.h"
#include "gm/qarn_math.h"

class AvmPawn;
class SkJoint;
class SkMotion;
class SkSkeleton;

// Draws a weapon with the right arm, holds it aimed at a target while the target moves, and
// puts it back by playing the draw in reverse. The body channels of the draw motion play as
// they are; the rotations of "r_shoulder", "r_elbow", "r_forearm" and "r_wrist" blend from the
// motion toward an aimed pose in which the shoulder turns the weapon's axis onto the target and
// the wrist corrects for its own position, keeping the motion's twist.
//
// Phases run by time from the start: starting (blend-in), drawing, holding (for the hold time,
// or until removed when it is negative), returning (the draw backwards) and blending out; then
// the controller is done and writes nothing. Rotations are computed in double precision.
// Evaluation allocates nothing.
class AVATERA_API MeCtQuickDraw : public AvController {
 public:
  enum Phase {
    PhaseOff = 0,
    PhaseStarting = 1,
    PhaseDrawing = 2,
    PhaseHolding = 3,
    PhaseReturning = 4,
    PhaseBlendingOut = 5
  };
  enum ArmJoint { Shoulder = 0, Elbow, Forearm, Wrist, ArmJointCount };

  // World and local placement of a joint and the world placement of its parent.
  struct JointState {
    qarn::vector_t parent_position;
    qarn::quat_t parent_rotation;
    qarn::vector_t position;
    qarn::quat_t rotation;
    qarn::vector_t local_position;
    qarn::quat_t local_rotation;
  };

  MeCtQuickDraw();
  ~MeCtQuickDraw() override;

  // The arm joint names, shoulder first.
  static const char* arm_joint_name(int joint);

  using MeController::init;
  // Binds the draw motion: its key times move to start at 0 (for all its users), the draw time
  // becomes its span and the arm's rotation at the end of the draw is recorded. Binding the
  // bound motion again only re-initialises the controller. False, with a log line, for a null
  // motion or one without frames; the binding is left as it was.
  bool init(SkMotion* motion, AvmPawn* pawn);
  // Blend-in and blend-out times: the motion's ready point over the draw speed when the motion
  // has one, else 0.3 s each.
  void update_durations();

  // Values that are not finite are refused with a log line (false), leaving the target alone.
  bool set_target_point(float x, float y, float z);
  // The point becomes an offset in the joint's frame; a null joint makes it a world position.
  // Any joint name set before is dropped. The joint's skeleton is kept alive while it is the
  // target, so a target pawn removed meanwhile leaves nothing dangling.
  bool set_target_joint(SkJoint* joint, float x, float y, float z);
  // A joint of the character's own skeleton, looked up at the next evaluation; an unknown name
  // is reported and dropped, and the point is then a world position.
  void set_target_joint_name(const std::string& name);
  // Extra rotation of the weapon axis: pitch x, heading y, roll z, in degrees.
  bool set_aim_offset(float x, float y, float z);
  // How long the draw takes; the draw speed follows and the blend times are recomputed. Takes
  // effect at the next start. Refused unless positive and finite.
  bool set_draw_time(float seconds);
  // Negative holds until the controller is removed. Refused when not a number.
  bool set_hold_time(float seconds);
  // Share of the old smoothed target kept per 1/30 s, in [0, 1].
  bool set_aim_smoothing(float keep);
  // evaluate answers whether the time is before this; -1 (the default) answers false.
  void set_end_time(double t) { _end_time = t; }

  SkMotion* motion() const { return _motion; }
  int phase() const { return _phase; }
  float draw_time() const { return _draw_time; }
  float draw_duration() const { return _draw_duration; }
  float draw_speed() const { return _draw_speed; }
  float draw_phase_time() const { return _draw_phase_time; }
  float hold_time() const { return _hold_time; }
  float aim_smoothing() const { return _aim_smoothing; }
  float blend_in_time() const { return _blend_in_time; }
  float blend_out_time() const { return _blend_out_time; }
  bool ready_based_blend() const { return _ready_based; }
  double end_time() const { return _end_time; }
  // Motion channel index of the arm joint's Quat channel, -1 when the motion lacks it.
  int arm_channel(int joint) const { return _arm_channels[joint]; }
  const qarn::quat_t& arm_rotation_at_draw_end() const { return _arm_rotation_at_draw_end; }
  const qarn::quat_t& aim_offset() const { return _aim_offset; }
  const qarn::vector_t& target_point() const { return _target_point; }
  SkJoint* target_joint() const { return _target_joint; }
  const std::string& target_joint_name() const { return _target_joint_name; }
  const qarn::vector_t& smoothed_target() const { return _smoothed_target; }
  // The aim progress and the playing position (seconds of draw time) of the last evaluation.
  double aim_progress() const { return _aim_progress; }
  double draw_position() const { return _draw_position; }
  // The buffer index of each draw-motion channel, -1 when the tree lacks it.
  const GmBuffer<int>& channel_map() const { return _channel_map; }

  // 0 below a progress of 0.25, then rising as a square to just under 1 at 1.
  static double aim_weight(double progress);

  // The joint's placement as the skeleton holds it now. Without a parent the parent part is
  // the identity at the origin and the answer is false.
  static bool capture_joint_state(const SkJoint* joint, JointState& state);
  // A joint of the controller's skeleton by name; null, with a log line, without a skeleton or
  // such a joint.
  SkJoint* find_joint(const std::string& name);

  void controller_start() override;
  void controller_map_updated() override;
  bool controller_evaluate(double t, MeFrameData& frame) override;
  // The draw motion's channels; empty while unbound.
  SkChannelArray& controller_channels() override;
  double controller_duration() override { return -1.0; }
  const std::string& controller_type() const override;
  void print_state(int indent) override;

 private:
  // Advances the phases to time t; false when the controller is done (phase off).
  bool advance_phases(double t, double& progress, double& position);
  void release_target_skeleton();
  // The target's world position now.
  qarn::vector_t target_position();
  // The rotation, in the parent's frame of the joint, that turns direction onto the line from
  // the joint to the smoothed target.
  qarn::quat_t aim_rotation(const JointState& state, const qarn::vector_t& direction) const;
  // The rotation the arm joint blends toward at full aim.
  qarn::quat_t aimed_rotation(int joint, const qarn::quat_t& motion_rotation,
                              const JointState& state, const qarn::vector_t& weapon) const;
  // Logs the message once per start for each kind of problem, so a broken rig does not flood
  // the log every frame.
  void report_once(unsigned problem, const char* message, const char* name = nullptr);

  SkMotion* _motion = nullptr;
  int _interpolation = 0;
  int _last_frame = 0;
  double _end_time = -1.0;
  GmBuffer<int> _channel_map;
  // Per motion channel: the context channel it writes, -1 for none.
  GmBuffer<int> _context_channels;
  // Per motion channel: its first float in a posture of the motion.
  std::vector<int> _posture_offsets;
  int _map_extent = 0;
  int _arm_channels[ArmJointCount] = {-1, -1, -1, -1};
  // The tree's joint of each arm channel, null when the tree lacks it.
  SkJoint* _arm_joints[ArmJointCount] = {nullptr, nullptr, nullptr, nullptr};
  SkSkeleton* _skeleton = nullptr;
  SkJoint* _wrist = nullptr;

  qarn::vector_t _target_point;
  std::string _target_joint_name;
  SkJoint* _target_joint = nullptr;
  // Counted while _target_joint came from set_target_joint.
  SkSkeleton* _target_skeleton = nullptr;
  float _aim_smoothing = 0.75f;
  qarn::vector_t _smoothed_target;

  double _previous_time = 0.0;
  bool _restart = false;
  float _blend_in_time = 0.0f;
  float _blend_out_time = 0.0f;
  bool _ready_based = false;
  float _draw_duration = 0.0f;
  float _draw_speed = 1.0f;
  float _draw_time = 0.0f;
  float _draw_phase_time = 0.0f;
  float _hold_time = 0.0f;
  int _phase = PhaseOff;
  double _return_start = 0.0;
  double _blend_out_start = 0.0;
  double _aim_progress = 0.0;
  double _draw_position = 0.0;
  qarn::quat_t _arm_rotation_at_draw_end;
  qarn::quat_t _aim_offset;
  std::vector<float> _posture;
  unsigned _reported = 0;
};
