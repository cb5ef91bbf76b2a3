/*
 * Computes bounds, measures and transforms of axis-aligned boxes held as two corners. Emptiness is
 * encoded in the corners themselves, as a maximum below a minimum, so methods that merge or
 * overlap boxes test empty() before using the coordinates. Transforming a box starts from an empty
 * result and feeds it points through extend, which makes the first point the initial bounds.
 */
#include "gm/gm_box.h"

#include <algorithm>

#include "gm/gm_mat.h"

const char* GmBox::class_name = "Box";

namespace {

GmVec min_corner(const GmVec& p, const GmVec& q) {
  return GmVec(std::min(p.x, q.x), std::min(p.y, q.y), std::min(p.z, q.z));
}

GmVec max_corner(const GmVec& p, const GmVec& q) {
  return GmVec(std::max(p.x, q.x), std::max(p.y, q.y), std::max(p.z, q.z));
}

}  // namespace

GmBox::GmBox(const GmBox& box1, const GmBox& box2)
    : a(min_corner(box1.a, box2.a)), b(max_corner(box1.b, box2.b)) {}

// Empty boxes get no special treatment: the default box yields (-1) * (-1) * (-1) = -1.
float GmBox::volume() const { return (b.x - a.x) * (b.y - a.y) * (b.z - a.z); }

void GmBox::center(const GmVec& p) {
  GmVec shift = p - center();
  a += shift;
  b += shift;
}

float GmBox::max_size() const {
  GmVec s = size();
  return std::max(s.x, std::max(s.y, s.z));
}

float GmBox::min_size() const {
  GmVec s = size();
  return std::min(s.x, std::min(s.y, s.z));
}

void GmBox::extend(const GmVec& p) {
  // An empty box's corners are not real bounds. Without this reset, adding (5, 5, 5) to the
  // default box would keep its minimum at (1, 1, 1).
  if (empty()) {
    a = p;
    b = p;
  }
  a = min_corner(a, p);
  b = max_corner(b, p);
}

void GmBox::extend(const GmBox& box) {
  if (empty()) {
    *this = box;
    return;
  }
  if (box.empty()) return;
  a = min_corner(a, box.a);
  b = max_corner(b, box.b);
}

// Each face moves by its amount, so a size grows by twice that. Negative amounts shrink the box
// and can empty it: 0..1 grown by -1 becomes 1..0.
void GmBox::grows(float dx, float dy, float dz) {
  GmVec d(dx, dy, dz);
  a -= d;
  b += d;
}

bool GmBox::contains(const GmVec& p) const {
  return a.x <= p.x && p.x <= b.x && a.y <= p.y && p.y <= b.y && a.z <= p.z && p.z <= b.z;
}

bool GmBox::intersects(const GmBox& box) const {
  // Interval overlap on every axis; testing only corners would miss a box inside this one and
  // two boxes crossing like a plus sign.
  if (empty() || box.empty()) return false;
  return a.x <= box.b.x && box.a.x <= b.x && a.y <= box.b.y && box.a.y <= b.y && a.z <= box.b.z &&
         box.a.z <= b.z;
}

void GmBox::get_side(GmVec& p1, GmVec& p2, GmVec& p3, GmVec& p4, int side) const {
  switch (side) {
    case 0:
      p1.set(a.x, a.y, a.z); p2.set(a.x, a.y, b.z); p3.set(a.x, b.y, b.z); p4.set(a.x, b.y, a.z);
      break;
    case 1:
      p1.set(b.x, a.y, a.z); p2.set(b.x, b.y, a.z); p3.set(b.x, b.y, b.z); p4.set(b.x, a.y, b.z);
      break;
    case 2:
      p1.set(a.x, a.y, a.z); p2.set(b.x, a.y, a.z); p3.set(b.x, a.y, b.z); p4.set(a.x, a.y, b.z);
      break;
    case 3:
      p1.set(a.x, b.y, a.z); p2.set(a.x, b.y, b.z); p3.set(b.x, b.y, b.z); p4.set(b.x, b.y, a.z);
      break;
    case 4:
      p1.set(a.x, a.y, a.z); p2.set(a.x, b.y, a.z); p3.set(b.x, b.y, a.z); p4.set(b.x, a.y, a.z);
      break;
    case 5:
      p1.set(a.x, a.y, b.z); p2.set(b.x, a.y, b.z); p3.set(b.x, b.y, b.z); p4.set(a.x, b.y, b.z);
      break;
    default:
      break;
  }
}

GmBox& GmBox::operator+=(const GmVec& v) {
  a += v;
  b += v;
  return *this;
}

// Scales about the origin, so the centre moves too; s must not be negative if a is to stay the
// minimum corner.
GmBox& GmBox::operator*=(float s) {
  a *= s;
  b *= s;
  return *this;
}

GmBox operator*(const GmBox& box, const GmMat& m) {
  GmBox result;
  if (box.empty()) return result;
  const GmVec& a = box.a;
  const GmVec& b = box.b;
  // Transforming just a and b is not enough. A quarter turn taking (x, y) to (-y, x) sends (0, 0)
  // and (1, 1) to (0, 0) and (-1, 1), whose x range is reversed.
  const GmVec corners[8] = {GmVec(a.x, a.y, a.z), GmVec(b.x, a.y, a.z), GmVec(a.x, b.y, a.z),
                            GmVec(b.x, b.y, a.z), GmVec(a.x, a.y, b.z), GmVec(b.x, a.y, b.z),
                            GmVec(a.x, b.y, b.z), GmVec(b.x, b.y, b.z)};
  for (const GmVec& c : corners) result.extend(c * m);
  return result;
}
