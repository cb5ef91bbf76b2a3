#include "synthesis/me_ct_quick_draw.h"

#include <algorithm>
#include <cmath>

#include "controllers/me_controller_context.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_frame_data.h"
#include "gm/gm_mat.h"
#include "gm/kcom_log.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_motion.h"
#include "skeleton/sk_skeleton.h"

using qarn::quat_t;
using qarn::vector_t;

namespace {

const char* const kArmJointNames[MeCtQuickDraw::ArmJointCount] = {"r_shoulder", "r_elbow",
                                                                   "r_forearm", "r_wrist"};

// The first evaluation after a start has no previous time to measure from.
const double kRestartStep = 0.001;
// Without a ready point the motion gives no cue for how long to blend.
const float kDefaultBlendTime = 0.3f;
// The smoothing is stated per frame of this rate.
const double kSmoothingRate = 30.0;
// A smoothed target always moves at least this share of the way, however strong the smoothing.
const double kMinimumFollow = 0.01;
// The weapon lies along -x of the wrist.
const vector_t kWeaponAxis(-1.0, 0.0, 0.0);

enum Problem : unsigned {
  NoSkeleton = 1u << 0,
  NoTargetJoint = 1u << 1,
  // One bit per arm joint from each of these on.
  NoArmJoint = 1u << 2,
  NoParent = 1u << 6,
};

void read_matrix(const GmMat& m, qarn::matrix_t& d) {
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) d.m[i][j] = double(m.e[4 * i + j]);
}

void read_placement(const GmMat& m, vector_t& position, quat_t& rotation) {
  qarn::matrix_t d;
  read_matrix(m, d);
  position = vector_t(d.m[3][0], d.m[3][1], d.m[3][2]);
  rotation = d.quat();
}

quat_t read_quat(const float* q) { return quat_t(q[0], q[1], q[2], q[3]); }

// The frame in which the wrist's pitch and heading describe where the weapon points and its
// roll the twist about the weapon: looking along +x with +y up.
const quat_t& wrist_frame() {
  static const quat_t frame(qarn::euler_t(vector_t(1.0, 0.0, 0.0), vector_t(0.0, 1.0, 0.0)));
  return frame;
}

bool finite(float x, float y, float z) {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

}  // namespace

MeCtQuickDraw::MeCtQuickDraw() = default;

MeCtQuickDraw::~MeCtQuickDraw() { release_target_skeleton(); }

void MeCtQuickDraw::release_target_skeleton() {
  SkSkeleton* skeleton = _target_skeleton;
  _target_skeleton = nullptr;
  if (skeleton) skeleton->unref();
}

const char* MeCtQuickDraw::arm_joint_name(int joint) {
  return joint >= 0 && joint < ArmJointCount ? kArmJointNames[joint] : "";
}

const std::string& MeCtQuickDraw::controller_type() const { return MeTypeNames::QuickDraw(); }

SkChannelArray& MeCtQuickDraw::controller_channels() {
  return _motion ? _motion->channels() : channels();
}

bool MeCtQuickDraw::init(SkMotion* motion, AvmPawn* pawn) {
  if (!motion) {
    LOG("ERROR: MeCtQuickDraw::init: no draw motion for controller \"%s\"", getName().c_str());
    return false;
  }
  _last_frame = 0;
  if (motion == _motion) {
    MeController::init(pawn);
    return true;
  }
  if (motion->frames() == 0) {
    LOG("ERROR: MeCtQuickDraw::init: draw motion \"%s\" has no frames",
        motion->getName().c_str());
    return false;
  }

  _motion = motion;
  _draw_duration = motion->duration();
  _draw_time = _draw_duration;
  _draw_speed = 1.0f;
  update_durations();
  _previous_time = 0.0;
  _restart = false;
  _phase = PhaseOff;
  _arm_rotation_at_draw_end = quat_t();
  _aim_offset = quat_t();

  SkChannelArray& own = motion->channels();
  _posture_offsets = own.float_positions();
  const float* last = motion->posture(motion->frames() - 1);
  for (int j = 0; j < ArmJointCount; j++) {
    _arm_channels[j] = own.search(kArmJointNames[j], SkChannel::Quat);
    // Shoulder x elbow x forearm x wrist: each later joint turns inside the one before.
    if (_arm_channels[j] >= 0)
      _arm_rotation_at_draw_end =
          _arm_rotation_at_draw_end * read_quat(last + _posture_offsets[_arm_channels[j]]);
  }
  _posture.assign(size_t(motion->posture_size()), 0.0f);
  update_durations();
  MeController::init(pawn);
  if (MeControllerContext* c = context()) c->child_channels_updated(this);
  return true;
}

void MeCtQuickDraw::update_durations() {
  const double ready = _motion ? _motion->synch_points().get_time(gmSynchPoints::READY) : -1.0;
  _ready_based = ready > 0.0;
  _blend_in_time = _ready_based ? float(ready / double(_draw_speed)) : kDefaultBlendTime;
  _blend_out_time = _blend_in_time;
  set_in_out_times(_blend_in_time, _blend_out_time);
}

bool MeCtQuickDraw::set_target_point(float x, float y, float z) {
  if (!finite(x, y, z)) {
    LOG("ERROR: MeCtQuickDraw::set_target_point: target (%g, %g, %g) is not a point", double(x),
        double(y), double(z));
    return false;
  }
  _target_point = vector_t(x, y, z);
  return true;
}

bool MeCtQuickDraw::set_target_joint(SkJoint* joint, float x, float y, float z) {
  if (!finite(x, y, z)) {
    LOG("ERROR: MeCtQuickDraw::set_target_joint: offset (%g, %g, %g) is not a point", double(x),
        double(y), double(z));
    return false;
  }
  _target_point = vector_t(x, y, z);
  _target_joint_name.clear();
  // Referenced before the old one is released: both may be the same skeleton.
  SkSkeleton* skeleton = joint ? joint->skeleton() : nullptr;
  if (skeleton) skeleton->ref();
  release_target_skeleton();
  _target_joint = joint;
  _target_skeleton = skeleton;
  return true;
}

void MeCtQuickDraw::set_target_joint_name(const std::string& name) {
  _target_joint_name = name;
  _target_joint = nullptr;
  release_target_skeleton();
}

bool MeCtQuickDraw::set_aim_offset(float x, float y, float z) {
  if (!finite(x, y, z)) {
    LOG("ERROR: MeCtQuickDraw::set_aim_offset: offset (%g, %g, %g) is not an orientation",
        double(x), double(y), double(z));
    return false;
  }
  _aim_offset = quat_t(qarn::euler_t(x, y, z));
  return true;
}

bool MeCtQuickDraw::set_draw_time(float seconds) {
  // The blend times divide by the speed. A motion of one frame has no span to stretch.
  const float speed = _draw_duration > 0.0f ? _draw_duration / seconds : 1.0f;
  if (!(seconds > 0.0f) || !std::isfinite(seconds) || !(speed > 0.0f) || !std::isfinite(speed)) {
    LOG("ERROR: MeCtQuickDraw::set_draw_time: draw time %g of controller \"%s\" is not a "
        "positive number",
        double(seconds), getName().c_str());
    return false;
  }
  _draw_time = seconds;
  _draw_speed = speed;
  update_durations();
  return true;
}

bool MeCtQuickDraw::set_hold_time(float seconds) {
  if (std::isnan(seconds)) {
    LOG("ERROR: MeCtQuickDraw::set_hold_time: hold time of controller \"%s\" is not a number",
        getName().c_str());
    return false;
  }
  _hold_time = seconds;
  return true;
}

bool MeCtQuickDraw::set_aim_smoothing(float keep) {
  if (!(keep >= 0.0f && keep <= 1.0f)) {
    LOG("ERROR: MeCtQuickDraw::set_aim_smoothing: %g is not a share between 0 and 1",
        double(keep));
    return false;
  }
  _aim_smoothing = keep;
  return true;
}

double MeCtQuickDraw::aim_weight(double progress) {
  if (!(progress >= 0.25)) return 0.0;
  // 1.3333 rather than 4/3: full progress stops just short of the aimed pose.
  const double w = (std::min(progress, 1.0) - 0.25) * 1.3333;
  return w * w;
}

void MeCtQuickDraw::report_once(unsigned problem, const char* message, const char* name) {
  if (_reported & problem) return;
  _reported |= problem;
  if (name)
    LOG(message, name);
  else
    LOG("%s", message);
}

bool MeCtQuickDraw::capture_joint_state(const SkJoint* joint, JointState& state) {
  state = JointState();
  if (!joint) return false;
  read_placement(joint->gmat(), state.position, state.rotation);
  read_placement(joint->lmat(), state.local_position, state.local_rotation);
  if (!joint->parent()) return false;
  read_placement(joint->parent()->gmat(), state.parent_position, state.parent_rotation);
  return true;
}

SkJoint* MeCtQuickDraw::find_joint(const std::string& name) {
  if (!_skeleton) {
    report_once(NoSkeleton, "MeCtQuickDraw::find_joint ERR: skeleton NOT FOUND");
    return nullptr;
  }
  SkJoint* joint = _skeleton->search_joint(name);
  if (!joint)
    LOG("MeCtQuickDraw::find_joint ERR: joint '%s' NOT FOUND in skeleton", name.c_str());
  return joint;
}

void MeCtQuickDraw::controller_start() {
  _skeleton = context_skeleton();
  _wrist = _skeleton ? _skeleton->search_joint(kArmJointNames[Wrist]) : nullptr;
  _draw_phase_time = _ready_based ? _draw_time - float(in_time()) : _draw_time;
  _restart = true;
  _phase = PhaseStarting;
  _reported = 0;
}

void MeCtQuickDraw::controller_map_updated() {
  const int n = _motion ? _motion->channels().size() : 0;
  _channel_map.size(n);
  _context_channels.size(n);
  _channel_map.setall(-1);
  _context_channels.setall(-1);
  _map_extent = 0;
  for (SkJoint*& joint : _arm_joints) joint = nullptr;
  MeControllerContext* c = context();
  if (!c) {
    LOG("MeCtQuickDraw::controller_map_updated: context NOT found");
    return;
  }
  SkChannelArray& own = _motion ? _motion->channels() : channels();
  SkChannelArray& target = c->channels();
  for (int i = 0; i < n; i++) {
    const int channel = target.search(own.name(i), own.type(i));
    if (channel < 0) continue;
    const int index = c->buffer_index(channel);
    if (index < 0) continue;
    _channel_map[i] = index;
    _context_channels[i] = channel;
    _map_extent = std::max(_map_extent, index + SkChannel::size(own.type(i)));
  }
  for (int j = 0; j < ArmJointCount; j++)
    if (_arm_channels[j] >= 0 && _context_channels[_arm_channels[j]] >= 0)
      _arm_joints[j] = target.joint(_context_channels[_arm_channels[j]]);
}

bool MeCtQuickDraw::advance_phases(double t, double& e, double& d) {
  e = 0.0;
  d = 0.0;
  // Several phases can pass in one evaluation after a long step, so each is checked in turn.
  if (_phase == PhaseStarting) {
    d = _ready_based ? t : 0.0;
    if (t > _blend_in_time) _phase = PhaseDrawing;
  }
  if (_phase == PhaseDrawing) {
    const double s = t - _blend_in_time;
    if (s < _draw_phase_time) {
      e = s / _draw_phase_time;
      d = _ready_based ? t : s;
    } else {
      _phase = PhaseHolding;
    }
  }
  if (_phase == PhaseHolding) {
    e = 1.0;
    d = _draw_time;
    if (_hold_time >= 0.0f && (t - _draw_phase_time) - _blend_in_time > _hold_time) {
      _phase = PhaseReturning;
      _return_start = t;
    }
  }
  if (_phase == PhaseReturning) {
    const double r = t - _return_start;
    if (r < _draw_phase_time) {
      e = 1.0 - r / _draw_phase_time;
      d = _draw_time - r;
    } else {
      _phase = PhaseBlendingOut;
      _blend_out_start = t;
    }
  }
  if (_phase == PhaseBlendingOut) {
    const double b = t - _blend_out_start;
    if (b < _blend_out_time) {
      e = 0.0;
      d = _ready_based ? _blend_out_time - b : 0.0;
    } else {
      _phase = PhaseOff;
    }
  }
  return _phase != PhaseOff;
}

vector_t MeCtQuickDraw::target_position() {
  if (!_target_joint && !_target_joint_name.empty()) {
    _target_joint = find_joint(_target_joint_name);
    if (!_target_joint) _target_joint_name.clear();
  }
  if (!_target_joint) return _target_point;
  _target_joint->update_gmat_up();
  qarn::matrix_t m;
  read_matrix(_target_joint->gmat(), m);
  const vector_t& p = _target_point;
  // Row vectors: the offset turned by the joint's rotation, then moved to its position.
  return vector_t(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

quat_t MeCtQuickDraw::aim_rotation(const JointState& state, const vector_t& v) const {
  const vector_t r =
      state.parent_rotation.conjugate().rotate((_smoothed_target - state.position).normal());
  const double c = std::max(-qarn::TRIG_CLAMP, std::min(qarn::TRIG_CLAMP, qarn::dot(v, r)));
  vector_t axis = qarn::cross(v, r);
  // A target straight behind the weapon leaves the cross product no direction: any axis
  // square to the weapon turns it round.
  if (axis.length() < qarn::EPSILON) {
    axis = qarn::cross(v, vector_t(0.0, 1.0, 0.0));
    if (axis.length() < qarn::EPSILON) axis = qarn::cross(v, vector_t(1.0, 0.0, 0.0));
  }
  return quat_t(std::acos(c) * qarn::DEG_PER_RAD, axis.normal(), 0);
}

quat_t MeCtQuickDraw::aimed_rotation(int joint, const quat_t& q_m, const JointState& state,
                                     const vector_t& weapon) const {
  switch (joint) {
    case Shoulder:
      // The weapon's axis in the shoulder's parent frame at the end of the draw.
      return aim_rotation(state, _arm_rotation_at_draw_end.rotate(weapon)) * q_m;
    case Wrist: {
      // The frame turned with the weapon, so that its roll axis stays the weapon's axis when
      // an aim offset turns the weapon in the hand: the roll kept from the motion then cannot
      // swing the weapon off the target.
      const quat_t f = _aim_offset * wrist_frame();
      const qarn::euler_t aim = (f.conjugate() * aim_rotation(state, weapon) * f).euler();
      const qarn::euler_t motion = (f.conjugate() * q_m * f).euler();
      return f * quat_t(qarn::euler_t(aim.x, aim.y, motion.z)) * f.conjugate();
    }
    default:
      return q_m;
  }
}

bool MeCtQuickDraw::controller_evaluate(double t, MeFrameData& frame) {
  if (t < 0.0 || !_motion) return false;
  // A clock that went back gives no step: a negative one would push the smoothed target away.
  const double dt = _restart ? kRestartStep : std::max(0.0, t - _previous_time);
  _restart = false;
  _previous_time = t;

  double e = 0.0;
  double d = 0.0;
  if (!advance_phases(t, e, d)) return false;
  _aim_progress = e;
  _draw_position = d;
  const double w = aim_weight(e);

  GmBuffer<float>& buffer = frame.buffer();
  // A map made for another layout must not write past the buffer it is given.
  if (_map_extent > buffer.size()) return t < _end_time;
  _motion->apply_from_start(float(double(_draw_speed) * d), _posture.data(), nullptr,
                            SkMotion::InterpType(_interpolation), &_last_frame);
  SkChannelArray& own = _motion->channels();
  for (int i = 0; i < _channel_map.size(); i++) {
    const int index = _channel_map[i];
    if (index < 0 || i == _arm_channels[Shoulder] || i == _arm_channels[Elbow] ||
        i == _arm_channels[Forearm] || i == _arm_channels[Wrist])
      continue;
    const float* source = _posture.data() + _posture_offsets[i];
    std::copy(source, source + SkChannel::size(own.type(i)), buffer.data() + index);
    frame.channel_updated(_context_channels[i]);
  }

  if (_wrist)
    _wrist->update_gmat_up();
  else if (!_skeleton)
    report_once(NoSkeleton, "MeCtQuickDraw::controller_evaluate ERR: skeleton NOT FOUND");

  const vector_t p = target_position();
  const double k = std::pow(double(_aim_smoothing), kSmoothingRate * dt);
  const double m = (1.0 - k) * (1.0 - kMinimumFollow) + kMinimumFollow;
  _smoothed_target = _smoothed_target + (p - _smoothed_target) * m;

  const vector_t weapon = _aim_offset.rotate(kWeaponAxis);
  for (int j = 0; j < ArmJointCount; j++) {
    const int channel = _arm_channels[j];
    if (channel < 0 || _channel_map[channel] < 0) continue;
    const quat_t q_m = read_quat(_posture.data() + _posture_offsets[channel]);
    JointState state;
    if (!_arm_joints[j]) {
      report_once(NoArmJoint << j, "MeCtQuickDraw::controller_evaluate: joint is NULL");
      continue;
    }
    if (!capture_joint_state(_arm_joints[j], state))
      report_once(NoParent << j,
                  "MeCtQuickDraw::capture_joint_state ERR: parent of joint '%s' not found",
                  kArmJointNames[j]);
    const quat_t q = qarn::slerp(q_m, aimed_rotation(j, q_m, state, weapon), w);
    float* out = buffer.data() + _channel_map[channel];
    out[0] = float(q.w);
    out[1] = float(q.x);
    out[2] = float(q.y);
    out[3] = float(q.z);
    frame.channel_updated(_context_channels[channel]);
  }
  return t < _end_time;
}

void MeCtQuickDraw::print_state(int /*indent*/) {
  std::string line = "MeCtQuickDraw \"" + getName() + "\", motion";
  if (_motion) line += " \"" + _motion->getName() + "\" file \"" + _motion->filename() + "\"";
  // No return motion: the draw plays backwards instead.
  line += "=NULL";
  LOG("%s", line.c_str());
}
