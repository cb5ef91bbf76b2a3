/*
 * Checks how recorded motions are read as poses and how several motions are mixed into one. A
 * motion is wrapped as an example with a reference duration; a query in reference time is warped
 * to the motion's actual time, sampled on a skeleton and expressed relative to the motion's start
 * placement. ResampleMotion answers the same queries by combining examples through (index, weight)
 * pairs that refer to the set's motionData, so the set has to stay alive while a blend is used.
 * The bounding box tests cover growth, scaling, seeded random points and the numbering of grid
 * cells.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "gm/gm_rand15.h"
#include "synthesis/body_motion.h"
#include "synthesis/body_motion_frame.h"
#include "synthesis/example_bounding_box.h"
#include "synthesis/example_test_support.h"
#include "synthesis/motion_example.h"
#include "synthesis/motion_example_set.h"
#include "synthesis/resample_motion.h"
#include "synthesis/synthesis_test_support.h"

namespace {

// For a turn t about z, the components z and w hold sin(t/2) and cos(t/2), so doubling the
// arctangent returns t with its sign. The frame must have at least three joints.
float shoulderAngle(const BodyMotionFrame& frame) {
  // r_shoulder is the third joint of the body list and turns about z only.
  const GmQuat& q = frame.jointQuat[2];
  return 2.0f * std::atan2(q.z, q.w);
}

TEST(BodyMotionFrameTest, InterpolatesRootLinearlyAndRotationsBySlerp) {
  BodyMotionFrame a, b, out;
  a.rootPos = GmVec(0, 0, 0);
  b.rootPos = GmVec(2, 4, -6);
  a.jointQuat = {GmQuat(), GmQuat(GmVec(0, 0, 1), 1.0f)};
  // Joint 1 goes from +1 to -1 rad about z, so a quarter of the way is 1 - 0.25 * 2 = 0.5.
  b.jointQuat = {GmQuat(GmVec(0, 1, 0), 1.0f), GmQuat(GmVec(0, 0, 1), -1.0f)};

  ASSERT_TRUE(interpolateFrame(a, b, 0.25f, out));
  EXPECT_NEAR(out.rootPos.x, 0.5f, 1e-6f);
  EXPECT_NEAR(out.rootPos.z, -1.5f, 1e-6f);
  EXPECT_TRUE(sameQuat(out.jointQuat[0], GmQuat(GmVec(0, 1, 0), 0.25f)));
  EXPECT_TRUE(sameQuat(out.jointQuat[1], GmQuat(GmVec(0, 0, 1), 0.5f)));

  // In place, as the reach states call it.
  ASSERT_TRUE(interpolateFrame(a, b, 1.0f, a));
  EXPECT_TRUE(sameQuat(a.jointQuat[1], b.jointQuat[1]));

  AvTestLogCapture log;
  BodyMotionFrame shorter;
  shorter.jointQuat.resize(1);
  // A marker value: when the joint lists differ in length, even the root must stay untouched,
  // although it could have been interpolated.
  out.rootPos = GmVec(9, 9, 9);
  EXPECT_FALSE(interpolateFrame(b, shorter, 0.5f, out));
  EXPECT_EQ(out.rootPos.x, 9.0f);
  EXPECT_TRUE(logged(log, "different joints"));
}

TEST(ExampleBoundingBoxTest, ExtendsByPointsOfItsDimensionOnly) {
  ExampleBoundingBox box;
  box.extend({1, 2});
  box.extend({-1, 5});
  box.extend({100, 100, 100});  // another length: ignored
  EXPECT_EQ(box.dim, 2);
  EXPECT_EQ(box.minVec, (std::vector<double>{-1, 2}));
  EXPECT_EQ(box.maxVec, (std::vector<double>{1, 5}));

  // Scaling is about the centre: the second axis has centre 3.5 and half width 1.5, which grows to
  // 2.25 and gives 1.25 to 5.75.
  box.scaleBox(1.5f);
  EXPECT_EQ(box.minVec, (std::vector<double>{-1.5, 1.25}));
  EXPECT_EQ(box.maxVec, (std::vector<double>{1.5, 5.75}));
}

TEST(ExampleBoundingBoxTest, RandomPointsLieInTheBoxAndFollowTheSeed) {
  ExampleBoundingBox box;
  box.extend({0, -10, 5});
  // The third axis has no width, so each draw has to return exactly 5 there.
  box.extend({1, 10, 5});
  gm_srand15(17);
  std::vector<std::vector<double>> first;
  for (int i = 0; i < 200; ++i) {
    std::vector<double> p;
    box.randomPoint(p);
    ASSERT_EQ(p.size(), 3u);
    for (int c = 0; c < 3; ++c) {
      EXPECT_GE(p[size_t(c)], box.minVec[size_t(c)]);
      EXPECT_LE(p[size_t(c)], box.maxVec[size_t(c)]);
    }
    first.push_back(p);
  }
  gm_srand15(17);
  for (const std::vector<double>& expected : first) {
    std::vector<double> p;
    box.randomPoint(p);
    EXPECT_EQ(p, expected);
  }
}

TEST(ExampleBoundingBoxTest, GridNeighboursNumberCellsRowMajor) {
  ExampleBoundingBox box;
  box.extend({0, 0});
  box.extend({9.5, 9.5});
  std::vector<int> cells;
  // The box spans 9.5, so cells of size 1 make 10 per axis, and the point falls in row 2, column
  // 3: 2 * 10 + 3 = 23. The neighbours are rows 1 to 3 with columns 2 to 4.
  EXPECT_EQ(box.gridNeighbours({2.5, 3.5}, 1.0, cells), 23);
  EXPECT_EQ(cells, (std::vector<int>{12, 13, 14, 22, 23, 24, 32, 33, 34}));

  // Three axes: 27 cells with the own one in the middle.
  ExampleBoundingBox cube;
  cube.extend({0, 0, 0});
  cube.extend({4, 4, 4});
  const int own = cube.gridNeighbours({1.5, 2.5, 3.5}, 1.0, cells);
  // An extent of 4 gives five cells per axis, because the upper edge itself falls in a fifth one;
  // the result is 38.
  EXPECT_EQ(own, 1 * 25 + 2 * 5 + 3);
  ASSERT_EQ(cells.size(), 27u);
  EXPECT_EQ(cells[13], own);

  // Far outside the box, or with a tiny cell, the hash wraps without undefined behaviour.
  EXPECT_NE(cube.gridNeighbours({1e12, -1e12, 3}, 1e-6, cells), -1);
  EXPECT_EQ(cells.size(), 27u);
}

TEST(ExampleBoundingBoxTest, GridNeighboursRefuseWhatHasNoCells) {
  ExampleBoundingBox empty;
  ExampleBoundingBox box;
  box.extend({0, 0});
  box.extend({1, 1});
  struct Case {
    const ExampleBoundingBox* box;
    std::vector<double> point;
    double cell;
  };
  const Case cases[] = {
      {&empty, {0, 0}, 1.0}, {&box, {0.5}, 1.0}, {&box, {0.5, 0.5}, 0.0}, {&box, {0.5, 0.5}, -1.0}};
  for (const Case& c : cases) {
    // Starts non-empty to show that a refusal also clears the list, so a stale cell cannot be
    // taken for a neighbour.
    std::vector<int> cells = {7};
    EXPECT_EQ(c.box->gridNeighbours(c.point, c.cell, cells), -1);
    EXPECT_TRUE(cells.empty());
  }
  // A coordinate that is no number lands in a cell rather than converting undefined values.
  std::vector<int> cells;
  EXPECT_NE(box.gridNeighbours({NAN, 0.5}, 0.5, cells), -1);
}

class BodyMotionTest : public ExampleTest {};

TEST_F(BodyMotionTest, FramesAreRelativeToTheBaseTransformAndWarped) {
  ExampleMotionSpec spec;
  spec.name = "turned";
  spec.duration = 2.0;
  spec.start = GmVec(5, 0, 2);
  spec.heading = M_PI / 2;
  spec.shoulderAngle = 1.0;
  AvMotion* m = motion(spec);
  auto e = example(m, 1.0);  // the set's reference motion is half as long

  EXPECT_TRUE(sameQuat(e->baseRotation, exampleHeading(M_PI / 2), 1e-5f));
  EXPECT_NEAR(dist(e->baseTranslation, GmVec(5, 0, 2)), 0.0f, 1e-5f);

  BodyMotionFrame frame;
  const std::vector<SkJoint*> joints = bodyJoints();
  EXPECT_NEAR(e->getMotionFrame(0.5f, skeleton(), joints, frame), 0.5, 1e-9);
  ASSERT_EQ(frame.jointQuat.size(), joints.size());
  // The motion starts turned and at (5, 0, 2), but the frame is relative to that start, so a body
  // that does not walk shows no root rotation or offset.
  EXPECT_TRUE(sameQuat(frame.jointQuat[0], GmQuat()));
  EXPECT_NEAR(frame.rootPos.norm(), 0.0f, 1e-5f);
  EXPECT_NEAR(shoulderAngle(frame), 0.5f, 1e-5f);  // actual time 1 of 2

  // Past the reference duration the last instant, before the start the first.
  e->getMotionFrame(7.0f, skeleton(), joints, frame);
  EXPECT_NEAR(shoulderAngle(frame), 1.0f, 1e-4f);
  EXPECT_NEAR(e->getMotionFrame(-3.0f, skeleton(), joints, frame), 0.0, 1e-12);
  EXPECT_NEAR(shoulderAngle(frame), 0.0f, 1e-6f);

  // Nothing to capture: -1 and the frame as it was.
  frame.rootPos = GmVec(1, 2, 3);
  // The -1 sets failure apart from the 0 returned for a time before the start.
  EXPECT_EQ(e->getMotionFrame(0.5f, skeleton(), {}, frame), -1.0);
  EXPECT_EQ(frame.rootPos.y, 2.0f);
}

TEST_F(BodyMotionTest, RootMotionIsExpressedInTheStartHeading) {
  // Walking 3 u/s straight ahead while facing a quarter turn away is, in the start frame, the
  // same as walking 3 u/s along the unturned forward axis.
  ExampleMotionSpec straight = walkSpec("straight", 3, 0);
  ExampleMotionSpec turned = walkSpec("turned", 0, 0);
  turned.heading = M_PI / 2;
  // The velocity is turned along with the heading; with the heading alone the two walks would
  // differ in the start frame and the comparison would fail.
  turned.velocity = straight.velocity * exampleHeading(M_PI / 2);
  auto a = example(motion(turned), 1.0);
  auto b = example(motion(straight), 1.0);
  BodyMotionFrame fa, fb;
  a->getMotionFrame(0.5f, skeleton(), bodyJoints(), fa);
  b->getMotionFrame(0.5f, skeleton(), bodyJoints(), fb);
  EXPECT_NEAR(dist(fa.rootPos, fb.rootPos), 0.0f, 1e-4f);
  // The base transform is measured just after the start, 1 ms into the walk.
  EXPECT_NEAR(fb.rootPos.x, 1.5f - 0.003f, 1e-4f);
  EXPECT_TRUE(sameQuat(fa.jointQuat[0], fb.jointQuat[0]));
}

TEST_F(BodyMotionTest, BaseChannelsAreReadFromTheFrameAtTheWarpedTime) {
  ExampleMotionSpec spec = walkSpec("walk", 2.0, 0, 2.0);
  spec.start = GmVec(1, 0.5f, -1);
  spec.heading = 0.3;
  auto e = example(motion(spec), 1.0);
  // Reference 0.5 is actual 1.0: frame 15 of 31, key time 1.0.
  const GmVec p = e->getMotionBaseTranslation(0.5f, "base");
  // The walk gives 1 + 2 * 1.0 = 3. Unlike a frame's root, this value keeps the world placement,
  // start offset included.
  EXPECT_NEAR(p.x, 3.0f, 1e-5f);
  EXPECT_NEAR(p.y, 0.5f, 1e-6f);
  EXPECT_NEAR(p.z, -1.0f, 1e-6f);
  EXPECT_TRUE(sameQuat(e->getMotionBaseRotation(0.5f, "base"), exampleHeading(0.3)));
  // Another joint has no position channels and no rotation here.
  EXPECT_EQ(e->getMotionBaseTranslation(0.5f, "spine").norm(), 0.0f);
  EXPECT_TRUE(sameQuat(e->getMotionBaseRotation(0.5f, "spine"), GmQuat()));
  // The end maps onto the last frame.
  EXPECT_NEAR(e->getMotionBaseTranslation(1.0f, "base").x, 5.0f, 1e-5f);
}

TEST_F(BodyMotionTest, TimingQueriesFollowTheWarp) {
  ExampleMotionSpec spec = walkSpec("walk", 1, 0, 2.0);
  spec.stroke = 1.0;
  auto e = example(motion(spec), 1.0);
  EXPECT_NEAR(e->strokeEmphasisTime(), 0.5, 1e-9);
  EXPECT_DOUBLE_EQ(e->motionDuration(BodyMotionInterface::DurationReference), 1.0);
  EXPECT_DOUBLE_EQ(e->motionDuration(BodyMotionInterface::DurationActual), 2.0);
  EXPECT_DOUBLE_EQ(e->motionDuration(BodyMotionInterface::DurationType(7)), 0.0);
  EXPECT_NEAR(e->getRefDeltaTime(0.3f, 0.2f), 0.1, 1e-7);
  // Times before the start and past the end are included because the result has to stay in [0, 1):
  // even the exact end, 1.0, must give less than 1.
  for (float t : {-1.0f, 0.0f, 0.25f, 0.999f, 1.0f, 1.5f, 100.0f}) {
    const double percent = e->motionPercent(t);
    EXPECT_GE(percent, 0.0) << t;
    EXPECT_LT(percent, 1.0) << t;
  }
  EXPECT_NEAR(e->motionPercent(0.25f), 0.25, 1e-6);

  auto unset = example(motion(walkSpec("plain", 1, 0)), 1.0);
  EXPECT_EQ(unset->strokeEmphasisTime(), 0.0);
}

TEST_F(BodyMotionTest, SamplingLeavesTheMotionsOwnConnection) {
  AvMotion* m = motion(walkSpec("walk", 1, 0));
  std::unique_ptr<AvSkeleton> player(exampleTestSkeleton("player"));
  // Sampling is given the fixture's skeleton, a different one from player, so the motion's link to
  // player has to be in place afterwards, channel joints included.
  m->connect(player.get());
  auto e = example(m, 1.0);
  BodyMotionFrame frame;
  e->getMotionFrame(0.5f, skeleton(), bodyJoints(), frame);
  EXPECT_EQ(m->connected_skeleton(), player.get());
  EXPECT_EQ(m->channels().joint(0), player->search_joint("base"));

  // The same with no link beforehand: sampling must not leave one behind. It also frees the motion
  // of player, which ends with this test.
  m->disconnect();
  e->getMotionFrame(0.5f, skeleton(), bodyJoints(), frame);
  EXPECT_EQ(m->connected_skeleton(), nullptr);
  EXPECT_EQ(m->channels().joint(0), nullptr);
}

TEST_F(BodyMotionTest, FreeFrameCaptureKeepsTheWorldPlacement) {
  ExampleMotionSpec spec = walkSpec("walk", 2, 0);
  spec.start = GmVec(1, 0, 0);
  spec.shoulderAngle = 0.8;
  AvMotion* m = motion(spec);
  BodyMotionFrame frame;
  // This free function takes the time after the frame and returns a bool, unlike the method of the
  // same name. No start placement is removed: 1 + 2 * 0.5 = 2.
  ASSERT_TRUE(getMotionFrame(m, bodyJoints(), frame, 0.5f, skeleton()));
  EXPECT_NEAR(frame.rootPos.x, 2.0f, 1e-5f);
  EXPECT_NEAR(shoulderAngle(frame), 0.4f, 1e-5f);
  EXPECT_FALSE(getMotionFrame(m, {}, frame, 0.5f, skeleton()));
  EXPECT_FALSE(getMotionFrame(nullptr, bodyJoints(), frame, 0.5f, skeleton()));
}

// Two walks of one set: A raises the arm by +1 rad, B by -1 rad, A walks 2 u/s, B 4 u/s.
class ResampleMotionTest : public ExampleTest {
 protected:
  // Both examples share the reference length 1, while A lasts 1 and B lasts 2, so their warps
  // differ. In reference time the strokes fall at 0.25 and 0.75.
  void SetUp() override {
    ExampleMotionSpec a = walkSpec("a", 2, 0);
    a.shoulderAngle = 1.0;
    a.stroke = 0.25;
    ExampleMotionSpec b = walkSpec("b", 4, 90, 2.0);
    b.shoulderAngle = -1.0;
    b.stroke = 1.5;
    for (const ExampleMotionSpec& spec : {a, b}) {
      auto e = example(motion(spec), 1.0);
      e->weight = {{int(set.examples.size()), 1.0f}};
      set.addMotionExample(e.release());
    }
  }

  MotionExampleSet set;
};

TEST_F(ResampleMotionTest, OneFullWeightReproducesThatMotion) {
  for (int k = 0; k < 2; ++k) {
    ResampleMotion r(&set.motionData);
    r.weight = {{k, 1.0f}};
    MotionExample* m = set.motionExamples[size_t(k)];
    BodyMotionFrame expected, actual;
    const double te = m->getMotionFrame(0.4f, skeleton(), bodyJoints(), expected);
    EXPECT_DOUBLE_EQ(r.getMotionFrame(0.4f, skeleton(), bodyJoints(), actual), te);
    // No tolerance: a single weight of 1 must hand the motion through without any interpolation
    // rounding.
    EXPECT_EQ(dist(actual.rootPos, expected.rootPos), 0.0f);
    for (size_t j = 0; j < expected.jointQuat.size(); ++j)
      EXPECT_TRUE(sameQuat(actual.jointQuat[j], expected.jointQuat[j], 0.0f));
    EXPECT_EQ(
        dist(r.getMotionBaseTranslation(0.4f, "base"), m->getMotionBaseTranslation(0.4f, "base")),
        0.0f);
    EXPECT_TRUE(sameQuat(r.getMotionBaseRotation(0.4f, "base"),
                         m->getMotionBaseRotation(0.4f, "base"), 0.0f));
    for (auto type : {BodyMotionInterface::DurationActual, BodyMotionInterface::DurationReference})
      EXPECT_DOUBLE_EQ(r.motionDuration(type), m->motionDuration(type));
    EXPECT_DOUBLE_EQ(r.strokeEmphasisTime(), m->strokeEmphasisTime());
    EXPECT_DOUBLE_EQ(r.motionPercent(0.3f), m->motionPercent(0.3f));
    EXPECT_DOUBLE_EQ(r.getRefDeltaTime(0.3f, 0.1f), m->getRefDeltaTime(0.3f, 0.1f));
  }
}

TEST_F(ResampleMotionTest, EqualWeightsGiveTheHalfwayPose) {
  ResampleMotion r(&set.motionData);
  r.weight = {{0, 0.5f}, {1, 0.5f}};
  BodyMotionFrame frame, a, b;
  r.getMotionFrame(0.5f, skeleton(), bodyJoints(), frame);
  // The arms rise by +0.5 and -0.5 rad at half time: halfway is level.
  EXPECT_NEAR(shoulderAngle(frame), 0.0f, 1e-5f);
  set.motionExamples[0]->getMotionFrame(0.5f, skeleton(), bodyJoints(), a);
  set.motionExamples[1]->getMotionFrame(0.5f, skeleton(), bodyJoints(), b);
  EXPECT_NEAR(dist(frame.rootPos, (a.rootPos + b.rootPos) * 0.5f), 0.0f, 1e-5f);
  GmQuat from = a.jointQuat[0];
  EXPECT_TRUE(sameQuat(frame.jointQuat[0], slerp(from, b.jointQuat[0], 0.5f)));
  // Weighted sums, not normalised.
  EXPECT_NEAR(r.motionDuration(BodyMotionInterface::DurationActual), 1.5, 1e-12);
  EXPECT_NEAR(r.getMotionBaseTranslation(1.0f, "base").x, 0.5f * 2 + 0.5f * 8, 1e-4f);

  // The first entry has weight 0, so starting from it must not leave any of A's pose; the arm is
  // at B's -0.5.
  r.weight = {{0, 0.0f}, {1, 1.0f}};
  r.getMotionFrame(0.5f, skeleton(), bodyJoints(), frame);
  EXPECT_NEAR(shoulderAngle(frame), -0.5f, 1e-5f);
}

TEST_F(ResampleMotionTest, EntriesNamingNoMotionAreSkipped) {
  ResampleMotion r(&set.motionData);
  BodyMotionFrame frame;
  frame.rootPos = GmVec(7, 7, 7);
  r.weight.clear();
  EXPECT_EQ(r.getMotionFrame(0.5f, skeleton(), bodyJoints(), frame), -1.0);
  EXPECT_EQ(frame.rootPos.x, 7.0f);
  EXPECT_TRUE(sameQuat(r.getMotionBaseRotation(0.5f, "base"), GmQuat()));
  EXPECT_EQ(r.motionDuration(BodyMotionInterface::DurationActual), 0.0);

  // Index 5 lies past the two motions and -1 before them; their weights are dropped too, so the
  // duration is B's 2.0 and not a larger sum.
  r.weight = {{5, 1.0f}, {-1, 1.0f}, {1, 1.0f}};
  BodyMotionFrame expected;
  r.getMotionFrame(0.5f, skeleton(), bodyJoints(), frame);
  set.motionExamples[1]->getMotionFrame(0.5f, skeleton(), bodyJoints(), expected);
  EXPECT_NEAR(shoulderAngle(frame), shoulderAngle(expected), 1e-6f);
  EXPECT_DOUBLE_EQ(r.motionDuration(BodyMotionInterface::DurationActual), 2.0);
}

TEST_F(ResampleMotionTest, TheSetFindsExamplesAndMakesBlends) {
  EXPECT_EQ(set.parameterDim, 0);  // these examples carry no parameter
  EXPECT_EQ(set.getMotionExample("b"), set.motionExamples[1]);
  // Names match exactly: neither a change of case nor a trailing space finds the example.
  EXPECT_EQ(set.getMotionExample("B"), nullptr);
  EXPECT_EQ(set.getMotionExample("b "), nullptr);
  ASSERT_EQ(set.motionData.size(), 2u);
  // motionData lists the same objects through their interface, in the same order, so one index
  // names the same motion in both lists.
  EXPECT_EQ(set.motionData[1], static_cast<BodyMotionInterface*>(set.motionExamples[1]));

  std::unique_ptr<InterpolationExample> made(set.createEmptyExample());
  auto* r = dynamic_cast<ResampleMotion*>(made.get());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->weight, (VecOfInterpWeight{{0, 1.0f}}));
  EXPECT_EQ(r->motionDataRef, &set.motionData);
  EXPECT_EQ(r->motionProfile, nullptr);
}

TEST(MotionExampleSetTest, TakesTheDimensionOfTheFirstExample) {
  MotionExampleSet set;
  for (const std::vector<double>& p : {std::vector<double>{1, 2, 3}, {-1, 5, 0}}) {
    auto* e = new MotionExample;
    // The parameter has to be in place before the example is added, since adding reads it for the
    // dimension and the box.
    e->parameter = p;
    set.addMotionExample(e);
  }
  EXPECT_EQ(set.parameterDim, 3);
  EXPECT_EQ(set.parameterBox.minVec, (std::vector<double>{-1, 2, 0}));
  EXPECT_EQ(set.parameterBox.maxVec, (std::vector<double>{1, 5, 3}));
  EXPECT_EQ(set.examples.size(), 2u);
}

}  // namespace
