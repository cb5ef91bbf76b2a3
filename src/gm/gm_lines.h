#pragma once

#include <vector>

#include "gm/gm_color.h"
#include "gm/gm_vec.h"

// A set of line segments as data for a viewer: pairs of consecutive vertices, and colour
// changes that each hold from a vertex on.
class GmLines {
 public:
  // From vertex `first` on (until the next change), segments take `color`.
  struct ColorChange {
    int first;
    GmColor color;
  };

  static const char* class_name() { return "Lines"; }

  void init() {
    V.clear();
    colors.clear();
  }
  // The colour of the segments added from now on.
  void push_color(const GmColor& color) { colors.push_back({int(V.size()), color}); }
  void push_line(const GmVec& a, const GmVec& b) {
    V.push_back(a);
    V.push_back(b);
  }
  int segments() const { return int(V.size() / 2); }
  // The colour in force at the vertex; white before any change.
  GmColor color_at(int vertex) const;

  std::vector<GmVec> V;
  std::vector<ColorChange> colors;
};
