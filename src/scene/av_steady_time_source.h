/*
 * Declares a time source whose readings are useful as differences, since the steady clock's epoch
 * is unspecified.
 */
#pragma once

#include "avatera_export.h"
#include "scene/av_real_time_source.h"

// std::chrono::steady_clock and std::this_thread::sleep_for.
class AVATERA_API AvSteadyTimeSource : public AvRealTimeSource {
 public:
  double now() override;
  void sleepMilliseconds(int milliseconds) override;
};
