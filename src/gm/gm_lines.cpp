#include "gm/gm_lines.h"

GmColor GmLines::color_at(int vertex) const {
  GmColor color = GmColor::white;
  for (const ColorChange& change : colors) {
    if (change.first > vertex) break;
    color = change.color;
  }
  return color;
}
