/*
 * Exercises several ways of turning a wanted parameter into a list of (example index, weight)
 * pairs, and the weight arithmetic beneath them. PointExampleSet supplies examples whose
 * parameters are plain points, and its blend() recomputes the point a weight list stands for, so a
 * prediction can be judged by its distance from the target. In the interpolator tests the set is
 * handed over by address through init(), then train() runs, then predictions are asked for; the
 * set therefore has to outlive the interpolator. Tests that compare or depend on random draws seed
 * the shared generator first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "gm/gm_rand15.h"
#include "synthesis/barycentric_interpolator.h"
#include "synthesis/example_set.h"
#include "synthesis/interpolation_weights.h"
#include "synthesis/interpolator_factory.h"
#include "synthesis/inverse_interpolation.h"
#include "synthesis/knn_interpolator.h"
#include "synthesis/rbf_interpolator.h"
#include "synthesis/synthesis_test_support.h"

namespace {

class PointExampleSet;

// An example at a fixed point; a blend's parameter is the weighted sum of its examples'
// points, so what a weight list "really" produces is known exactly.
class PointExample : public InterpolationExample {
 public:
  void getExampleParameter(std::vector<double>& parameter) override;
  // Filled in by createEmptyExample() alone; the examples a set is built from, and those made on
  // the stack, keep null. Not owned, so the set has to outlive the blend.
  const PointExampleSet* set = nullptr;
};

class PointExampleSet : public ExampleSet {
 public:
  // Gives example number i the weight list {i, 1}, so originals and blends can be mixed through
  // the same kind of list. The index is read before the push, which makes it the position the
  // example is about to take.
  explicit PointExampleSet(const std::vector<std::vector<double>>& points) {
    for (const std::vector<double>& p : points) {
      auto e = std::make_unique<PointExample>();
      e->parameter = p;
      e->weight = {{int(examples.size()), 1.0f}};
      examples.push_back(e.get());
      parameterBox.extend(p);
      _owned.push_back(std::move(e));
    }
  }
  // The new blend starts with all its weight on example 0 and carries the link that lets it be
  // measured. It does not go into _owned, so releasing it falls to the caller.
  InterpolationExample* createEmptyExample() override {
    auto* e = new PointExample;
    e->set = this;
    e->weight = {{0, 1.0f}};
    return e;
  }
  // Sums weight times point without normalising, so the weights decide the scale: four weights of
  // 0.25 over kCorners give (2.5, 2.5, 2.5). The set must hold an example, because the first one
  // fixes the dimension, and indices are used unchecked.
  std::vector<double> blend(const VecOfInterpWeight& weights) const {
    std::vector<double> p(examples.front()->parameter.size(), 0.0);
    for (const InterpWeight& w : weights)
      for (size_t c = 0; c < p.size(); ++c)
        p[c] += double(w.second) * examples[size_t(w.first)]->parameter[c];
    ++measurements;
    return p;
  }
  // Counts calls to blend(), that is, how often a parameter was evaluated; mutable because blend()
  // is const. One test resets it to pin down the cost of an optimisation.
  mutable int measurements = 0;

 private:
  std::vector<std::unique_ptr<PointExample>> _owned;
};

void PointExample::getExampleParameter(std::vector<double>& parameter) {
  if (set) parameter = set->blend(weight);
}

// Four corners of a tetrahedron.
const std::vector<std::vector<double>> kCorners = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}};

double weightOf(const VecOfInterpWeight& weights, int example) {
  double sum = 0.0;
  for (const InterpWeight& w : weights)
    if (w.first == example) sum += double(w.second);
  return sum;
}

double weightSum(const VecOfInterpWeight& weights) {
  double sum = 0.0;
  for (const InterpWeight& w : weights) sum += double(w.second);
  return sum;
}

// Plain Euclidean distance; b needs at least as many coordinates as a. The distances
// bruteForceNearest reports are the square root of this value.
double distance(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(s);
}

TEST(InterpolationWeightsTest, RandomWeightsSumToOneWithinTheirBand) {
  gm_srand15(3);
  std::vector<float> w;
  randomWeights(1, w);
  EXPECT_EQ(w, (std::vector<float>{1.0f}));
  for (int count = 2; count <= 8; ++count)
    for (int draw = 0; draw < 300; ++draw) {
      randomWeights(count, w);
      ASSERT_EQ(int(w.size()), count);
      EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0), 1.0, 1e-5);
      for (float v : w) {
        // The band reaches 0.02 beyond 0 and 1, so a blend may extrapolate slightly; the extra
        // 1e-6 absorbs float rounding.
        EXPECT_GE(v, -0.02f - 1e-6f);
        EXPECT_LE(v, 1.02f + 1e-6f);
      }
    }
}

TEST(InterpolationWeightsTest, InverseDistanceWeightsNeverDivideByZero) {
  struct Case {
    std::vector<float> distances;
    std::vector<float> expected;
  };
  // Subtracting the last reciprocal makes the farthest neighbour fade to 0: for 1, 2, 4 that is 1
  // - 0.25, 0.5 - 0.25 and 0.25 - 0.25, which already sum to 1. With equal distances, or one
  // alone, every difference is 0 and leaves no sum to divide by, so an even share is expected.
  const Case cases[] = {
      // 1/d - 1/d_last normalised: 0.75, 0.25, then the farthest 0.
      {{1, 2, 4}, {0.75f / 1.0f, 0.25f / 1.0f, 0.0f}},
      {{0, 2, 4}, {1, 0, 0}},                       // a neighbour at the query point is the answer
      {{0, 0, 3}, {0.5f, 0.5f, 0}},                 // two of them share it
      {{2, 2, 2}, {1.0f / 3, 1.0f / 3, 1.0f / 3}},  // none is nearer than another
      {{5}, {1}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<float> out;
    inverseDistanceWeights(c.distances, out);
    ASSERT_EQ(out.size(), c.expected.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_TRUE(std::isfinite(out[i]));
      EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << "entry " << i;
    }
  }
}

TEST(InterpolationWeightsTest, BlendingThroughWeightListsDropsZeroSums) {
  PointExample a, b, c;
  a.weight = {{0, 1.0f}};
  b.weight = {{0, -1.0f}, {2, 1.0f}};
  // The entry for -3 names no example and has to vanish, while 7 is kept although data holds three
  // elements: these indices refer to original examples, not to positions in data.
  c.weight = {{7, 1.0f}, {-3, 5.0f}};
  const std::vector<InterpolationExample*> data = {&a, &b, &c};
  VecOfInterpWeight out;
  std::vector<float> scratch;
  // Example 0 receives 0.5 - 0.5: exactly 0, left out; neighbours naming no data are skipped.
  blendExampleWeights(data, {{0, 0.5f}, {1, 0.5f}, {9, 1.0f}}, out, scratch);
  // Example 2 is left with 0.5 * 1, and scaling the list to a sum of 1 turns that into 1.0.
  // Neighbour 9 must not count towards that sum.
  EXPECT_EQ(out, (VecOfInterpWeight{{2, 1.0f}}));
  blendExampleWeights(data, {{2, 0.25f}, {0, 0.75f}}, out, scratch);
  EXPECT_EQ(out, (VecOfInterpWeight{{0, 0.75f}, {7, 0.25f}}));

  VecOfInterpWeight zero = {{0, 1.0f}, {1, -1.0f}};
  normalizeWeights(zero);
  EXPECT_EQ(zero, (VecOfInterpWeight{{0, 1.0f}, {1, -1.0f}}));
}

TEST(InterpolationWeightsTest, BruteForceNearestSortsAndKeepsTies) {
  PointExampleSet set({{4, 0}, {1, 0}, {-1, 0}, {9, 0}, {0, 3}});
  VecOfInterpWeight out;
  EXPECT_EQ(bruteForceNearest(out, 3, set.examples, {0, 0}), 3);
  // Distances are square roots of the Euclidean ones; 1 and -1 tie and keep their order.
  EXPECT_EQ(out, (VecOfInterpWeight{{1, 1.0f}, {2, 1.0f}, {4, std::sqrt(3.0f)}}));
  EXPECT_EQ(bruteForceNearest(out, 10, set.examples, {0, 0}), 5);
  EXPECT_EQ(out.back(), InterpWeight(3, 3.0f));
  EXPECT_EQ(bruteForceNearest(out, 2, set.examples, {0, 0, 0}), 0);  // no candidate fits
  EXPECT_EQ(bruteForceNearest(out, 0, set.examples, {0, 0}), 0);
}

TEST(RBFInterpolatorTest, AnExamplesOwnParameterGivesItAllTheWeight) {
  const std::vector<std::vector<double>> points = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10},
                                                   {5, 5, 5}, {8, -3, 2}, {-4, 6, 1}};
  PointExampleSet set(points);
  RBFInterpolator rbf;
  rbf.init(&set);
  ASSERT_TRUE(rbf.train());
  EXPECT_EQ(rbf.linearCoef().size1(), points.size());
  EXPECT_EQ(rbf.linearCoef().size2(), 4u);
  VecOfInterpWeight w;
  for (size_t k = 0; k < points.size(); ++k) {
    ASSERT_TRUE(rbf.predictInterpWeights(points[k], w));
    ASSERT_EQ(w.size(), points.size());
    for (size_t j = 0; j < points.size(); ++j)
      EXPECT_NEAR(w[j].second, j == k ? 1.0f : 0.0f, 1e-4f) << "example " << k << " weight " << j;
  }
  // Between the examples the weights are a partition of unity.
  ASSERT_TRUE(rbf.predictInterpWeights({2, 3, 1}, w));
  EXPECT_NEAR(weightSum(w), 1.0, 1e-5);
  // With no negative weight and a sum of 1, the blend stays inside the hull of the examples.
  for (const InterpWeight& e : w) EXPECT_GE(e.second, 0.0f);
}

TEST(RBFInterpolatorTest, ExamplesSpanningFewerDimensionsStillTrain) {
  // z is 0 for every example: the least-squares normal matrix is singular.
  const std::vector<std::vector<double>> points = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 0}};
  PointExampleSet set(points);
  RBFInterpolator rbf;
  rbf.init(&set);
  ASSERT_TRUE(rbf.train());
  VecOfInterpWeight w;
  for (size_t k = 0; k < points.size(); ++k) {
    ASSERT_TRUE(rbf.predictInterpWeights(points[k], w));
    EXPECT_NEAR(weightOf(w, int(k)), 1.0, 1e-4);
  }
  // The target lies 3 above the plane of the examples, a direction in which they do not vary, and
  // must still get weights that sum to 1.
  ASSERT_TRUE(rbf.predictInterpWeights({2, 2, 3}, w));
  EXPECT_NEAR(weightSum(w), 1.0, 1e-5);
}

TEST(RBFInterpolatorTest, RefusesWhatItCannotTrainOrAnswer) {
  AvTestLogCapture log;
  // Two examples at one point cannot each receive all the weight there, so training has to refuse
  // the set.
  PointExampleSet twins({{1, 2, 3}, {1, 2, 3}, {0, 0, 0}});
  RBFInterpolator rbf;
  rbf.init(&twins);
  EXPECT_FALSE(rbf.train());
  EXPECT_TRUE(logged(log, "share a parameter"));
  VecOfInterpWeight w = {{0, 0.5f}};
  EXPECT_FALSE(rbf.predictInterpWeights({1, 2, 3}, w));
  EXPECT_TRUE(logged(log, "not trained"));

  PointExampleSet none({});
  RBFInterpolator empty;
  empty.init(&none);
  EXPECT_FALSE(empty.train());

  PointExampleSet set(kCorners);
  RBFInterpolator good;
  good.init(&set);
  ASSERT_TRUE(good.train());
  EXPECT_FALSE(good.predictInterpWeights({1, 2}, w));
  EXPECT_TRUE(logged(log, "a parameter of 2 values for examples of 3"));
  EXPECT_FALSE(good.predictInterpWeights({1, NAN, 2}, w));
}

class KNNInterpolatorTest : public ::testing::Test {
 protected:
  PointExampleSet set{kCorners};
};

TEST_F(KNNInterpolatorTest, AFixedSeedReproducesTheTraining) {
  // Seeds right before training so that no draw made elsewhere shifts the sequence; the exact
  // comparison of a and b relies on it.
  auto train = [&](unsigned seed) {
    gm_srand15(seed);
    auto knn = std::make_unique<KNNInterpolator>(0.001f, 400);
    knn->init(&set);
    EXPECT_TRUE(knn->train());
    return knn;
  };
  auto a = train(11), b = train(11), c = train(12);
  ASSERT_EQ(a->resampleData().size(), b->resampleData().size());
  ASSERT_FALSE(a->resampleData().empty());
  for (size_t i = 0; i < a->resampleData().size(); ++i) {
    EXPECT_EQ(a->resampleData()[i]->parameter, b->resampleData()[i]->parameter);
    EXPECT_EQ(a->resampleData()[i]->weight, b->resampleData()[i]->weight);
  }
  EXPECT_NE(a->resampleData().front()->parameter, c->resampleData().front()->parameter);
  VecOfInterpWeight wa, wb;
  ASSERT_TRUE(a->predictInterpWeights({2, 3, 1}, wa));
  ASSERT_TRUE(b->predictInterpWeights({2, 3, 1}, wb));
  EXPECT_EQ(wa, wb);
}

TEST_F(KNNInterpolatorTest, ResamplesAreMeasuredBlendsKeptApart) {
  gm_srand15(5);
  // Asks for 600 blends but drops those too close to one already kept. The limit of 0.5 applies to
  // the square root of the distance, so kept blends are more than 0.25 apart.
  KNNInterpolator knn(0.5f, 600);
  knn.init(&set);
  ASSERT_TRUE(knn.train());
  const auto& samples = knn.resampleData();
  ASSERT_GT(samples.size(), 50u);
  EXPECT_LT(samples.size(), 600u);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Each blend's parameter is what its weights produce, and it mixes at most K examples.
    EXPECT_LE(samples[i]->weight.size(), 4u);
    EXPECT_LT(distance(samples[i]->parameter, set.blend(samples[i]->weight)), 1e-9);
    for (size_t j = 0; j < i; ++j)
      ASSERT_GT(std::sqrt(distance(samples[i]->parameter, samples[j]->parameter)), 0.5)
          << i << " and " << j;
  }
  EXPECT_EQ(knn.allData().size(), samples.size() + kCorners.size());
  EXPECT_EQ(knn.allData().back(), set.examples.back());

  // Training again adds to the blends kept.
  const size_t before = samples.size();
  ASSERT_TRUE(knn.train());
  EXPECT_GT(knn.resampleData().size(), before);

  KNNInterpolator keepAll(0.0f, 50);
  keepAll.init(&set);
  ASSERT_TRUE(keepAll.train());
  EXPECT_EQ(keepAll.resampleData().size(), 50u);
}

TEST_F(KNNInterpolatorTest, PredictionsApproachTheTargetAndHitExamples) {
  gm_srand15(21);
  KNNInterpolator knn(0.001f);
  knn.init(&set);
  ASSERT_TRUE(knn.train());
  VecOfInterpWeight w;
  // The coordinates of each target add up to at most 9, which puts it inside the tetrahedron
  // (limit 10), where weights between 0 and 1 can reach it.
  for (const std::vector<double>& target :
       {std::vector<double>{2, 2, 2}, {5, 1, 1}, {1, 6, 2}, {3, 3, 3}}) {
    ASSERT_TRUE(knn.predictInterpWeights(target, w));
    EXPECT_NEAR(weightSum(w), 1.0, 1e-5);
    EXPECT_LT(distance(set.blend(w), target), 1.0) << target[0] << " " << target[1];
  }
  // On an example the example itself is the nearest point, at distance 0.
  ASSERT_TRUE(knn.predictInterpWeights(kCorners[2], w));
  EXPECT_EQ(w, (VecOfInterpWeight{{2, 1.0f}}));
}

TEST_F(KNNInterpolatorTest, RefusesPointsBeforeTrainingAndOfOtherDimensions) {
  AvTestLogCapture log;
  KNNInterpolator knn(0.001f, 20);
  knn.init(&set);
  VecOfInterpWeight w;
  EXPECT_FALSE(knn.predictInterpWeights({1, 1, 1}, w));
  EXPECT_TRUE(logged(log, "not trained"));
  ASSERT_TRUE(knn.train());
  EXPECT_FALSE(knn.predictInterpWeights({1, 1}, w));
  EXPECT_TRUE(knn.predictInterpWeights({1, 1, 1}, w));

  PointExampleSet none({});
  KNNInterpolator empty(0.001f, 20);
  empty.init(&none);
  EXPECT_FALSE(empty.train());
}

TEST(InverseInterpolationTest, OptimisationBringsTheBlendToTheTarget) {
  PointExampleSet set({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}, {10, 10, 10}});
  InverseInterpolation inverse;
  EXPECT_EQ(inverse.numKNN, 8);
  inverse.init(&set);
  ASSERT_TRUE(inverse.train());
  VecOfInterpWeight w;
  for (const std::vector<double>& target :
       {std::vector<double>{2, 2, 2}, {6, 1, 1}, {5, 5, 5}, {1, 7, 0.5}}) {
    ASSERT_TRUE(inverse.predictInterpWeights(target, w));
    EXPECT_NEAR(weightSum(w), 1.0, 1e-4);
    EXPECT_LT(distance(set.blend(w), target), 0.3) << target[0] << " " << target[1];
  }
}

TEST(InverseInterpolationTest, AWeightListAlreadyOnTargetIsKept) {
  PointExampleSet set(kCorners);
  InverseInterpolation inverse;
  inverse.init(&set);
  ASSERT_TRUE(inverse.train());
  // Quarters are exact in binary, so the blend is exactly (2.5, 2.5, 2.5) and the error can be
  // compared with 0.
  VecOfInterpWeight w = {{0, 0.25f}, {1, 0.25f}, {2, 0.25f}, {3, 0.25f}};
  const std::vector<double> target = set.blend(w);
  EXPECT_EQ(inverse.parameterError(w, target), 0.0f);
  const VecOfInterpWeight before = w;
  set.measurements = 0;
  inverse.inverseBlendOptimize(w, target);
  EXPECT_EQ(w, before);
  // One measurement to start, two trials per weight until 13 weights brought nothing, and
  // after each of the three full passes one probe along the default direction.
  EXPECT_EQ(set.measurements, 1 + 13 * 2 + 3);

  // On an example: the zero distance puts all the weight there, and nothing can improve it.
  ASSERT_TRUE(inverse.predictInterpWeights(kCorners[1], w));
  EXPECT_NEAR(weightOf(w, 1), 1.0, 1e-6);
}

TEST(BarycentricInterpolatorTest, WeightsInsideTheFirstSimplexHoldingThePoint) {
  PointExampleSet set({{0, 0}, {3, 0}, {0, 3}, {3, 3}});
  BarycentricInterpolator barycentric;
  barycentric.init(&set);
  ASSERT_TRUE(barycentric.train());
  // Each entry is a dimension followed by the example indices of its corners, and the search
  // follows list order. Index 7 is beyond the four examples.
  barycentric.simplexList = {{2, {0, 1, 7}},  // names no example: passed over
                             {2, {0, 1, 2}},
                             {2, {1, 3, 2}}};
  VecOfInterpWeight w;
  ASSERT_TRUE(barycentric.predictInterpWeights({1, 1}, w));
  ASSERT_EQ(w.size(), 3u);
  for (const InterpWeight& e : w) EXPECT_NEAR(e.second, 1.0f / 3, 1e-6f);
  // In the triangle {0, 1, 2} the corner (0, 0) would need 1 - 2/3 - 2/3 = -1/3, so the search
  // moves on. The result is 2 and not 1, because the entry passed over still counts.
  EXPECT_EQ(barycentric.findSimplex({2, 2}), 2);
  ASSERT_TRUE(barycentric.predictInterpWeights({2, 2}, w));
  EXPECT_EQ(w.back().first, 2);
  EXPECT_NEAR(weightOf(w, 3), 1.0 / 3, 1e-6);

  // Outside every simplex, and on a shared edge, the weights stay as they were.
  w = {{0, 0.5f}};
  EXPECT_FALSE(barycentric.predictInterpWeights({5, 5}, w));
  // (1.5, 1.5) is halfway between examples 1 and 2, where the third corner's weight is 0 in both
  // triangles; a hit needs every weight above 0.
  EXPECT_FALSE(barycentric.predictInterpWeights({1.5, 1.5}, w));
  EXPECT_EQ(w, (VecOfInterpWeight{{0, 0.5f}}));
}

TEST(InterpolatorFactoryTest, MakesInterpolatorsByTypeName) {
  std::unique_ptr<DataInterpolator> knn(createDataInterpolator("KNN"));
  auto* k = dynamic_cast<KNNInterpolator*>(knn.get());
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->numKNN, 4);
  EXPECT_EQ(k->numSample, 5000);
  EXPECT_FLOAT_EQ(k->sampleDist, 0.001f);
  std::unique_ptr<DataInterpolator> inverse(createDataInterpolator("Inverse"));
  EXPECT_EQ(dynamic_cast<InverseInterpolation&>(*inverse).numKNN, 8);
  std::unique_ptr<DataInterpolator> rbf(createDataInterpolator("RBF"));
  EXPECT_NE(dynamic_cast<RBFInterpolator*>(rbf.get()), nullptr);
  std::unique_ptr<DataInterpolator> barycentric(createDataInterpolator("Barycentric"));
  EXPECT_NE(dynamic_cast<BarycentricInterpolator*>(barycentric.get()), nullptr);
  // Type names are matched with their case, and an unknown one yields null rather than a default
  // interpolator.
  for (const char* unknown : {"knn", "", "Nearest"})
    EXPECT_EQ(createDataInterpolator(unknown), nullptr);
}

}  // namespace
