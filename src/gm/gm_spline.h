#pragma once

#include "avatera_export.h"
#include "gm/gm_array.h"

// Knots and control points of a cubic spline of any dimension: knot 0, two control points,
// knot 1, ..., knot n, each point `dimension` floats.
class AVATERA_API GmSpline {
 public:
  explicit GmSpline(int dimension = 0, int knots = 0);
  GmSpline(const GmSpline& s);
  GmSpline& operator=(const GmSpline& s);
  ~GmSpline() {}

  // Zeroes every point.
  void init(int dimension, int knots);

  int dimension() const { return _dimension; }
  int segments() const { return _segments; }
  int knots() const { return _segments + 1; }
  int size() const { return _points.size(); }

  float* knot(int i) { return &_points[3 * i * _dimension]; }
  const float* knot(int i) const { return &_points[3 * i * _dimension]; }
  // Point j (0..3) of segment i; control(i, 0) is knot i.
  float* control(int i, int j) { return &_points[(3 * i + j) * _dimension]; }
  const float* control(int i, int j) const { return &_points[(3 * i + j) * _dimension]; }
  float* data() { return _points.data(); }
  const float* data() const { return _points.data(); }

 private:
  int _dimension;
  int _segments;
  GmArray<float> _points;
};
