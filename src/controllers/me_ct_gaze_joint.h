#pragma once

#include "avatera_export.h"
#include "gm/gm_frame_pool.h"
#include "gm/qarn_math.h"

class SkJoint;

// The rotation about pivot that turns the ray (origin, direction) until its line passes through
// target. When the target lies nearer the pivot than the ray origin only a turn in the
// horizontal plane is made, and within radius (a fraction of that distance) beyond it the result
// blends toward that horizontal turn. nested marks the horizontal solve itself, which logs
// nothing and does not blend again.
AVATERA_API qarn::quat_t rotation_ray_to_target_point(const qarn::vector_t& target, const qarn::vector_t& pivot,
                                          const qarn::vector_t& origin,
                                          const qarn::vector_t& direction, double radius,
                                          bool nested);

// Rotation angle in degrees, with w kept off +-1 so that rounding cannot produce NaN.
AVATERA_API double gaze_angle(const qarn::quat_t& q);

// One joint a gaze turns: its settings, spread from its key, and the state its solver carries from
// frame to frame. Rotations are relative to the joint's zero pose and expressed in its parent's
// zero-pose world axes, so that a task, the limits and the previous frame's result compare
// directly. Angles in degrees, speeds in degrees per second.
//
// Laid out for the frame: what a joint held still reads and writes (the capture, the finiteness
// check, the held rotation) fills its first six cache lines, a moving joint's own state the
// seventh, and what only set-up reads comes last. Gaze joints live in the frame pool.
class AVATERA_API MeCtGazeJoint : public GmFramePooled {
 public:
  enum Limit { PitchUp = 0, PitchDown = 1, Heading = 2, Roll = 3 };

  MeCtGazeJoint()
      : _hold(false), _zero_read(false), _parent_missing_logged(false), _step_zero(false) {}

  // Reads the joint's and its parent's current and zero-pose global matrices. A joint without
  // parent keeps its earlier parent values (logged once until the next reset_logs). captured,
  // when given, is a joint captured from the same skeleton pose just before: when it is this
  // joint's parent or a sibling, its poses stand in for reading the parent's matrices again.
  void capture_joint_state(const MeCtGazeJoint* captured = nullptr);
  // The joint's new local rotation (in its own axes) toward the target, held within its share,
  // limits, speed and smoothing; becomes the previous rotation. captured as for
  // capture_joint_state.
  qarn::quat_t solve(double dt, const qarn::vector_t& target, const qarn::quat_t& offset,
                     const MeCtGazeJoint* captured = nullptr);
  // solve in two halves, so that a caller can aim all its joints before it constrains any: the
  // aims do not depend on one another and so overlap. aim captures the joint's state and works
  // out its task; finish constrains the task and answers what solve answers.
  void aim(double dt, const qarn::vector_t& target, const qarn::quat_t& offset,
           const MeCtGazeJoint* captured = nullptr);
  qarn::quat_t finish(double dt);
  // The rotation that points this joint's line of sight at the target, before any constraint.
  qarn::quat_t point_task(const qarn::vector_t& target) const;
  // The task after the share, the limits, the speed step from the previous rotation and the
  // smoothing.
  qarn::quat_t constrain(const qarn::quat_t& task, double dt) const;
  void reset_logs() { _parent_missing_logged = false; }
  // The bias turns the line of sight away from the target.
  void set_bias_rotation(const qarn::quat_t& bias);
  const qarn::quat_t& bias_rotation() const { return _bias_rotation; }
  // The rotation the pose holds now, relative to the zero pose as above, from the poses the last
  // capture read; worked out on demand, as the solve itself does not need it.
  qarn::quat_t current_rotation() const;

  // Not owned. The joint starts a cache line.
  alignas(64) SkJoint* joint = nullptr;
  bool active = false;

 private:
  bool _hold : 1;
  bool _zero_read : 1;
  bool _parent_missing_logged : 1;
  // Whether _step is 0.
  mutable bool _step_zero : 1;

 public:
  float weight = 1.0f;
  float speed = 1.0f;
  float smoothing = 0.0f;
  float task_share = 1.0f;

 private:
  mutable float _fraction_smoothing = -1.0f;

 public:
  float limits[4] = {90.0f, 90.0f, 180.0f, 180.0f};

 private:
  // The last smoothing fraction, with the smoothing (above) and the step (seconds) it is for.
  mutable float _fraction_step = -1.0f;
  mutable float _fraction = 1.0f;
  // The rotation and translation rows of the zero-pose matrix zero_position and zero_rotation
  // were read from: the only parts of it they depend on.
  float _zero_rows[12] = {};

 public:
  qarn::quat_t previous_rotation;
  qarn::quat_t zero_rotation;
  qarn::vector_t world_position;
  qarn::quat_t world_rotation;
  qarn::vector_t parent_world_position;
  qarn::quat_t parent_world_rotation;
  qarn::quat_t parent_zero_rotation;
  // From the joint's zero position to the eye point, in zero-pose world coordinates (body joints;
  // the eyeballs keep zero).
  qarn::vector_t forward_offset;

 private:
  // The smoothing's step from the previous rotation toward the stepped one.
  qarn::quat_t smooth(const qarn::quat_t& stepped, double dt) const;
  // Whether every input of the task is a number.
  bool aim_inputs_finite(const qarn::vector_t& target, const qarn::quat_t& offset) const;

  // The line of sight turned back by the bias's pitch and heading: the ray the solver aims.
  qarn::vector_t _sight{0.0, 0.0, 1.0};
  // The task aim worked out for finish, or none when the step holds the joint.
  qarn::quat_t _task;
  // The last speed step (degrees) and its half's sine and cosine.
  mutable double _step = -1.0;
  mutable double _sin_half_step = 0.0;
  mutable double _cos_half_step = 1.0;
  double _sight_length = 1.0;

 public:
  // The line of sight in zero-pose world axes.
  qarn::vector_t forward_direction{0.0, 0.0, 1.0};
  // Read with zero_rotation, only when the zero pose changes.
  qarn::vector_t zero_position;

 private:
  qarn::quat_t _bias_rotation;

 public:
  int index = -1;
  float speed_share = 0.0f;
};
