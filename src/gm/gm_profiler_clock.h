#pragma once

#include "avatera_export.h"

// The real-time clock the profiler falls back to when a mark is closed without a time. The gm
// layer only knows a steady clock; the scene installs the engine's own real-time clock.

using gm_profiler_clock_func = double (*)();

// Seconds since the first call, from std::chrono::steady_clock.
AVATERA_API double gm_profiler_default_clock();

// Installs the clock; null restores the default.
AVATERA_API void gm_profiler_set_clock(gm_profiler_clock_func clock);

// Reads the installed clock.
AVATERA_API double gm_profiler_real_time();
