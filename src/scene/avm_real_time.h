#pragma once

#include "avatera_export.h"

class AvRealTimeSource;

// Seconds since the first call. Two calls never return the same value, so that a time step
// taken from two readings is never zero.
AVATERA_API double AVM_get_real_time();

// Waits until `interval` seconds have passed since `from` (real time), sleeping in rounds;
// returns the last clock reading. An interval not above 0 returns at once. With verbose, each
// round after the first logs how far it slipped.
AVATERA_API double AVM_sleep_wait(bool verbose, double from, double interval);

// Replaces the clock and sleep the two functions use (tests install a fake); null restores the
// steady clock. The origin and the last value start afresh.
AVATERA_API void AVM_set_real_time_source(AvRealTimeSource* source);
