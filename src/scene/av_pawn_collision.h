#pragma once

#include <string>

#include "avatera_export.h"

class AvGeomObject;
class AvTransformObjInterface;
class GmQuat;
class GmVec;

// What pawns need of the collision service, which lives in a layer above the scene. The
// service implements it and installs it on the scene; without one a pawn has no geometry.
class AVATERA_API AvPawnCollision {
 public:
  virtual ~AvPawnCollision() = default;

  // A geometry of the type ("null", "sphere", "box", "capsule") under the name, replacing one
  // already registered there; null, and the old one kept, for a type the service cannot make.
  virtual AvGeomObject* createGeometry(const std::string& name, const std::string& type,
                                       const GmVec& size, const GmVec& from, const GmVec& to) = 0;
  virtual AvGeomObject* getGeometry(const std::string& name) = 0;
  virtual void removeGeometry(const std::string& name) = 0;
  // Re-keys a geometry; false when none is registered under from or to is taken.
  virtual bool renameGeometry(const std::string& from, const std::string& to) = 0;
  virtual std::string getGeometryType(AvGeomObject* geometry) = 0;
  virtual void setGeometrySize(AvGeomObject* geometry, const GmVec& size) = 0;
  // The geometry follows the given transform (the pawn's world offset).
  virtual void attachGeometry(AvGeomObject* geometry, AvTransformObjInterface* owner) = 0;
  // Where a hand with the given rotation rests on the geometry, kept offset away from its
  // surface. False, outputs untouched, for a shape that gives no such pose (and until the
  // service answers it).
  virtual bool computeContactPose(AvGeomObject* /*geometry*/, const GmQuat& /*hand*/,
                                  GmVec& /*position*/, GmQuat& /*rotation*/, float /*offset*/) {
    return false;
  }
  // Whether the segment from one point to the other comes within the tolerance of the
  // geometry, where it is now. A service that cannot test segments reports no contact.
  virtual bool segmentHits(AvGeomObject* /*geometry*/, const GmVec& /*from*/, const GmVec& /*to*/,
                           float /*tolerance*/) {
    return false;
  }
};
