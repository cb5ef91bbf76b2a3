/*
 * Blends two captured poses joint by joint into a third.
 */
#include "synthesis/body_motion_frame.h"

#include "gm/kcom_log.h"

bool interpolateFrame(const BodyMotionFrame& a, const BodyMotionFrame& b, float t,
                      BodyMotionFrame& out) {
  const size_t count = a.jointQuat.size();
  // Only a shorter b is refused; extra rotations in b are ignored and the result has as many as a.
  if (b.jointQuat.size() < count) {
    LOG("interpolateFrame ERR: frames of %d and %d rotations follow different joints", int(count),
        int(b.jointQuat.size()));
    return false;
  }
  // At t = 0.25 the root is three quarters a and one quarter b.
  out.rootPos = a.rootPos * (1.0f - t) + b.rootPos * t;
  out.jointQuat.resize(count);
  for (size_t i = 0; i < count; ++i) {
    GmQuat from = a.jointQuat[i];  // slerp may negate its first argument
    GmQuat q = slerp(from, b.jointQuat[i], t);
    q.normalize();
    out.jointQuat[i] = q;
  }
  return true;
}
