#pragma once

#include <cstdint>

namespace kcom {

// High-resolution stopwatch started at construction.
class Timer {
 public:
  Timer();
  virtual ~Timer() = default;

  // Seconds since construction.
  double GetTime() const;

 private:
  int64_t m_frequency;
  int64_t m_start;
};

}  // namespace kcom
