/*
 * Computes one angle from a time curve and spreads it over a short chain of neck and head joints
 * as quaternion rotations. Channel declaration must come first, then mapping, which caches the
 * joint behind each channel; evaluation relies on both. Each evaluation asks the curve for the
 * angle at local time, divides it, and writes or composes a rotation per mapped channel into the
 * frame buffer.
 */
#include "controllers/me_ct_simple_nod.h"

#include <cmath>
#include <cstdio>

#include "controllers/me_controller_context.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_frame_data.h"
#include "gm/gm_number_text.h"
#include "gm/gm_vec.h"
#include "gm/kcom_log.h"
#include "gm/qarn_math.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"

namespace {

const double kPi = 3.14159265358979323846;
// Position in this list is the index into _joints and the remap table, so its length has to match
// kJoints.
const char* const kJointNames[] = {"spine4", "spine5", "skullbase"};

}  // namespace

MeCtSimpleNod::MeCtSimpleNod() { set_type_name(MeTypeNames::SimpleNod()); }

MeCtSimpleNod::~MeCtSimpleNod() = default;

void MeCtSimpleNod::init(AvmPawn* pawn) {
  for (const char* name : kJointNames) channels().add(name, SkChannel::Quat);
  MeController::init(pawn);
}

void MeCtSimpleNod::set_shape(float b, float c, float p, float q) {
  _b = b;
  _c = c;
  _p = p;
  _q = q;
}

const std::string& MeCtSimpleNod::controller_type() const { return MeTypeNames::SimpleNod(); }

bool MeCtSimpleNod::angle_at(double t, double& degrees) const {
  degrees = 0.0;
  if (_curve_mode < Sine || _curve_mode > Waggle) return false;
  // Past the end is still a recognised mode, so the result is true with a zero angle.
  if (t > _duration) return true;
  const double x = double(float(t / _period));
  double shape = 0.0;
  switch (_curve_mode) {
    case Sine:
      shape = std::sin(2.0 * kPi * _repetitions * (t / _duration));
      break;
    case Wiggle:
      // At x = 0 the cosine term is 1 + cos(pi) = 0, and the 1e-9 floor keeps the division finite,
      // so the curve starts at 0.
      shape = 0.5 * (1.0 + std::cos(kPi * _c * std::pow(x, _p) + kPi)) * x /
              (_c * std::fmax(std::pow(x, 2.0 * _p), 1e-9));
      break;
    case Waggle: {
      const double periods = double(_duration) / _period;
      // Subtracting sin(a0) makes the oscillation start at 0; the outer sine fades it to 0 at both
      // ends. With _b = 1, a0 is -pi/2 and the difference spans 0 to 2, which the 0.5 brings back
      // to 0 to 1.
      const double a0 = -_b * kPi / 2.0;
      shape = 0.5 * std::sin(kPi * std::pow(x / periods, _q)) *
              (std::sin(kPi * _c * std::pow(x, _p) + a0) - std::sin(a0));
      break;
    }
  }
  degrees = -_magnitude * shape;
  // A zero duration, period or shape factor divides by zero: no turn rather than a rotation of
  // NaNs in the skeleton.
  if (!std::isfinite(degrees)) degrees = 0.0;
  return true;
}

void MeCtSimpleNod::controller_map_updated() {
  SkChannelArray* context_channels = context() ? &context()->channels() : nullptr;
  const GmBuffer<int>& remap = remap_table();
  for (int i = 0; i < kJoints; i++) {
    const int channel = i < remap.size() ? remap[i] : -1;
    _joints[i] = context_channels && channel >= 0 && channel < context_channels->size()
                     ? context_channels->joint(channel)
                     : nullptr;
  }
}

bool MeCtSimpleNod::controller_evaluate(double time, MeFrameData& frame) {
  // With a duration of 2, the curve runs to 2 s, a zero angle is applied until 4 s, and only then
  // does evaluation report false.
  if (_duration > 0.0f && time > 2.0 * double(_duration)) return false;
  double angle = 0.0;
  if (!angle_at(time, angle)) {
    LOG("MeCtSimpleNod::controller_evaluate ERR: mode %d not recognized", _curve_mode);
    return false;
  }
  SkChannelArray& own = channels();
  const int n = own.size();
  if (n == 0) return true;
  // An angle of 30 degrees over three channels gives 10 each.
  const double per_joint = angle / n;
  const GmBuffer<int>& remap = remap_table();
  GmBuffer<float>& buffer = frame.buffer();
  for (int i = 0; i < n && i < remap.size(); i++) {
    const int channel = remap[i];
    const int b = frame.buffer_index(channel);
    // Skips a channel without a place in the buffer, or whose four floats would run past its end.
    if (b < 0 || b + 4 > buffer.size()) continue;
    qarn::vector_t axis;
    const SkJoint* joint = i < kJoints ? _joints[i] : nullptr;
    if (joint && _axis >= 0 && _axis <= 2) {
      const GmVec v = joint->localGlobalAxis(_axis);
      axis = qarn::vector_t(v.x, v.y, v.z);
    }
    qarn::quat_t rotation(per_joint, axis, 0);
    // Without an earlier write this frame, the buffer's old value is replaced, not composed onto,
    // so turns do not accumulate from frame to frame.
    if (frame.is_channel_updated(channel)) {
      const qarn::quat_t written(buffer[b], buffer[b + 1], buffer[b + 2], buffer[b + 3]);
      rotation = written * rotation;
    }
    buffer[b] = float(rotation.w);
    buffer[b + 1] = float(rotation.x);
    buffer[b + 2] = float(rotation.y);
    buffer[b + 3] = float(rotation.z);
    frame.channel_updated(channel);
  }
  return true;
}

void MeCtSimpleNod::print_state(int /*indent*/) {
  // Any value other than Negative or Tilt prints as affirmative, even one out of range.
  const char* axis = _axis == Negative ? " negative" : (_axis == Tilt ? " tilt" : " affirmative");
  char numbers[128];
  gm_snprintf(numbers, sizeof numbers, " %.3g reps @ %.3g degs for %.3g sec",
                double(_repetitions), double(_magnitude), double(_duration));
  LOG("MeCtSimpleNod \"%s\"%s%s", getName().c_str(), axis, numbers);
}
