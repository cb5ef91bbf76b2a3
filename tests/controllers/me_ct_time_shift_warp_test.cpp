/*
 * Checks that MeCtTimeShiftWarp looks up the parent's time in its curve and evaluates its child at
 * the result. A MeTestController serves as the child and records the time it was given.
 */
#include "controllers/me_ct_time_shift_warp.h"

#include <gtest/gtest.h>

#include "controllers/me_ct_test_tree.h"

namespace {

TEST(MeCtTimeShiftWarpTest, EvaluatesTheChildAtTheMappedTimeClampedToTheKeys) {
  MeCtTestTree tree;
  auto* child = new MeTestController("motion", 1.0f);
  child->add_channel("head", SkChannel::YRot);
  // The child reports itself finished on each evaluation, so the warp staying active below is its
  // own decision.
  child->keep_active = false;
  auto* warp = tree.add(new MeCtTimeShiftWarp(child));
  warp->get_curve().insert(10.0, 0.0);
  warp->get_curve().insert(12.0, 2.0);
  const std::vector<std::pair<double, double>> rows = {{9.0, 0.0}, {11.0, 1.0}, {12.0, 2.0},
                                                       {13.0, 2.0}};
  for (const auto& row : rows) {
    tree.evaluate(row.first);
    EXPECT_DOUBLE_EQ(child->last_time, row.second) << "parent time " << row.first;
    // The warp runs on whatever its child answers.
    EXPECT_TRUE(warp->active());
  }
  // The child writes its value plus the channel index, here 1 + 0. The duration below is the
  // parent time of the last key, 12, not the mapped 2.
  EXPECT_EQ(*tree.value("head", SkChannel::YRot), 1.0f);
  EXPECT_EQ(warp->controller_duration(), 12.0);
  EXPECT_EQ(warp->controller_type(), "MeCtTimeShiftWarp");
}

TEST(MeCtTimeShiftWarpTest, WithoutChildOrKeys) {
  MeCtTestTree tree;
  auto* empty = tree.add(new MeCtTimeShiftWarp(nullptr));
  EXPECT_EQ(empty->controller_duration(), 0.0);
  auto* child = new MeTestController("c");
  auto* unkeyed = tree.add(new MeCtTimeShiftWarp(child));
  tree.evaluate(5.0);
  // With no child to run, the warp finishes at its first evaluation.
  EXPECT_FALSE(empty->active());
  // An empty curve maps every time to 0.
  EXPECT_EQ(child->last_time, 0.0);
  EXPECT_EQ(unkeyed->controller_duration(), 0.0);
}

}  // namespace
