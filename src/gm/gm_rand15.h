#pragma once

// A small seedable generator of 15-bit values, 0 to 32767 inclusive. The statistical
// controllers (saccades, blinking, noise) and the interpolators' random blends scale draws by
// 1/32767, which needs exactly this range; the C library's rand() has a far larger maximum here.
// One process-wide state, separate from GmRandom and from rand().
constexpr int kGmRand15Max = 32767;

void gm_srand15(unsigned seed);
int gm_rand15();
