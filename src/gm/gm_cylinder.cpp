#include "gm/gm_cylinder.h"

#include <cmath>

#include "gm/gm_box.h"
#include "gm/gm_input.h"
#include "gm/gm_output.h"

const char* GmCylinder::class_name = "Cylinder";

namespace {

GmVec with_length(const GmVec& v, float length) {
  float n = std::sqrt(dot(v, v));
  return n > 0.0f ? v * (length / n) : v;
}

}  // namespace

void GmCylinder::get_bounding_box(GmBox& box) const {
  GmVec dir = with_length(b - a, 1.0f);
  // A helper axis far enough from the cylinder axis for the cross product to be well defined;
  // an axis along -x is as parallel to x as one along +x.
  float c = std::fabs(dir.x);
  if (c > 1.0f) c = 1.0f;
  GmVec h = std::acos(c) < 0.1f ? GmVec(0, 1, 0) : GmVec(1, 0, 0);
  GmVec u1 = cross(h, dir);
  GmVec u2 = cross(u1, dir);
  u1 = with_length(u1, radius);
  u2 = with_length(u2, radius);
  box.set_empty();
  box.extend(a + u1);
  box.extend(a - u1);
  box.extend(a + u2);
  box.extend(a - u2);
  box.extend(b + u1);
  box.extend(b - u1);
  box.extend(b + u2);
  box.extend(b - u2);
}

GmOutput& operator<<(GmOutput& out, const GmCylinder& c) {
  out << c.a.x << ' ' << c.a.y << ' ' << c.a.z << ' ' << c.b.x << ' ' << c.b.y << ' ' << c.b.z << ' '
      << c.radius;
  return out;
}

GmInput& operator>>(GmInput& in, GmCylinder& c) {
  in >> c.a >> c.b >> c.radius;
  return in;
}
