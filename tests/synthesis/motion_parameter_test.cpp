/*
 * Checks the measures that reduce a motion to a short vector: locomotion, jump and reach point.
 * Motions are generated from specs, wrapped as examples and measured through the example's
 * getMotionParameter, which goes through the measure set in motionParameterFunc. Blends and single
 * poses are handed to a measure directly. Degenerate inputs, such as an empty blend or a missing
 * joint, are expected to give zeros and not an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "synthesis/example_test_support.h"
#include "synthesis/jump_parameter.h"
#include "synthesis/locomotion_parameter.h"
#include "synthesis/motion_example_set.h"
#include "synthesis/motion_measures.h"
#include "synthesis/reach_motion_parameter.h"
#include "synthesis/resample_motion.h"
#include "synthesis/synthesis_test_support.h"

namespace {

class MotionParameterTest : public ExampleTest {
 protected:
  // The parameter of a motion measured as the only example of its set.
  std::vector<double> measure(MotionParameter& measure, const ExampleMotionSpec& spec) {
    AvMotion* m = motion(spec);
    auto e = example(m, m->duration());
    // The example refers to the caller's measure by plain pointer, which holds because the example
    // is destroyed on return, before the measure.
    e->motionParameterFunc = &measure;
    std::vector<double> parameter;
    e->getMotionParameter(parameter);
    return parameter;
  }
};

TEST_F(MotionParameterTest, LocomotionMeasuresSpeedTurningAndSideways) {
  LocomotionParameter locomotion(skeleton(), bodyJoints(), "base");
  struct Case {
    const char* name;
    GmVec velocity;
    double duration;
    std::vector<double> expected;  // speed, degrees per second, speed along x
  };
  // The first value is a magnitude and the third is signed, which is how backward is told from
  // forward: both have speed 50, with -50 and 50 along x. Sideways motion has speed but nothing
  // along x.
  const Case cases[] = {
      {"forward", GmVec(50, 0, 0), 2.0, {50, 0, 50}},  // 100 units in 2 s
      {"backward", GmVec(-50, 0, 0), 2.0, {50, 0, -50}},
      {"sideways", GmVec(0, 0, 20), 1.0, {20, 0, 0}},
      {"standing", GmVec(0, 0, 0), 1.0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    ExampleMotionSpec spec = walkSpec(c.name, 0, 0, c.duration);
    spec.velocity = c.velocity;
    EXPECT_TRUE(vectorNear(measure(locomotion, spec), c.expected, 1e-3)) << c.name;
  }
}

TEST_F(MotionParameterTest, TurningIsMeasuredInDegreesPerSecondAcrossTheHalfTurn) {
  LocomotionParameter locomotion(skeleton(), bodyJoints(), "base");
  EXPECT_NEAR(measure(locomotion, walkSpec("quarter", 0, 90))[1], 90.0, 1e-2);
  EXPECT_NEAR(measure(locomotion, walkSpec("back", 0, -45, 2.0))[1], -45.0, 1e-2);

  // From 175 degrees at 10 degrees per second, one sample step crosses from 179 to -179: that
  // step counts as no change (not -358), the four others as 2 degrees each.
  ExampleMotionSpec crossing = walkSpec("crossing", 0, 10);
  // The spec's heading is in radians, while the turning rate passed to walkSpec is in degrees per
  // second.
  crossing.heading = 175.0 * M_PI / 180.0;
  EXPECT_NEAR(measure(locomotion, crossing)[1], 8.0, 1e-2);
}

TEST_F(MotionParameterTest, JumpMeasuresDistanceHeightAndDirection) {
  JumpParameter jump(skeleton(), bodyJoints(), "base");
  ExampleMotionSpec spec = walkSpec("jump", 0, 0);
  spec.velocity = GmVec(3, 2, 4);
  spec.stroke = 0.5;
  const std::vector<double> p = measure(jump, spec);
  // Over 1 s the ground distance is sqrt(3 * 3 + 4 * 4) = 5, and the climb up to the stroke at 0.5
  // is 2 * 0.5 = 1. The direction is the arcsine of x over distance, asin(3 / 5).
  EXPECT_TRUE(vectorNear(p, {5.0, 1.0, std::asin(0.6)}, 1e-5));

  ExampleMotionSpec still = walkSpec("still", 0, 0);
  // With no distance the direction would be 0 / 0; it is measured as 0.
  EXPECT_TRUE(vectorNear(measure(jump, still), {0, 0, 0}, 1e-9));
}

TEST_F(MotionParameterTest, MotionsWithoutTimeOrBaseMeasureZero) {
  LocomotionParameter locomotion(skeleton(), bodyJoints(), "base");
  // A blend naming no motion has no duration: nothing is sampled and nothing divides by 0.
  MotionExampleSet set;
  ResampleMotion empty(&set.motionData);
  empty.weight.clear();
  std::vector<double> p;
  locomotion.getMotionParameter(&empty, p);
  EXPECT_TRUE(vectorNear(p, {0, 0, 0}, 0.0));

  LocomotionParameter elsewhere(skeleton(), bodyJoints(), "no_such_joint");
  EXPECT_TRUE(vectorNear(measure(elsewhere, walkSpec("walk", 5, 30)), {0, 0, 0}, 0.0));
}

TEST_F(MotionParameterTest, ABlendMeasuresTheSameWhateverTheLastBitOfItsWeights) {
  // The blend's reference duration is its weight times the walk's: a hair under or over 1
  // must not change which instants are sampled.
  MotionExampleSet set;
  AvMotion* m = motion(walkSpec("walk", 2, 30));
  set.addMotionExample(example(m, 1.0).release());
  LocomotionParameter locomotion(skeleton(), bodyJoints(), "base");
  // The two float neighbours of 1 stand for rounding in the weight. If a count of five sample
  // steps were truncated, 4.9999997 would become 4 and the measured values would shift.
  for (float weight : {1.0f, std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 2.0f)}) {
    ResampleMotion blend(&set.motionData);
    blend.weight = {{0, weight}};
    std::vector<double> p;
    locomotion.getMotionParameter(&blend, p);
    EXPECT_TRUE(vectorNear(p, {2, 30, 2}, 1e-3)) << weight;
  }
}

TEST_F(MotionParameterTest, AnUnknownAxisIsReportedAndReadAsX) {
  AvMotion* m = motion(walkSpec("walk", 5, 0));
  auto e = example(m, m->duration());
  AvTestLogCapture log;
  EXPECT_NEAR(getMotionAxisSpeed("W", e.get(), "base"), 5.0f, 1e-4f);
  EXPECT_TRUE(logged(log, "Bad axis specified 'W', defaulting to use the X-axis."));
  // A lower-case axis name is accepted. The walk runs along x, so 0 here shows that z is really
  // read and not replaced by the default.
  EXPECT_NEAR(getMotionAxisSpeed("z", e.get(), "base"), 0.0f, 1e-6f);
}

class ReachParameterTest : public ExampleTest {
 protected:
  ReachMotionParameter reach() {
    return ReachMotionParameter(skeleton(), bodyJoints(), joint("r_wrist"), joint("base"));
  }

  // The wrist in the base's frame with the shoulder turned by angle about z.
  static GmVec wristFromBase(float angle) {
    // The shoulder sits at (-0.2, 1.5, 0) from the base and the arm reaches 0.6 along negative x,
    // so an angle of 0 puts the wrist at (-0.8, 1.5, 0). The vector stands left of the rotation in
    // this library's product.
    return GmVec(-0.2f, 1.5f, 0) + GmVec(-0.6f, 0, 0) * GmQuat(GmVec(0, 0, 1), angle);
  }

  BodyMotionFrame pose(const GmVec& root, double heading, float shoulder) {
    BodyMotionFrame frame;
    frame.rootPos = root;
    // Rotations follow the order of bodyJoints: entry 0 turns the base and entry 2 the shoulder.
    // The others keep the default rotation.
    frame.jointQuat.assign(bodyJoints().size(), GmQuat());
    frame.jointQuat[0] = exampleHeading(heading);
    frame.jointQuat[2] = GmQuat(GmVec(0, 0, 1), shoulder);
    return frame;
  }
};

TEST_F(ReachParameterTest, TheReachPointIsInTheRootFrameWhereverTheRootStands) {
  ReachMotionParameter measure = reach();
  for (float shoulder : {0.0f, 0.7f, -1.2f}) {
    // Computed from the shoulder alone, outside the placement loop: moving or turning the root
    // must leave the reach point unchanged.
    const GmVec expected = wristFromBase(shoulder);
    for (const auto& placement :
         {std::make_pair(GmVec(0, 0, 0), 0.0), std::make_pair(GmVec(30, -2, 7), 1.1),
          std::make_pair(GmVec(-5, 0, 100), -2.5)}) {
      std::vector<double> p;
      measure.getPoseParameter(pose(placement.first, placement.second, shoulder), p);
      EXPECT_TRUE(vectorNear(p, {expected.x, expected.y, expected.z}, 1e-4))
          << "shoulder " << shoulder << " heading " << placement.second;
    }
  }
}

TEST_F(ReachParameterTest, AMotionIsMeasuredAtItsStroke) {
  ExampleMotionSpec spec = walkSpec("reach", 1, 20);
  spec.shoulderAngle = 1.0;
  spec.stroke = 0.5;
  AvMotion* m = motion(spec);
  auto e = example(m, 1.0);
  ReachMotionParameter measure = reach();
  e->motionParameterFunc = &measure;
  std::vector<double> p;
  e->getMotionParameter(p);
  // The shoulder turns to 1 radian over the motion, so at the stroke, halfway, it stands at 0.5.
  // The walk's own speed and turning drop out because the point is taken in the root's frame.
  const GmVec expected = wristFromBase(0.5f);
  EXPECT_TRUE(vectorNear(p, {expected.x, expected.y, expected.z}, 1e-4));
}

TEST_F(ReachParameterTest, WithoutItsJointsTheReachIsZero) {
  ReachMotionParameter blind(skeleton(), bodyJoints(), nullptr, joint("base"));
  // Starts with two stale values to show that the result replaces the vector's contents and sets
  // its size to three, even when nothing can be measured.
  std::vector<double> p = {1, 2};
  blind.getPoseParameter(pose(GmVec(), 0, 0.3f), p);
  EXPECT_EQ(p, (std::vector<double>{0, 0, 0}));
}

TEST_F(ReachParameterTest, PosingClampsTheRootAndFindsTheNamedJoint) {
  ReachMotionParameter measure = reach();
  SkJoint* base = joint("base");
  // Limits are switched on for axis 1 alone, so the height 9 is clamped to 1 while 4 and -3 pass
  // through.
  base->pos()->limits(1, true);
  base->pos()->setLimits(1, -1.0f, 1.0f);
  BodyMotionFrame frame = pose(GmVec(4, 9, -3), 0, 0);
  EXPECT_EQ(measure.setMotionFrame(frame, "r_wrist"), joint("r_wrist"));
  EXPECT_EQ(base->pos()->value(0), 4.0f);
  EXPECT_EQ(base->pos()->value(1), 1.0f);
  EXPECT_EQ(base->pos()->value(2), -3.0f);
  // The global matrices are already updated on return, so a caller can read the returned joint's
  // world position at once.
  EXPECT_TRUE(skeleton()->global_matrices_uptodate());
  EXPECT_EQ(measure.setMotionFrame(frame, "l_wrist"), nullptr);

  // A frame of fewer rotations poses fewer joints and reads nothing past its end.
  frame.jointQuat.resize(1);
  EXPECT_EQ(measure.setMotionFrame(frame, "r_ankle"), joint("r_ankle"));
}

}  // namespace
