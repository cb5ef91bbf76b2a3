#pragma once

class GmInput;
class GmOutput;
class SkJoint;

// One animated degree-of-freedom group of one joint. A buffer laid out by channels stores, per
// channel, size() floats: 4 for Quat (w, x, y, z), 2 for Swing, 1 for every other type.
class SkChannel {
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

  // Text form of one channel's values: positions as stored (scaled on reading), Euler angles and
  // twist in degrees, a quaternion as its rotation vector, a swing as its two numbers. Both
  // return the float count, or 0 (and touch nothing) for a type outside the table.
  static int save(Type t, const float* values, GmOutput& out);
  static int load(GmInput& in, float* values, Type t, double scale);
};
