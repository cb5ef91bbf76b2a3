#pragma once

#include "avatera_export.h"

class GmInput;

// RGBA colour of four bytes.
class AVATERA_API GmColor {
 public:
  unsigned char r, g, b, a;

  static const GmColor black, red, green, yellow, blue, magenta, cyan, white, gray, darkgray, lightgray;

  GmColor() : r(127), g(127), b(127), a(255) {}
  // Ints keep their low eight bits.
  GmColor(int cr, int cg, int cb, int ca = 255) { set(cr, cg, cb, ca); }
  GmColor(unsigned char cr, unsigned char cg, unsigned char cb, unsigned char ca = 255) : r(cr), g(cg), b(cb), a(ca) {}
  // Each channel is value * 255 truncated, keeping the low eight bits (not clamped).
  GmColor(float cr, float cg, float cb, float ca = 1.0f) { set(cr, cg, cb, ca); }
  explicit GmColor(const float* c) { set(c); }

  void set(int cr, int cg, int cb, int ca = 255);
  void set(unsigned char cr, unsigned char cg, unsigned char cb, unsigned char ca = 255) {
    r = cr; g = cg; b = cb; a = ca;
  }
  void set(float cr, float cg, float cb, float ca = 1.0f);
  void set(const float* c) { set(c[0], c[1], c[2], c[3]); }
  // Picks a constant by the name's first letter (and the third for b and g names); an unknown
  // or missing name leaves the colour unchanged.
  void set(const char* name);

  void get(float* c) const;
  void get(int* c) const;
  void get(unsigned char* c) const;

  // A colour on a blue (t = 0), green (t = 0.5), red (t = 1) ramp.
  static GmColor interphue(float t);
  // Per channel, rounded to nearest.
  static GmColor lerp(const GmColor& c1, const GmColor& c2, float t);
};

inline bool operator==(const GmColor& x, const GmColor& y) {
  return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}
inline bool operator!=(const GmColor& x, const GmColor& y) { return !(x == y); }

// Four integers r, g, b, a.
AVATERA_API GmInput& operator>>(GmInput& in, GmColor& c);
