#include "scene/avm_real_time.h"

#include <cmath>
#include <limits>

#include "gm/kcom_log.h"
#include "scene/av_steady_time_source.h"

namespace {

AvSteadyTimeSource g_steadySource;
AvRealTimeSource* g_source = &g_steadySource;
bool g_haveBase = false;
double g_base = 0.0;
double g_last = -1.0;

// A clock that does not move within this many readings (a coarse or a fake clock) gets the
// next representable value instead, so the caller is never stuck.
constexpr int kMaxReadsForNewValue = 1000;

double readSinceBase() {
  double value = g_source->now() - g_base;
  return value < 0.0 ? 0.0 : value;
}

}  // namespace

double AVM_get_real_time() {
  if (!g_haveBase) {
    g_base = g_source->now();
    g_haveBase = true;
  }
  double value = readSinceBase();
  for (int reads = 1; value == g_last && reads < kMaxReadsForNewValue; ++reads)
    value = readSinceBase();
  if (value <= g_last) value = std::nextafter(g_last, std::numeric_limits<double>::infinity());
  g_last = value;
  return value;
}

double AVM_sleep_wait(bool verbose, double from, double interval) {
  if (interval <= 0.0) return AVM_get_real_time();
  double now = AVM_get_real_time();
  bool firstRound = true;
  while (interval > now - from) {
    double remaining = interval - (now - from);
    int milliseconds = static_cast<int>(remaining * 1000.0 + 1.0);
    if (!firstRound && verbose)
      LOG("AVM_sleep_wait NOTICE: slipped %f seconds == %d msec", remaining, milliseconds);
    // POSIX sleeps have a fine resolution already; no timer period to request.
    if (milliseconds > 0) g_source->sleepMilliseconds(milliseconds);
    firstRound = false;
    now = AVM_get_real_time();
  }
  return now;
}

void AVM_set_real_time_source(AvRealTimeSource* source) {
  g_source = source ? source : &g_steadySource;
  g_haveBase = false;
  g_base = 0.0;
  g_last = -1.0;
}
