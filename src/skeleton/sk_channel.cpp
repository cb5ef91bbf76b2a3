/*
 * Moves the values of one channel between a joint, a flat float buffer and text, and blends two
 * buffered values. Each operation switches on the type: get and set reach the joint's position,
 * Euler, quaternion or swing-twist part, while interp, save and load work on buffers alone. The
 * returned count is in buffer floats, so a caller can step from channel to channel even where
 * nothing was read or written.
 */
#include "skeleton/sk_channel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gm/gm.h"
#include "gm/gm_input.h"
#include "gm/gm_output.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_joint_swing_twist.h"
#include "skeleton/sk_text.h"

namespace {

// Indexed by the Type value, so the order must follow the enum from XPos (0) to Twist (8).
const char* const kTypeNames[] = {"XPos", "YPos", "ZPos", "XRot", "YRot", "ZRot", "Quat", "Swing", "Twist"};

bool in_table(SkChannel::Type t) { return t >= SkChannel::XPos && t <= SkChannel::Twist; }

// Rotation vector of a quaternion: unit axis times 2 acos(w).
GmVec rotation_vector(const GmQuat& q) {
  float w = q.w;
  // Rounding can leave w slightly outside -1..1, where acos gives NaN.
  if (w > 1.0f) w = 1.0f;
  if (w < -1.0f) w = -1.0f;
  const float angle = 2.0f * std::acos(w);
  return q.axis() * angle;
}

}  // namespace

const char* SkChannel::type_name(Type t) { return in_table(t) ? kTypeNames[t] : "Undef"; }

SkChannel::Type SkChannel::get_type(const char* name) {
  if (!name) return XPos;
  struct Alias {
    const char* text;
    Type type;
  };
  static const Alias kAliases[] = {
      {"Swing", Swing},      {"Twist", Twist},      {"Quat", Quat},        {"XRot", XRot},
      {"XRotation", XRot},   {"YRot", YRot},        {"YRotation", YRot},   {"ZRot", ZRot},
      {"ZRotation", ZRot},   {"XPos", XPos},        {"XPosition", XPos},   {"YPos", YPos},
      {"YPosition", YPos},   {"ZPos", ZPos},        {"ZPosition", ZPos},
  };
  for (const Alias& a : kAliases)
    if (gm_compare(name, a.text) == 0) return a.type;
  return XPos;
}

int SkChannel::get(float* v) const {
  const int n = size();
  if (!joint) {
    // An unlinked Quat therefore reads as 0 0 0 0, not as the identity 1 0 0 0.
    for (int i = 0; i < n; i++) v[i] = 0;
    return n;
  }
  switch (type) {
    case XPos:
    case YPos:
    case ZPos:
      // The axis is the distance from the group's first type: ZPos gives 2 - 0 = 2, and ZRot below
      // gives 5 - 3 = 2. Reordering the enum would break this.
      v[0] = joint->pos()->value(type - XPos);
      break;
    case XRot:
    case YRot:
    case ZRot: {
      SkJointEuler* e = joint->euler();
      v[0] = e ? e->angle(type - XRot) : 0.0f;
      break;
    }
    case Quat:
      joint->quat()->value().get(v);
      break;
    case Swing: {
      SkJointSwingTwist* st = joint->st();
      v[0] = st ? st->swingx() : 0.0f;
      v[1] = st ? st->swingy() : 0.0f;
      break;
    }
    case Twist: {
      SkJointSwingTwist* st = joint->st();
      v[0] = st ? st->twist() : 0.0f;
      break;
    }
    default:
      v[0] = 0;
      break;
  }
  return n;
}

int SkChannel::set(const float* v) const {
  const int n = size();
  if (!joint) return n;
  switch (type) {
    case XPos:
    case YPos:
    case ZPos:
      joint->pos()->value(type - XPos, v[0]);
      break;
    case XRot:
    case YRot:
    case ZRot:
      // A joint without the matching part is left as it is, yet the float still counts as
      // consumed.
      if (SkJointEuler* e = joint->euler()) e->value(type - XRot, v[0]);
      break;
    case Quat:
      joint->quat()->value(v);
      break;
    case Swing:
      if (SkJointSwingTwist* st = joint->st()) st->swing(v[0], v[1]);
      break;
    case Twist:
      if (SkJointSwingTwist* st = joint->st()) st->twist(v[0]);
      break;
    default:
      break;
  }
  return n;
}

int SkChannel::interp(Type t, const float* from, const float* to, float u, float* out) {
  switch (t) {
    case XRot:
    case YRot:
    case ZRot: {
      // One turn is added or removed when the gap exceeds half a turn. From 3.0 to -3.0, d = -6
      // becomes about 0.283, so u = 0.5 gives about 3.142. The result is not wrapped back: u = 1
      // gives about 3.283, the same angle as -3.0.
      float d = to[0] - from[0];
      if (d < -GM_PIF)
        d += 2.0f * GM_PIF;
      else if (d > GM_PIF)
        d -= 2.0f * GM_PIF;
      out[0] = from[0] + u * d;
      return 1;
    }
    case Quat:
      interp_quat(from, to, u, out);
      return 4;
    case Swing:
      out[0] = (1.0f - u) * from[0] + u * to[0];
      out[1] = (1.0f - u) * from[1] + u * to[1];
      return 2;
    // Positions and twist blend linearly; a twist gets no wrap to the shorter way.
    default:
      out[0] = (1.0f - u) * from[0] + u * to[0];
      return 1;
  }
}

int SkChannel::save(Type t, const float* v, GmOutput& out) {
  switch (t) {
    case XPos:
    case YPos:
    case ZPos:
      sk_write_number(out, v[0]);
      return 1;
    case XRot:
    case YRot:
    case ZRot:
    case Twist:
      sk_write_number(out, gm_todeg(v[0]));
      return 1;
    case Quat: {
      const GmVec r = rotation_vector(GmQuat(v));
      sk_write_number(out, r.x);
      out << ' ';
      sk_write_number(out, r.y);
      out << ' ';
      sk_write_number(out, r.z);
      // Three numbers are written, but the value takes four floats in the buffer.
      return 4;
    }
    case Swing:
      sk_write_number(out, v[0]);
      out << ' ';
      sk_write_number(out, v[1]);
      return 2;
    default:
      return 0;
  }
}

int SkChannel::load(GmInput& in, float* v, Type t, double scale) {
  if (!in_table(t)) return 0;
  const int n = size(t);
  float f[3] = {0, 0, 0};
  // Numbers in the text, not floats in the buffer: a quaternion is three there and four here.
  const int count = t == Quat ? 3 : n;
  // The bulk of a motion or posture file is plain numbers: read them straight from the file.
  FILE* file = in.filept();
  // Characters pushed back into the input are no longer in the FILE, so reading it directly would
  // skip them.
  if (file && !in.has_unget_data()) {
    for (int i = 0; i < count; i++)
      if (!sk_scan_number(file, f[i])) f[i] = 0;
  } else {
    for (int i = 0; i < count; i++)
      if (!sk_read_number(in, f[i])) f[i] = 0;
  }
  switch (t) {
    case XPos:
    case YPos:
    case ZPos:
      v[0] = float(f[0] * scale);
      break;
    case XRot:
    case YRot:
    case ZRot:
    case Twist:
      v[0] = gm_torad(f[0]);
      break;
    case Quat: {
      // Turns the rotation vector written by save back into a quaternion, stored w first.
      const GmQuat q(GmVec(f[0], f[1], f[2]));
      v[0] = q.w;
      v[1] = q.x;
      v[2] = q.y;
      v[3] = q.z;
      break;
    }
    case Swing:
      v[0] = f[0];
      v[1] = f[1];
      break;
    default:
      break;
  }
  return n;
}
