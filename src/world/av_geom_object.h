#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/av_transform.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"

class AvTransformObjInterface;

// A simple collision shape around its own origin, carried by whatever it is attached to (a
// joint, a pawn, a physics object). Every query brings its points into the shape's frame first,
// the local placement followed by the parent's global transform. The attached object is not
// owned and must outlive the attachment; whoever created the shape deletes it.
class AVATERA_API AvGeomObject {
 public:
  AvGeomObject() = default;
  AvGeomObject(const AvGeomObject&) = delete;
  AvGeomObject& operator=(const AvGeomObject&) = delete;
  virtual ~AvGeomObject() = default;

  virtual GmVec getCenter();
  virtual bool isInside(const GmVec& point, float margin = 0.0f);
  virtual bool intersectsSegment(const GmVec& a, const GmVec& b, float margin = 0.0f);
  // Where a hand of the given rotation rests on the shape, offset away from its surface.
  virtual bool computeContactPose(const GmQuat& hand, GmVec& position, GmQuat& rotation,
                                  float offset);
  virtual std::string geomType() { return std::string(); }
  // A shape-specific triple: a sphere's radius in x, a box's half extents, a capsule's half
  // length in x and radius in y.
  virtual GmVec getGeomSize() { return GmVec(); }
  virtual void setGeomSize(const GmVec& /*size*/) {}

  // The attached object's global transform, or the shape's own transform when nothing is.
  const AvTransform& getGlobalTransform();
  // The local placement followed by the parent's transform; kept in a cache, so a shape must not
  // be queried from two threads at once.
  const AvTransform& getCombinedTransform();

  void attachToObj(AvTransformObjInterface* object) { _attached = object; }
  AvTransformObjInterface* getAttachedObj() const { return _attached; }
  void setTransform(const AvTransform& transform) { _transform = transform; }
  const AvTransform& getLocalTransform() const { return _localTransform; }
  void setLocalTransform(const AvTransform& transform) { _localTransform = transform; }

 protected:
  GmVec toLocal(const GmVec& point) { return getCombinedTransform().globalToLocal(point); }

  AvTransformObjInterface* _attached = nullptr;
  AvTransform _transform;
  AvTransform _localTransform;
  AvTransform _combinedTransform;
};

class AVATERA_API AvGeomNullObject : public AvGeomObject {
 public:
  bool computeContactPose(const GmQuat& hand, GmVec& position, GmQuat& rotation,
                          float offset) override;
  std::string geomType() override { return "null"; }
  GmVec getGeomSize() override { return GmVec(1.0f, 1.0f, 1.0f); }
};

class AVATERA_API AvGeomSphere : public AvGeomObject {
 public:
  explicit AvGeomSphere(float radius = 1.0f) : _radius(radius) {}

  bool isInside(const GmVec& point, float margin = 0.0f) override;
  bool intersectsSegment(const GmVec& a, const GmVec& b, float margin = 0.0f) override;
  bool computeContactPose(const GmQuat& hand, GmVec& position, GmQuat& rotation,
                          float offset) override;
  std::string geomType() override { return "sphere"; }
  GmVec getGeomSize() override { return GmVec(_radius, _radius, _radius); }
  void setGeomSize(const GmVec& size) override { _radius = size.x; }
  virtual float getRadius() { return _radius; }
  virtual void setRadius(float radius) { _radius = radius; }

 private:
  float _radius;
};

class GmBox;

class AVATERA_API AvGeomBox : public AvGeomObject {
 public:
  explicit AvGeomBox(const GmVec& halfExtents) : _halfExtents(halfExtents) {}
  explicit AvGeomBox(const GmBox& box);

  bool isInside(const GmVec& point, float margin = 0.0f) override;
  bool intersectsSegment(const GmVec& a, const GmVec& b, float margin = 0.0f) override;
  bool computeContactPose(const GmQuat& hand, GmVec& position, GmQuat& rotation,
                          float offset) override;
  std::string geomType() override { return "box"; }
  GmVec getGeomSize() override { return _halfExtents; }
  void setGeomSize(const GmVec& size) override { _halfExtents = size; }

 private:
  GmVec _halfExtents;
};

// A segment from p1 to p2 in the local frame, its surface at the radius from it.
class AVATERA_API AvGeomCapsule : public AvGeomObject {
 public:
  AvGeomCapsule(float length, float radius);
  // End points given in the parent's frame: the local frame sits at their midpoint with its z
  // axis along the segment.
  AvGeomCapsule(const GmVec& from, const GmVec& to, float radius);

  bool isInside(const GmVec& point, float margin = 0.0f) override;
  bool intersectsSegment(const GmVec& a, const GmVec& b, float margin = 0.0f) override;
  bool computeContactPose(const GmQuat& hand, GmVec& position, GmQuat& rotation,
                          float offset) override;
  std::string geomType() override { return "capsule"; }
  GmVec getGeomSize() override { return GmVec(_halfLength, _radius, _halfLength); }
  void setGeomSize(const GmVec& size) override;
  const GmVec& getEndPoint1() const { return _p1; }
  const GmVec& getEndPoint2() const { return _p2; }

 private:
  float _halfLength;
  float _radius;
  GmVec _p1;
  GmVec _p2;
};

// A new shape by exact type name ("sphere", "box", "capsule"; anything else a null shape), with
// nothing attached; the caller owns it. A capsule is built from its end points unless both are
// exactly zero.
AVATERA_API AvGeomObject* createGeomObject(const std::string& type, const GmVec& size,
                                           const GmVec& from, const GmVec& to);

// Distance from the point to the segment a-b; closest receives the segment's nearest point.
AVATERA_API float distancePointSegment(const GmVec& point, const GmVec& a, const GmVec& b,
                                       GmVec& closest);
// Distance between the segments p1-p2 and a-b.
AVATERA_API float distanceSegmentSegment(const GmVec& p1, const GmVec& p2, const GmVec& a,
                                         const GmVec& b);
