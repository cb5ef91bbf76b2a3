/*
 * Sizes, clears and copies the point storage of a segmented curve.
 */
#include "gm/gm_spline.h"

GmSpline::GmSpline(int dimension, int knots) : _dimension(0), _segments(0) { init(dimension, knots); }

GmSpline::GmSpline(const GmSpline& s) : _dimension(s._dimension), _segments(s._segments), _points(s._points) {}

GmSpline& GmSpline::operator=(const GmSpline& s) {
  if (this != &s) {
    _dimension = s._dimension;
    _segments = s._segments;
    _points = s._points;
  }
  return *this;
}

void GmSpline::init(int dimension, int knots) {
  _segments = knots - 1 < 0 ? 0 : knots - 1;
  _dimension = dimension < 0 ? 0 : dimension;
  // Three points per segment plus one: 4 knots give 3 segments and 10 points of _dimension values
  // each, while zero or one knot still leaves one point.
  _points.size((3 * _segments + 1) * _dimension);
  _points.setall(0.0f);
}
