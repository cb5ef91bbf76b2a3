/*
 * Builds the intersection, projection and triangle tests on two primitives: crossing(), which
 * solves for the meeting point of two lines or segments, and gm_ccw(), whose signs and ratios give
 * containment and barycentric weights. A projection constructs a second point on the perpendicular
 * and lets the line test find the foot; the segment and distance functions then judge that foot.
 * The GmVec2 forms other than ccw() widen to double and narrow the results to float. No state is
 * kept between calls.
 */
#include "gm/gm_planar_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Serves both as a bound on cross products and areas and as the default distance of the segment
// tests, so changing it shifts both.
constexpr double kZero = 1e-14;

bool isZero(double v) { return v > -kZero && v < kZero; }

// Shared by the segment and line tests: d is zero for parallel or degenerate input, r is the
// position of the crossing along p2 -> p1 (0 at p2, 1 at p1).
bool crossing(double p1x, double p1y, double p2x, double p2y, double p3x, double p3y,
              double p4x, double p4y, bool segments, double& x, double& y) {
  // Cross product of the two directions. For p1 (2,2), p2 (0,0), p3 (0,2), p4 (2,0) it is -8; r
  // and s both become 0.5 and the crossing is (1,1).
  const double d = (p1x - p2x) * (p4y - p3y) - (p1y - p2y) * (p4x - p3x);
  // Each false return leaves x and y unwritten; gm_line_projection() depends on this.
  if (isZero(d)) return false;
  const double r = ((p4y - p3y) * (p4x - p2x) - (p4x - p3x) * (p4y - p2y)) / d;
  if (segments) {
    if (r < 0.0 || r > 1.0) return false;
    // Position along p4 -> p3: 0 at p4, 1 at p3. Both r and s must lie in 0..1 for the segments
    // themselves to meet.
    const double s = ((p4y - p2y) * (p1x - p2x) - (p1y - p2y) * (p4x - p2x)) / d;
    if (s < 0.0 || s > 1.0) return false;
  }
  // Blending this way gives exactly p2 for r = 0 and exactly p1 for r = 1.
  x = p2x * (1.0 - r) + p1x * r;
  y = p2y * (1.0 - r) + p1y * r;
  return true;
}

bool crossing(const GmVec2& p1, const GmVec2& p2, const GmVec2& p3, const GmVec2& p4,
              bool segments, GmVec2& p) {
  double x, y;
  if (!crossing(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p4.x, p4.y, segments, x, y)) return false;
  p.set(float(x), float(y));
  return true;
}

}  // namespace

double gm_ccw(double p1x, double p1y, double p2x, double p2y, double p3x, double p3y) {
  // For (0,0), (1,0), (0,1) the sum is 1, twice the area of 0.5; swapping two points flips the
  // sign.
  return p1x * p2y - p1y * p2x + p2x * p3y - p2y * p3x + p1y * p3x - p1x * p3y;
}

bool gm_segments_intersect(double p1x, double p1y, double p2x, double p2y,
                           double p3x, double p3y, double p4x, double p4y) {
  double x, y;
  return crossing(p1x, p1y, p2x, p2y, p3x, p3y, p4x, p4y, true, x, y);
}

bool gm_segments_intersect(double p1x, double p1y, double p2x, double p2y,
                           double p3x, double p3y, double p4x, double p4y, double& x, double& y) {
  return crossing(p1x, p1y, p2x, p2y, p3x, p3y, p4x, p4y, true, x, y);
}

bool gm_lines_intersect(double p1x, double p1y, double p2x, double p2y,
                        double p3x, double p3y, double p4x, double p4y) {
  double x, y;
  return crossing(p1x, p1y, p2x, p2y, p3x, p3y, p4x, p4y, false, x, y);
}

bool gm_lines_intersect(double p1x, double p1y, double p2x, double p2y,
                        double p3x, double p3y, double p4x, double p4y, double& x, double& y) {
  return crossing(p1x, p1y, p2x, p2y, p3x, p3y, p4x, p4y, false, x, y);
}

void gm_line_projection(double p1x, double p1y, double p2x, double p2y, double px, double py,
                        double& x, double& y) {
  x = px;
  y = py;
  // The perpendicular through p; a degenerate line gives no crossing and leaves the foot at p.
  const double qx = px - (p2y - p1y);
  // q is p moved by the direction p1 -> p2 turned 90 degrees counter-clockwise. For the line
  // (0,0)-(4,0) and p (1,3), q is (1,7) and the foot (1,0).
  const double qy = py + (p2x - p1x);
  // The determinant in crossing() comes out here as minus the squared length of p1p2, so the line
  // counts as degenerate below a length of about 1e-7.
  gm_lines_intersect(p1x, p1y, p2x, p2y, px, py, qx, qy, x, y);
}

bool gm_segment_projection(double p1x, double p1y, double p2x, double p2y, double px, double py,
                           double& x, double& y, double prec) {
  if (prec == 0.0) prec = kZero;
  gm_line_projection(p1x, p1y, p2x, p2y, px, py, x, y);
  // The foot already lies on the line, so a rectangle check is enough to place it between the
  // ends. The slack matters for horizontal and vertical segments, whose rectangle has no width in
  // one direction.
  return x >= std::min(p1x, p2x) - prec && x <= std::max(p1x, p2x) + prec &&
         y >= std::min(p1y, p2y) - prec && y <= std::max(p1y, p2y) + prec;
}

bool gm_in_segment(double p1x, double p1y, double p2x, double p2y, double px, double py,
                   double eps) {
  double dist2;
  return gm_in_segment(p1x, p1y, p2x, p2y, px, py, eps, dist2);
}

bool gm_in_segment(double p1x, double p1y, double p2x, double p2y, double px, double py,
                   double eps, double& dist2) {
  const double prec = eps == 0.0 ? kZero : eps;
  double x, y;
  // Returns before dist2 is written, so callers may read it only if they initialised it or the
  // foot was accepted.
  if (!gm_segment_projection(p1x, p1y, p2x, p2y, px, py, x, y, prec)) return false;
  dist2 = gm_dist2(px, py, x, y);
  // Compares squares, which spares the square root.
  return dist2 <= prec * prec;
}

bool gm_in_triangle(double p1x, double p1y, double p2x, double p2y, double p3x, double p3y,
                    double px, double py) {
  // p must be on the left of, or on, each edge taken in order; a point on an edge gives 0 and
  // passes.
  return gm_ccw(p1x, p1y, p2x, p2y, px, py) >= 0.0 && gm_ccw(p2x, p2y, p3x, p3y, px, py) >= 0.0 &&
         gm_ccw(p3x, p3y, p1x, p1y, px, py) >= 0.0;
}

bool gm_in_circle(double p1x, double p1y, double p2x, double p2y, double p3x, double p3y,
                  double px, double py) {
  // The 4x4 lifted determinant reduced by subtracting p's row: same value, fewer products.
  const double ax = p1x - px, ay = p1y - py;
  const double bx = p2x - px, by = p2y - py;
  const double cx = p3x - px, cy = p3y - py;
  const double a2 = ax * ax + ay * ay;
  const double b2 = bx * bx + by * by;
  const double c2 = cx * cx + cy * cy;
  // Positive inside for counter-clockwise points; clockwise order flips the sign. For (1,0),
  // (0,1), (-1,0) the centre (0,0) gives 2, while (0,-1) on the circle gives 0 and is rejected.
  const double det = ax * (by * c2 - b2 * cy) - ay * (bx * c2 - b2 * cx) + a2 * (bx * cy - by * cx);
  return det > kZero;
}

bool gm_barycentric(double p1x, double p1y, double p2x, double p2y, double p3x, double p3y,
                    double px, double py, double& u, double& v, double& w) {
  const double area = gm_ccw(p1x, p1y, p2x, p2y, p3x, p3y);
  if (isZero(area)) {
    u = v = w = 0.0;
    return false;
  }
  // Each weight is the area of the triangle with p in place of that corner, over the whole area.
  // The signs cancel, so clockwise triangles work too, and a point outside gets a negative weight.
  // For (0,0), (4,0), (0,4) and p (1,1) the weights are 8/16, 4/16 and the remaining 0.25.
  u = gm_ccw(px, py, p2x, p2y, p3x, p3y) / area;
  v = gm_ccw(p1x, p1y, px, py, p3x, p3y) / area;
  w = 1.0 - u - v;
  return true;
}

double gm_dist2(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  return dx * dx + dy * dy;
}

bool gm_next(double x1, double y1, double x2, double y2, double ds) {
  return gm_dist2(x1, y1, x2, y2) <= ds * ds;
}

double gm_point_segment_dist(double px, double py, double p1x, double p1y, double p2x, double p2y) {
  double x, y;
  // With the foot on the segment the perpendicular distance counts, otherwise the nearer end. For
  // (0,0)-(4,0), p (1,3) gives 3, while p (7,4) has its foot at (7,0) and gives 5, the distance to
  // (4,0).
  if (gm_segment_projection(p1x, p1y, p2x, p2y, px, py, x, y, 0.0))
    return std::sqrt(gm_dist2(px, py, x, y));
  return std::sqrt(std::min(gm_dist2(px, py, p1x, p1y), gm_dist2(px, py, p2x, p2y)));
}

double gm_point_line_dist(double px, double py, double p1x, double p1y, double p2x, double p2y) {
  double x, y;
  // For a degenerate line the foot is p itself, so the distance is 0.
  gm_line_projection(p1x, p1y, p2x, p2y, px, py, x, y);
  return std::sqrt(gm_dist2(px, py, x, y));
}

float ccw(const GmVec2& p1, const GmVec2& p2, const GmVec2& p3) {
  return p1.x * p2.y - p1.y * p2.x + p2.x * p3.y - p2.y * p3.x + p1.y * p3.x - p1.x * p3.y;
}

bool segments_intersect(const GmVec2& p1, const GmVec2& p2, const GmVec2& p3, const GmVec2& p4) {
  return gm_segments_intersect(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p4.x, p4.y);
}

bool segments_intersect(const GmVec2& p1, const GmVec2& p2, const GmVec2& p3, const GmVec2& p4,
                        GmVec2& p) {
  return crossing(p1, p2, p3, p4, true, p);
}

bool lines_intersect(const GmVec2& p1, const GmVec2& p2, const GmVec2& p3, const GmVec2& p4) {
  return gm_lines_intersect(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p4.x, p4.y);
}

bool lines_intersect(const GmVec2& p1, const GmVec2& p2, const GmVec2& p3, const GmVec2& p4,
                     GmVec2& p) {
  return crossing(p1, p2, p3, p4, false, p);
}

void line_projection(const GmVec2& p1, const GmVec2& p2, const GmVec2& p, GmVec2& q) {
  double x, y;
  gm_line_projection(p1.x, p1.y, p2.x, p2.y, p.x, p.y, x, y);
  q.set(float(x), float(y));
}

bool segment_projection(const GmVec2& p1, const GmVec2& p2, const GmVec2& p, GmVec2& q,
                        float prec) {
  double x, y;
  const bool inside = gm_segment_projection(p1.x, p1.y, p2.x, p2.y, p.x, p.y, x, y, prec);
  // q receives the foot even when it falls outside the segment.
  q.set(float(x), float(y));
  return inside;
}

bool in_segment(const GmVec2& p1, const GmVec2& p2, const GmVec2& p, float eps) {
  return gm_in_segment(p1.x, p1.y, p2.x, p2.y, p.x, p.y, eps);
}

bool in_segment(const GmVec2& p1, const GmVec2& p2, const GmVec2& p, float eps, float& dist2) {
  // Starts at 0 because gm_in_segment() may return false without writing it; dist2 is then 0.
  double d2 = 0.0;
  const bool inside = gm_in_segment(p1.x, p1.y, p2.x, p2.y, p.x, p.y, eps, d2);
  dist2 = float(d2);
  return inside;
}

bool in_triangle(const GmVec2& p1, const GmVec2& p2, const GmVec2& p3, const GmVec2& p) {
  return gm_in_triangle(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p.x, p.y);
}

bool barycentric(const GmVec2& p1, const GmVec2& p2, const GmVec2& p3, const GmVec2& p,
                 float& u, float& v, float& w) {
  double du, dv, dw;
  // The weights are written on failure as well, so the copies below are defined either way.
  const bool ok = gm_barycentric(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p.x, p.y, du, dv, dw);
  u = float(du);
  v = float(dv);
  w = float(dw);
  return ok;
}
