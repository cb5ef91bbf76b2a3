/*
 * Reads the steady clock as fractional seconds and sleeps for positive counts only; zero or less
 * returns at once.
 */
#include "scene/av_steady_time_source.h"

#include <chrono>
#include <thread>

double AvSteadyTimeSource::now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void AvSteadyTimeSource::sleepMilliseconds(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
