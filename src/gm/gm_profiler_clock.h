#pragma once

// The real-time clock the profiler falls back to when a mark is closed without a time. The gm
// layer only knows a steady clock; the scene installs the engine's own real-time clock.

using gm_profiler_clock_func = double (*)();

// Seconds since the first call, from std::chrono::steady_clock.
double gm_profiler_default_clock();

// Installs the clock; null restores the default.
void gm_profiler_set_clock(gm_profiler_clock_func clock);

// Reads the installed clock.
double gm_profiler_real_time();
