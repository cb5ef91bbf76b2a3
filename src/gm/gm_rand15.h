#pragma once

#include "avatera_export.h"

// A small seedable generator of 15-bit values, 0 to 32767 inclusive. The statistical
// controllers (saccades, blinking, noise) and the interpolators' random blends scale draws by
// 1/32767, which needs exactly this range; the C library's rand() has a far larger maximum here.
// One process-wide state, separate from GmRandom and from rand().
constexpr int kGmRand15Max = 32767;

AVATERA_API void gm_srand15(unsigned seed);
// Seeds only when nothing has seeded the generator yet, so that a seed given earlier (a test's,
// or a time seed of another user) is kept. Returns whether it seeded.
AVATERA_API bool gm_srand15_once(unsigned seed);
AVATERA_API int gm_rand15();
