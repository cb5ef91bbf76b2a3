/*
 * Draws uniform numbers from one Mersenne Twister state that all instances share, so a draw
 * through one object advances the sequence the others see. An instance holds just its limits; a
 * draw takes one tempered word, or two for a double, and maps it linearly onto them. The state is
 * renewed in bulk once its words are used up.
 */
#include "gm/gm_random.h"

#include <cmath>
#include <cstdint>

namespace {

// MT19937 in its 1998 reference form, shared by every GmRandom of the process.
constexpr int kWords = 624;
constexpr int kShift = 397;
constexpr int kNeverSeeded = kWords + 1;
constexpr uint32_t kDefaultSeed = 4357;

uint32_t g_state[kWords];
int g_index = kNeverSeeded;
bool g_first_use = true;

void seed_state(uint32_t s) {
  // With the multiplicative recurrence a zero seed would fill the state with zeros, and the
  // generator would return 0 forever.
  if (s == 0) s = kDefaultSeed;
  g_state[0] = s;
  for (int i = 1; i < kWords; ++i) g_state[i] = g_state[i - 1] * 69069u;
  g_index = kWords;
}

// Works in place and in ascending order: the wrapped indices make later entries mix in words
// already renewed in this pass.
void regenerate() {
  const uint32_t upper = 0x80000000u, lower = 0x7fffffffu, matrix = 0x9908b0dfu;
  for (int i = 0; i < kWords; ++i) {
    uint32_t y = (g_state[i] & upper) | (g_state[(i + 1) % kWords] & lower);
    g_state[i] = g_state[(i + kShift) % kWords] ^ (y >> 1) ^ ((y & 1u) ? matrix : 0u);
  }
  g_index = 0;
}

uint32_t next_word() {
  if (g_index >= kWords) {
    if (g_index == kNeverSeeded) seed_state(kDefaultSeed);
    regenerate();
  }
  uint32_t y = g_state[g_index++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}

void seed_on_first_use() {
  if (g_first_use) {
    g_first_use = false;
    seed_state(1);
  }
}

constexpr double kWordMax = 4294967295.0;

}  // namespace

GmRandom::GmRandom() : _inf(0.0), _sup(1.0), _width(1.0), _type('f') { seed_on_first_use(); }

void GmRandom::limits(double a, double b) {
  _inf = a;
  _sup = b;
  _width = b - a;
  _type = 'd';
}

void GmRandom::limits(float a, float b, int) {
  _inf = a;
  _sup = b;
  _width = double(b) - double(a);
  _type = 'f';
}

void GmRandom::limits(int a, int b) {
  _inf = a;
  _sup = b;
  // Subtracted in 64 bits, because b - a can overflow an int.
  _width = double(int64_t(b) - int64_t(a));
  _type = 'i';
}

int GmRandom::geti() const {
  double c = _width * (next_word() / kWordMax);
  // Rounds half away from zero, so reversed limits work too: with limits 0 and 3 a fraction of 0.6
  // gives 1.8, then 2; with 3 and 0 it gives -1.8, then -2, and the result is 1.
  c = c > 0.0 ? std::trunc(c + 0.5) : std::trunc(c - 0.5);
  return int(_inf + c);
}

float GmRandom::getf() const { return float(_inf + _width * (next_word() / kWordMax)); }

double GmRandom::getd() const {
  uint32_t r1 = next_word();
  uint32_t r2 = next_word();
  // 27 bits of r1 above 26 bits of r2 form an integer below 2^53, which keeps v below 1.
  double v = ((r1 >> 5) * 67108864.0 + (r2 >> 6)) * (1.0 / 9007199254740992.0);
  return _inf + _width * v;
}

void GmRandom::seed(unsigned long s) {
  // Keeps a later first use from replacing this seed with 1.
  g_first_use = false;
  seed_state(uint32_t(s));
}

float GmRandom::randf() {
  seed_on_first_use();
  return float(next_word() / kWordMax);
}

unsigned long GmRandom::random_word() { return next_word(); }
