#pragma once

#include <vector>

#include "avatera_export.h"
#include "gm/gm_color.h"
#include "gm/gm_vec.h"

// A set of line segments as data for a viewer: the vertices, two per segment, and colour changes
// recorded in `indices` as pairs (first vertex, -(colour index + 1)) read in order, each colour
// holding from its vertex on until the next change.
class AVATERA_API GmLines {
 public:
  static const char* class_name() { return "Lines"; }

  void init() {
    vertices.clear();
    colors.clear();
    indices.clear();
  }
  bool empty() const { return vertices.empty(); }
  void push_line(const GmVec& a, const GmVec& b) {
    vertices.push_back(a);
    vertices.push_back(b);
  }
  // The colour of the segments added from now on.
  void push_color(const GmColor& color) {
    indices.push_back(int(vertices.size()));
    colors.push_back(color);
    indices.push_back(-int(colors.size()));
  }
  // The colour in force at the vertex; white before any change.
  GmColor color_at(int vertex) const;

  std::vector<GmVec> vertices;
  std::vector<GmColor> colors;
  std::vector<int> indices;
};
