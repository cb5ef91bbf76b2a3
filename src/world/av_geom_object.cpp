/*
 * Answers point, segment and hand-placement queries for sphere, box and capsule shapes. The
 * containment and segment tests work in the shape's own frame, where its size is centred on the
 * origin; the frame is rebuilt for each query, so a moved parent needs no notice. The contact
 * poses are worked out in the global frame instead, turning the hand where needed so that its y
 * axis points out of the surface. The two distance functions at the end know nothing of shapes and
 * serve the capsule's tests.
 */
#include "world/av_geom_object.h"

#include <algorithm>
#include <cmath>

#include "gm/gm_box.h"
#include "skeleton/av_transform_obj_interface.h"

namespace {

// acos of a dot product of unit vectors, which rounding can push just past +-1.
float clampedAcos(float c) { return std::acos(std::max(-1.0f, std::min(1.0f, c))); }

}  // namespace

const AvTransform& AvGeomObject::getGlobalTransform() {
  return _attached ? _attached->getGlobalTransform() : _transform;
}

// Each call overwrites the one cached value, so copy what must survive a later query instead of
// holding the reference.
const AvTransform& AvGeomObject::getCombinedTransform() {
  _combinedTransform = AvTransform::mult(_localTransform, getGlobalTransform());
  return _combinedTransform;
}

GmVec AvGeomObject::getCenter() { return getCombinedTransform().translation; }

// The base shape contains nothing and meets nothing; the null shape inherits both answers.
bool AvGeomObject::isInside(const GmVec& /*point*/, float /*margin*/) { return false; }

bool AvGeomObject::intersectsSegment(const GmVec& /*a*/, const GmVec& /*b*/, float /*margin*/) {
  return false;
}

bool AvGeomObject::computeContactPose(const GmQuat& /*hand*/, GmVec& /*position*/,
                                      GmQuat& /*rotation*/, float /*offset*/) {
  return false;
}

// Unlike the base version, this fills in a pose (the centre and the unturned hand) although it
// still reports that there is no surface to rest on.
bool AvGeomNullObject::computeContactPose(const GmQuat& hand, GmVec& position, GmQuat& rotation,
                                          float /*offset*/) {
  position = getCenter();
  rotation = hand;
  return false;
}

bool AvGeomSphere::isInside(const GmVec& point, float margin) {
  return toLocal(point).norm() < _radius + margin;
}

bool AvGeomSphere::intersectsSegment(const GmVec& a, const GmVec& b, float margin) {
  const GmVec la = toLocal(a);
  const GmVec lb = toLocal(b);
  const float reach = _radius + margin;
  // With both ends out of reach, only a point strictly between them can still be near enough.
  if (la.norm() < reach || lb.norm() < reach) return true;
  const GmVec d = lb - la;
  const float dd = dot(d, d);
  if (dd <= 0.0f) return false;
  // The segment's nearest point to the centre, as a fraction of its length. From (-2, 0.5, 0) to
  // (2, 0.5, 0), t is 8 / 16 = 0.5 and the nearest point (0, 0.5, 0) lies 0.5 away, a hit for
  // radius 1.
  const float t = -dot(la, d) / dd;
  if (!(t > 0.0f && t < 1.0f)) return false;
  return (la + d * t).norm() < reach;
}

bool AvGeomSphere::computeContactPose(const GmQuat& hand, GmVec& position, GmQuat& rotation,
                                      float offset) {
  // A sphere looks the same from every side, so the hand keeps its rotation and only moves out
  // along its own y axis.
  position = getCenter() + GmVec(0.0f, _radius + offset, 0.0f) * hand;
  rotation = hand;
  return true;
}

AvGeomBox::AvGeomBox(const GmBox& box) : _halfExtents((box.b - box.a) / 2.0f) {}

bool AvGeomBox::isInside(const GmVec& point, float margin) {
  const GmVec p = toLocal(point);
  for (int i = 0; i < 3; ++i) {
    const float e = _halfExtents[i] + margin;
    // Strict on both sides: with no margin, a point exactly on a face is outside.
    if (!(p[i] > -e && p[i] < e)) return false;
  }
  return true;
}

bool AvGeomBox::intersectsSegment(const GmVec& a, const GmVec& b, float margin) {
  const GmVec la = toLocal(a);
  const GmVec lb = toLocal(b);
  // Separating axis test on the segment's midpoint and half vector: first the three face normals,
  // then their cross products with the segment. For a unit half extent box and a segment from (0,
  // 3, 0) to (3, 0, 0), the face tests pass (1.5 against 2.5), but the z cross product gives 4.5
  // against 3 and rules out a hit.
  const GmVec hd = (lb - la) / 2.0f;
  const GmVec c = la + hd;
  const GmVec e(_halfExtents.x + margin, _halfExtents.y + margin, _halfExtents.z + margin);
  const GmVec ad(std::fabs(hd.x), std::fabs(hd.y), std::fabs(hd.z));
  for (int i = 0; i < 3; ++i)
    if (std::fabs(c[i]) > e[i] + ad[i]) return false;
  // For a segment along a box axis both sides of a cross test can shrink to nearly zero, where
  // rounding alone could otherwise separate them.
  const float tolerance = 1e-11f;
  if (std::fabs(hd.y * c.z - hd.z * c.y) > e.y * ad.z + e.z * ad.y + tolerance) return false;
  if (std::fabs(hd.z * c.x - hd.x * c.z) > e.x * ad.z + e.z * ad.x + tolerance) return false;
  if (std::fabs(hd.x * c.y - hd.y * c.x) > e.x * ad.y + e.y * ad.x + tolerance) return false;
  return true;
}

bool AvGeomBox::computeContactPose(const GmQuat& hand, GmVec& position, GmQuat& rotation,
                                   float offset) {
  const GmVec up = GmVec(0.0f, 1.0f, 0.0f) * hand;
  const GmQuat frame = getCombinedTransform().rotation;
  const GmVec localUp = up * frame.inverse();
  static const GmVec kFaces[6] = {GmVec(1, 0, 0),  GmVec(0, 1, 0),  GmVec(0, 0, 1),
                                  GmVec(-1, 0, 0), GmVec(0, -1, 0), GmVec(0, 0, -1)};
  // Larger than any angle acos returns, so the first face is taken and later ones must be strictly
  // nearer to the hand's y axis.
  float best = 100.0f;
  int chosen = 0;
  for (int i = 0; i < 6; ++i) {
    const float angle = clampedAcos(dot(kFaces[i], localUp));
    if (angle < best) {
      best = angle;
      chosen = i;
    }
  }
  // Opposite faces are three apart in the table, so face 4, (0, -1, 0), uses the y half extent.
  const float extent = _halfExtents[chosen % 3];
  const GmVec normal = kFaces[chosen] * frame;
  GmVec axis = cross(up, normal);
  // When up already matches the normal, the cross product is zero and must not be normalised.
  if (axis.norm() > 0.0f) axis.normalize();
  const GmQuat turn(axis, best);
  rotation = turn * hand;
  position = getCenter() + GmVec(0.0f, extent + offset, 0.0f) * rotation;
  return true;
}

AvGeomCapsule::AvGeomCapsule(float length, float radius)
    : _halfLength(length / 2.0f),
      _radius(radius),
      _p1(0.0f, 0.0f, -length / 2.0f),
      _p2(0.0f, 0.0f, length / 2.0f) {}

AvGeomCapsule::AvGeomCapsule(const GmVec& from, const GmVec& to, float radius)
    : _halfLength((to - from).norm() / 2.0f), _radius(radius) {
  // Coinciding end points give no direction, so the z axis stands in. From (0, 0, 0) to (0, 2, 0),
  // the frame sits at (0, 1, 0) and the local ends become (0, 0, -1) and (0, 0, 1), up to
  // rounding.
  GmVec axis = normalize(to - from);
  if (axis.norm() < 1e-11f) axis = GmVec(0.0f, 0.0f, 1.0f);
  AvTransform local;
  local.translation = (from + to) / 2.0f;
  local.rotation.set(GmVec(0.0f, 0.0f, 1.0f), axis);
  local.rotation.normalize();
  _localTransform = local;
  _p1 = local.globalToLocal(from);
  _p2 = local.globalToLocal(to);
}

void AvGeomCapsule::setGeomSize(const GmVec& size) {
  // Here x is the half length, while the constructor takes the full length. The local placement
  // stays, so resizing keeps the centre and direction.
  _halfLength = size.x;
  _radius = size.y;
  _p1 = GmVec(0.0f, 0.0f, -size.x);
  _p2 = GmVec(0.0f, 0.0f, size.x);
}

bool AvGeomCapsule::isInside(const GmVec& point, float margin) {
  GmVec closest;
  return distancePointSegment(toLocal(point), _p1, _p2, closest) < _radius + margin;
}

bool AvGeomCapsule::intersectsSegment(const GmVec& a, const GmVec& b, float margin) {
  return distanceSegmentSegment(_p1, _p2, toLocal(a), toLocal(b)) < _radius + margin;
}

bool AvGeomCapsule::computeContactPose(const GmQuat& hand, GmVec& position, GmQuat& rotation,
                                       float offset) {
  const GmVec axis = normalize(_p2 - _p1) * getCombinedTransform().rotation;
  const GmVec up = normalize(GmVec(0.0f, 1.0f, 0.0f) * hand);
  const GmVec side = GmVec(-1.0f, 0.0f, 0.0f) * hand;
  // Perpendicular to both the hand's side and the capsule's axis, so moving along it by the radius
  // reaches the surface. For an axis along +z and an unturned hand it is (0, 1, 0), equal to up,
  // and the hand is not turned.
  GmVec across = normalize(cross(side, axis));
  const GmVec normal = normalize(cross(up, across));
  // Both directions along this line are perpendicular to the axis; the opposite one is taken only
  // when across is more than about 45 degrees from up and the turn runs against the hand's side.
  if (dot(normal, side) < 0.0f && dot(up, across) < 0.7f) across = -across;
  const GmQuat turn(up, across);
  rotation = turn * hand;
  position = getCenter() + GmVec(0.0f, _radius + offset, 0.0f) * rotation;
  return true;
}

AvGeomObject* createGeomObject(const std::string& type, const GmVec& size, const GmVec& from,
                               const GmVec& to) {
  if (type == "sphere") return new AvGeomSphere(size.x);
  if (type == "box") return new AvGeomBox(size);
  if (type == "capsule") {
    const GmVec zero(0.0f, 0.0f, 0.0f);
    // Doubling undoes the constructor's halving, so getGeomSize gives back the same x.
    if (from == to && from == zero) return new AvGeomCapsule(2.0f * size.x, size.y);
    return new AvGeomCapsule(from, to, size.y);
  }
  return new AvGeomNullObject;
}

float distancePointSegment(const GmVec& point, const GmVec& a, const GmVec& b, GmVec& closest) {
  const GmVec d = b - a;
  const float length = d.norm();
  // A zero-length segment is its one point; normalising it would divide by zero.
  if (length <= 0.0f) {
    closest = a;
    return (point - a).norm();
  }
  const GmVec n = d / length;
  // Measured in length units, not as a fraction. For a segment from (0, 0, 0) to (4, 0, 0) and the
  // point (7, 4, 0), t is 7, past the end, so the distance is taken from b and is 5.
  const float t = dot(n, point - a);
  if (t < 0.0f)
    closest = a;
  else if (t > length)
    closest = b;
  else
    closest = a + n * t;
  return (point - closest).norm();
}

float distanceSegmentSegment(const GmVec& p1, const GmVec& p2, const GmVec& a, const GmVec& b) {
  const GmVec v = p2 - p1;
  const GmVec u = b - a;
  const GmVec w = a - p1;
  const float A = dot(u, u), B = dot(u, v), C = dot(v, v), D = dot(u, w), E = dot(v, w);
  const float det = A * C - B * B;
  GmVec closest;
  // Parallel or degenerate segments leave the clamped method without a denominator: the
  // nearest pair then involves an end point, so the point-segment distances settle it.
  if (!(det > 1e-12f * std::max(1.0f, A * C))) {
    return std::min(std::min(distancePointSegment(a, p1, p2, closest),
                             distancePointSegment(b, p1, p2, closest)),
                    std::min(distancePointSegment(p1, a, b, closest),
                             distancePointSegment(p2, a, b, closest)));
  }
  // s runs along a-b and t along p1-p2, kept as fractions so clamping one can recompute the other
  // before any division.
  float sN = B * E - C * D, sD = det;
  float tN = A * E - B * D, tD = det;
  if (sN < 0.0f) {
    sN = 0.0f;
    tN = E;
    tD = C;
  } else if (sN > sD) {
    sN = sD;
    tN = E + B;
    tD = C;
  }
  // Clamping t moves the best s, which is solved again and clamped in turn. For p1-p2 from (0, 0,
  // 0) to (2, 0, 0) and a-b from (3, 1, 0) to (3, 3, 0), s becomes 0 and t is 6 / 4, clamped to 1,
  // leaving the distance from (2, 0, 0) to (3, 1, 0), about 1.41.
  if (tN < 0.0f) {
    tN = 0.0f;
    if (-D < 0.0f)
      sN = 0.0f;
    else if (-D > A)
      sN = sD;
    else {
      sN = -D;
      sD = A;
    }
  } else if (tN > tD) {
    tN = tD;
    const float k = B - D;
    if (k < 0.0f)
      sN = 0.0f;
    else if (k > A)
      sN = sD;
    else {
      sN = k;
      sD = A;
    }
  }
  const float s = sN / sD;
  const float t = tN / tD;
  return (w + u * s - v * t).norm();
}
