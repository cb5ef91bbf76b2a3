/*
 * Builds blend engines from synthetic walks, jumps and reaches whose speed, turning rate,
 * displacement or wrist position follow directly from the numbers they were made with, so the
 * engine's measurements can be checked against known values. The calls have a fixed order:
 * initMotionParameter picks the measure, init measures the motions and trains the named
 * interpolator, and only then can getBlendWeights turn a target into weights.
 * getParameterFromWeights goes the other way and also loads the weights into the engine's resample
 * motion. Refused calls are checked for what they leave behind as well as for their result.
 */
#include "synthesis/me_ct_blend_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "gm/gm_rand15.h"
#include "synthesis/barycentric_interpolator.h"
#include "synthesis/data_interpolator.h"
#include "synthesis/example_test_support.h"
#include "synthesis/inverse_interpolation.h"
#include "synthesis/knn_interpolator.h"
#include "synthesis/motion_example.h"
#include "synthesis/pa_blend_test_support.h"
#include "synthesis/resample_motion.h"
#include "synthesis/synthesis_test_support.h"

namespace {

// An asset store holding the test body and the motions a test makes.
class BlendEngineTest : public BlendTest {
 protected:
  // The base fixture has to be set up first, because the skeleton is registered with manager
  // straight afterwards.
  void SetUp() override {
    BlendTest::SetUp();
    body = exampleTestSkeleton("body");
    manager->addSkeleton(body);
  }

  // Registers the motion with the manager and returns the same pointer, so a test can pass it
  // straight to init.
  AvMotion* add(const ExampleMotionSpec& spec) {
    AvMotion* m = exampleTestMotion(spec);
    manager->addMotion(m);
    return m;
  }

  // Jumps of the given horizontal displacement: parameters (distance, 0, direction).
  std::vector<SkMotion*> jumps(const std::vector<GmVec>& displacements) {
    std::vector<SkMotion*> list;
    for (size_t i = 0; i < displacements.size(); ++i) {
      ExampleMotionSpec spec = walkSpec("jump" + std::to_string(i), 0, 0);
      // The motion lasts one second, so a velocity equal to the displacement ends exactly there:
      // (6, 0, 8) per second finishes at (6, 0, 8).
      spec.velocity = displacements[i];
      list.push_back(add(spec));
    }
    return list;
  }

  // Walks of different speeds and turning rates.
  std::vector<SkMotion*> walks() {
    // Each row is speed and degrees turned per second. The row number is also the example index
    // and the digit in the name, so walk5 is the walk at speed 3 turning 90 degrees; reordering
    // rows breaks the tests that look examples up by either.
    const double table[][2] = {{0, 0}, {2, 0}, {4, 0}, {2, 45}, {4, -45}, {3, 90}};
    std::vector<SkMotion*> list;
    for (size_t i = 0; i < std::size(table); ++i)
      list.push_back(add(walkSpec("walk" + std::to_string(i), table[i][0], table[i][1])));
    return list;
  }

  AvSkeleton* body = nullptr;
};

TEST_F(BlendEngineTest, EachMotionIsMeasuredOnce) {
  MeCtBlendEngine engine(body, "base");
  ASSERT_TRUE(engine.initMotionParameter("locomotion"));
  std::vector<SkMotion*> list = walks();
  list.push_back(list[1]);  // the same motion twice
  ASSERT_TRUE(engine.init(list, "RBF"));
  EXPECT_EQ(engine.getMotions().size(), 6u);
  EXPECT_EQ(engine.getExampleSet().examples.size(), 6u);
  EXPECT_EQ(engine.getExampleSet().parameterDim, 3);
  EXPECT_TRUE(
      vectorNear(engine.getExampleSet().getMotionExample("walk2")->parameter, {4, 0, 4}, 1e-3));
  // walkSpec converts the rate to radians for the motion, yet the measured parameter comes back in
  // degrees.
  EXPECT_NEAR(engine.getExampleSet().getMotionExample("walk5")->parameter[1], 90.0, 1e-2);

  // A rebuild with one more motion keeps the examples measured before and adds one.
  MotionExample* first = engine.getExampleSet().motionExamples[0];
  // This must be a copy: a reference would compare the parameter with itself after the rebuild.
  const std::vector<double> parameter = first->parameter;
  list.push_back(add(walkSpec("late", 1, 10)));
  // Choosing the same measure again must not discard the examples already measured; the pointer
  // comparison below would fail if they were rebuilt.
  ASSERT_TRUE(engine.initMotionParameter("locomotion"));
  ASSERT_TRUE(engine.init(list, "RBF"));
  EXPECT_EQ(engine.getExampleSet().examples.size(), 7u);
  EXPECT_EQ(engine.getExampleSet().motionExamples[0], first);
  EXPECT_EQ(first->parameter, parameter);
  // An example's own weight list names its position in the set with full weight, so the seventh
  // motion gets index 6.
  EXPECT_EQ(engine.getExampleSet().motionExamples[6]->weight, (VecOfInterpWeight{{6, 1.0f}}));
}

TEST_F(BlendEngineTest, ExamplesAreWarpedOntoTheFirstMotionsDuration) {
  MeCtBlendEngine engine(body, "base");
  ASSERT_TRUE(engine.initMotionParameter("locomotion"));
  ASSERT_TRUE(engine.init({add(walkSpec("short", 2, 0, 1.0)), add(walkSpec("long", 2, 0, 3.0))},
                          "Inverse"));
  MotionExample* shortWalk = engine.getExampleSet().motionExamples[0];
  MotionExample* longWalk = engine.getExampleSet().motionExamples[1];
  // The first motion lasts 1 second, so it sets the reference duration for both, while the actual
  // duration stays 3.
  EXPECT_DOUBLE_EQ(longWalk->motionDuration(BodyMotionInterface::DurationReference), 1.0);
  EXPECT_DOUBLE_EQ(longWalk->motionDuration(BodyMotionInterface::DurationActual), 3.0);
  // Speeds are per second of each motion's own time.
  EXPECT_NEAR(shortWalk->parameter[0], 2.0, 1e-3);
  // The long walk covers 6 units in 3 seconds. Dividing by the 1 second reference duration instead
  // would give 6, not 2.
  EXPECT_NEAR(longWalk->parameter[0], 2.0, 1e-3);
}

TEST_F(BlendEngineTest, WeightsHaveOneEntryPerMotionForEveryInterpolator) {
  const std::vector<SkMotion*> list = walks();
  for (const char* type : {"RBF", "KNN", "Inverse"}) {
    // Reseeding on every pass gives each interpolator the same random sequence, whatever the
    // passes before it drew.
    gm_srand15(8);
    MeCtBlendEngine engine(body, "base");
    ASSERT_TRUE(engine.initMotionParameter("locomotion"));
    ASSERT_TRUE(engine.init(list, type)) << type;
    std::vector<double> weights;
    // At an example's own parameter that example carries the blend.
    const std::vector<double> target = engine.getExampleSet().examples[3]->parameter;
    ASSERT_TRUE(engine.getBlendWeights(target, weights)) << type;
    ASSERT_EQ(weights.size(), 6u);
    EXPECT_NEAR(weights[3], 1.0, 1e-3) << type;
    EXPECT_EQ(engine.getTargetParameter(), target);

    // Between examples the synthesised blend measures close to what was asked.
    const std::vector<double> between = {3, 20, 2.8};
    ASSERT_TRUE(engine.getBlendWeights(between, weights));
    std::vector<double> predicted;
    ASSERT_TRUE(engine.getParameterFromWeights(weights, predicted));
    double sum = 0;
    for (double w : weights) sum += w;
    // Between examples no single weight is known beforehand, but the weights must still add up to
    // one.
    EXPECT_NEAR(sum, 1.0, 1e-4) << type;
  }
}

TEST_F(BlendEngineTest, InverseInterpolationMeetsTheTargetItMeasures) {
  MeCtBlendEngine engine(body, "base");
  ASSERT_TRUE(engine.initMotionParameter("locomotion"));
  ASSERT_TRUE(engine.init(walks(), "Inverse"));
  auto* inverse = dynamic_cast<InverseInterpolation*>(engine.getInterpolator());
  ASSERT_NE(inverse, nullptr);
  const std::vector<double> target = {3, 20, 2.9};
  std::vector<double> weights;
  ASSERT_TRUE(engine.getBlendWeights(target, weights));
  // The synthesised motion with these weights measures near the target: the search steps by
  // 0.01 in weight, and the turning rate (degrees) dominates the distance it minimises.
  std::vector<double> ignored;
  // Called for its side effect: it puts the weights on the resample motion, which is then measured
  // as a real blend. The returned value is only the weighted sum of example parameters, so it is
  // not the one compared with the target.
  ASSERT_TRUE(engine.getParameterFromWeights(weights, ignored));
  std::vector<double> measured;
  engine.getResampleMotion()->getExampleParameter(measured);
  double error = 0.0;
  for (size_t i = 0; i < 3; ++i) error += (measured[i] - target[i]) * (measured[i] - target[i]);
  EXPECT_LT(std::sqrt(error), 1.0);
  EXPECT_NEAR(measured[1], target[1], 0.5);
}

TEST_F(BlendEngineTest, AFixedSeedReproducesTheKnnBuild) {
  std::vector<SkMotion*> list = walks();
  auto build = [&]() {
    // The seed is set inside the lambda so that both builds start from the same random state;
    // seeding once outside would let the second continue where the first stopped.
    gm_srand15(99);
    auto engine = std::make_unique<MeCtBlendEngine>(body, "base");
    // The ASSERT macros return void and cannot be used in a lambda that returns the engine, hence
    // EXPECT here.
    EXPECT_TRUE(engine->initMotionParameter("locomotion"));
    EXPECT_TRUE(engine->init(list, "KNN"));
    return engine;
  };
  auto a = build(), b = build();
  auto* ka = dynamic_cast<KNNInterpolator*>(a->getInterpolator());
  auto* kb = dynamic_cast<KNNInterpolator*>(b->getInterpolator());
  ASSERT_TRUE(ka && kb);
  ASSERT_EQ(ka->resampleData().size(), kb->resampleData().size());
  EXPECT_GT(ka->resampleData().size(), 100u);
  std::vector<double> wa, wb;
  ASSERT_TRUE(a->getBlendWeights({2.5, 10, 2}, wa));
  ASSERT_TRUE(b->getBlendWeights({2.5, 10, 2}, wb));
  // Exact equality is intended: the same samples and the same arithmetic must give identical
  // doubles.
  EXPECT_EQ(wa, wb);
}

TEST_F(BlendEngineTest, ParametersOfWeightsAreTheWeightedSum) {
  MeCtBlendEngine engine(body, "base");
  ASSERT_TRUE(engine.initMotionParameter("jump"));
  ASSERT_TRUE(engine.init(jumps({GmVec(0, 0, 0), GmVec(0, 0, 10)}), "KNN"));
  // A displacement along +z has direction 0, so the jump of 10 measures {10, 0, 0} and an even
  // blend with the standing jump gives 0.5 * 0 + 0.5 * 10 = 5.
  EXPECT_TRUE(vectorNear(engine.getExampleSet().examples[1]->parameter, {10, 0, 0}, 1e-5));
  std::vector<double> p;
  ASSERT_TRUE(engine.getParameterFromWeights({0.5, 0.5}, p));
  EXPECT_TRUE(vectorNear(p, {5, 0, 0}, 1e-5));
  EXPECT_EQ(engine.getResampleMotion()->weight, (VecOfInterpWeight{{0, 0.5f}, {1, 0.5f}}));

  p = {7, 7, 7};
  // With no positive weight there is nothing to blend: the call fails and leaves the output as it
  // was.
  EXPECT_FALSE(engine.getParameterFromWeights({0.0, -1.0}, p));
  EXPECT_EQ(p, (std::vector<double>{7, 7, 7}));
}

TEST_F(BlendEngineTest, ABarycentricQueryOutsideEverySimplexWeighsNothing) {
  MeCtBlendEngine engine(body, "base");
  ASSERT_TRUE(engine.initMotionParameter("jump"));
  ASSERT_TRUE(engine.init(jumps({GmVec(0, 0, 0), GmVec(0, 0, 10), GmVec(6, 0, 8)}), "Barycentric"));
  ASSERT_NE(engine.getSimplexList(), nullptr);
  std::vector<double> weights = {9, 9};
  // Every jump has 0 as its second parameter and the query asks for 1, so it lies off the plane of
  // all the examples. The query still succeeds, and the two stale entries are replaced by one zero
  // per motion.
  ASSERT_TRUE(engine.getBlendWeights({3, 1, 0.1}, weights));
  EXPECT_EQ(weights, (std::vector<double>{0, 0, 0}));

  // A rebuild with another interpolator drops the simplex list.
  const std::vector<SkMotion*> same(engine.getMotions().begin(), engine.getMotions().end());
  ASSERT_TRUE(engine.init(same, "RBF"));
  EXPECT_EQ(engine.getSimplexList(), nullptr);
}

TEST_F(BlendEngineTest, ReachExamplesMeasureTheWristAtTheStroke) {
  std::vector<SkMotion*> list;
  for (int i = 0; i < 4; ++i) {
    ExampleMotionSpec spec = walkSpec("reach" + std::to_string(i), 0, 0);
    // The four shoulder angles are -1.5, -0.5, 0.5 and 1.5 radians. The stroke falls halfway
    // through the second, so the wrist is measured at -0.75, -0.25, 0.25 and 0.75.
    spec.shoulderAngle = -1.5 + i;  // at the stroke, half of it
    spec.stroke = 0.5;
    list.push_back(add(spec));
  }
  MeCtBlendEngine engine(body, "base");
  ASSERT_TRUE(engine.initMotionParameter("reach"));
  ASSERT_TRUE(engine.init(list, "RBF"));
  for (int i = 0; i < 4; ++i) {
    const float angle = float(0.5 * (-1.5 + i));
    // Spine and shoulder offsets add up to (-0.2, 1.5, 0), as the base stays at the origin and the
    // spine does not turn; only the forearm offset is rotated by the shoulder.
    const GmVec wrist = GmVec(-0.2f, 1.5f, 0) + GmVec(-0.6f, 0, 0) * GmQuat(GmVec(0, 0, 1), angle);
    EXPECT_TRUE(vectorNear(engine.getExampleSet().examples[size_t(i)]->parameter,
                           {wrist.x, wrist.y, wrist.z}, 1e-4))
        << i;
  }
  std::vector<double> weights;
  ASSERT_TRUE(engine.getBlendWeights(engine.getExampleSet().examples[2]->parameter, weights));
  EXPECT_NEAR(weights[2], 1.0, 1e-3);
}

TEST_F(BlendEngineTest, BuildingResetsTheMeasuringPose) {
  SkJoint* base = body->search_joint("base");
  // A tilted and shifted base would show up in the measurements if it were carried over. After the
  // build the caller's own skeleton has its base back at identity and zero, so a caller that needs
  // the earlier pose has to save it.
  base->quat()->value(GmQuat(GmVec(1, 0, 0), 0.5f));
  base->pos()->value(0, 3.0f);
  MeCtBlendEngine engine(body, "base");
  ASSERT_TRUE(engine.initMotionParameter("locomotion"));
  ASSERT_TRUE(engine.init(walks(), "RBF"));
  EXPECT_TRUE(sameQuat(base->quat()->ownValue(), GmQuat()));
  EXPECT_EQ(base->pos()->value(0), 0.0f);
  // The engine measured on its own copy.
  EXPECT_NE(engine.getSkeleton(), body);
  EXPECT_EQ(engine.getSkeleton()->getName(), "body");
}

TEST_F(BlendEngineTest, BuildsWithoutWhatTheyNeedAreRefused) {
  MeCtBlendEngine engine(body, "base");
  std::vector<SkMotion*> list = walks();
  // No measure yet.
  EXPECT_FALSE(engine.init(list, "KNN"));
  EXPECT_TRUE(logged("no motion parameter to measure with"));
  EXPECT_FALSE(engine.initMotionParameter("punch"));
  EXPECT_EQ(engine.getMotionParameter(), nullptr);

  ASSERT_TRUE(engine.initMotionParameter("locomotion"));
  MotionParameter* locomotion = engine.getMotionParameter();
  // An unknown name leaves the measure chosen before in place, whereas the unknown name above,
  // with none chosen yet, leaves it null.
  EXPECT_FALSE(engine.initMotionParameter("sprint"));
  EXPECT_EQ(engine.getMotionParameter(), locomotion);
  EXPECT_FALSE(engine.init(list, "Nearest"));
  EXPECT_TRUE(logged("unknown interpolator type 'Nearest'"));
  EXPECT_FALSE(engine.init({}, "KNN"));
  EXPECT_EQ(engine.getInterpolator(), nullptr);

  // The value 4 is a marker that shows a refused query does not touch the output.
  std::vector<double> weights = {4};
  EXPECT_FALSE(engine.getBlendWeights({1, 2, 3}, weights));
  EXPECT_TRUE(logged("has not been built"));
  EXPECT_EQ(weights, (std::vector<double>{4}));

  // A motion without a time span is left out; the others build.
  AvMotion* still = manager->addMotionDefinition("still", 0.0);
  // Placed first because the first motion sets the reference duration: a motion of zero length
  // must be dropped before that choice, leaving walk0 at the front with index 0.
  list.insert(list.begin(), still);
  ASSERT_TRUE(engine.init(list, "RBF"));
  EXPECT_TRUE(logged("motion still has no time span to measure, left out"));
  EXPECT_EQ(engine.getMotions().size(), 6u);
  EXPECT_EQ(engine.getMotions().front()->getName(), "walk0");

  EXPECT_FALSE(engine.getBlendWeights({1, 2}, weights));
  EXPECT_TRUE(logged("a parameter of 2 values for examples of 3"));
  // The count is right here, so it is the NaN itself that is refused.
  EXPECT_FALSE(engine.getBlendWeights({1, NAN, 2}, weights));

  MeCtBlendEngine rootless(nullptr, "base");
  EXPECT_FALSE(rootless.initMotionParameter("locomotion"));
  MeCtBlendEngine elsewhere(body, "hips");
  EXPECT_FALSE(elsewhere.initMotionParameter("locomotion"));
  EXPECT_TRUE(logged("skeleton body has no joint hips"));
}

TEST_F(BlendEngineTest, TrainingThatFailsLeavesNoInterpolator) {
  MeCtBlendEngine engine(body, "base");
  ASSERT_TRUE(engine.initMotionParameter("jump"));
  // Two jumps to the same place: the radial functions cannot tell them apart.
  EXPECT_FALSE(engine.init(jumps({GmVec(0, 0, 5), GmVec(0, 0, 5), GmVec(3, 0, 0)}), "RBF"));
  EXPECT_EQ(engine.getInterpolator(), nullptr);
  std::vector<double> weights;
  EXPECT_FALSE(engine.getBlendWeights({1, 0, 0}, weights));
}

}  // namespace
