/*
 * Measures elapsed seconds as a difference of two tick counts divided by the rate read at
 * construction.
 */
#include "gm/kcom_timer.h"

#include "gm/kcom_clock.h"

namespace kcom {

Timer::Timer() {
  Clock& clock = GetClock();
  m_frequency = clock.TicksPerSecond();
  m_start = clock.SteadyTicks();
}

double Timer::GetTime() const {
  if (m_frequency <= 0) return 0.0;
  return double(GetClock().SteadyTicks() - m_start) / double(m_frequency);
}

}  // namespace kcom
