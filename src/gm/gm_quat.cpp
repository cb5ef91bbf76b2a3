#include "gm/gm_quat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gm/gm.h"
#include "gm/gm_input.h"
#include "gm/gm_mat.h"
#include "gm/gm_number_text.h"
#include "gm/gm_output.h"
#include "gm/qarn_math.h"

const GmQuat GmQuat::null(1.0f, 0.0f, 0.0f, 0.0f);

namespace {

// The text form converts degrees with this float pi, both ways, so values round-trip.
constexpr float kPi = 3.1415927f;

float clamp_cosine(float c) { return c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c); }

}  // namespace

void GmQuat::set(const GmVec& axis, float angle) {
  GmVec a = axis;
  float n2 = a.norm2();
  if (std::isinf(n2)) {
    // The squared length overflows a float: bring the axis near unit length first.
    a /= std::max(std::fabs(a.x), std::max(std::fabs(a.y), std::fabs(a.z)));
    n2 = a.norm2();
  }
  if (n2 > 0.0f) a /= std::sqrt(n2);
  const float s = std::sin(angle / 2.0f);
  w = std::cos(angle / 2.0f);
  x = a.x * s;
  y = a.y * s;
  z = a.z * s;
}

void GmQuat::set(const GmVec& v) {
  float angle = v.norm();
  if (std::isinf(angle) && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) {
    // The length overflows a float: take it in double, less whole multiples of 4 pi, a period
    // of the quaternion of a rotation.
    const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    angle = float(std::fmod(length, 4.0 * GM_PI));
  }
  set(v, angle);
}

void GmQuat::set(const GmVec& a, const GmVec& b) {
  GmVec axis;
  float ang;
  if (gm_rotation_between(a, b, axis, ang))
    set(axis, ang);
  else
    *this = null;
}

void GmQuat::set(const GmMat& m) {
  const float* e = m.e;
  // Solved from the largest of the four squared components: dividing by a small one turns the
  // rounding of a nearly half-turn matrix into a wrong axis (a turn about y near 180 degrees
  // came out about z).
  const float trace = e[0] + e[5] + e[10];
  if (trace >= e[0] && trace >= e[5] && trace >= e[10]) {
    w = 0.5f * std::sqrt(std::max(1.0f + trace, 0.0f));
    const float g = 0.25f / w;
    x = (e[6] - e[9]) * g;
    y = (e[8] - e[2]) * g;
    z = (e[1] - e[4]) * g;
  } else if (e[0] >= e[5] && e[0] >= e[10]) {
    x = 0.5f * std::sqrt(std::max(1.0f + e[0] - e[5] - e[10], 0.0f));
    const float g = 0.25f / x;
    w = (e[6] - e[9]) * g;
    y = (e[1] + e[4]) * g;
    z = (e[2] + e[8]) * g;
  } else if (e[5] >= e[10]) {
    y = 0.5f * std::sqrt(std::max(1.0f - e[0] + e[5] - e[10], 0.0f));
    const float g = 0.25f / y;
    w = (e[8] - e[2]) * g;
    x = (e[1] + e[4]) * g;
    z = (e[6] + e[9]) * g;
  } else {
    z = 0.5f * std::sqrt(std::max(1.0f - e[0] - e[5] + e[10], 0.0f));
    const float g = 0.25f / z;
    w = (e[1] - e[4]) * g;
    x = (e[2] + e[8]) * g;
    y = (e[6] + e[9]) * g;
  }
  // The same rotation with w >= 0, as before.
  if (w < 0.0f) *this = scaled(-1.0f);
  *this = divided(norm());
}

float GmQuat::getData(int i) const {
  switch (i) {
    case 0: return w;
    case 1: return x;
    case 2: return y;
    case 3: return z;
    default: return 0.0f;
  }
}

void GmQuat::setData(int i, float value) {
  switch (i) {
    case 0: w = value; break;
    case 1: x = value; break;
    case 2: y = value; break;
    case 3: z = value; break;
    default: break;
  }
}

GmVec GmQuat::axis() const {
  GmVec a(x, y, z);
  const float n = a.norm();
  if (n == 0.0f) return GmVec::i;
  return a / n;
}

// w of a float-normalised quaternion may exceed 1 by rounding; clamped so acos stays finite.
float GmQuat::angle() const { return 2.0f * std::acos(clamp_cosine(w)); }

void GmQuat::get(GmVec& ax, float& ang) const {
  ax = axis();
  ang = angle();
}

GmVec GmQuat::axisAngle() const { return axis() * angle(); }

GmVec GmQuat::getEuler() const {
  const qarn::euler_t e = qarn::quat_t(w, x, y, z).euler();
  return GmVec(float(e.x), float(e.y), float(e.z));
}

GmMat& GmQuat::get_mat(GmMat& m) const {
  float* e = m.e;
  get_rot_mat(e[0], e[1], e[2], e[4], e[5], e[6], e[8], e[9], e[10]);
  e[3] = e[7] = e[11] = 0.0f;
  e[12] = e[13] = e[14] = 0.0f;
  e[15] = 1.0f;
  return m;
}

GmQuat slerp(GmQuat& p, const GmQuat& q, float t) {
  float d = p.dot4(q);
  if (d < 0.0f) {
    // -p is the same rotation; interpolating from it takes the shorter arc.
    p.scale(-1.0f);
    d = -d;
  }
  float m, n;
  if (1.0f - d < 0.05f) {
    m = 1.0f - t;
    n = t;
  } else {
    const float theta = std::acos(d);
    const float s = std::sin(theta);
    m = std::sin((1.0f - t) * theta) / s;
    n = std::sin(t * theta) / s;
  }
  GmQuat r = p.scaled(m).plus(q.scaled(n));
  r.normalize();
  return r;
}

GmOutput& operator<<(GmOutput& out, const GmQuat& q) {
  const GmVec a = q.axis();
  const float degrees = q.angle() * (180.0f / kPi);
  return out << "axis " << a << " ang " << degrees;
}

GmInput& operator>>(GmInput& in, GmQuat& q) {
  GmVec a;
  in.get_token();
  in >> a;
  in.get_token();
  const float degrees = float(gm_atof(in.getn()));
  q.set(a, degrees * kPi / 180.0f);
  return in;
}
