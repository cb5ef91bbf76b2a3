#pragma once

#include <cstdint>

#include "avatera_export.h"

namespace kcom {

// High-resolution stopwatch started at construction.
class AVATERA_API Timer {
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
