#include "gm/gm_color.h"

#include "gm/gm_input.h"

const GmColor GmColor::black(0, 0, 0, 255);
const GmColor GmColor::red(255, 0, 0, 255);
const GmColor GmColor::green(0, 255, 0, 255);
const GmColor GmColor::yellow(255, 255, 0, 255);
const GmColor GmColor::blue(0, 0, 255, 255);
const GmColor GmColor::magenta(255, 0, 255, 255);
const GmColor GmColor::cyan(0, 255, 255, 255);
const GmColor GmColor::white(255, 255, 255, 255);
const GmColor GmColor::gray(127, 127, 127, 255);
const GmColor GmColor::darkgray(64, 64, 64, 255);
const GmColor GmColor::lightgray(225, 225, 225, 255);

namespace {

// Truncated, then its low eight bits; values read from files may be beyond int or not numbers
// at all, whose conversion would be undefined: they are held to the int range, NaN to 0.
unsigned char float_channel(float v) {
  const float scaled = v * 255.0f;
  if (!(scaled == scaled)) return 0;
  const float held = scaled < -2147483648.0f ? -2147483648.0f : (scaled > 2147483647.0f ? 2147483647.0f : scaled);
  return static_cast<unsigned char>(static_cast<long long>(held));
}

}  // namespace

void GmColor::set(int cr, int cg, int cb, int ca) {
  r = static_cast<unsigned char>(cr);
  g = static_cast<unsigned char>(cg);
  b = static_cast<unsigned char>(cb);
  a = static_cast<unsigned char>(ca);
}

void GmColor::set(float cr, float cg, float cb, float ca) {
  r = float_channel(cr);
  g = float_channel(cg);
  b = float_channel(cb);
  a = float_channel(ca);
}

void GmColor::set(const char* name) {
  if (!name || !name[0]) return;
  // The third letter tells black from blue and green from gray; a shorter name has none.
  char third = name[1] ? name[2] : '\0';
  switch (name[0]) {
    case 'b': *this = third == 'a' ? black : blue; break;
    case 'c': *this = cyan; break;
    case 'g': *this = third == 'e' ? green : gray; break;
    case 'm': *this = magenta; break;
    case 'r': *this = red; break;
    case 'w': *this = white; break;
    case 'y': *this = yellow; break;
    default: break;
  }
}

void GmColor::get(float* c) const {
  c[0] = r / 255.0f;
  c[1] = g / 255.0f;
  c[2] = b / 255.0f;
  c[3] = a / 255.0f;
}

void GmColor::get(int* c) const {
  c[0] = r;
  c[1] = g;
  c[2] = b;
  c[3] = a;
}

void GmColor::get(unsigned char* c) const {
  c[0] = r;
  c[1] = g;
  c[2] = b;
  c[3] = a;
}

GmColor GmColor::interphue(float t) {
  float s = 1.0f - (3.0f * t * t - 2.0f * t * t * t);
  if (s < 0.0f) s = 0.0f;
  if (s > 1.0f) s = 1.0f;
  float h = 240.0f * s;
  float cr, cg, cb;
  if (h < 120.0f) {
    cr = (120.0f - h) / 60.0f;
    cg = h / 60.0f;
    cb = 0.0f;
  } else if (h < 240.0f) {
    cr = 0.0f;
    cg = (240.0f - h) / 60.0f;
    cb = (h - 120.0f) / 60.0f;
  } else {
    cr = (h - 240.0f) / 60.0f;
    cg = 0.0f;
    cb = (360.0f - h) / 60.0f;
  }
  if (cr > 1.0f) cr = 1.0f;
  if (cg > 1.0f) cg = 1.0f;
  if (cb > 1.0f) cb = 1.0f;
  return GmColor(float_channel(cr), float_channel(cg), float_channel(cb), static_cast<unsigned char>(255));
}

GmColor GmColor::lerp(const GmColor& c1, const GmColor& c2, float t) {
  auto mix = [t](unsigned char x, unsigned char y) {
    return static_cast<unsigned char>(static_cast<int>(x * (1.0f - t) + y * t + 0.5f));
  };
  return GmColor(mix(c1.r, c2.r), mix(c1.g, c2.g), mix(c1.b, c2.b), mix(c1.a, c2.a));
}

GmInput& operator>>(GmInput& in, GmColor& c) {
  int v[4] = {0, 0, 0, 0};
  in >> v[0] >> v[1] >> v[2] >> v[3];
  c.set(v[0], v[1], v[2], v[3]);
  return in;
}
