#pragma once

#include "avatera_export.h"
#include "gm/gm_array.h"
#include "gm/gm_vec2.h"

class GmBox;

// A 2D polygon: vertices in order, closed (the last vertex joins the first, the default) or open
// (a polyline). Edge i runs from vertex i to vertex (i + 1) mod size. A positive area means
// counter-clockwise with the y axis up. Compared quantities (orientations, squared distances,
// lengths) are rounded to single precision.
class AVATERA_API GmPolygon : public GmArray<GmVec2> {
 public:
  static const char* class_name;

  // size uninitialised vertices; capacity raised to the size.
  explicit GmPolygon(int size = 0, int capacity = 0);
  // Adopts a malloc'ed buffer.
  GmPolygon(GmVec2* buffer, int size, int capacity);
  GmPolygon(const GmPolygon& p);
  GmPolygon& operator=(const GmPolygon& p);
  ~GmPolygon() override = default;

  void open(bool b) { _open = b; }
  bool open() const { return _open; }

  // Vertices from the pairs x0, y0, x1, y1, ...; the polygon becomes closed. Nothing for a
  // negative count.
  void set_from_float_array(const float* xy, int count);

  bool ccw() const { return area() > 0.0f; }
  // Signed shoelace area over all edges, the closing one included; 0 below 3 vertices.
  float area() const;
  // Edge lengths, the closing edge only when closed; 0 below 2 vertices.
  float perimeter() const;
  // Average of the vertices (not the area centroid); (0, 0) for an empty polygon.
  GmVec2 centroid() const;

  // No two non-adjacent edges cross; false below 3 vertices.
  bool simple() const;
  // Convex in either orientation (collinear runs allowed); false below 3 vertices or when all
  // vertices lie on one line.
  bool convex() const;

  // Even-odd test, always treating the polygon as closed: points on a lower or left boundary are
  // outside, on an upper or right one inside.
  bool contains(const GmVec2& p) const;
  // Every vertex of p is contained (true for an empty p).
  bool contains(const GmPolygon& p) const;
  // First edge (the closing one included whatever the open flag) within tolerance of p, or -1.
  int has_in_boundary(const GmVec2& p, float tolerance) const;

  // Nearest vertex to p (the first on ties), or -1 when empty or when tolerance is below its
  // squared distance; tolerance is compared with the squared distance as it is.
  int pick_vertex(const GmVec2& p, float tolerance) const;
  // Edge nearest to p among those within tolerance (the closing edge only when closed); dist
  // receives the squared distance to its foot. -1 and dist -1 when none.
  int pick_edge(const GmVec2& p, float tolerance, float& dist) const;

  // Some edge of each crosses (closing edges only of closed polygons).
  bool intersects(const GmPolygon& other) const;
  bool intersects(const GmVec2& a, const GmVec2& b) const;

  // Box of the vertices at z = 0; the empty box for an empty polygon.
  void get_bounding_box(GmBox& box) const;
  // Vertex of smallest y (the first on ties), its index stored when index is not null; (0, 0)
  // and index untouched for an empty polygon.
  GmVec2 south_pole(int* index = nullptr) const;

  void translate(const GmVec2& d);
  // Counter-clockwise about center.
  void rotate(const GmVec2& center, float angle);
  void reverse();
  // Centroid and the orientation in [0, 2pi) of vertex 0 seen from it.
  void get_configuration(float& x, float& y, float& orientation) const;
  // Moves the centroid to (x, y) and turns the polygon about it to the given orientation.
  void set_configuration(float x, float y, float orientation);

  // n points clockwise from straight above center; closed; empty for n <= 0.
  void circle_approximation(const GmVec2& center, float radius, int n);
  // Point at arc length t along the edges (the closing edge only when closed).
  GmVec2 interpolate_along_edges(float t) const;
  // Splits every edge longer than max_length into equal parts no longer than it.
  void resample(float max_length);
  // Removes each vertex within epsilon of the vertex after it (an open polygon keeps its last).
  void remove_duplicated_vertices(float epsilon);
  // Removes each vertex whose neighbours make it deviate less than epsilon from their line.
  void remove_collinear_vertices(float epsilon);
  // Offsets the outline by radius: positive to the right of the direction of travel (outward
  // for a counter-clockwise polygon), negative to the left; convex corners become arcs sampled
  // every angular_step (at least one degree). An open polyline is offset on both sides into a
  // closed outline.
  void grow(float radius, float angular_step);
  // Convex hull of a simple polygon, in the polygon's orientation; hull's open flag is kept.
  void convex_hull(GmPolygon& hull) const;
  // Ear clipping of a simple polygon into a flat list, three vertices per counter-clockwise
  // triangle; empty below 3 vertices.
  void ear_triangulation(GmArray<GmVec2>& triangles) const;

 private:
  void monotone_chain_hull(GmPolygon& hull) const;

  bool _open = false;
};
