#pragma once

#include <vector>

#include "scene/av_real_time_source.h"
#include "scene/avm_real_time.h"

// A clock that moves only when told to, or by the amount slept; installed for the life of the
// object, so tests take no real time.
class FakeTimeSource : public AvRealTimeSource {
 public:
  FakeTimeSource() { AVM_set_real_time_source(this); }
  ~FakeTimeSource() override { AVM_set_real_time_source(nullptr); }

  double now() override { return seconds; }
  void sleepMilliseconds(int milliseconds) override {
    sleeps.push_back(milliseconds);
    seconds += milliseconds / 1000.0;
  }
  void advance(double by) { seconds += by; }

  double seconds = 100.0;
  std::vector<int> sleeps;
};
