#pragma once

#include <cmath>

#include "avatera_export.h"

class GmInput;
class GmOutput;
class SkJoint;

// One animated degree-of-freedom group of one joint. A buffer laid out by channels stores, per
// channel, size() floats: 4 for Quat (w, x, y, z), 2 for Swing, 1 for every other type.
class AVATERA_API SkChannel {
 public:
  // Stored as a 32-bit int in channel records and files.
  enum Type { XPos = 0, YPos = 1, ZPos = 2, XRot = 3, YRot = 4, ZRot = 5, Quat = 6, Swing = 7, Twist = 8 };

  SkJoint* joint = nullptr;  // not owned; null while unconnected
  Type type = XPos;

  SkChannel() = default;
  SkChannel(SkJoint* j, Type t) : joint(j), type(t) {}

  static int size(Type t) { return t == Quat ? 4 : (t == Swing ? 2 : 1); }
  int size() const { return size(type); }

  // "Undef" for a value outside the type table.
  static const char* type_name(Type t);
  // Case-insensitive; accepts the long forms "XRotation", "YPosition"...; unknown text gives XPos.
  static Type get_type(const char* name);

  // Reads the joint's current values (zeros without a joint); returns the float count.
  int get(float* values) const;
  // Writes into the joint (nothing without a joint); returns the float count.
  int set(const float* values) const;

  // t = 0 gives from, t = 1 gives to. Euler angles go the shorter way round, quaternions by slerp.
  static int interp(Type t, const float* from, const float* to, float u, float* out);
  // The toolkit's slerp (shorter arc, linear weights for nearly equal rotations, normalised
  // with w >= 0) on four-float blocks, inline so that the per-joint work of motion sampling
  // overlaps; neither input is changed.
  static void interp_quat(const float* a, const float* b, float u, float* out) {
    float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    float sign = 1.0f;
    if (d < 0.0f) {
      sign = -1.0f;
      d = -d;
    }
    float m = 1.0f - u, n = u;
    if (1.0f - d >= 0.05f) {
      const float theta = std::acos(d);
      const float s = std::sin(theta);
      m = std::sin((1.0f - u) * theta) / s;
      n = std::sin(u * theta) / s;
    }
    m *= sign;
    float r[4];
    for (int k = 0; k < 4; k++) r[k] = m * a[k] + n * b[k];
    const float len2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3];
    float inv = len2 > 0.0f ? 1.0f / std::sqrt(len2) : 1.0f;
    if (r[0] * inv < 0.0f) inv = -inv;
    for (int k = 0; k < 4; k++) out[k] = r[k] * inv;
  }

  // Text form of one channel's values: positions as stored (scaled on reading), Euler angles and
  // twist in degrees, a quaternion as its rotation vector, a swing as its two numbers. Both
  // return the float count, or 0 (and touch nothing) for a type outside the table.
  static int save(Type t, const float* values, GmOutput& out);
  static int load(GmInput& in, float* values, Type t, double scale);
};
