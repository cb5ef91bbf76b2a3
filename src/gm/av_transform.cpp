/*
 * Moves points in and out of a rigid transform and combines, compares and blends such transforms.
 * Most of the work is done on the quaternion and vector directly, while mult goes through matrices
 * and back.
 */
#include "gm/av_transform.h"

GmVec AvTransform::localToGlobal(const GmVec& point) const { return point * rotation + translation; }

GmVec AvTransform::globalToLocal(const GmVec& point) const {
  // The conjugate stands in for the inverse, which holds only while rotation has unit length.
  GmQuat inverse(rotation.w, -rotation.x, -rotation.y, -rotation.z);
  return (point - translation) * inverse;
}

GmMat AvTransform::gmat() const {
  GmMat m;
  rotation.get_mat(m);
  m.set_translation(translation);
  return m;
}

void AvTransform::gmat(const GmMat& m) {
  translation = m.get_translation();
  rotation.set(m);
}

// The translation difference stays in the shared outer axes, not in a's own. It pairs with add:
// adding diff(a, b) to a gives b's translation and rotation, up to rounding.
AvTransform AvTransform::diff(const AvTransform& a, const AvTransform& b) {
  AvTransform r;
  r.translation = b.translation - a.translation;
  r.rotation = a.rotation.inverse() * b.rotation;
  r.rotation.normalize();
  return r;
}

float AvTransform::dist(const AvTransform& a, const AvTransform& b) { return diff(a, b).translation.norm(); }

AvTransform AvTransform::mult(const AvTransform& a, const AvTransform& b) {
  GmMat m;
  m.mult(a.gmat(), b.gmat());
  AvTransform r;
  r.gmat(m);
  return r;
}

AvTransform AvTransform::blend(AvTransform& a, AvTransform& b, float t) {
  AvTransform r;
  const float s = 1.0f - t;
  for (int i = 0; i < 3; ++i) {
    // With t = 0.25, going from 0 to 8 gives 0.75 * 0 + 0.25 * 8 = 2.
    const float from = s * a.translation[i];
    const float to = t * b.translation[i];
    r.translation[i] = from + to;
  }
  r.rotation = slerp(a.rotation, b.rotation, t);
  r.rotation.normalize();
  return r;
}

void AvTransform::add(const AvTransform& other) {
  translation += other.translation;
  rotation = rotation * other.rotation;
  rotation.normalize();
}
