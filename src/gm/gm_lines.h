#pragma once

#include <vector>

#include "avatera_export.h"
#include "gm/gm_color.h"
#include "gm/gm_vec.h"
#include "gm/gm_vec2.h"

class GmBox;
class GmPolygon;

// A set of lines as data for a viewer: axes, boxes, crosses, circles. `indices` holds pairs
// (i, j) read in order: j >= 0 makes vertices i..j one polyline; j < 0 is a colour change, colour
// -j - 1 from vertex i on. Vertices outside every polyline pair up as separate segments.
class AVATERA_API GmLines {
 public:
  static const char* class_name() { return "Lines"; }

  void init() {
    vertices.clear();
    colors.clear();
    indices.clear();
  }
  void compress() {
    vertices.shrink_to_fit();
    colors.shrink_to_fit();
    indices.shrink_to_fit();
  }
  bool empty() const { return vertices.empty(); }

  void push_line(const GmVec& a, const GmVec& b) {
    vertices.push_back(a);
    vertices.push_back(b);
  }
  void push_line(const GmVec2& a, const GmVec2& b) { push_line(GmVec(a.x, a.y, 0.0f), GmVec(b.x, b.y, 0.0f)); }
  void push_line(float ax, float ay, float az, float bx, float by, float bz) {
    push_line(GmVec(ax, ay, az), GmVec(bx, by, bz));
  }
  void push_line(float ax, float ay, float bx, float by) { push_line(GmVec(ax, ay, 0.0f), GmVec(bx, by, 0.0f)); }
  void push_vertex(const GmVec& p) { vertices.push_back(p); }
  void push_vertex(const GmVec2& p) { vertices.push_back(GmVec(p.x, p.y, 0.0f)); }
  void push_vertex(float x, float y, float z) { vertices.push_back(GmVec(x, y, z)); }
  void begin_polyline() { indices.push_back(int(vertices.size())); }
  void end_polyline() { indices.push_back(int(vertices.size()) - 1); }
  // The colour of the lines added from now on.
  void push_color(const GmColor& color) {
    indices.push_back(int(vertices.size()));
    colors.push_back(color);
    indices.push_back(-int(colors.size()));
  }
  void push_cross(const GmVec2& c, float r);
  void push_box(const GmBox& box, bool multicolor);
  void push_polyline(const std::vector<GmVec2>& points);
  void push_polygon(const std::vector<GmVec2>& points);
  void push_polygon(const GmPolygon& polygon);
  void push_lines(const std::vector<GmVec2>& points);
  void push_circle_approximation(const GmVec& center, const GmVec& radius, const GmVec& normal, int n);
  // Axes through the origin, then moved to orig: half length len (half the box's largest side
  // when a box is given), dim axes, the letters named in `letters`, unit ticks with `rule`.
  void push_axis(const GmVec& orig, float len, int dim, const char* letters, bool rule, const GmBox* box);
  void get_bounding_box(GmBox& box) const;

  // The colour in force at the vertex; white before any change.
  GmColor color_at(int vertex) const;

  std::vector<GmVec> vertices;
  std::vector<GmColor> colors;
  std::vector<int> indices;
};
