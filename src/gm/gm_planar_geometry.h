#pragma once

#include "avatera_export.h"
#include "gm/gm_vec2.h"

// Planar intersection, projection, distance and containment tests. Each test exists in double
// precision with the coordinates passed one by one, and most also on GmVec2 points (converted to
// double, tested, converted back). Counter-clockwise is positive; boundaries count as inside
// unless a test says otherwise. Values strictly between -1e-14 and 1e-14 count as zero.

// Twice the signed area of the triangle p1 p2 p3: positive when counter-clockwise.
AVATERA_API double gm_ccw(double p1x, double p1y, double p2x, double p2y, double p3x, double p3y);

// True when segment p1p2 crosses segment p3p4 (touching end points included). Parallel and
// collinear segments never cross, even when they overlap.
AVATERA_API bool gm_segments_intersect(double p1x, double p1y, double p2x, double p2y,
                           double p3x, double p3y, double p4x, double p4y);
AVATERA_API bool gm_segments_intersect(double p1x, double p1y, double p2x, double p2y,
                           double p3x, double p3y, double p4x, double p4y, double& x, double& y);

// True unless the lines through p1p2 and p3p4 are parallel (or degenerate).
AVATERA_API bool gm_lines_intersect(double p1x, double p1y, double p2x, double p2y,
                        double p3x, double p3y, double p4x, double p4y);
AVATERA_API bool gm_lines_intersect(double p1x, double p1y, double p2x, double p2y,
                        double p3x, double p3y, double p4x, double p4y, double& x, double& y);

// Foot of the perpendicular from p to the line p1p2; p itself when the line is degenerate.
AVATERA_API void gm_line_projection(double p1x, double p1y, double p2x, double p2y, double px, double py,
                        double& x, double& y);

// The foot as above; true when it lies within the segment's bounding rectangle widened by prec
// on every side (prec 0 means 1e-14).
AVATERA_API bool gm_segment_projection(double p1x, double p1y, double p2x, double p2y, double px, double py,
                           double& x, double& y, double prec);

// True when p lies within eps of the segment (eps 0 means 1e-14); dist2 receives the squared
// distance from p to its foot on the segment's line.
AVATERA_API bool gm_in_segment(double p1x, double p1y, double p2x, double p2y, double px, double py,
                   double eps);
AVATERA_API bool gm_in_segment(double p1x, double p1y, double p2x, double p2y, double px, double py,
                   double eps, double& dist2);

// True when p lies in the counter-clockwise triangle p1 p2 p3, edges included. A clockwise
// triangle contains nothing.
AVATERA_API bool gm_in_triangle(double p1x, double p1y, double p2x, double p2y, double p3x, double p3y,
                    double px, double py);

// True when p lies strictly inside the circle through the counter-clockwise p1, p2, p3.
AVATERA_API bool gm_in_circle(double p1x, double p1y, double p2x, double p2y, double p3x, double p3y,
                  double px, double py);

// Weights with p = u*p1 + v*p2 + w*p3. A degenerate triangle has no such weights: the result is
// then false and u, v, w are 0.
AVATERA_API bool gm_barycentric(double p1x, double p1y, double p2x, double p2y, double p3x, double p3y,
                    double px, double py, double& u, double& v, double& w);

AVATERA_API double gm_dist2(double x1, double y1, double x2, double y2);
// True when the two points are at most ds apart.
AVATERA_API bool gm_next(double x1, double y1, double x2, double y2, double ds);

// Distances from p (given first) to the segment p1p2 and to the line through p1 and p2.
AVATERA_API double gm_point_segment_dist(double px, double py, double p1x, double p1y, double p2x, double p2y);
AVATERA_API double gm_point_line_dist(double px, double py, double p1x, double p1y, double p2x, double p2y);

// GmVec2 forms. ccw is computed in float; the others run the double forms.
AVATERA_API float ccw(const GmVec2& p1, const GmVec2& p2, const GmVec2& p3);
AVATERA_API bool segments_intersect(const GmVec2& p1, const GmVec2& p2, const GmVec2& p3, const GmVec2& p4);
AVATERA_API bool segments_intersect(const GmVec2& p1, const GmVec2& p2, const GmVec2& p3, const GmVec2& p4,
                        GmVec2& p);
AVATERA_API bool lines_intersect(const GmVec2& p1, const GmVec2& p2, const GmVec2& p3, const GmVec2& p4);
AVATERA_API bool lines_intersect(const GmVec2& p1, const GmVec2& p2, const GmVec2& p3, const GmVec2& p4,
                     GmVec2& p);
AVATERA_API void line_projection(const GmVec2& p1, const GmVec2& p2, const GmVec2& p, GmVec2& q);
AVATERA_API bool segment_projection(const GmVec2& p1, const GmVec2& p2, const GmVec2& p, GmVec2& q,
                        float prec);
AVATERA_API bool in_segment(const GmVec2& p1, const GmVec2& p2, const GmVec2& p, float eps);
AVATERA_API bool in_segment(const GmVec2& p1, const GmVec2& p2, const GmVec2& p, float eps, float& dist2);
AVATERA_API bool in_triangle(const GmVec2& p1, const GmVec2& p2, const GmVec2& p3, const GmVec2& p);
AVATERA_API bool barycentric(const GmVec2& p1, const GmVec2& p2, const GmVec2& p3, const GmVec2& p,
                 float& u, float& v, float& w);
