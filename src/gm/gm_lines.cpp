/*
 * Turns crosses, boxes, polygons, circles and axes into vertices plus the (i, j) index pairs that
 * mark polylines and colour changes. Everything is appended, so calls add up and a pushed colour
 * stays in force for later calls. A polyline's pair is written in two halves, its start before its
 * vertices and its end after them, so nothing else may write to the indices in between. Reading a
 * colour or the bounds back changes nothing.
 */
#include "gm/gm_lines.h"

#include <cctype>
#include <cmath>

#include "gm/gm_box.h"
#include "gm/gm_mat.h"
#include "gm/gm_polygon.h"

// Replays the colour changes up to the vertex, the last one winning. After push_color(red) on an
// empty set the pair is (0, -1), so j = -1 selects colors[0] from vertex 0 on.
GmColor GmLines::color_at(int vertex) const {
  GmColor color = GmColor::white;
  for (size_t k = 0; k + 1 < indices.size(); k += 2) {
    // Stopping early relies on the first halves never decreasing, which holds because pairs are
    // appended as the vertex count grows.
    if (indices[k] > vertex) break;
    const int j = indices[k + 1];
    // Other pairs with j >= 0 mark polylines and do not change the colour.
    if (j < 0 && size_t(-j - 1) < colors.size()) color = colors[size_t(-j - 1)];
  }
  return color;
}

void GmLines::push_cross(const GmVec2& c, float r) {
  push_line(c.x - r, c.y - r, c.x + r, c.y + r);
  push_line(c.x + r, c.y - r, c.x - r, c.y + r);
}

// Draws the 12 edges as separate segments, four along x, four along y, four along z. With
// multicolor, blue is still in force afterwards.
void GmLines::push_box(const GmBox& box, bool multicolor) {
  const GmVec& a = box.a;
  const GmVec& b = box.b;
  if (multicolor) push_color(GmColor::red);
  push_line(a.x, a.y, a.z, b.x, a.y, a.z);
  push_line(a.x, b.y, a.z, b.x, b.y, a.z);
  push_line(a.x, a.y, b.z, b.x, a.y, b.z);
  push_line(a.x, b.y, b.z, b.x, b.y, b.z);
  if (multicolor) push_color(GmColor::green);
  push_line(a.x, a.y, a.z, a.x, b.y, a.z);
  push_line(b.x, a.y, a.z, b.x, b.y, a.z);
  push_line(a.x, a.y, b.z, a.x, b.y, b.z);
  push_line(b.x, a.y, b.z, b.x, b.y, b.z);
  if (multicolor) push_color(GmColor::blue);
  push_line(a.x, a.y, a.z, a.x, a.y, b.z);
  push_line(b.x, a.y, a.z, b.x, a.y, b.z);
  push_line(a.x, b.y, a.z, a.x, b.y, b.z);
  push_line(b.x, b.y, a.z, b.x, b.y, b.z);
}

void GmLines::push_polyline(const std::vector<GmVec2>& points) {
  // Leaving here also avoids an end before its start: with no points in an empty set the pair
  // would be (0, -1), which reads as a colour change.
  if (points.size() < 2) return;
  begin_polyline();
  for (const GmVec2& p : points) push_vertex(p);
  end_polyline();
}

void GmLines::push_polygon(const std::vector<GmVec2>& points) {
  if (points.size() < 2) return;
  begin_polyline();
  for (const GmVec2& p : points) push_vertex(p);
  // Closes the outline by repeating the first point, so n points give n + 1 vertices.
  push_vertex(points[0]);
  end_polyline();
}

void GmLines::push_polygon(const GmPolygon& polygon) {
  std::vector<GmVec2> points(polygon.size());
  for (int i = 0; i < polygon.size(); i++) points[size_t(i)] = polygon[i];
  if (polygon.open()) {
    push_polyline(points);
  } else {
    push_polygon(points);
  }
}

// No index pair is written, so the points pair up as segments: 0 with 1, 2 with 3. An odd count
// would shift the pairing of segments pushed later.
void GmLines::push_lines(const std::vector<GmVec2>& points) {
  for (const GmVec2& p : points) push_vertex(p);
}

// Turns the radius step by step about the normal. For n = 4 the step is 90 degrees, and the
// vertices are the start, three rotated points and the start again: 5 in all.
void GmLines::push_circle_approximation(const GmVec& center, const GmVec& radius, const GmVec& normal, int n) {
  if (n < 1) return;
  GmMat rotation;
  const float step = 2.0f * float(M_PI) / float(n);
  rotation.rot(normal, std::sin(step), std::cos(step));
  begin_polyline();
  GmVec r = radius;
  push_vertex(center + r);
  for (int k = 0; k < n - 1; k++) {
    r = r * rotation;
    push_vertex(center + r);
  }
  // The last vertex repeats the first exactly, so the circle closes without a rounding gap.
  push_vertex(center + radius);
  end_polyline();
}

void GmLines::push_axis(const GmVec& orig, float len, int dim, const char* letters, bool rule, const GmBox* box) {
  // Remembered so that the final move shifts only what this call adds.
  const size_t first = vertices.size();
  const float half = box ? box->max_size() / 2.0f : len;
  // Letters and ticks scale with the axis: a half length of 25 gives s = 1 and ticks a third of a
  // unit long.
  const float s = half / 25.0f;
  const float t = s / 3.0f;
  bool letter[3] = {false, false, false};
  for (const char* c = letters; c && *c; c++) {
    // The cast keeps a negative char from reaching toupper, where it would be undefined. Lower
    // case counts too, and other characters are ignored.
    const int u = std::toupper((unsigned char)*c);
    if (u >= 'X' && u <= 'Z') letter[u - 'X'] = true;
  }
  const GmColor axis_color[3] = {GmColor::red, GmColor::green, GmColor::blue};
  for (int axis = 0; axis < dim && axis < 3; axis++) {
    const float lo = box ? box->a[axis] : -half;
    const float hi = box ? box->b[axis] : half;
    push_color(axis_color[axis]);
    GmVec from(0.0f, 0.0f, 0.0f), to(0.0f, 0.0f, 0.0f);
    from[axis] = lo;
    to[axis] = hi;
    push_line(from, to);
    if (letter[axis] && hi > 0.0f) {
      if (axis == 0) {
        push_line(hi, -s, 0.0f, hi - s, -3 * s, 0.0f);
        push_line(hi - s, -s, 0.0f, hi, -3 * s, 0.0f);
      } else if (axis == 1) {
        push_line(s, hi, 0.0f, 1.5f * s, hi - s, 0.0f);
        push_line(2 * s, hi, 0.0f, s, hi - 2 * s, 0.0f);
      } else {
        begin_polyline();
        push_vertex(0.0f, -s, hi - s);
        push_vertex(0.0f, -s, hi);
        push_vertex(0.0f, -3 * s, hi - s);
        push_vertex(0.0f, -3 * s, hi);
        end_polyline();
      }
    }
    // Ticks at whole units; the bounds keep a huge or non-finite axis from looping for ever.
    if (rule && hi > 1.0f && std::fabs(lo) < 1e6f && hi < 1e6f) {
      push_color(axis_color[axis]);
      // Conversion to int drops the fraction, so a positive start is raised first: lo = 0.5 gives
      // 1, while lo = -2.5 gives -2, both inside the axis.
      const int from_k = lo > 0.0f ? int(lo + 1.0f) : int(lo);
      const int to_k = hi <= 0.0f ? int(hi - 1.0f) : int(hi);
      for (int k = from_k; k < to_k; k++) {
        if (k == 0) continue;
        GmVec a(0.0f, 0.0f, 0.0f), b(0.0f, 0.0f, 0.0f);
        a[axis] = float(k);
        b[axis] = float(k);
        if (axis == 0) b.y = t;
        if (axis == 1) b.x = -t;
        if (axis == 2) b.y = t;
        push_line(a, b);
      }
    }
  }
  // Everything above is built around the origin, so a given box is taken relative to orig.
  if (orig != GmVec(0.0f, 0.0f, 0.0f)) {
    for (size_t i = first; i < vertices.size(); i++) vertices[i] += orig;
  }
}

void GmLines::get_bounding_box(GmBox& box) const {
  // Without vertices the box stays as set_empty() leaves it.
  box.set_empty();
  for (const GmVec& v : vertices) box.extend(v);
}
