#include "gm/gm_rand15.h"

#include <cstdint>

namespace {

// The linear congruential recurrence of the classic portable rand(), whose upper bits are the
// 15-bit result: cheap, seedable, and the same sequence on every platform.
uint32_t g_state = 1;
bool g_seeded = false;

}  // namespace

void gm_srand15(unsigned seed) {
  g_state = seed;
  g_seeded = true;
}

bool gm_srand15_once(unsigned seed) {
  if (g_seeded) return false;
  gm_srand15(seed);
  return true;
}

int gm_rand15() {
  g_state = g_state * 1103515245u + 12345u;
  return static_cast<int>((g_state >> 16) & 0x7fffu);
}
