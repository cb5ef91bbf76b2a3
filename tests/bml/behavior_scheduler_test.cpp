/*
 * Checks how the seven sync points of a behaviour get absolute times from local ones. The table
 * test hands preset times to points under a trigger whose request pointer is empty, lets the
 * constant-speed scheduler fill in the rest from time 10 and reads the times back by index. The
 * second test looks at the step before that: the local times a scheduler takes from a controller's
 * own in, out and stroke times.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bml/behavior_scheduler.h"
#include "bml/behavior_sync_points.h"
#include "bml/bml_sync_point.h"
#include "controllers/me_ct_channel_writer.h"

namespace {

constexpr double kUnset = BML::TIME_UNSET;

// Schedules the seven standard points with the given preset times (NaN = unset) at now 10.
std::vector<double> scheduled(std::vector<double> preset, std::vector<double> local,
                              bool uniform = true) {
  auto trigger = std::make_shared<BML::TriggerEvent>(u"bml:start", std::weak_ptr<BML::BmlRequest>());
  trigger->setSelf(trigger);
  BML::BehaviorSyncPoints points;
  int k = 0;
  // Presets are matched to points by position and the index is not bounds-checked, so a preset
  // list needs an entry for each point.
  for (auto& entry : points) {
    entry.sync = trigger->addSyncPoint();
    entry.sync->time = preset[size_t(k++)];
  }
  BML::BehaviorSchedulerConstantSpeed scheduler(local[0], local[1], local[2], local[3], local[4],
                                                local[5], local[6]);
  scheduler.uniformSpeed = uniform;
  scheduler.schedule(points, 10.0);
  std::vector<double> times;
  for (int i = 0; i < BML::kStandardSyncPointCount; ++i) times.push_back(points.standardTime(i));
  return times;
}

TEST(BehaviorSchedulerConstantSpeed, PlacesFreePointsAroundTheSetOnes) {
  const std::vector<double> natural = {0, 0.5, 1, 1.2, 1.4, 2, 3};
  const std::vector<double> zeros(7, 0.0);
  const double u = kUnset;
  struct Case {
    const char* name;
    std::vector<double> preset, local;
    bool uniform;
    std::vector<double> expected;
  };
  // One set point shifts the whole behaviour: stroke at 20 with local 1.2 puts the start at 18.8.
  // With start 10 and stroke 12.4, 2.4 s cover a local 1.2, so uniform speed doubles the gaps and
  // the end is 10 + 2 * 3 = 16. Without it the part after the stroke keeps its natural gaps: 12.6,
  // 13.2, 14.2.
  const std::vector<Case> cases = {
      {"free", {u, u, u, u, u, u, u}, natural, true, {10, 10.5, 11, 11.2, 11.4, 12, 13}},
      {"stroke at 20", {u, u, u, 20, u, u, u}, natural, true,
       {18.8, 19.3, 19.8, 20, 20.2, 20.8, 21.8}},
      {"start and stroke, uniform", {10, u, u, 12.4, u, u, u}, natural, true,
       {10, 11, 12, 12.4, 12.8, 14, 16}},
      {"start and stroke, not uniform", {10, u, u, 12.4, u, u, u}, natural, false,
       {10, 11.5, 12.0, 12.4, 12.6, 13.2, 14.2}},
      // relax is not defined by the behaviour: it sits at stroke_end and its time is ignored.
      {"undefined relax", {u, u, u, u, u, 50, u}, {0, 0.5, 1, 1.2, 1.4, -1, 3}, true,
       {10, 10.5, 11, 11.2, 11.4, 11.4, 13}},
      {"zeros, free", {u, u, u, u, u, u, u}, zeros, true, {10, 10, 10, 10, 10, 10, 10}},
      {"zeros, one set", {u, u, u, 12, u, u, u}, zeros, true, {12, 12, 12, 12, 12, 12, 12}},
      {"zeros, two set", {u, 11, u, 12, u, u, u}, zeros, true, {11, 11, 12, 12, 12, 12, 12}},
      // A NaN local time is as undefined as a negative one.
      {"nan local", {u, u, u, u, u, u, u}, {0, std::nan(""), 1, 1, 1, 1, 1}, true,
       {10, 10, 11, 11, 11, 11, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> times = scheduled(c.preset, c.local, c.uniform);
    for (size_t i = 0; i < 7; ++i) EXPECT_NEAR(times[i], c.expected[i], 1e-9) << "point " << i;
  }
}

TEST(BehaviorSchedulerConstantSpeed, ControllersGiveTheirOwnTiming) {
  // A channel writer has no natural end: it lasts to 1e7 s.
  auto* writer = new MeCtChannelWriter;
  writer->ref();
  writer->set_in_out_times(0.3f, 0.4f);
  writer->set_stroke_time(1.0f);
  const auto scheduler = BML::buildSchedulerForController(writer);
  // Relax is expected at 1e7 as well, not 0.4 s earlier: floats of that size are a whole second
  // apart, so 1e7 - 0.4 rounds back to 1e7.
  const std::vector<double> expected = {0, 0.3, 1, 1, 1, 1e7, 1e7};
  for (size_t i = 0; i < 7; ++i) EXPECT_NEAR(scheduler->local[i], expected[i], 1e-6) << i;
  EXPECT_TRUE(scheduler->uniformSpeed);
  EXPECT_EQ(scheduler->speed, 1.0);
  writer->unref();
}

}  // namespace
