/*
 * Tests a keyed spline curve and its conversion into a linear curve. Inserted keys form a linked
 * list, and an update derives from them the nodes that evaluation and span queries use; a node
 * needs a neighbouring key on both sides. In phantom mode the curve adds an extra key beyond each
 * end, so that the outermost real keys become nodes too. The later tests sample such a curve at
 * even steps and check that a refused conversion leaves the target alone.
 */
#include "gm/gm_spline_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gm/gm_linear_curve.h"
#include "gm/sample_spline_to_linear.h"

namespace {

// The set-up the speech code uses for viseme curves.
void speech_setup(gmSplineCurve& c) {
  // The fields are written directly, so dirty is set by hand to have the next update rebuild what
  // depends on them.
  c.phantom = true;
  c.head_extension = c.tail_extension = gmSplineCurve::EXTEND_NONE;
  c.slope_algorithm = gmSplineCurve::SLOPE_FLAT;
  c.dirty = true;
}

std::vector<std::pair<double, double>> keys_of(const gmSplineCurve& c) {
  std::vector<std::pair<double, double>> keys;
  for (const gmSplineCurve::Key* k = c.head_key(); k; k = k->next) keys.push_back({k->param, k->value});
  return keys;
}

}  // namespace

TEST(GmSplineCurveTest, PhantomKeysFollowInserts) {
  gmSplineCurve c;
  speech_setup(c);
  c.insert(0, 0);
  c.insert(1, 1);
  c.insert(2, 0);
  using Keys = std::vector<std::pair<double, double>>;
  // Inserting already placed the phantom head, one unit before the first real key and with its
  // value. The phantom tail at 3 appears with the update.
  EXPECT_EQ(keys_of(c), (Keys{{-1, 0}, {0, 0}, {1, 1}, {2, 0}}));
  c.update();
  EXPECT_EQ(keys_of(c), (Keys{{-1, 0}, {0, 0}, {1, 1}, {2, 0}, {3, 0}}));
  // Five keys minus the two outermost leave three nodes, so the span runs over the real keys, 0 to
  // 2.
  EXPECT_EQ(c.node_count(), 3);
  double start = -9, end = -9;
  ASSERT_TRUE(c.query_span(&start, &end));
  EXPECT_EQ(start, 0.0);
  EXPECT_EQ(end, 2.0);

  // The new key falls between the old phantom at -1 and the real key at 0. It must count as the
  // first real key, which puts the phantom at -1.5 with value 2.
  c.insert(-0.5, 2);  // before the first real key: a new phantom head
  c.update();
  EXPECT_EQ(keys_of(c), (Keys{{-1.5, 2}, {-0.5, 2}, {0, 0}, {1, 1}, {2, 0}, {3, 0}}));
  ASSERT_TRUE(c.query_span(&start, nullptr));
  EXPECT_EQ(start, -0.5);
}

TEST(GmSplineCurveTest, FlatSlopesPassThroughKeys) {
  gmSplineCurve c;
  speech_setup(c);
  const double params[] = {0.0, 0.4, 1.0, 1.7};
  const double values[] = {0.0, 1.0, 0.25, 0.8};
  for (int i = 0; i < 4; ++i) c.insert(params[i], values[i]);
  for (int i = 0; i < 4; ++i) {
    // No update is called here, because evaluate brings a changed curve up to date itself.
    EXPECT_NEAR(c.evaluate(params[i]), values[i], 1e-12) << params[i];
    if (i > 0 && i < 3) {
      double h = 1e-5;
      // A central difference across each inner key approximates the slope, which the flat
      // algorithm should make zero.
      EXPECT_NEAR((c.evaluate(params[i] + h) - c.evaluate(params[i] - h)) / (2 * h), 0.0, 1e-3);
    }
  }
  double mid = c.evaluate(0.2);
  EXPECT_GT(mid, 0.0);
  EXPECT_LT(mid, 1.0);
  EXPECT_EQ(c.evaluate(-0.1), 0.0);             // before the first node
  // A small tolerance past the end still yields the last value: 5e-6 is inside it and 2e-5 is not.
  EXPECT_EQ(c.evaluate(1.7 + 5e-6), 0.8);       // just past the last node
  EXPECT_EQ(c.evaluate(1.7 + 2e-5), 0.0);       // further on
}

TEST(GmSplineCurveTest, SlopeAlgorithmsOnALine) {
  // Keys on the line v = 2p, spaced unevenly: every slope algorithm but the flat and half ones
  // reproduces the line inside the span.
  struct Row {
    int algorithm;
    bool exact;
  };
  const std::vector<Row> rows = {{gmSplineCurve::SLOPE_CENTRAL, true}, {gmSplineCurve::SLOPE_MEAN, true},
                                 {gmSplineCurve::SLOPE_FLAT, false}, {gmSplineCurve::SLOPE_HALF_CENTRAL, false}};
  for (const Row& row : rows) {
    gmSplineCurve c;
    c.slope_algorithm = row.algorithm;
    // Without phantom keys the nodes are 1, 1.5 and 3, so the evaluation at 2.0 below lies between
    // two nodes that are unevenly spaced from their neighbours.
    for (double p : {0.0, 1.0, 1.5, 3.0, 4.0}) c.insert(p, 2 * p);
    EXPECT_EQ(c.node_count(), 0);  // not updated yet
    double v = c.evaluate(2.0);
    EXPECT_EQ(c.node_count(), 3);
    if (row.exact)
      EXPECT_NEAR(v, 4.0, 1e-6) << row.algorithm;
    else
      EXPECT_GT(std::fabs(v - 4.0), 1e-3) << row.algorithm;
  }
}

TEST(GmSplineCurveTest, ExtensionModesPlacePhantomKeys) {
  struct Row {
    int mode;
    double head_value, tail_value;
    bool placed;
  };
  // The real keys are (0,0), (1,1) and (2,4). Slope continues the end segments: 0 - 1 = -1 and 4 +
  // 3 = 7. Mirror repeats the value of the key next to the end, 1 on both sides. Extrapolation
  // continues the parabola through the three keys, p squared, to 1 at -1 and 9 at 3. With no
  // extension the phantom keys keep the value of the end key.
  const std::vector<Row> rows = {{gmSplineCurve::EXTEND_HOLD, 0, 4, true},
                                 {gmSplineCurve::EXTEND_SLOPE, -1, 7, true},
                                 {gmSplineCurve::EXTEND_MIRROR, 1, 1, true},
                                 {gmSplineCurve::EXTEND_EXTRAPOLATE, 1, 9, true},
                                 {gmSplineCurve::EXTEND_NONE, 0, 4, false}};
  for (const Row& row : rows) {
    gmSplineCurve c;
    speech_setup(c);
    c.head_extension = c.tail_extension = row.mode;
    c.insert(0, 0);
    c.insert(1, 1);
    c.insert(2, 4);
    c.extension = true;
    c.update();
    auto keys = keys_of(c);
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys.front(), std::make_pair(-1.0, row.head_value)) << "mode " << row.mode;
    EXPECT_EQ(keys.back(), std::make_pair(3.0, row.tail_value)) << "mode " << row.mode;
    // The return value tells whether the mode placed the key, which is false for EXTEND_NONE
    // although a phantom key exists.
    EXPECT_EQ(c.extend_head(), row.placed);
    EXPECT_EQ(c.extend_tail(), row.placed);
  }

  // Extrapolation needs three real keys: with two it is refused, and both phantom keys stay
  // where they were.
  gmSplineCurve two;
  speech_setup(two);
  two.insert(0, 0);
  two.insert(2, 4);
  two.update();
  using Keys = std::vector<std::pair<double, double>>;
  const Keys placed = keys_of(two);
  // The phantom keys sit one unit outside the ends even though the real keys are two units apart.
  ASSERT_EQ(placed, (Keys{{-1, 0}, {0, 0}, {2, 4}, {3, 4}}));
  two.head_extension = two.tail_extension = gmSplineCurve::EXTEND_EXTRAPOLATE;
  EXPECT_FALSE(two.extend_head());
  EXPECT_FALSE(two.extend_tail());
  EXPECT_EQ(keys_of(two), placed);

  gmSplineCurve single;
  speech_setup(single);
  single.head_extension = single.tail_extension = gmSplineCurve::EXTEND_SLOPE;
  single.insert(5, 2);
  single.extension = true;
  single.update();
  // One key has no neighbour to take a slope from, so its own value is used on both sides.
  EXPECT_EQ(keys_of(single), (Keys{{4, 2}, {5, 2}, {6, 2}}));
}

TEST(GmSplineCurveTest, SpanOfEmptyCurveAndClearRestoresDefaults) {
  gmSplineCurve c;
  EXPECT_FALSE(c.query_span(nullptr, nullptr));
  EXPECT_EQ(c.evaluate(1.0), 0.0);
  c.insert(0, 1);
  c.insert(1, 2);
  EXPECT_FALSE(c.query_span(nullptr, nullptr));  // two keys make no node
  EXPECT_TRUE(c.set_head_key(0, 1));
  speech_setup(c);
  // Clearing resets the options as well as the keys, so a curve that is reused needs its set-up
  // again.
  c.clear();
  EXPECT_EQ(c.key_count(), 0);
  EXPECT_FALSE(c.phantom);
  EXPECT_EQ(c.head_extension, gmSplineCurve::EXTEND_MIRROR);
  EXPECT_EQ(c.slope_algorithm, gmSplineCurve::SLOPE_CENTRAL);
  // There is no key left to change, so the call reports failure.
  EXPECT_FALSE(c.set_tail_key(1, 1));
}

TEST(SampleSplineToLinearTest, ReplacesKeysWithEvenSamples) {
  gmSplineCurve spline;
  speech_setup(spline);
  spline.insert(0.0, 0.0);
  spline.insert(0.5, 1.0);
  spline.insert(2.0, 0.0);
  gmLinearCurve linear;
  // This key lies outside the sampled span and has to be gone after the conversion.
  linear.insert(-3.0, 99.0);
  double span = 0;
  // Four steps over a span of 2.0 give a step of 0.5 and five samples, both ends included.
  ASSERT_EQ(sampleSplineToLinear(&spline, &linear, 4, &span), 5);
  EXPECT_EQ(span, 2.0);
  ASSERT_EQ(linear.get_num_keys(), 5);
  int i = 0;
  for (const gmLinearCurve::Key* k = linear.get_head(); k; k = k->next, ++i) {
    EXPECT_DOUBLE_EQ(k->param, 0.5 * i);
    EXPECT_DOUBLE_EQ(k->value, spline.evaluate(0.5 * i));
  }
  EXPECT_DOUBLE_EQ(linear.evaluate(0.5), 1.0);
}

TEST(SampleSplineToLinearTest, NothingSampledWithoutCurveCountOrSpan) {
  gmSplineCurve empty;
  gmLinearCurve linear;
  linear.insert(1.0, 2.0);
  // The source is checked before the target is cleared, so the key inserted above survives.
  EXPECT_EQ(sampleSplineToLinear(&empty, &linear, 4), 0);
  EXPECT_EQ(linear.get_num_keys(), 1);
  gmSplineCurve spline;
  speech_setup(spline);
  spline.insert(0.0, 0.0);
  spline.insert(1.0, 1.0);
  EXPECT_EQ(sampleSplineToLinear(&spline, nullptr, 4), 0);
  EXPECT_EQ(sampleSplineToLinear(&spline, &linear, 0), 0);
  EXPECT_EQ(linear.get_num_keys(), 1);
  // A single step still samples both ends.
  EXPECT_EQ(sampleSplineToLinear(&spline, &linear, 1), 2);
}
