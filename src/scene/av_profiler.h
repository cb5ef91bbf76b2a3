#pragma once

#include <memory>

#include "avatera_export.h"
#include "gm/av_referable.h"

class TimeIntervalProfiler;

// The scripting wrapper of one frame-time profiler, which it creates and owns.
class AVATERA_API AvProfiler : public AvReferable {
 public:
  AvProfiler();
  ~AvProfiler();
  AvProfiler(const AvProfiler&) = delete;
  AvProfiler& operator=(const AvProfiler&) = delete;

  void printLegend();
  // While bypassed a notice goes to standard output instead; otherwise the next per-frame
  // update prints the statistics and the report.
  void printStats();
  TimeIntervalProfiler* getProfiler() const { return _profiler.get(); }

 private:
  std::unique_ptr<TimeIntervalProfiler> _profiler;
};
