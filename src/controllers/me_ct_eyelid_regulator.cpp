/*
 * Computes a closing weight for each eye from a repeating blink, the lid tightness and the
 * eyeball's pitch, and writes it to the blink channels. init declares the channels and reads the
 * settings, notify applies later changes, and controller_map_updated records where the channels
 * lie in the buffer. An evaluation advances the blink cycle, feeds pitch and tightness into the
 * upper LidSets, asks them for a weight and eases the kept weights towards it. Cycle and weights
 * carry over from frame to frame until init resets them.
 */
#include "controllers/me_ct_eyelid_regulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#include "controllers/me_controller_context.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_frame_data.h"
#include "controllers/me_smoothing.h"
#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/gm_rand15.h"
#include "gm/kcom_log.h"
#include "skeleton/sk_channel.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

const char* const kBlinkPeriodMin = "eyelid.blinkPeriodMin";
const char* const kBlinkPeriodMax = "eyelid.blinkPeriodMax";
const char* const kSoftEyes = "eyelid.softeyes";
const char* const kRangeUpperMin = "eyelid.rangeUpperMin";
const char* const kRangeUpperMax = "eyelid.rangeUpperMax";
const char* const kTightWeightUpper = "eyelid.tightWeightUpper";
const char* const kDelayUpper = "eyelid.delayUpper";
const char* const kCloseAngle = "eyelid.closeAngle";

// Own channels, in the order init declares them.
enum OwnChannel { EyeLeft = 0, EyeRight = 1, AuLeft = 2, AuRight = 3, BlinkViseme = 4 };

// The lids' closing over a blink, the same for every regulator. Its search cursor moves with
// each evaluation, but what it answers depends on the time alone.
gmLinearCurve& shared_blink_curve() {
  // Brought up to date here, once: evaluations then only move its search cursor.
  static gmLinearCurve* const curve = [] {
    // Allocated once and not deleted, so regulators can use it for as long as the program runs.
    // The lids shut in 0.05 s and reopen more slowly: 0.125 s is halfway from 1.0 to 0.33 and
    // gives 0.665.
    auto* made = new gmLinearCurve;
    made->insert(0.0, 0.0);
    made->insert(0.05, 1.0);
    made->insert(0.2, 0.33);
    made->insert(0.25, 0.0);
    made->update();
    return made;
  }();
  return *curve;
}

}  // namespace

const gmLinearCurve& MeCtEyeLidRegulator::blink_curve() const {
  static const gmLinearCurve none;
  return _has_blink_curve ? shared_blink_curve() : none;
}

void MeCtEyeLidRegulator::LidSet::set_range(float base, float full) {
  _base_angle = base;
  _full_angle = full;
  _diff = full - base;
  // Equal angles get an inverse of 0 instead of a division by 0, so value answers 0 for such a
  // lid.
  _inverse_diff = std::fabs(_diff) > 0.0f ? 1.0f / _diff : 0.0f;
  _dirty = true;
}

void MeCtEyeLidRegulator::LidSet::set_close_angle(float angle) {
  // An unchanged value leaves the derived angles valid; set_tight and set_eye_pitch do the same,
  // which spares the work of update on frames where nothing moved.
  if (angle == _close_angle) return;
  _close_angle = angle;
  _dirty = true;
}

void MeCtEyeLidRegulator::LidSet::set_tight(float tightness) {
  if (tightness == _tightness) return;
  _tightness = tightness;
  _dirty = true;
}

void MeCtEyeLidRegulator::LidSet::set_eye_pitch(float pitch) {
  if (pitch == _eye_pitch) return;
  _eye_pitch = pitch;
  _dirty = true;
}

void MeCtEyeLidRegulator::LidSet::update() {
  if (!_dirty) return;
  // Tightness 0 opens to the base angle and 1 to angle 0, before the eye's pitch is added: base
  // -30 at tightness 0.5 and pitch 0 opens to -15.
  _open_angle = (1.0f - _tightness) * _base_angle + _eye_pitch;
  _tight_sweep = _open_angle - _base_angle;
  _full_sweep = _close_angle - _open_angle;
  _dirty = false;
}

float MeCtEyeLidRegulator::LidSet::value(float blink) {
  update();
  // Measures the lid's angle from the base as a share of the range. With base -30, full and close
  // angle 30, tightness 0 and pitch 10, the lid opens at -20, so blink 0 gives 10 / 60 = 0.167 and
  // blink 1 gives (50 + 10) / 60 = 1.
  const float weight = (_full_sweep * blink + _tight_sweep) * _inverse_diff;
  return std::min(1.0f, std::max(0.0f, weight));
}

void MeCtEyeLidRegulator::LidSet::print() {
  update();
  LOG("base_angle : %f", _base_angle);
  LOG("full_angle : %f", _full_angle);
  LOG("close_angle: %f", _close_angle);
  LOG("diff       : %f: %f", _diff, _inverse_diff);
  LOG("lid_tight  : %f", _tightness);
  LOG("open_angle : %f", _open_angle);
  LOG("tight_sweep: %f", _tight_sweep);
  LOG("full_sweep : %f", _full_sweep);
  LOG("eye_pitch  : %f", _eye_pitch);
}

MeCtEyeLidRegulator::MeCtEyeLidRegulator() {
  addFloatAttribute(kBlinkPeriodMin, 4.0f, nullptr);
  addFloatAttribute(kBlinkPeriodMax, 8.0f, nullptr);
  addBoolAttribute(kSoftEyes, true, nullptr);
  addFloatAttribute(kRangeUpperMin, -30.0f, nullptr);
  addFloatAttribute(kRangeUpperMax, 30.0f, nullptr);
  addFloatAttribute(kTightWeightUpper, 0.0f, nullptr);
  addFloatAttribute(kDelayUpper, 0.3f, nullptr);
  addFloatAttribute(kCloseAngle, 30.0f, nullptr);
}

MeCtEyeLidRegulator::~MeCtEyeLidRegulator() = default;

const std::string& MeCtEyeLidRegulator::controller_type() const {
  return MeTypeNames::EyeLidRegulator();
}

void MeCtEyeLidRegulator::print_state(int /*indent*/) {
  std::cout << "MeCtEyeLidRegulator" << " \"" << getName() << "\"" << std::endl;
}

namespace {

// The character's value of a setting, or the regulator's own default when the character has no
// attribute of that name and type.
double doubleSetting(const DefaultAttributeTable& defaults, AvObject* character,
                     const char* name) {
  // An attribute of the right name but another type fails the cast, and the default is used
  // instead.
  if (character)
    if (auto* a = dynamic_cast<DoubleAttribute*>(character->getAttribute(name))) return a->getValue();
  for (const DefaultAttributeTable::Entry& entry : defaults.getDefaultAttributes())
    if (auto* a = dynamic_cast<DoubleAttribute*>(entry.attribute))
      if (a->getName() == name) return a->getValue();
  return 0.0;
}

bool boolSetting(const DefaultAttributeTable& defaults, AvObject* character, const char* name) {
  if (character)
    if (auto* a = dynamic_cast<BoolAttribute*>(character->getAttribute(name))) return a->getValue();
  for (const DefaultAttributeTable::Entry& entry : defaults.getDefaultAttributes())
    if (auto* a = dynamic_cast<BoolAttribute*>(entry.attribute))
      if (a->getName() == name) return a->getValue();
  return false;
}

GmQuat prerotationOf(SkJoint* joint) {
  return joint && joint->quat() ? joint->quat()->prerot() : GmQuat();
}

}  // namespace

void MeCtEyeLidRegulator::init(AvmPawn* pawn) {
  init(pawn_object(pawn), pawn_skeleton(pawn));
}

void MeCtEyeLidRegulator::init(AvObject* character, SkSkeleton* skeleton) {
  SkChannelArray& own = channels();
  // Clears the list so that a repeated init starts afresh. The order of the adds must match
  // OwnChannel, because the places are indexed by it; the viseme comes last, so leaving it out
  // shifts no other channel.
  own.init();
  own.add(MeTypeNames::EyeballLeft(), SkChannel::Quat);
  own.add(MeTypeNames::EyeballRight(), SkChannel::Quat);
  own.add("au_45_left", SkChannel::XPos);
  own.add("au_45_right", SkChannel::XPos);
  if (_use_blink_viseme) own.add("blink", SkChannel::XPos);
  MeController::init(nullptr);
  update_default_variables(character);

  SkJoint* left = skeleton ? skeleton->search_joint(MeTypeNames::EyeballLeft()) : nullptr;
  SkJoint* right = skeleton ? skeleton->search_joint(MeTypeNames::EyeballRight()) : nullptr;
  // Taken only as a pair: when either eyeball is missing, both pre-rotations stay as they were.
  if (left && right) {
    _left_prerotation = prerotationOf(left);
    _right_prerotation = prerotationOf(right);
  }
  for (KeptPitch& kept : _kept_pitch) kept.valid = false;

  set_upper_range(float(doubleSetting(*this, character, kRangeUpperMin)),
                  float(doubleSetting(*this, character, kRangeUpperMax)));
  set_lower_range(20.0f, 20.0f);
  set_close_angle(float(doubleSetting(*this, character, kCloseAngle)));

  _has_blink_curve = true;

  _pitch_tracking = boolSetting(*this, character, kSoftEyes);
  // A negative last time marks that no evaluation has run yet, so that the first one takes a step
  // of 0.01 s.
  _last_time = -1.0;
  _tight_upper = float(doubleSetting(*this, character, kTightWeightUpper));
  _tight_lower = 0.0f;
  _smoothed_tightness = 0.0f;
  _stepped_tightness = 0.0f;
  _blink_now = false;

  _period_min = float(doubleSetting(*this, character, kBlinkPeriodMin));
  _period_max = float(doubleSetting(*this, character, kBlinkPeriodMax));
  if (_period_min == 0.0f) _period_min = 4.0f;
  if (_period_max == 0.0f) _period_max = 8.0f;
  _current_period = _period_min;
  // Evaluations that begin at time 0 therefore start with a blink, while ones that begin at 1 wait
  // until the first period, the minimum, is over.
  _blink_start = 0.0;
  _left_weight = 0.0f;
  _right_weight = 0.0f;

  _delay_upper = float(doubleSetting(*this, character, kDelayUpper));
  _delay_lower = 0.3f;
}

void MeCtEyeLidRegulator::set_upper_range(float a, float b) {
  _upper_left.set_range(std::min(a, b), std::max(a, b));
  _upper_right.set_range(std::min(a, b), std::max(a, b));
}

void MeCtEyeLidRegulator::set_lower_range(float a, float b) {
  _lower_left.set_range(std::max(a, b), std::min(a, b));
  _lower_right.set_range(std::max(a, b), std::min(a, b));
}

void MeCtEyeLidRegulator::set_close_angle(float angle) {
  for (LidSet* set : {&_upper_left, &_lower_left, &_upper_right, &_lower_right})
    set->set_close_angle(angle);
}

void MeCtEyeLidRegulator::reset_eye_pitch() {
  _upper_left.set_eye_pitch(0.0f);
  _upper_right.set_eye_pitch(0.0f);
}

void MeCtEyeLidRegulator::set_pitch_tracking(bool on) {
  _pitch_tracking = on;
  // Evaluations stop refreshing the pitch once tracking is off, so without this the lids would
  // keep the last one.
  if (!on) reset_eye_pitch();
}

float MeCtEyeLidRegulator::smooth(float base, float from, float to, double dt) {
  const float c = me_smoothing_fraction(base, dt);
  return (1.0f - c) * from + c * to;
}

float MeCtEyeLidRegulator::KeptFraction::of(float base, double dt) {
  // The fraction depends on dt only through this float; compared bit for bit, so that a
  // kept fraction is exactly the one a new computation would give.
  const float asked = float(std::max(dt, 0.0));
  if (valid && std::memcmp(&smoothing, &base, sizeof base) == 0 &&
      std::memcmp(&step, &asked, sizeof asked) == 0)
    return fraction;
  valid = true;
  smoothing = base;
  step = asked;
  fraction = me_smoothing_fraction(base, dt);
  return fraction;
}

float MeCtEyeLidRegulator::smooth_kept(KeptFraction& kept, float base, float from, float to, double dt) {
  const float c = kept.of(base, dt);
  return (1.0f - c) * from + c * to;
}

void MeCtEyeLidRegulator::notify(AvSubject* subject) {
  if (auto* number = dynamic_cast<DoubleAttribute*>(subject)) {
    const std::string& name = number->getName();
    const float value = float(number->getValue());
    if (name == kBlinkPeriodMin) {
      _period_min = value;
      // The running cycle takes the new minimum at once, whereas a new maximum counts from the
      // next draw.
      _current_period = value;
    } else if (name == kBlinkPeriodMax) {
      _period_max = value;
    } else if (name == kRangeUpperMin) {
      // The other end is read back from the left lid. set_upper_range sorts the pair, so a minimum
      // of 40 against a maximum of 30 yields base 30 and full 40.
      set_upper_range(value, _upper_left.full_angle());
    } else if (name == kRangeUpperMax) {
      set_upper_range(_upper_left.base_angle(), value);
    } else if (name == kTightWeightUpper) {
      _tight_upper = value;
    } else if (name == kDelayUpper) {
      _delay_upper = value;
    } else if (name == kCloseAngle) {
      set_close_angle(value);
    }
    // Numeric attributes end here whether or not the name matched; other flags and subjects go on
    // to the base class.
    return;
  }
  if (auto* flag = dynamic_cast<BoolAttribute*>(subject)) {
    if (flag->getName() == kSoftEyes) {
      set_pitch_tracking(flag->getValue());
      return;
    }
  }
  MeController::notify(subject);
}

void MeCtEyeLidRegulator::controller_map_updated() {
  const GmBuffer<int>& remap = remap_table();
  SkChannelArray& own = channels();
  MeControllerContext* c = context();
  for (int i = 0; i < kPlaces; i++) {
    // Reset before the checks, so that a channel without a mapping, such as an undeclared blink
    // viseme, does not keep a place from an earlier remap.
    _places[i] = Place();
    if (!c || i >= remap.size() || i >= own.size()) continue;
    _places[i].first = c->buffer_index(remap[i]);
    _places[i].floats = SkChannel::size(own.type(i));
  }
}

int MeCtEyeLidRegulator::buffer_place(int own_channel, MeFrameData& frame) const {
  const Place& place = _places[own_channel];
  // A four-float rotation at 10 needs 14 floats, so a buffer of 13 answers -1.
  return place.first < 0 || place.first + place.floats > frame.buffer().size() ? -1 : place.first;
}

float MeCtEyeLidRegulator::eye_pitch(int own_channel, const GmQuat& prerotation,
                                     MeFrameData& frame) {
  const int b = buffer_place(own_channel, frame);
  if (b < 0) return 0.0f;
  const float* rotation = &frame.buffer()[b];
  KeptPitch& kept = _kept_pitch[own_channel == EyeLeft ? 0 : 1];
  if (kept.valid && std::memcmp(kept.rotation, rotation, sizeof kept.rotation) == 0) return kept.pitch;
  GmQuat q(rotation);
  q.normalize();
  kept.valid = true;
  // Keeps the floats as read, not the normalised q, since the next frame compares against the raw
  // buffer.
  std::memcpy(kept.rotation, rotation, sizeof kept.rotation);
  kept.pitch = (prerotation * q).getEuler().x;
  return kept.pitch;
}

void MeCtEyeLidRegulator::write_weight(int own_channel, float weight, MeFrameData& frame) {
  const int b = buffer_place(own_channel, frame);
  if (b >= 0) frame.buffer()[b] = weight;
}

bool MeCtEyeLidRegulator::controller_evaluate(double time, MeFrameData& frame) {
  if (time < 0.0) return true;
  const double dt = _last_time >= 0.0 ? time - _last_time : 0.01;
  _last_time = time;

  // A requested blink closes the lids from this evaluation on, whatever the period left.
  if (_blink_now) {
    _blink_now = false;
    _blink_start = time;
  }
  double elapsed = time - _blink_start;
  // The new cycle starts at this evaluation's time, so an overshoot is not carried over. The draw
  // is scaled linearly from minimum to maximum: with 4 and 8, a draw at half of kGmRand15Max gives
  // 6.
  if (elapsed >= _current_period) {
    elapsed = 0.0;
    _blink_start = time;
    _current_period =
        _period_min + (_period_max - _period_min) * float(gm_rand15()) / float(kGmRand15Max);
  }

  if (_pitch_tracking) {
    // Set before value is called, because the pitch shifts the angle the lid opens to.
    _upper_left.set_eye_pitch(eye_pitch(EyeLeft, _left_prerotation, frame));
    _upper_right.set_eye_pitch(eye_pitch(EyeRight, _right_prerotation, frame));
  }

  // Without a curve (before init) no blink closes the lids.
  const float blink = _has_blink_curve ? float(shared_blink_curve().evaluate(elapsed)) : 0.0f;

  _smoothed_tightness = _tight_smoothing > 0.0f
                            ? smooth_kept(_tight_fraction, _tight_smoothing, _smoothed_tightness, _tight_upper, dt)
                            : _tight_upper;
  // Hundredths, truncated; the small bias keeps a value that is a whole number of hundredths in
  // binary rounding (0.45 is 0.4499999...) from dropping a step.
  _stepped_tightness = std::trunc(100.0f * _smoothed_tightness + 1e-4f) / 100.0f;
  // A smoothed 0.456 arrives here as 0.45. Within one hundredth set_tight sees no change, so the
  // easing alone does not force new angles at each frame.
  _upper_left.set_tight(_stepped_tightness);
  _upper_right.set_tight(_stepped_tightness);

  const float wl = _upper_left.value(blink);
  const float wr = _upper_right.value(blink);
  // Easing the result makes the lids lag behind the blink curve. With a delay of 0.3 and a frame
  // of 1/30 s the fraction is 0.7 * 0.99 + 0.01 = 0.703, so a weight of 0 heading for 1 reaches
  // 0.703.
  if (_delay_upper > 0.0f) {
    _left_weight = smooth_kept(_delay_fraction, _delay_upper, _left_weight, wl, dt);
    _right_weight = smooth_kept(_delay_fraction, _delay_upper, _right_weight, wr, dt);
  } else {
    _left_weight = wl;
    _right_weight = wr;
  }

  if (_use_blink_viseme) {
    // One channel serves both eyes, so the left lid's weight stands for both; unlike the action
    // units it is written even when it is 0.
    write_weight(BlinkViseme, _left_weight, frame);
    return true;
  }
  // A weight of exactly 0 leaves the channel to what earlier controllers wrote this frame.
  if (_left_weight != 0.0f) write_weight(AuLeft, _left_weight, frame);
  if (_right_weight != 0.0f) write_weight(AuRight, _right_weight, frame);
  return true;
}
