#include "gm/gm_rand15.h"

#include <cstdint>

namespace {

// The linear congruential recurrence of the classic portable rand(), whose upper bits are the
// 15-bit result: cheap, seedable, and the same sequence on every platform.
uint32_t g_state = 1;

}  // namespace

void gm_srand15(unsigned seed) { g_state = seed; }

int gm_rand15() {
  g_state = g_state * 1103515245u + 12345u;
  return static_cast<int>((g_state >> 16) & 0x7fffu);
}
