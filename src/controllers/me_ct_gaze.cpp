/*
 * Turns spine, neck, skull and eyes towards a target by solving up to eight joint rotations and
 * blending them into the frame buffer. Callers set values on four keys; the setters only raise
 * dirty flags, and spread_dirty_settings() carries the values to the joints at the next
 * evaluation. controller_evaluate() runs prepare() first after a start or a change of joints, then
 * steps the fade, refreshes matrices, settings and target, aims all joints and finally finishes
 * and writes each one. init() has to come before evaluation, as build() makes the channel list and
 * activates the joints.
 */
#include "controllers/me_ct_gaze.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "controllers/me_controller_context.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_ct_shared_channels.h"
#include "controllers/me_frame_data.h"
#include "gm/av_attribute.h"
#include "gm/av_object.h"
#include "gm/double_attribute.h"
#include "gm/gm_box.h"
#include "gm/gm_mat.h"
#include "gm/gm_prefetch.h"
#include "gm/kcom_log.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_skeleton.h"

using qarn::euler_t;
using qarn::quat_t;
using qarn::vector_t;

namespace {

// The order is the joint index used by every table here and by the channel list. prepare() also
// counts on the two eyeballs following the skullbase.
const char* const kJointNames[MeCtGaze::JointCount] = {
    "spine1", "spine2", "spine3", "spine4", "spine5", "skullbase", "eyeball_left", "eyeball_right"};

// First and last joint of each key; the right eyeball follows the left one in every setting.
const int kFirstJoint[MeCtGaze::KeyCount] = {0, 2, 3, 6};
// Together with the first joints this gives a key range its span: keys 1 to 2 cover joints 2 to 5.
const int kLastJoint[MeCtGaze::KeyCount] = {1, 2, 5, 6};
// The key whose limits a joint takes, and the fraction of them it takes: a key's turn is spread
// over its joints.
const int kJointKey[MeCtGaze::JointCount] = {0, 0, 1, 2, 2, 2, 3, 3};
// The factors of the back's two joints and of the neck's three add up to one: a neck heading limit
// of 90 becomes 30 per joint, a back pitch of -15 becomes -7.5. Each eye takes the full limit, as
// the eyes turn side by side.
const float kJointLimitFactor[MeCtGaze::JointCount] = {0.5f,      0.5f,      1.0f, 0.333333f,
                                                        0.333333f, 0.333333f, 1.0f, 1.0f};
// Each of the three neck joints carries a third of the neck's bias, so a bias of 30 degrees about
// one axis becomes 10 per joint.
const double kNeckBiasFraction = 0.333333;

struct KeyNames {
  int key;
  const char* name;
};
// Several names lead to one key; key_index() compares them without regard to case.
const KeyNames kKeyNames[] = {{0, "lumbar"},   {0, "back"},    {1, "thorax"}, {1, "chest"},
                              {2, "cervical"}, {2, "cranial"}, {2, "neck"},   {2, "head"},
                              {3, "optical"},  {3, "eyes"}};

// The attribute suffix and default limits (pitch up, pitch down, heading, roll) of each key.
struct KeyLimitDefaults {
  const char* suffix;
  float limits[4];
};
// Pitch up is the negative bound and pitch down the positive one, so their order in a row matters.
const KeyLimitDefaults kKeyLimits[MeCtGaze::KeyCount] = {{"Back", {-15.0f, 15.0f, 30.0f, 10.0f}},
                                                         {"Chest", {-6.0f, 6.0f, 15.0f, 5.0f}},
                                                         {"Neck", {-45.0f, 45.0f, 90.0f, 35.0f}},
                                                         {"Eyes", {-35.0f, 35.0f, 40.0f, 0.0f}}};
const char* const kLimitAttributes[4] = {"gaze.limitPitchUp", "gaze.limitPitchDown",
                                         "gaze.limitHeading", "gaze.limitRoll"};
const char* const kSpeedEyes = "gaze.speedEyes";
const char* const kSpeedNeck = "gaze.speedNeck";

// The attribute names: the speeds, then "gaze.limit<limit><key suffix>" by key and limit. Made
// once, as every gaze's construction and set-up looks them up.
struct AttributeNames {
  std::string speed_eyes{kSpeedEyes};
  std::string speed_neck{kSpeedNeck};
  std::string limits[MeCtGaze::KeyCount][4];
};
const AttributeNames& attribute_names() {
  // Built on first use and kept; limits[0][0], for example, is "gaze.limitPitchUpBack".
  static const AttributeNames names = [] {
    AttributeNames made;
    for (int key = 0; key < MeCtGaze::KeyCount; key++)
      for (int limit = 0; limit < 4; limit++)
        made.limits[key][limit] = std::string(kLimitAttributes[limit]) + kKeyLimits[key].suffix;
    return made;
  }();
  return names;
}
const double kDefaultSpeed = 5000.0;

// The first evaluation after a start has no previous one to measure a step from.
const double kFirstStep = 0.001;
// Fades smooth the key weights by the keys' smoothing, per evaluation; keeping at least this
// much of the step lets a fade end even at full smoothing.
const float kMaxFadeSmoothing = 0.99f;

// Kept as a string because resolve_target_joint() searches with it at every evaluation that
// follows a pawn.
const std::string& world_offset_name() {
  static const std::string name("world_offset");
  return name;
}

// The casts to unsigned char are needed, since std::tolower is undefined for negative char values.
bool same_name_ignoring_case(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  // Equal only if both names end here: "neck" against "necks" compares the terminator with 's' and
  // fails.
  return *a == *b;
}

// The double value of the attribute of that name: the fallback when it is missing, 0 when it is
// not a double attribute.
double read_double(AvObject* object, const std::string& name, double fallback) {
  // No object counts as a missing attribute, so a gaze without a character runs on the defaults.
  if (!object) return fallback;
  const AvAttribute* attribute = object->getAttributeForReading(name);
  if (!attribute) return fallback;
  auto* value = dynamic_cast<const DoubleAttribute*>(attribute);
  return value ? value->getValue() : 0.0;
}

bool finite(float x, float y, float z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

bool finite(const quat_t& q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

quat_t key_bias_rotation(const MeCtGazeKey& key) {
  return quat_t(euler_t(key.bias_pitch, key.bias_heading, key.bias_roll));
}

bool valid_key(int key) { return key >= 0 && key < MeCtGaze::KeyCount; }

}  // namespace

// Declares the speeds and limits on the gaze itself. read_character_settings() takes its values
// from the character's attributes of the same names, not from these.
MeCtGaze::MeCtGaze() {
  const AttributeNames& names = attribute_names();
  addDoubleAttribute(names.speed_eyes, kDefaultSpeed);
  addDoubleAttribute(names.speed_neck, kDefaultSpeed);
  for (int key = KeyEyes; key >= KeyBack; key--)
    for (int limit = 0; limit < 4; limit++)
      addDoubleAttribute(names.limits[key][limit], double(kKeyLimits[key].limits[limit]));
}

// Gives back the reference that set_target_joint() took on the target's skeleton.
MeCtGaze::~MeCtGaze() { release_target_joint(); }

const std::string& MeCtGaze::controller_type() const { return MeTypeNames::Gaze(); }

SkChannelArray& MeCtGaze::controller_channels() {
  return _channel_list ? *_channel_list : AvController::controller_channels();
}

void MeCtGaze::print_state(int /*indent*/) { LOG("MeCtGaze \"%s\"", getName().c_str()); }

int MeCtGaze::key_index(const char* name) {
  if (!name) return -1;
  for (const KeyNames& entry : kKeyNames)
    if (same_name_ignoring_case(name, entry.name)) return entry.key;
  return -1;
}

const char* MeCtGaze::joint_name(int joint) {
  return joint >= 0 && joint < JointCount ? kJointNames[joint] : "UNKNOWN";
}

// ----- set-up -----

void MeCtGaze::init(AvmPawn* pawn) { init(KeyEyes, KeyBack, pawn); }

// build() resets the keys and joints, so the character's settings have to be read after it or they
// would be lost.
void MeCtGaze::init(int key_low, int key_high, AvmPawn* pawn) {
  SkSkeleton* skeleton = MeController::pawn_skeleton(pawn);
  build(key_low, key_high, skeleton);
  read_character_settings(MeController::pawn_object(pawn));
  MeController::init(pawn);
}

void MeCtGaze::init(int key_low, int key_high, SkSkeleton* skeleton, AvObject* character) {
  build(key_low, key_high, skeleton);
  read_character_settings(character);
  MeController::init(nullptr);
  update_default_variables(character);
}

// Resets all keys and joints and activates the joints between the two keys. The keys may come in
// either order.
void MeCtGaze::build(int key_low, int key_high, SkSkeleton* skeleton) {
  for (int i = 0; i < KeyCount; i++) {
    _settings->keys[i] = MeCtGazeKey();
    _settings->keys[i].index = i;
  }
  for (int i = 0; i < JointCount; i++) {
    _joints[i] = MeCtGazeJoint();
    _joints[i].index = i;
  }

  // A low key out of range moves to the nearer end, a high key out of range means the eyes. Keys 3
  // and 0 are swapped to 0 and 3; keys 5 and -1 both become 3.
  if (key_low < KeyBack) key_low = KeyBack;
  if (key_low > KeyEyes) key_low = KeyEyes;
  if (key_high < KeyBack || key_high > KeyEyes) key_high = KeyEyes;
  if (key_high < key_low) std::swap(key_low, key_high);
  _key_low = key_low;
  _key_high = key_high;

  // Without a skeleton, or with one that has neither eyeball, the span ends at the skull. If only
  // the eyes were asked for, the loop below then runs from 6 to 5 and activates nothing.
  int last = kLastJoint[key_high];
  if (key_high == KeyEyes &&
      (!skeleton || (!skeleton->search_joint(kJointNames[EyeballRight]) &&
                     !skeleton->search_joint(kJointNames[EyeballLeft]))))
    last = Skullbase;
  for (int j = kFirstJoint[key_low]; j <= last; j++) _joints[j].active = true;
  _joints[EyeballRight].active = _joints[EyeballLeft].active;

  // The same eight rotations for every gaze: one list between them.
  SkChannelArray own;
  own.reserve(JointCount);
  for (int j = 0; j < JointCount; j++) own.add(kJointNames[j], SkChannel::Quat);
  _channels = me_ct_shared_channels(own);
  // Points into what _channels owns and is what controller_channels() returns, so the two have to
  // be renewed together.
  _channel_list = _channels.get();

  _priority_joint = kFirstJoint[key_high];
  set_smooth(0.6f, 0.5f, 0.0f);
  // The joints were replaced above, so everything must be spread again; set_smooth() has flagged
  // the smoothing, and read_character_settings() flags the limits.
  _bias_dirty = true;
  _weights_dirty = true;
}

void MeCtGaze::read_character_settings(AvObject* character) {
  const AttributeNames& names = attribute_names();
  const double eye_speed = read_double(character, names.speed_eyes, kDefaultSpeed);
  const double neck_speed = read_double(character, names.speed_neck, kDefaultSpeed);
  // set_speed() switches a time hint off, so a hint has to be given after init().
  set_speed(float(neck_speed), float(eye_speed));
  for (int key = 0; key < KeyCount; key++)
    for (int limit = 0; limit < 4; limit++)
      _settings->keys[key].limits[limit] = float(read_double(character, names.limits[key][limit],
                                                   double(kKeyLimits[key].limits[limit])));
  _limits_dirty = true;
}

// A key outside the active range reports 0, whatever weight is stored for it.
float MeCtGaze::get_key_weight(int key) const {
  if (!valid_key(key) || key < _key_low || key > _key_high) return 0.0f;
  return _settings->keys[key].blend_weight;
}

// The eye speed acts at once; the head speed is divided among spine, neck and skull when prepare()
// next runs.
void MeCtGaze::set_speed(float head_speed, float eye_speed) {
  _head_speed = head_speed;
  _time_hint_enabled = false;
  _joints[EyeballLeft].speed = eye_speed;
  _joints[EyeballRight].speed = eye_speed;
}

// Only stored here; prepare() turns it into a head speed, which replaces the one set before.
void MeCtGaze::set_time_hint(float seconds) {
  _time_hint_enabled = true;
  _time_hint = seconds;
}

// ----- targets -----

bool MeCtGaze::set_target(float x, float y, float z) {
  if (!finite(x, y, z)) {
    LOG("MeCtGaze::set_target ERR: '%s': target (%g, %g, %g) is not finite; the target stays",
        getName().c_str(), double(x), double(y), double(z));
    return false;
  }
  // Changes only the point. A joint or pawn target set earlier stays, and the point is then an
  // offset in that joint's space.
  _target = vector_t(x, y, z);
  return true;
}

bool MeCtGaze::set_target_joint(SkJoint* joint, float x, float y, float z) {
  // Fails before anything is released, so a rejected point leaves the former target whole.
  if (!set_target(x, y, z)) return false;
  // Referenced before the old one is released: both may be the same skeleton, held by nothing
  // else.
  SkSkeleton* skeleton = joint ? joint->skeleton() : nullptr;
  if (skeleton) skeleton->ref();
  release_target_joint();
  // resolve_target_joint() asks for the pawn first, so a name left here would win over the new
  // joint.
  _target_pawn.clear();
  _target_joint = joint;
  _target_skeleton = skeleton;
  return true;
}

// Stores the name, not the pawn, which may thus appear, vanish or be replaced later. An empty name
// leaves a plain world-space point.
bool MeCtGaze::set_target_pawn(const std::string& pawn, float x, float y, float z) {
  if (!set_target(x, y, z)) return false;
  release_target_joint();
  _target_pawn = pawn;
  _target_pawn_missing_logged = false;
  return true;
}

void MeCtGaze::release_target_joint() {
  _target_joint = nullptr;
  if (_target_skeleton) {
    SkSkeleton* skeleton = _target_skeleton;
    // The member is cleared before unref(), so it never points at a skeleton whose last reference
    // has just gone.
    _target_skeleton = nullptr;
    skeleton->unref();
  }
}

// Looks a named pawn up afresh on each call and keeps nothing. The skeleton's root stands in when
// it has no joint of the offset's name.
SkJoint* MeCtGaze::resolve_target_joint() {
  if (_target_pawn.empty()) return _target_joint;
  SkSkeleton* skeleton = AvSceneServices::get()->findPawnSkeleton(_target_pawn);
  if (!skeleton) return nullptr;
  SkJoint* joint = skeleton->search_joint(world_offset_name());
  return joint ? joint : skeleton->root();
}

SkJoint* MeCtGaze::get_target_joint(float& x, float& y, float& z) {
  x = float(_target.x);
  y = float(_target.y);
  z = float(_target.z);
  return resolve_target_joint();
}

// Brings the target into world space. Returns false when the named pawn is missing, and
// _target_point then keeps its last value.
bool MeCtGaze::update_target_point() {
  SkJoint* joint = resolve_target_joint();
  if (!_target_pawn.empty() && !joint) {
    if (!_target_pawn_missing_logged) {
      LOG("MeCtGaze WARNING: '%s': target pawn '%s' not found; the gaze holds its last target",
          getName().c_str(), _target_pawn.c_str());
      _target_pawn_missing_logged = true;
    }
    return false;
  }
  // Cleared once the target resolves, so that a pawn that disappears again is logged again.
  _target_pawn_missing_logged = false;
  if (!joint) {
    _target_point = _target;
    return true;
  }
  // The joint's matrix may be stale, so its chain is updated before the elements are read.
  joint->update_gmat_up();
  const float* m = joint->gmat().e;
  const vector_t& o = _target;
  // The point is a row vector, with the translation in elements 12 to 14: an unrotated joint at
  // (0, 150, 0) takes the offset (0, 0, 10) to (0, 150, 10).
  _target_point = vector_t(o.x * m[0] + o.y * m[4] + o.z * m[8] + m[12],
                           o.x * m[1] + o.y * m[5] + o.z * m[9] + m[13],
                           o.x * m[2] + o.y * m[6] + o.z * m[10] + m[14]);
  return true;
}

bool MeCtGaze::set_offset_polar(float direction, float angle, float roll) {
  // The direction only picks the axis and the angle says how far to turn about it, so with an
  // angle of 0 just the roll remains.
  if (!finite(direction, angle, roll)) {
    LOG("MeCtGaze::set_offset_polar ERR: '%s': angles (%g, %g, %g) are not finite; the offset "
        "stays",
        getName().c_str(), double(direction), double(angle), double(roll));
    return false;
  }
  // Direction 0 lifts the gaze (a turn about -x); larger directions go round clockwise.
  const vector_t axis = euler_t(0.0, 0.0, direction).rotate(vector_t(-1.0, 0.0, 0.0));
  _offset_rotation = quat_t(angle, axis, 0) * quat_t(roll, vector_t(0.0, 0.0, 1.0), 0);
  return true;
}

// ----- key settings -----

void MeCtGaze::set_smooth(float back, float neck, float eyes) {
  // 1.3 becomes 1 and -0.2 becomes 0. A NaN ends as 1, because the comparison in std::min fails
  // and its first argument is kept. The back value also serves the chest.
  auto clamp01 = [](float v) { return std::max(0.0f, std::min(1.0f, v)); };
  _settings->keys[KeyBack].smoothing = clamp01(back);
  _settings->keys[KeyChest].smoothing = clamp01(back);
  _settings->keys[KeyNeck].smoothing = clamp01(neck);
  _settings->keys[KeyEyes].smoothing = clamp01(eyes);
  _smoothing_dirty = true;
}

void MeCtGaze::set_bias(int key, float pitch, float heading, float roll) {
  if (!valid_key(key)) return;
  _settings->keys[key].bias_pitch = pitch;
  _settings->keys[key].bias_heading = heading;
  _settings->keys[key].bias_roll = roll;
  _bias_dirty = true;
}

// Spreads one bias angle linearly over a run of keys: 0 at key 0 and 10 at key 2 give key 1 the
// value 5. One invalid key rejects the whole call.
void MeCtGaze::set_bias_span(int axis, int key_a, int key_b, float value_a, float value_b) {
  if (!valid_key(key_a) || !valid_key(key_b)) return;
  auto bias = [axis](MeCtGazeKey& key) -> double& {
    // Axis 0 is pitch and 1 is heading; any other number means roll.
    return axis == 0 ? key.bias_pitch : axis == 1 ? key.bias_heading : key.bias_roll;
  };
  // A single key would make hi - lo zero below, so it takes the mean: 10 and 20 give 15.
  if (key_a == key_b) {
    bias(_settings->keys[key_a]) = (value_a + value_b) / 2.0f;
  } else {
    const int lo = std::min(key_a, key_b);
    const int hi = std::max(key_a, key_b);
    // The values are sorted along with their keys, so a call with the keys reversed gives the same
    // result.
    const float v_lo = key_a < key_b ? value_a : value_b;
    const float v_hi = key_a < key_b ? value_b : value_a;
    for (int k = lo; k <= hi; k++) {
      const float f = float(k - lo) / float(hi - lo);
      bias(_settings->keys[k]) = v_lo * (1.0f - f) + v_hi * f;
    }
  }
  _bias_dirty = true;
}

void MeCtGaze::set_bias_pitch(int key_a, int key_b, float value_a, float value_b) {
  set_bias_span(0, key_a, key_b, value_a, value_b);
}

void MeCtGaze::set_bias_heading(int key_a, int key_b, float value_a, float value_b) {
  set_bias_span(1, key_a, key_b, value_a, value_b);
}

void MeCtGaze::set_bias_roll(int key_a, int key_b, float value_a, float value_b) {
  set_bias_span(2, key_a, key_b, value_a, value_b);
}

// The weight is stored unclamped. A running fade goes on from it and pulls it towards the fade's
// own weight.
void MeCtGaze::set_blend(int key, float weight) {
  if (!valid_key(key)) return;
  _settings->keys[key].blend_weight = weight;
  _weights_dirty = true;
}

// These are limits for the whole key; spread_dirty_settings() hands each joint its fraction.
void MeCtGaze::set_limit(int key, float pitch_up, float pitch_down, float heading, float roll) {
  if (!valid_key(key)) return;
  float* limits = _settings->keys[key].limits;
  limits[MeCtGazeKey::PitchUp] = pitch_up;
  limits[MeCtGazeKey::PitchDown] = pitch_down;
  limits[MeCtGazeKey::Heading] = heading;
  limits[MeCtGazeKey::Roll] = roll;
  _limits_dirty = true;
}

// Copies only the groups that were flagged. It has to run after fade_step(), which changes key
// weights, and before the joints are aimed.
void MeCtGaze::spread_dirty_settings() {
  // Joint 1 sits between the back and the chest, so it takes the mean of their settings.
  auto spread = [this](float MeCtGazeKey::*from, float MeCtGazeJoint::*to) {
    _joints[0].*to = _settings->keys[0].*from;
    _joints[1].*to = (_settings->keys[0].*from + _settings->keys[1].*from) / 2.0f;
    _joints[2].*to = _settings->keys[1].*from;
    for (int j = 3; j <= 5; j++) _joints[j].*to = _settings->keys[2].*from;
    _joints[6].*to = _joints[7].*to = _settings->keys[3].*from;
  };
  if (_smoothing_dirty) {
    spread(&MeCtGazeKey::smoothing, &MeCtGazeJoint::smoothing);
    _smoothing_dirty = false;
  }
  if (_bias_dirty) {
    quat_t bias[KeyCount];
    for (int k = 0; k < KeyCount; k++) bias[k] = key_bias_rotation(_settings->keys[k]);
    _joints[0].set_bias_rotation(bias[0]);
    // Halfway between two rotations, the counterpart of the mean taken for the plain numbers.
    _joints[1].set_bias_rotation(quat_t(qarn::slerp(bias[0], bias[1], 0.5).euler()));
    _joints[2].set_bias_rotation(bias[1]);
    const quat_t neck = qarn::slerp(quat_t(), bias[2], kNeckBiasFraction);
    for (int j = 3; j <= 5; j++) _joints[j].set_bias_rotation(neck);
    _joints[6].set_bias_rotation(bias[3]);
    _joints[7].set_bias_rotation(bias[3]);
    _bias_dirty = false;
  }
  if (_limits_dirty) {
    for (int j = 0; j < JointCount; j++)
      for (int limit = 0; limit < 4; limit++)
        _joints[j].limits[limit] = _settings->keys[kJointKey[j]].limits[limit] * kJointLimitFactor[j];
    _limits_dirty = false;
  }
  if (_weights_dirty) {
    spread(&MeCtGazeKey::blend_weight, &MeCtGazeJoint::weight);
    _weights_dirty = false;
  }
}

// ----- fading -----

// The fade weight moves from its present value, so a fade that interrupts another one starts
// where that one stood; the fade lasts the part of the interval that remains to be covered.
void MeCtGaze::start_fade_in(float interval) {
  if (!(_fade_weight < 1.0f)) return;
  _fade_mode = FadeIn;
  _faded_out = false;
  _fade_interval = interval;
  // From weight 0.25 and interval 2, 1.5 remains, and fade_step() computes 1 - 1.5 / 2 = 0.25, so
  // there is no jump.
  _fade_remaining = (1.0f - _fade_weight) * interval;
}

void MeCtGaze::start_fade_out(float interval) {
  _fade_mode = FadeOut;
  _fade_interval = interval;
  // The mirror case: weight 0.75 and interval 2 leave 1.5, which fade_step() divides back to 0.75.
  _fade_remaining = _fade_weight * interval;
}

void MeCtGaze::set_fade_in(float interval) { start_fade_in(interval); }

void MeCtGaze::set_fade_out(float interval) { start_fade_out(interval); }

bool MeCtGaze::set_fade_in_scheduled(float interval, double delay) {
  return schedule_fade(FadeIn, interval, delay);
}

bool MeCtGaze::set_fade_out_scheduled(float interval, double delay) {
  return schedule_fade(FadeOut, interval, delay);
}

bool MeCtGaze::schedule_fade(int mode, float interval, double delay) {
  // Stored as an absolute simulation time, so fade_step() needs to look only at the first entry. A
  // negative delay is due at the next step.
  const double when = AvSceneServices::get()->getSimulationTime() + delay;
  // A time that is not a number would break the ordering of the schedule.
  if (!std::isfinite(when)) {
    LOG("MeCtGaze ERR: '%s': fade delay %g is not finite; no fade scheduled", getName().c_str(),
        delay);
    return false;
  }
  _settings->scheduled_fades.emplace(when, ScheduledFade{mode, interval});
  _fades_scheduled = true;
  return true;
}

// Each key covers only part of the gap: with smoothing 0.6, a key at 1 heading for 0 goes to 0.6,
// then 0.36. A key with smoothing 0 follows at once.
void MeCtGaze::blend_keys_toward(float weight) {
  for (MeCtGazeKey& key : _settings->keys) {
    const float s = std::min(key.smoothing, kMaxFadeSmoothing);
    key.blend_weight = s * key.blend_weight + (1.0f - s) * weight;
  }
  _weights_dirty = true;
}

// Advances the fade by one evaluation and returns whether the gaze is fully faded out, in which
// case nothing is written. It starts at most one scheduled fade per call, and that fade begins to
// move at the next call.
bool MeCtGaze::fade_step(float dt) {
  if (_fades_scheduled) {
    auto due = _settings->scheduled_fades.begin();
    if (due->first <= AvSceneServices::get()->getSimulationTime()) {
      // Copied because the erase below ends the life of the entry.
      const ScheduledFade fade = due->second;
      _settings->scheduled_fades.erase(due);
      _fades_scheduled = !_settings->scheduled_fades.empty();
      if (fade.mode == FadeIn) {
        // A fade already running in the same direction goes on; the scheduled one is dropped and
        // does not restart it.
        if (_fade_mode != FadeIn) start_fade_in(fade.interval);
      } else if (_fade_mode != FadeOut) {
        start_fade_out(fade.interval);
      }
      return false;
    }
  }
  if (_fade_mode == FadeNone) return _faded_out;

  _fade_remaining -= dt;
  // Stops at zero; the negated test catches a NaN as well.
  if (!(_fade_remaining > 0.0f)) _fade_remaining = 0.0f;

  if (_fade_mode == FadeIn) {
    // An interval of 0 goes straight to the end value and avoids the division; the keys still
    // approach it by their smoothing.
    _fade_weight = _fade_interval > 0.0f ? 1.0f - _fade_remaining / _fade_interval : 1.0f;
    blend_keys_toward(_fade_weight);
    float smallest = 1.0f;
    for (const MeCtGazeKey& key : _settings->keys) smallest = std::min(smallest, key.blend_weight);
    // The slowest key decides when the fade ends. Setting the weights to exactly 1 matters, since
    // controller_evaluate() has a direct path for that value.
    if (smallest > 0.999f) {
      for (MeCtGazeKey& key : _settings->keys) key.blend_weight = 1.0f;
      _fade_weight = 1.0f;
      _fade_mode = FadeNone;
    }
    return _faded_out;
  }

  // A fade out asked for when the gaze is already gone changes nothing.
  if (_faded_out) return true;
  _fade_weight = _fade_interval > 0.0f ? _fade_remaining / _fade_interval : 0.0f;
  blend_keys_toward(_fade_weight);
  float largest = 0.0f;
  for (const MeCtGazeKey& key : _settings->keys) largest = std::max(largest, key.blend_weight);
  // With a largest smoothing of 0.6 and the fade weight at 0, a key falls from 1 to below 0.001 in
  // 14 evaluations and is then set to 0.
  if (largest < 0.001f) {
    for (MeCtGazeKey& key : _settings->keys) key.blend_weight = 0.0f;
    _fade_weight = 0.0f;
    _faded_out = true;
    _fade_mode = FadeNone;
    return true;
  }
  return false;
}

// ----- evaluation -----

void MeCtGaze::controller_start() { _start = true; }

void MeCtGaze::controller_map_updated() {
  // A rebuilt channel map may lead to another skeleton's joints (the pawn's skeleton was
  // replaced): the joints are looked up again before any is read.
  MeControllerContext* ctx = context();
  if (!ctx) return;
  SkChannelArray& context_channels = ctx->channels();
  SkSkeleton* skeleton = !context_channels.empty() && context_channels.joint(0)
                             ? context_channels.joint(0)->skeleton()
                             : nullptr;
  // A restart discards the rotations the solver moves on from, so a remap that leads to the same
  // skeleton and joints must not cause one.
  bool changed = skeleton != _skeleton;
  for (int j = 0; j < JointCount && !changed; j++) {
    const int c = j < remap_table().size() ? getContextChannel(j) : -1;
    SkJoint* joint = c >= 0 && c < context_channels.size() ? context_channels.joint(c) : nullptr;
    changed = joint != _joints[j].joint;
  }
  if (changed) _start = true;
}

// The skull comes first in _head_joints. An eye hanging directly from it reuses its fresh matrix,
// while an eye with another parent has its whole chain updated.
void MeCtGaze::update_head_matrices() {
  // A joint whose parent was brought up to date just before needs only its own matrix.
  const SkJoint* updated = nullptr;
  for (SkJoint* joint : _head_joints) {
    if (!joint) continue;
    if (updated && joint->parent() == updated)
      joint->update_gmat_up(joint->parent());
    else
      joint->update_gmat_up();
    if (joint == _head_joints[0]) updated = joint;
  }
}

// Binds the joints to the current skeleton and works out what depends on its shape: shares, aiming
// points and speeds. Runs inside the first evaluation after _start is set, before a joint is read.
void MeCtGaze::prepare() {
  MeControllerContext* ctx = context();
  SkChannelArray* context_channels = ctx ? &ctx->channels() : nullptr;
  if (context_channels && !context_channels->empty()) {
    SkJoint* first = context_channels->joint(0);
    _skeleton = first ? first->skeleton() : nullptr;
  } else {
    LOG("No gazing channels found.");
  }
  for (int i = 0; i < 3; i++)
    _head_joints[i] = _skeleton ? _skeleton->search_joint(kJointNames[Skullbase + i]) : nullptr;
  update_head_matrices();

  for (int i = 0; i < JointCount; i++) {
    MeCtGazeJoint& joint = _joints[i];
    // With the eyes as top key, _priority_joint is 6 and joints 0 to 5 get 1/7, 1/6, 1/5, 1/4, 1/3
    // and 1/2; the eyes get 1.
    joint.task_share = i < _priority_joint ? 1.0f / float(_priority_joint - i + 1) : 1.0f;
    joint.reset_logs();
    _bad_rotation_logged[i] = false;
    joint.joint = nullptr;
    const int c = i < remap_table().size() ? getContextChannel(i) : -1;
    if (c < 0 || !context_channels || c >= context_channels->size()) {
      joint.active = false;
      LOG("MeCtGaze:: ERR: '%s' NOT FOUND in skeleton", kJointNames[i]);
      continue;
    }
    SkJoint* found = context_channels->joint(c);
    if (!found) {
      joint.active = false;
      LOG("MeCtGaze:: ERR: joint( %d ): '%s' NOT FOUND in skeleton", c, kJointNames[i]);
      continue;
    }
    joint.joint = found;
    joint.capture_joint_state();
    // The solver starts from the pose the joint has now, so the first step does not leap from an
    // old rotation.
    joint.previous_rotation = joint.current_rotation();
  }

  // The point the head's joints aim with: a little ahead of the eyes, in the zero pose.
  const MeCtGazeJoint& left = _joints[EyeballLeft];
  const MeCtGazeJoint& right = _joints[EyeballRight];
  vector_t eye_point = _joints[Skullbase].zero_position;
  if (left.active && right.active) {
    // Eyes at x -3 and 3 with z 8 are 6 apart, so the point lies between them at z 14.
    const double ahead = (right.zero_position - left.zero_position).length();
    const vector_t middle = (left.zero_position + right.zero_position) * 0.5;
    eye_point = vector_t(middle.x, middle.y, middle.z + ahead);
  } else if (left.active || right.active) {
    // One eye: its own position, as there is no second one to measure a distance ahead by.
    eye_point = left.active ? left.zero_position : right.zero_position;
  } else if (_skeleton) {
    const GmBox box = _skeleton->getBoundingBox();
    // Without eyes the point is guessed from the body's height: 6 percent above the skull and 9
    // percent ahead. A height of 180 gives 10.8 and 16.2. The max() keeps an inverted box from
    // moving it backwards.
    const double h = 0.03 * std::max(0.0, double(box.b.y) - double(box.a.y));
    eye_point = eye_point + vector_t(0.0, 2.0 * h, 3.0 * h);
  }
  for (int j = Spine1; j <= Skullbase; j++)
    _joints[j].forward_offset = eye_point - _joints[j].zero_position;

  // Has to stand between the offsets above, which it reads, and the division of the head speed
  // below, which uses its result.
  if (_time_hint_enabled) derive_head_speed_from_time_hint();

  float total_share = 0.0f;
  for (int j = Spine1; j <= Skullbase; j++) total_share += _joints[j].task_share;
  for (int j = Spine1; j <= Skullbase; j++) {
    // The fractions add up to one. For the shares 1/7 to 1/2 the total is about 1.593, so the
    // skull gets about 31 percent of the head speed and spine1 about 9.
    _joints[j].speed_share = _joints[j].task_share / total_share;
    _joints[j].speed = _joints[j].speed_share * _head_speed;
  }
}

void MeCtGaze::derive_head_speed_from_time_hint() {
  // A hint of no time at all gives no speed; the one set stays.
  if (!(_time_hint > 0.0f)) return;
  // prepare() runs before controller_evaluate() refreshes the target, so the point is brought up
  // to date here.
  update_target_point();
  const MeCtGazeJoint& skull = _joints[Skullbase];
  const vector_t eye = skull.world_position + skull.current_rotation().rotate(skull.forward_offset);
  const quat_t look(euler_t(_target_point - eye, 0.0));
  // The angle between the skull's orientation and the look, both taken in the parent's axes and
  // after the skull's bias; parent and bias cancel out of it.
  const quat_t to_parent = skull.parent_world_rotation.conjugate();
  const quat_t now = to_parent * skull.world_rotation * skull.bias_rotation();
  const quat_t goal = to_parent * look * skull.bias_rotation();
  // The angle left to turn over the hinted time: 60 in half a second gives a speed of 120.
  _head_speed = float(gaze_angle(now.conjugate() * goal) / double(_time_hint));
}

bool MeCtGaze::controller_evaluate(double time, MeFrameData& frame) {
  double dt;
  if (_start) {
    _start = false;
    prepare();
    dt = kFirstStep;
  } else {
    dt = time - _last_time;
    // A clock that went back would turn speed limits and smoothing backwards.
    if (!(dt >= 0.0)) dt = 0.0;
  }
  _last_time = time;
  // The joints' global matrices, which the aims below read one joint after another, asked for
  // together; only now, since a new skeleton's joints are looked up by prepare().
  for (int j = 0; j < JointCount; j++)
    if (const SkJoint* joint = _joints[j].joint) gm_prefetch(&joint->gmat());

  // Only a positive duration limits the gaze; past it nothing is written and the result is false.
  if (_duration > 0.0f && time > double(_duration)) return false;
  // A faded-out gaze writes nothing but still returns true, so a later fade in can bring it back.
  if (fade_step(float(dt))) return true;

  update_head_matrices();
  spread_dirty_settings();
  update_target_point();

  GmBuffer<float>& buffer = frame.buffer();
  const int count = std::min(controller_channels().size(), int(JointCount));
  // Every joint is aimed before any is constrained: the aims are independent of one another.
  int solving[JointCount];
  int channels[JointCount];
  int offsets[JointCount];
  int solved_count = 0;
  // The joint aimed last, whose poses its child or sibling takes over.
  const MeCtGazeJoint* captured = nullptr;
  for (int j = 0; j < count; j++) {
    MeCtGazeJoint& joint = _joints[j];
    // A joint with weight 0, below 0 or NaN is left out, and its channel keeps what the buffer
    // holds.
    if (!joint.active || !joint.joint || !(joint.weight > 0.0f)) continue;
    const int c = j < remap_table().size() ? getContextChannel(j) : -1;
    const int b = frame.buffer_index(c);
    // A rotation needs four floats, so the last of them has to fit as well.
    if (b < 0 || b + 4 > buffer.size()) continue;
    joint.aim(dt, _target_point, _offset_rotation, captured);
    captured = &joint;
    solving[solved_count] = j;
    channels[solved_count] = c;
    offsets[solved_count] = b;
    solved_count++;
  }
  // Takes the aimed joints in the same order; the three arrays are parallel, so entry n describes
  // one joint.
  for (int n = 0; n < solved_count; n++) {
    const int j = solving[n];
    const int c = channels[n];
    const int b = offsets[n];
    MeCtGazeJoint& joint = _joints[j];
    const quat_t solved = joint.finish(dt);
    // A full weight takes the solved rotation, on the buffer's side, as the slerp would; that
    // side does not need the buffer's rotation normalised unless it has no length.
    const double bw = buffer[b], bx = buffer[b + 1], by = buffer[b + 2], bz = buffer[b + 3];
    const double side = bw * solved.w + bx * solved.x + by * solved.y + bz * solved.z;
    quat_t result;
    // A side that is not finite goes to the general branch, and its result is then tested below.
    if (joint.weight == 1.0f && bw * bw + bx * bx + by * by + bz * bz > 1e-12 && std::isfinite(side)) {
      // q and -q are the same rotation, so the sign nearer the buffer's is written: buffer (1, 0,
      // 0, 0) against a solved w of -0.99 gives a negative side and flips all four.
      result = side < 0.0 ? quat_t(-solved.w, -solved.x, -solved.y, -solved.z) : solved;
    } else {
      // A partial weight moves from the buffer's rotation towards the solved one: 0.25 goes a
      // quarter of the way.
      const quat_t before(buffer[b], buffer[b + 1], buffer[b + 2], buffer[b + 3]);
      result = joint.weight == 1.0f
                   ? (qarn::dot(before, solved) < 0.0
                          ? quat_t(-solved.w, -solved.x, -solved.y, -solved.z)
                          : solved)
                   : qarn::slerp(before, solved, double(joint.weight));
    }
    if (!finite(result)) {
      // Only settings or a buffer that are not numbers lead here; the buffer keeps its value and
      // the solver restarts from the pose.
      if (!_bad_rotation_logged[j]) {
        LOG("MeCtGaze ERR: '%s': joint '%s' gave no finite rotation; its channel is left alone",
            getName().c_str(), kJointNames[j]);
        _bad_rotation_logged[j] = true;
      }
      const quat_t current = joint.current_rotation();
      // Falls back to the identity if the joint's own pose is not finite either, so that the bad
      // value is not carried into the next evaluation.
      joint.previous_rotation = finite(current) ? current : quat_t();
      continue;
    }
    buffer[b] = float(result.w);
    buffer[b + 1] = float(result.x);
    buffer[b + 2] = float(result.y);
    buffer[b + 3] = float(result.z);
    // Reported only for channels that were written; joints skipped above are not marked.
    frame.channel_updated(c);
  }
  return true;
}
