#pragma once

#include <vector>

#include "avatera_export.h"
#include "gm/gm_vec.h"

// The path operations the steering agent uses, whatever the path's kind.
class AVATERA_API SteerPathBase {
 public:
  virtual ~SteerPathBase() = default;
  // The closest point of the path and its segment's unit direction.
  virtual GmVec closestPoint(const GmVec& position, GmVec& direction) = 0;
  virtual GmVec pointAt(float length) = 0;
  virtual GmVec tangentAt(float length) = 0;
  virtual float distanceOf(const GmVec& position) = 0;
  virtual float length() = 0;
  // Radians between the tangents at the two arc lengths.
  virtual float turnAngle(float a, float b) = 0;
};

// A polyline in scene units through the character's position and its goals. Point storage
// keeps its capacity across clearPath and initPath.
class AVATERA_API SteerPath : public SteerPathBase {
 public:
  void initPath(const std::vector<GmVec>& points, float radius);
  void clearPath();
  // Moves on to the next segment once the arc length passes the end of the current one.
  void advanceSegment(float length);
  GmVec closestPointOnCurrentSegment(const GmVec& position, GmVec& direction);

  // A path of fewer than two points gives the zero vector and a zero direction.
  GmVec closestPoint(const GmVec& position, GmVec& direction) override;
  // Past the end, the point 0.01 before it; the zero vector on an empty path.
  GmVec pointAt(float length) override;
  GmVec tangentAt(float length) override;
  float distanceOf(const GmVec& position) override;
  float length() override;
  float turnAngle(float a, float b) override;

  const std::vector<GmVec>& getPoints() const { return _points; }
  float getRadius() const { return _radius; }
  unsigned getCurrentSegment() const { return _currentSegment; }

 private:
  std::vector<GmVec> _points;
  std::vector<GmVec> _directions;
  std::vector<float> _lengths;
  float _radius = 0.0f;
  unsigned _currentSegment = 1;
};
