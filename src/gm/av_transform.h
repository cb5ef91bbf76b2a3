#pragma once

#include "avatera_export.h"
#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"

// Rigid transform: a local point p maps to p rotated by `rotation`, plus `translation`.
class AVATERA_API AvTransform {
 public:
  GmQuat rotation;
  GmVec translation;

  AvTransform() {}
  AvTransform(const GmQuat& rot, const GmVec& trans) : rotation(rot), translation(trans) {}

  GmVec localToGlobal(const GmVec& point) const;
  GmVec globalToLocal(const GmVec& point) const;

  GmMat gmat() const;
  void gmat(const GmMat& m);

  // The transform from a to b: translation b - a, rotation conj(a) * b.
  static AvTransform diff(const AvTransform& a, const AvTransform& b);
  // Distance between the translations; rotations do not count.
  static float dist(const AvTransform& a, const AvTransform& b);
  // a applied first, then b.
  static AvTransform mult(const AvTransform& a, const AvTransform& b);
  // t is not clamped. The slerp may flip a's quaternion to the same rotation of opposite sign so
  // that the blend takes the shorter arc; a is changed in place.
  static AvTransform blend(AvTransform& a, AvTransform& b, float t);

  void add(const AvTransform& other);
};
