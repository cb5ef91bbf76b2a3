#include "gm/perlin_noise.h"

#include <cmath>

#include "gm/gm_rand15.h"

namespace {

// A random gradient component in [-1, 1). Drawn from the engine's own generator, which a test
// or a host seeds: rand() is the host's, and any library may draw from it.
float randomComponent() {
  return float((gm_rand15() % (PerlinNoise::B + PerlinNoise::B)) - PerlinNoise::B) /
         float(PerlinNoise::B);
}

// A zero draw is left as it is rather than divided by its zero length.
template <int Size>
void normalizeGradient(float (&v)[Size]) {
  float length2 = 0.0f;
  for (float c : v) length2 += c * c;
  if (length2 <= 0.0f) return;
  const float length = std::sqrt(length2);
  for (float& c : v) c /= length;
}

}  // namespace

void PerlinNoise::init() {
  for (int i = 0; i < B; i++) {
    p[i] = i;
    g1[i] = randomComponent();
    for (float& c : g2[i]) c = randomComponent();
    normalizeGradient(g2[i]);
    for (float& c : g3[i]) c = randomComponent();
    normalizeGradient(g3[i]);
  }
  for (int i = B - 1; i > 0; i--) {
    const int j = gm_rand15() % B;
    const int k = p[i];
    p[i] = p[j];
    p[j] = k;
  }
  // The doubled tables let b + 1 and later lattice sums index without wrapping.
  for (int i = 0; i < B + 2; i++) {
    p[B + i] = p[i];
    g1[B + i] = g1[i];
    for (int k = 0; k < 2; k++) g2[B + i][k] = g2[i][k];
    for (int k = 0; k < 3; k++) g3[B + i][k] = g3[i][k];
  }
}

float PerlinNoise::noise1(float x) {
  if (_start) {
    _start = false;
    init();
  }
  const float t = x + float(N);
  // Floats this large are whole numbers, where the noise is 0; converting them (or NaN) to int
  // would overflow.
  if (!(std::fabs(t) < 2147483648.0f)) return 0.0f;
  // The floor, not truncation: below -N a truncated r would fall in (-1, 0] and leave the
  // [-0.5, 0.5] range.
  const float lattice = std::floor(t);
  const int i = int(lattice);
  const float r = t - lattice;
  const int b0 = i & BM;
  const int b1 = (i + 1) & BM;
  const float u = r * g1[p[b0]];
  const float v = (r - 1.0f) * g1[p[b1]];
  const float s = r * r * (3.0f - 2.0f * r);
  return u + s * (v - u);
}
