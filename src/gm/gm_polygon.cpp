#include "gm/gm_polygon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gm/gm_box.h"
#include "gm/gm_planar_geometry.h"

const char* GmPolygon::class_name = "Polygon";

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kOneDegree = 0.017453292f;
// The square of the single-precision 1e-6: vertices this close count as one point.
constexpr float kCoincident2 = 9.999999949504854e-13f;

// (b - a) x (c - a), rounded to single precision: positive for a left turn.
float orientation(const GmVec2& a, const GmVec2& b, const GmVec2& c) {
  return float((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x));
}

GmVec2 unit(const GmVec2& v) {
  GmVec2 u = v;
  u.normalize();
  return u;
}

// Rotation of v by angle, counter-clockwise for a positive angle.
GmVec2 rotated(const GmVec2& v, float angle) {
  GmVec2 r = v;
  r.rot(std::sin(angle), std::cos(angle));
  return r;
}

float clampedAcos(float c) { return std::acos(std::max(-1.0f, std::min(1.0f, c))); }

// True when hull, a convex outline turning the way `sign` says, has every point of `points` on
// its inner side or on its boundary (within a tolerance relative to the lengths involved).
bool encloses(const GmArray<GmVec2>& hull, const GmArray<GmVec2>& points, float sign) {
  const int h = hull.size();
  if (h < 3) return false;
  for (int i = 0; i < h; ++i) {
    const GmVec2& a = hull[i];
    const GmVec2& b = hull[(i + 1) % h];
    const float edge = dist(a, b);
    for (int j = 0; j < points.size(); ++j) {
      const GmVec2& p = points[j];
      const float o = sign * orientation(a, b, p);
      if (o < -1e-5f * edge * dist(a, p)) return false;
    }
  }
  return true;
}

}  // namespace

GmPolygon::GmPolygon(int size, int capacity) : GmArray<GmVec2>(size, capacity) {}

GmPolygon::GmPolygon(GmVec2* buffer, int size, int capacity)
    : GmArray<GmVec2>(buffer, size, capacity) {}

GmPolygon::GmPolygon(const GmPolygon& p) : GmArray<GmVec2>(0, 0), _open(p._open) {
  GmArray<GmVec2>::copy(p);
}

GmPolygon& GmPolygon::operator=(const GmPolygon& p) {
  GmArray<GmVec2>::copy(p);
  _open = p._open;
  return *this;
}

void GmPolygon::set_from_float_array(const float* xy, int count) {
  if (count < 0) return;
  size(count);
  for (int i = 0; i < count; ++i) get(i).set(xy[2 * i], xy[2 * i + 1]);
  _open = false;
}

float GmPolygon::area() const {
  const int n = size();
  if (n < 3) return 0.0f;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const GmVec2& a = get(i);
    const GmVec2& b = get((i + 1) % n);
    sum += double(a.x) * b.y - double(b.x) * a.y;
  }
  return float(sum * 0.5);
}

float GmPolygon::perimeter() const {
  const int n = size();
  if (n < 2) return 0.0f;
  float length = 0.0f;
  for (int i = 0; i + 1 < n; ++i) length += dist(get(i), get(i + 1));
  if (!_open) length += dist(get(n - 1), get(0));
  return length;
}

GmVec2 GmPolygon::centroid() const {
  const int n = size();
  // Averaging no vertices would give 0/0.
  if (n == 0) return GmVec2(0.0f, 0.0f);
  double x = 0.0, y = 0.0;
  for (int i = 0; i < n; ++i) {
    x += get(i).x;
    y += get(i).y;
  }
  return GmVec2(float(x / n), float(y / n));
}

bool GmPolygon::simple() const {
  const int n = size();
  if (n < 3) return false;
  for (int i = 0; i < n; ++i) {
    const GmVec2& a = get(i);
    const GmVec2& b = get((i + 1) % n);
    for (int j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // the closing edge is adjacent to edge 0
      if (segments_intersect(a, b, get(j), get((j + 1) % n))) return false;
    }
  }
  return true;
}

bool GmPolygon::convex() const {
  const int n = size();
  if (n < 3) return false;
  int start = -1;
  float reference = 0.0f;
  for (int i = 0; i < n; ++i) {
    reference = orientation(get(i), get((i + 1) % n), get((i + 2) % n));
    if (reference != 0.0f) {
      start = i;
      break;
    }
  }
  if (start < 0) return false;
  for (int j = 0; j < n; ++j) {
    const int i = (start + j) % n;
    if (reference * orientation(get(i), get((i + 1) % n), get((i + 2) % n)) < 0.0f) return false;
  }
  return true;
}

bool GmPolygon::contains(const GmVec2& p) const {
  const int n = size();
  bool inside = false;
  for (int i = 0; i < n; ++i) {
    const GmVec2& a = get(i);
    const GmVec2& b = get((i + 1) % n);
    const GmVec2& lo = a.y <= b.y ? a : b;
    const GmVec2& hi = a.y <= b.y ? b : a;
    if (!(lo.y < p.y && p.y <= hi.y)) continue;
    const float x_cross =
        float(double(lo.x) + (double(hi.x) - lo.x) * (double(p.y) - lo.y) / (double(hi.y) - lo.y));
    if (p.x < x_cross) inside = !inside;
  }
  return inside;
}

bool GmPolygon::contains(const GmPolygon& p) const {
  for (int i = 0; i < p.size(); ++i)
    if (!contains(p.get(i))) return false;
  return true;
}

int GmPolygon::has_in_boundary(const GmVec2& p, float tolerance) const {
  const int n = size();
  for (int i = 0; i < n; ++i)
    if (in_segment(get(i), get((i + 1) % n), p, tolerance)) return i;
  return -1;
}

int GmPolygon::pick_vertex(const GmVec2& p, float tolerance) const {
  const int n = size();
  if (n == 0) return -1;
  int best = 0;
  float best_d2 = dist2(get(0), p);
  for (int i = 1; i < n; ++i) {
    const float d2 = dist2(get(i), p);
    if (d2 < best_d2) {
      best = i;
      best_d2 = d2;
    }
  }
  return tolerance < best_d2 ? -1 : best;
}

int GmPolygon::pick_edge(const GmVec2& p, float tolerance, float& dist) const {
  dist = -1.0f;
  const int n = size();
  const int edges = _open ? n - 1 : n;
  int best = -1;
  for (int i = 0; i < edges; ++i) {
    float d2;
    if (!in_segment(get(i), get((i + 1) % n), p, tolerance, d2)) continue;
    if (best < 0 || d2 < dist) {
      best = i;
      dist = d2;
    }
  }
  return best;
}

bool GmPolygon::intersects(const GmPolygon& other) const {
  const int m = other.size();
  const int edges = other._open ? m - 1 : m;
  for (int i = 0; i < edges; ++i)
    if (intersects(other.get(i), other.get((i + 1) % m))) return true;
  return false;
}

bool GmPolygon::intersects(const GmVec2& a, const GmVec2& b) const {
  const int n = size();
  const int edges = _open ? n - 1 : n;
  for (int i = 0; i < edges; ++i)
    if (segments_intersect(a, b, get(i), get((i + 1) % n))) return true;
  return false;
}

void GmPolygon::get_bounding_box(GmBox& box) const {
  box = GmBox();
  for (int i = 0; i < size(); ++i) box.extend(GmVec(get(i)));
}

GmVec2 GmPolygon::south_pole(int* index) const {
  const int n = size();
  if (n == 0) return GmVec2(0.0f, 0.0f);
  int best = 0;
  for (int i = 1; i < n; ++i)
    if (get(i).y < get(best).y) best = i;
  if (index) *index = best;
  return get(best);
}

void GmPolygon::translate(const GmVec2& d) {
  for (int i = 0; i < size(); ++i) get(i) += d;
}

void GmPolygon::rotate(const GmVec2& center, float angle) {
  const float s = std::sin(angle), c = std::cos(angle);
  for (int i = 0; i < size(); ++i) {
    GmVec2& v = get(i);
    const float dx = v.x - center.x, dy = v.y - center.y;
    v.set(center.x + c * dx - s * dy, center.y + s * dx + c * dy);
  }
}

void GmPolygon::reverse() {
  for (int i = 0, j = size() - 1; i < j; ++i, --j) ::swap(get(i), get(j));
}

void GmPolygon::get_configuration(float& x, float& y, float& orientation) const {
  const GmVec2 c = centroid();
  x = c.x;
  y = c.y;
  orientation = 0.0f;
  if (empty()) return;
  orientation = angle_ori(GmVec2::i, get(0) - c);
  if (orientation < 0.0f) orientation += kTwoPi;
}

void GmPolygon::set_configuration(float x, float y, float orientation) {
  if (empty()) return;
  const GmVec2 target(x, y);
  translate(target - centroid());
  float cx, cy, measured;
  get_configuration(cx, cy, measured);
  rotate(target, orientation - measured);
}

void GmPolygon::circle_approximation(const GmVec2& center, float radius, int n) {
  _open = false;
  if (n <= 0) {
    size(0);
    return;
  }
  size(n);
  const float step = kTwoPi / float(n);
  float a = 0.0f;
  for (int k = 0; k < n; ++k) {
    get(k).set(center.x + radius * std::sin(a), center.y + radius * std::cos(a));
    a += step;
  }
}

GmVec2 GmPolygon::interpolate_along_edges(float t) const {
  const int n = size();
  if (n == 0) return GmVec2(0.0f, 0.0f);
  if (n == 1 || t <= 0.0f) return get(0);
  const int edges = _open ? n - 1 : n;
  float start = 0.0f;
  for (int i = 0; i < edges; ++i) {
    const GmVec2& a = get(i);
    const GmVec2& b = get((i + 1) % n);
    const float length = dist(a, b);
    const float end = start + length;
    // A zero-length edge never gets here: its end equals a start already passed.
    if (end > t) return lerp(a, b, (t - start) / length);
    start = end;
  }
  return _open ? get(n - 1) : get(0);
}

void GmPolygon::resample(float max_length) {
  const int n = size();
  // A length of zero or less would ask for infinitely many points.
  if (n == 0 || !(max_length > 0.0f)) return;
  GmArray<GmVec2> points(0, n);
  const int edges = _open ? n - 1 : n;
  for (int i = 0; i < edges; ++i) {
    const GmVec2 a = get(i);
    const GmVec2 b = get((i + 1) % n);
    points.push(a);
    const float length = dist(a, b);
    if (max_length < length) {
      const int k = int(length / max_length);
      for (int j = 1; j <= k; ++j) points.push(lerp(a, b, float(j) / float(k + 1)));
    }
  }
  if (_open) points.push(get(n - 1));
  take_data(points);
}

void GmPolygon::remove_duplicated_vertices(float epsilon) {
  const float eps2 = epsilon * epsilon;
  int i = 0;
  // Each vertex is compared with the one after it; a closed polygon compares its last with its
  // first, an open one keeps its last vertex as the end of the line.
  while (size() > 1 && i < (_open ? size() - 1 : size())) {
    if (dist2(get(i), get((i + 1) % size())) <= eps2)
      remove(i);
    else
      ++i;
  }
}

void GmPolygon::remove_collinear_vertices(float epsilon) {
  int i = 0;
  for (;;) {
    const int n = size();
    // A closed outline needs three vertices to have a middle one; below that the indices wrap
    // onto the vertex being tested.
    if (_open ? i >= n - 2 : (i >= n || n < 3)) break;
    const GmVec2& a = get(i);
    const GmVec2& b = get((i + 1) % n);
    const GmVec2& c = get((i + 2) % n);
    GmVec2 foot = a;
    lines_intersect(b, c, a, a + GmVec2(-(c.y - b.y), c.x - b.x), foot);
    if (dist(a, foot) <= epsilon)
      remove((i + 1) % n);
    else
      ++i;
  }
}

void GmPolygon::grow(float radius, float angular_step) {
  if (radius == 0.0f || size() < 2) return;
  if (angular_step < kOneDegree) angular_step = kOneDegree;
  if (_open) {
    // Run back over the polyline so that both of its sides are offset as one loop.
    for (int i = size() - 2; i >= 1; --i) push(get(i));
    _open = false;
    radius = std::fabs(radius);
  } else if (size() < 3) {
    return;
  }
  const bool outward = radius > 0.0f;
  const float r = radius;
  const float abs_r = std::fabs(radius);
  const int n = size();
  GmArray<GmVec2> points(0, 4 * n);
  for (int k = 1; k <= n; ++k) {
    const int ci = k % n;
    const GmVec2& p = get((ci + n - 1) % n);
    const GmVec2& c = get(ci);
    const GmVec2& nx = get((ci + 1) % n);
    const GmVec2 u = unit(p - c);
    const GmVec2 v = unit(nx - c);
    const float o = orientation(p, c, nx);
    const bool rounded = outward ? o >= 0.0f : o < 0.0f;
    const float alpha = clampedAcos(dot(u, v)) / 2.0f;
    const float sin_alpha = std::sin(alpha);
    if (rounded || sin_alpha < 1e-6f) {
      // A spike that doubles back has no mitre point; it is capped like a convex corner.
      const GmVec2 first = GmVec2(-u.y, u.x) * r;
      const GmVec2 last = GmVec2(v.y, -v.x) * r;
      points.push(c + first);
      const float theta = clampedAcos(dot(first, last) / (abs_r * abs_r));
      if (theta > angular_step) {
        const int m = int(theta / angular_step);
        const float turn = (outward ? theta : -theta) / float(m + 1);
        for (int j = 1; j <= m; ++j) points.push(c + rotated(first, turn * float(j)));
      }
      points.push(c + last);
    } else {
      const GmVec2 direction = rotated(u, outward ? alpha : -alpha);
      points.push(c + direction * (abs_r / sin_alpha));
    }
  }
  take_data(points);
}

void GmPolygon::monotone_chain_hull(GmPolygon& hull) const {
  GmArray<GmVec2> sorted(*this);
  std::sort(sorted.data(), sorted.data() + sorted.size(), [](const GmVec2& a, const GmVec2& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  });
  const int n = sorted.size();
  GmArray<GmVec2> chain(0, 2 * n);
  // Lower chain left to right, then upper chain right to left; each keeps only left turns.
  for (int i = 0; i < n; ++i) {
    while (chain.size() >= 2 && orientation(chain[chain.size() - 2], chain.top(), sorted[i]) <= 0.0f)
      chain.pop();
    chain.push(sorted[i]);
  }
  const int lower = chain.size() + 1;
  for (int i = n - 2; i >= 0; --i) {
    while (chain.size() >= lower && orientation(chain[chain.size() - 2], chain.top(), sorted[i]) <= 0.0f)
      chain.pop();
    chain.push(sorted[i]);
  }
  if (chain.size() > 1) chain.pop();  // the first point closes the upper chain
  const bool keep_open = hull.open();
  hull.take_data(chain);
  hull.open(keep_open);
  if (area() < 0.0f) hull.reverse();
}

void GmPolygon::convex_hull(GmPolygon& hull) const {
  if (&hull == this) {
    GmPolygon result;
    result.open(hull.open());
    convex_hull(result);
    hull = result;
    return;
  }
  const int n = size();
  if (n <= 3) {
    hull = *this;
    return;
  }
  int k = 0;
  south_pole(&k);
  hull.size(0);
  hull.capacity(n);
  hull.push(get(k));
  auto at = [&](int i) -> const GmVec2& { return get(((i % n) + n) % n); };
  int b = k - 1, c = k, e = k + 1;
  const float ref = angle_max_ori(at(c) - at(b), at(e) - at(b));
  // The wrap relies on the turn at the lowest vertex; when that turn is flat, or the walk
  // pops its own start (non-simple input), a sort-based hull is built instead.
  bool failed = ref == 0.0f;
  float t = ref;
  for (int steps = 0; !failed; ++steps) {
    if (steps > 4 * n) {
      failed = true;
      break;
    }
    if (t * ref >= 0.0f) {
      hull.push(at(e));
      b = c;
      c = e;
      e = e + 1;
    } else {
      if (hull.size() <= 1) {
        failed = true;
        break;
      }
      hull.pop();
      c = b;
      b = b - 1;
    }
    t = angle_max_ori(at(c) - at(b), at(e) - at(b));
    if (((e % n) + n) % n == k && t * ref >= 0.0f) break;
  }
  // The wrap is only sound for simple polygons; on anything else it can stop with a hull that
  // misses vertices, so its result is checked before it is trusted.
  if (failed || !encloses(hull, *this, ref > 0.0f ? 1.0f : -1.0f)) monotone_chain_hull(hull);
}

void GmPolygon::ear_triangulation(GmArray<GmVec2>& triangles) const {
  triangles.size(0);
  if (size() < 3) return;
  GmPolygon w(*this);
  if (w.area() <= 0.0f) w.reverse();
  while (w.size() > 3) {
    bool progressed = false;
    for (int i = w.size() - 1; i >= 0 && !progressed; --i) {
      const int n = w.size();
      const int pi = i == 0 ? n - 1 : i - 1;
      const int ni = (i + 1) % n;
      const GmVec2 prev = w[pi], tip = w[i], next = w[ni];
      if (orientation(prev, tip, next) <= 0.0f) continue;
      bool ear = true;
      for (int j = 0; j < n; ++j) {
        if (j == pi || j == i || j == ni) continue;
        const GmVec2& q = w[j];
        if (dist2(q, prev) <= kCoincident2 || dist2(q, tip) <= kCoincident2 ||
            dist2(q, next) <= kCoincident2) {
          // A repeated vertex would block every ear it touches; it is dropped.
          w.remove(j);
          progressed = true;
          ear = false;
          break;
        }
        if (in_triangle(prev, tip, next, q)) {
          ear = false;
          break;
        }
      }
      if (ear) {
        triangles.push(prev);
        triangles.push(tip);
        triangles.push(next);
        w.remove(i);
        progressed = true;
      }
    }
    if (!progressed) break;
  }
  if (w.size() < 3) return;
  triangles.push(w[0]);
  triangles.push(w[1]);
  triangles.push(w[2]);
}
