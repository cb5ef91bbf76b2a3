/*
 * Forwards script calls to the owned interval profiler, asking for the report only if the
 * statistics request succeeds.
 */
#include "scene/av_profiler.h"

#include "gm/time_interval_profiler.h"

AvProfiler::AvProfiler() : _profiler(std::make_unique<TimeIntervalProfiler>()) {}

AvProfiler::~AvProfiler() = default;

void AvProfiler::printLegend() { _profiler->print_legend(); }

void AvProfiler::printStats() {
  if (_profiler->request_print_stats()) _profiler->request_print_report();
}
