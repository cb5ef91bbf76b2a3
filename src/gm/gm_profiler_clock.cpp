/*
 * Keeps one process-wide clock pointer: reads go through it when one is installed, otherwise to a
 * steady clock counted from its first use.
 */
#include "gm/gm_profiler_clock.h"

#include <chrono>

namespace {
gm_profiler_clock_func g_profiler_clock = nullptr;
}

double gm_profiler_default_clock() {
  using clock = std::chrono::steady_clock;
  static const clock::time_point start = clock::now();
  return std::chrono::duration<double>(clock::now() - start).count();
}

void gm_profiler_set_clock(gm_profiler_clock_func clock) { g_profiler_clock = clock; }

double gm_profiler_real_time() {
  return g_profiler_clock ? g_profiler_clock() : gm_profiler_default_clock();
}
