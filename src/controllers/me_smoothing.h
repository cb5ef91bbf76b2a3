#pragma once

#include "avatera_export.h"

// The fraction of the way to its target that a smoothed value (a gaze joint's rotation, an
// eyelid) moves in a step of dt seconds, for a smoothing s in [0, 1): (1 - s^(30 dt)) * 0.99 +
// 0.01. The fraction a value keeps per step does not depend on the frame rate (measured against
// 30 steps a second), and every step moves at least 1%. A step back in time counts as none.
AVATERA_API float me_smoothing_fraction(float smoothing, double dt);
