/*
 * Caches a polyline's segment directions and lengths once, then answers arc-length and
 * nearest-point queries from them. initPath has to come first, since the queries walk those arrays
 * and find nothing in them before it. Entry i of both arrays describes the stretch from point i to
 * point i + 1, so they are one entry shorter than the points. The current segment is tracked
 * separately, as the index of its end point, and advanceSegment moves it on.
 */
#include "world/steer_path.h"

#include <algorithm>
#include <cmath>

namespace {

// A zero-length segment returns its start, which avoids a division by zero. Otherwise the
// projection is clamped to the two ends: from (0,0,0) to (10,0,0), q = (12,3,0) gives t = 1.2,
// clamped to 1, so the result is b.
GmVec closestOnSegment(const GmVec& a, const GmVec& b, const GmVec& q) {
  const GmVec ab = b - a;
  const float lengthSquared = dot(ab, ab);
  if (lengthSquared <= 0.0f) return a;
  const float t = std::clamp(dot(q - a, ab) / lengthSquared, 0.0f, 1.0f);
  return a + ab * t;
}

}  // namespace

void SteerPath::initPath(const std::vector<GmVec>& points, float radius) {
  _points.assign(points.begin(), points.end());
  _radius = radius;
  _directions.clear();
  _lengths.clear();
  for (size_t i = 1; i < _points.size(); ++i) {
    const GmVec d = _points[i] - _points[i - 1];
    const float length = d.len();
    _lengths.push_back(length);
    // A repeated point has length 0 and keeps the zero vector as its direction instead of being
    // divided by zero.
    _directions.push_back(length > 0.0f ? d / length : d);
  }
  _currentSegment = 1;
}

void SteerPath::clearPath() {
  _points.clear();
  _directions.clear();
  _lengths.clear();
  _radius = 0.0f;
  _currentSegment = 1;
}

void SteerPath::advanceSegment(float length) {
  if (_points.empty()) return;
  const unsigned m = std::min<unsigned>(_currentSegment, unsigned(_points.size() - 1));
  float sum = 0.0f;
  for (unsigned i = 0; i < m && i < _lengths.size(); ++i) sum += _lengths[i];
  if (length > sum) ++_currentSegment;
}

GmVec SteerPath::closestPointOnCurrentSegment(const GmVec& position, GmVec& direction) {
  direction = GmVec();
  if (_points.size() < 2) return _points.empty() ? GmVec() : _points[0];
  const unsigned m = std::min<unsigned>(_currentSegment, unsigned(_points.size() - 1));
  direction = _directions[m - 1];
  return closestOnSegment(_points[m - 1], _points[m], position);
}

GmVec SteerPath::closestPoint(const GmVec& position, GmVec& direction) {
  direction = GmVec();
  if (_points.size() < 2) return GmVec();
  float best = 3.4028235e38f;
  GmVec result;
  for (size_t i = 0; i + 1 < _points.size(); ++i) {
    const GmVec c = closestOnSegment(_points[i], _points[i + 1], position);
    const float distance = (c - position).len();
    if (distance < best) {
      best = distance;
      result = c;
      direction = _directions[i];
      const float length = direction.len();
      if (length > 0.0f) direction = direction / length;
    }
  }
  return result;
}

GmVec SteerPath::pointAt(float d) {
  const float total = length();
  if (d > total) d = total - 0.01f;
  for (size_t i = 0; i < _lengths.size(); ++i) {
    // With lengths 3 and 4, d = 5 passes the first segment, leaving 2, and lands 2 along the
    // second.
    if (_lengths[i] >= d) return _points[i] + _directions[i] * d;
    d -= _lengths[i];
  }
  return GmVec();
}

GmVec SteerPath::tangentAt(float d) {
  const float total = length();
  if (d > total) d = total - 0.01f;
  for (size_t i = 0; i < _lengths.size(); ++i) {
    if (_lengths[i] >= d) return _directions[i];
    d -= _lengths[i];
  }
  return GmVec();
}

float SteerPath::distanceOf(const GmVec& position) {
  float best = 3.4028235e38f;
  float result = 0.0f;
  float before = 0.0f;
  for (size_t i = 0; i < _lengths.size(); ++i) {
    const GmVec c = closestOnSegment(_points[i], _points[i + 1], position);
    const float distance = (c - position).len();
    // The strict comparison keeps the earlier segment when two are equally near, as at a shared
    // corner.
    if (distance < best) {
      best = distance;
      result = before + (c - _points[i]).len();
    }
    before += _lengths[i];
  }
  return result;
}

float SteerPath::length() {
  float total = 0.0f;
  for (float l : _lengths) total += l;
  return total;
}

float SteerPath::turnAngle(float a, float b) {
  // Rounding can push the dot product of two unit vectors just past 1, where acos would return
  // NaN.
  const float c = std::clamp(dot(tangentAt(a), tangentAt(b)), -1.0f, 1.0f);
  return std::fabs(std::acos(c));
}
