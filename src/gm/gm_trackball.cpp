/*
 * Turns a mouse movement into a quaternion by lifting both window points onto a curved surface and
 * rotating one to the other; the increment methods store that spin and fold it into the rotation.
 */
#include "gm/gm_trackball.h"

#include <algorithm>
#include <cmath>

#include "gm/gm_mat.h"
#include "gm/gm_vec.h"

namespace {

constexpr float kRadius = 0.8f;
constexpr float kSqrt2 = 1.4142135f;

// The ball near the middle, a hyperbola beyond, so that the edge of the window still turns.
float lift(float x, float y) {
  const float d = std::sqrt(x * x + y * y);
  // Both formulas give about 0.566 at this distance, so the surface has no step.
  if (d < kRadius * kSqrt2 / 2.0f) return std::sqrt(kRadius * kRadius - d * d);
  const float t = kRadius / kSqrt2;
  return t * t / d;
}

}  // namespace

GmMat& GmTrackball::get_mat(GmMat& m) const { return rotation.get_mat(m); }

void GmTrackball::get_spin_from_mouse_motion(float lx, float ly, float x, float y, GmQuat& spin) {
  if (lx == x && ly == y) {
    spin = GmQuat();
    return;
  }
  const GmVec previous(lx, ly, lift(lx, ly));
  const GmVec current(x, y, lift(x, y));
  const GmVec axis = cross(previous, current);
  // Half the chord over the radius is the sine of half the angle; the clamp keeps asin from
  // returning NaN.
  const float t = std::max(-1.0f, std::min(1.0f, (previous - current).norm() / (2.0f * kRadius)));
  spin.set(axis, 2.0f * std::asin(t));
}

void GmTrackball::increment_from_mouse_motion(float lx, float ly, float x, float y) {
  GmQuat spin;
  get_spin_from_mouse_motion(lx, ly, x, y, spin);
  increment_rotation(spin);
}

void GmTrackball::increment_rotation(const GmQuat& q) {
  last_spin = q;
  rotation = q * rotation;
}
