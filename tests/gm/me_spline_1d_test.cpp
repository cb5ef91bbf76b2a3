/*
 * Checks how knots given in any order become a sorted, linked curve, and what eval returns
 * between, before and after them.
 */
#include "gm/me_spline_1d.h"

#include <gtest/gtest.h>

namespace {

// Counts the calls to the virtual create_knot, which tells a merged knot from a new one.
class CountingSpline : public MeSpline1D {
 public:
  Knot* create_knot(double x, double y) override {
    ++made;
    return MeSpline1D::create_knot(x, y);
  }
  int made = 0;
};

}  // namespace

TEST(MeSpline1DTest, NearbyKnotsMerge) {
  CountingSpline s;
  s.make_knot(1.0, 3.0, 0.5, -2.0, 1.0);
  // 0.004 away merges and 0.006 away does not. The merged knot keeps its old x of 1.0 but takes
  // the new y on both sides.
  MeSpline1D::Knot* merged = s.make_knot(1.0 + 4e-3, 7.0, 0.0, 0.0, 0.0);
  EXPECT_EQ(s.num_knots(), 1);
  EXPECT_EQ(s.made, 1);
  EXPECT_EQ(merged->x, 1.0);
  EXPECT_EQ(merged->y_arriving, 7.0);
  EXPECT_EQ(merged->y_leaving, 7.0);
  s.make_knot(1.0 + 6e-3, 2.0, 0.0, 0.0, 0.0);
  EXPECT_EQ(s.num_knots(), 2);
  EXPECT_EQ(s.made, 2);
  MeSpline1D::Knot* w = s.make_knot(5.0, 1.0, 0.25, -3.0, 2.0);
  // The negative weight -3.0 is stored as 0.
  EXPECT_EQ(w->left_weight, 0.0);
  EXPECT_EQ(w->right_weight, 2.0);
  EXPECT_EQ(w->slope_in, 0.25);
}

TEST(MeSpline1DTest, PiecewiseLinearBetweenKnotsInAnyInsertOrder) {
  MeSpline1D s;
  // A curve without knots evaluates to 0; outside its knots a curve holds the nearest end value.
  EXPECT_EQ(s.eval(1.0), 0.0);
  s.make_knot(2.0, 4.0, 0, 0, 0);
  s.make_knot(0.0, 0.0, 0, 0, 0);  // linked before the first
  EXPECT_EQ(s.eval(1.0), 2.0);
  EXPECT_EQ(s.eval(-1.0), 0.0);
  EXPECT_EQ(s.eval(3.0), 4.0);
  s.make_knot(1.0, 10.0, 0, 0, 0);  // between two: both neighbouring segments follow
  // Halfway from 0 to 10 is 5, and halfway from 10 to 4 is 7.
  EXPECT_EQ(s.eval(0.5), 5.0);
  EXPECT_EQ(s.eval(1.5), 7.0);
  EXPECT_EQ(s.knot_first()->next->x, 1.0);
  EXPECT_EQ(s.knot_last()->prev->x, 1.0);
  s.make_knot(2.0, 0.0, 0, 0, 0);  // moving a value re-shapes the segment into it
  EXPECT_EQ(s.eval(1.5), 5.0);
}
