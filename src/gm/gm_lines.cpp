#include "gm/gm_lines.h"

GmColor GmLines::color_at(int vertex) const {
  GmColor color = GmColor::white;
  for (size_t k = 0; k + 1 < indices.size(); k += 2) {
    if (indices[k] > vertex) break;
    const int j = indices[k + 1];
    // Other pairs with j >= 0 mark polylines and do not change the colour.
    if (j < 0 && size_t(-j - 1) < colors.size()) color = colors[size_t(-j - 1)];
  }
  return color;
}
