/*
 * Checks how a blend state turns parameters into motion weights and back, along with the lists and
 * time mappings this rests on. One parameter interpolates between neighbouring motions, two use
 * triangles and three use tetrahedrons; a point outside is moved to the nearest point of the
 * covered region. Many tests go round the loop, feeding the weights to getParametersFromWeights
 * and comparing the result with the requested point or its projection. Weights are listed in the
 * order the motions were added, whatever order a triangle or tetrahedron names them in. The
 * remaining tests cover name lookups, copying, events and the closest-point geometry.
 */
#include "synthesis/pa_blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "skeleton/av_motion_event.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/pa_blend_test_support.h"

namespace {

using PABlendTest = BlendTest;

// At 1.5 the neighbours are mid (1) and fast (2), which share the weight equally. Outside [0, 2]
// the end motion takes it all, so the way back yields the clamped value: -3 gives weights {1, 0,
// 0} and then 0.
TEST_F(PABlendTest, OneParameterInterpolatesBetweenEnclosingMotions) {
  auto walk = makeState<AvAnimationBlend1D>("walk", {{"slow", 0}, {"mid", 1}, {"fast", 2}});
  AvAnimationBlend1D& state = *walk;
  struct Row {
    double x;
    std::vector<double> weights;
  };
  const std::vector<Row> rows = {
      {1.5, {0, 0.5, 0.5}}, {1.0, {0, 1, 0}},    {-3.0, {1, 0, 0}},
      {7.0, {0, 0, 1}},     {0.25, {0.75, 0.25, 0}}, {2.0, {0, 0, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.x);
    std::vector<double> weights;
    ASSERT_TRUE(state.getWeightsFromParameters(row.x, weights));
    EXPECT_TRUE(weightsNear(weights, row.weights));
    // Starts outside the range of valid answers, so a call that wrote nothing would fail the
    // comparison.
    float back = -1;
    state.getParametersFromWeights(back, weights);
    EXPECT_NEAR(back, std::clamp(row.x, 0.0, 2.0), 1e-6);
  }
}

// Two motions at the same parameter leave an interval of width zero, and interpolating over it
// would divide by that width. For the pair at 1 the second motion gets the whole weight.
TEST_F(PABlendTest, EqualParametersNeverDivideByZeroAndTheLaterMotionWins) {
  auto pair = makeState<AvAnimationBlend1D>("pair", {{"a", 1}, {"b", 1}});
  std::vector<double> weights;
  ASSERT_TRUE(pair->getWeightsFromParameters(1.0, weights));
  EXPECT_TRUE(weightsNear(weights, {0, 1}));
  // Below a pair of equal smallest parameters the whole weight goes to one of them.
  auto low = makeState<AvAnimationBlend1D>("low", {{"a", 0}, {"b", 0}, {"c", 2}});
  // Covers below, on, above the equal pair and beyond the last motion. Only a finite, non-negative
  // list summing to 1 is required here, not which of the two equal motions is chosen.
  for (double x : {-3.0, 0.0, 1.0, 5.0}) {
    SCOPED_TRACE(x);
    ASSERT_TRUE(low->getWeightsFromParameters(x, weights));
    double sum = 0;
    for (double w : weights) {
      EXPECT_TRUE(std::isfinite(w));
      EXPECT_GE(w, 0.0);
      sum += w;
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
  }
}

// Parameters of any magnitude are enclosed: neighbours are not searched from fixed bounds.
TEST_F(PABlendTest, LargeParametersStillInterpolate) {
  // 15000 is halfway between the two, and -20000 lies below the smaller by more than the whole
  // range, which still has to end on the first motion.
  auto state = makeState<AvAnimationBlend1D>("distance", {{"near", 10000}, {"far", 20000}});
  std::vector<double> weights;
  ASSERT_TRUE(state->getWeightsFromParameters(15000, weights));
  EXPECT_TRUE(weightsNear(weights, {0.5, 0.5}));
  ASSERT_TRUE(state->getWeightsFromParameters(-20000, weights));
  EXPECT_TRUE(weightsNear(weights, {1, 0}));
}

TEST_F(PABlendTest, WeightFormsRefuseAnotherTypeAndNonFiniteParameters) {
  auto plane = makeState<AvAnimationBlend2D>("plane", {{"a", 0, 0}, {"b", 1, 0}});
  AvAnimationBlend2D& state = *plane;
  // Sentinels: a refused call must return false before it writes to the caller's list, as the
  // comparison after the calls confirms.
  std::vector<double> weights = {7, 8};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The number of parameters has to match the state's type, so a two-parameter state refuses the
  // forms with one and with three. NaN and infinity are refused even in the matching form.
  EXPECT_FALSE(state.getWeightsFromParameters(0.5, weights));
  EXPECT_FALSE(state.getWeightsFromParameters(0.5, 0.5, 0.5, weights));
  EXPECT_FALSE(state.getWeightsFromParameters(nan, 0.0, weights));
  EXPECT_FALSE(state.getWeightsFromParameters(0.0, std::numeric_limits<double>::infinity(),
                                              weights));
  EXPECT_EQ(weights, (std::vector<double>{7, 8}));
  AvAnimationBlend0D idle("idle");
  // A state without parameters has type -1, which matches none of the weight forms.
  EXPECT_EQ(idle.getType(), -1);
  EXPECT_FALSE(idle.getWeightsFromParameters(0.0, weights));
}

struct TriangleRow {
  const char* label;
  double x, y;
  std::vector<double> weights;
};

// Inside, the weights are barycentric: at (0.25, 0.25) b and c get 0.25 each and a the remaining
// 0.5. Outside, the point is first moved to the triangle: (2, 2) lands on (0.5, 0.5), the middle
// of b-c, and (-1, -1) on corner a.
TEST_F(PABlendTest, TwoParametersUseTheContainingTriangleOrTheNearestEdge) {
  auto state = makeState<AvAnimationBlend2D>("plane", {{"a", 0, 0}, {"b", 1, 0}, {"c", 0, 1}});
  state->addTriangle("a", "b", "c");
  const std::vector<TriangleRow> rows = {
      {"inside", 0.25, 0.25, {0.5, 0.25, 0.25}},
      {"on edge a-b", 0.5, 0.0, {0.5, 0.5, 0}},
      {"corner", 0.0, 1.0, {0, 0, 1}},
      {"projected onto b-c", 2.0, 2.0, {0, 0.5, 0.5}},
      {"projected onto corner a", -1.0, -1.0, {1, 0, 0}},
  };
  for (const TriangleRow& row : rows) {
    SCOPED_TRACE(row.label);
    std::vector<double> weights;
    ASSERT_TRUE(state->getWeightsFromParameters(row.x, row.y, weights));
    EXPECT_TRUE(weightsNear(weights, row.weights));
  }
}

// The call still returns true, so the return value alone does not tell a caller that weights were
// computed; the log line does, and the list keeps its previous contents.
TEST_F(PABlendTest, TwoParametersWithoutTrianglesLeaveTheWeights) {
  auto state = makeState<AvAnimationBlend2D>("plane", {{"a", 0, 0}, {"b", 1, 0}});
  std::vector<double> weights = {0.3, 0.4};
  EXPECT_TRUE(state->getWeightsFromParameters(0.5, 0.5, weights));
  EXPECT_TRUE(logged("Not inside triangle."));
  EXPECT_EQ(weights, (std::vector<double>{0.3, 0.4}));
}

TEST_F(PABlendTest, TriangleNamingAMotionTheStateLacksWeightsTheOthers) {
  auto state = makeState<AvAnimationBlend2D>("plane", {{"a", 1, 0}, {"b", 0, 1}});
  state->addTriangle("a", "b", "ghost");
  // An unknown name is placed at the origin, so the triangle still has an area and the lookup goes
  // on.
  EXPECT_EQ(state->getTriangle(0).c, GmVec(0, 0, 0));
  EXPECT_EQ(state->getTriangle(1).a, GmVec(1, 0, 0));  // none: the default triangle
  std::vector<double> weights;
  // The ghost corner's share is 1 - 0.25 - 0.25 = 0.5. No motion receives it and the others are
  // not scaled up, so the weights sum to 0.5 here.
  ASSERT_TRUE(state->getWeightsFromParameters(0.25, 0.25, weights));
  // The corner of the unknown name takes its share away with it.
  EXPECT_TRUE(weightsNear(weights, {0.25, 0.25}));
  EXPECT_TRUE(logged("PABlend::getMotionId Warning: cannot get motion with name ghost"));
}

TEST_F(PABlendTest, SimplicesAreFoundByTheirNamesInAnyOrder) {
  motions({"a", "b", "c", "d"});
  AvAnimationBlend3D state("space");
  // The parameters can all be zero, since the lists below are searched by motion name and not by
  // position.
  for (const char* name : {"a", "b", "c", "d"}) state.addMotion(name, 0, 0, 0);
  state.addTriangle("a", "b", "c");
  state.addTriangle("b", "c", "d");
  // A triangle is identified by its set of three names. The same comparison makes adding c, a, b a
  // duplicate of a, b, c, which is logged and not stored.
  EXPECT_EQ(state.getTriangleIndex("b", "c", "a"), 0);
  EXPECT_EQ(state.getTriangleIndex("d", "b", "c"), 1);
  EXPECT_EQ(state.getTriangleIndex("a", "b", "d"), -1);
  state.addTriangle("c", "a", "b");
  EXPECT_TRUE(logged("PABlend::addTriangle ERR: triangle with motion c, a, b already exist!"));
  EXPECT_EQ(state.getNumTriangles(), 2);
  // Removes the triangles that have this motion as a corner, leaving b, c, d. removeTriangle takes
  // all three names instead, again in any order.
  state.removeTriangles("a");
  ASSERT_EQ(state.getNumTriangles(), 1);
  EXPECT_EQ(state.getTriangles()[0].motion1, "b");
  state.removeTriangle("c", "d", "b");
  EXPECT_EQ(state.getNumTriangles(), 0);

  state.addTetrahedron("a", "b", "c", "d");
  state.addTetrahedron("d", "c", "b", "a");
  EXPECT_TRUE(
      logged("PABlend::addTetrahedron ERR: triangle with motion d, c, b, a already exist!"));
  EXPECT_EQ(state.getTetrahedronIndex("c", "a", "d", "b"), 0);
  state.removeTetrahedrons("c");
  EXPECT_EQ(state.getNumTetrahedrons(), 0);
}

// The unit tetrahedron with corner o at the origin and x, y, z on the axes, listed in the
// order given.
class TetrahedronTest : public BlendTest {
 protected:
  void SetUp() override {
    BlendTest::SetUp();
    motions({"o", "x", "y", "z", "w"});
  }

  // Replaces the fixture's state, so a reference from an earlier call is no longer valid. The
  // motions are added in a fixed order and only the tetrahedron follows the argument; weight i
  // therefore means the same motion for any corner order.
  AvAnimationBlend3D& build(const std::vector<std::string>& order) {
    state = std::make_unique<AvAnimationBlend3D>("space");
    state->addMotion("o", 0, 0, 0);
    state->addMotion("x", 1, 0, 0);
    state->addMotion("y", 0, 1, 0);
    state->addMotion("z", 0, 0, 1);
    state->addTetrahedron(order[0], order[1], order[2], order[3]);
    return *state;
  }

  // The point the weights stand for. The starting values lie outside the unit tetrahedron, so a
  // component that was not written is noticed.
  GmVec reproduced(const std::vector<double>& weights) {
    float x = -1, y = -1, z = -1;
    state->getParametersFromWeights(x, y, z, weights);
    return GmVec(x, y, z);
  }

  std::unique_ptr<AvAnimationBlend3D> state;
};

TEST_F(TetrahedronTest, CornerSnapsToWholeWeight) {
  AvAnimationBlend3D& space = build({"o", "x", "y", "z"});
  std::vector<double> weights;
  ASSERT_TRUE(space.getWeightsFromParameters(1, 0, 0, weights));
  // Compared exactly: on a corner the other weights must be true zeros, with no rounding residue.
  // The centre point below is allowed a tolerance.
  EXPECT_EQ(weights, (std::vector<double>{0, 1, 0, 0}));
  ASSERT_TRUE(space.getWeightsFromParameters(0.25, 0.25, 0.25, weights));
  EXPECT_TRUE(weightsNear(weights, {0.25, 0.25, 0.25, 0.25}, 1e-9));
}

// Whatever the order of the corners, a point outside gets the nearest point of the surface:
// here the one straight below it on the face o, x, y.
TEST_F(TetrahedronTest, PointOutsideProjectsOntoTheNearestFaceInEitherWinding) {
  // Swapping x and y flips the sign of the tetrahedron's volume and the direction of its face
  // normals. An outside test that relied on one winding would pick the wrong faces for the other.
  for (const auto& order : std::vector<std::vector<std::string>>{{"o", "x", "y", "z"},
                                                                {"o", "y", "x", "z"}}) {
    SCOPED_TRACE(order[1]);
    AvAnimationBlend3D& space = build(order);
    std::vector<double> weights;
    ASSERT_TRUE(space.getWeightsFromParameters(0.2, 0.2, -1.0, weights));
    const GmVec q = reproduced(weights);
    EXPECT_NEAR(q.x, 0.2f, 1e-5);
    EXPECT_NEAR(q.y, 0.2f, 1e-5);
    EXPECT_NEAR(q.z, 0.0f, 1e-5);
  }
}

TEST_F(TetrahedronTest, TetrahedronNamingAMotionTheStateLacksFails) {
  AvAnimationBlend3D& space = build({"o", "x", "y", "z"});
  // Removing the motion leaves the tetrahedron in place, still naming z, so the lookup meets a
  // corner without a motion.
  space.removeSkMotion("z");
  std::vector<double> weights = {0.5};
  EXPECT_FALSE(space.getWeightsFromParameters(0.1, 0.1, 0.1, weights));
  // The list is only brought to one weight per motion.
  EXPECT_EQ(weights, (std::vector<double>{0.5, 0, 0}));
}

TEST_F(TetrahedronTest, FlatTetrahedronIsSkipped) {
  AvAnimationBlend3D& space = build({"o", "x", "y", "z"});
  // The fifth motion, so it has the last weight. Its tetrahedron has no volume, and solving for
  // weights in it would divide by zero.
  space.addMotion("w", 1, 1, 0);
  space.addTetrahedron("o", "x", "y", "w");  // all in the plane z = 0
  std::vector<double> weights;
  ASSERT_TRUE(space.getWeightsFromParameters(0.1, 0.1, 0.1, weights));
  EXPECT_TRUE(weightsNear(weights, {0.7, 0.1, 0.1, 0.1, 0}));
  // This point lies within the flat square o, x, w, y, so using the flat tetrahedron would have
  // given w a share. Instead the solid one answers with its nearest point (0.5, 0.5, 0), the
  // middle of x-y.
  ASSERT_TRUE(space.getWeightsFromParameters(0.9, 0.9, 0.0, weights));
  EXPECT_TRUE(weightsNear(weights, {0, 0.5, 0.5, 0, 0}));

  AvAnimationBlend3D flat("flat");
  flat.addMotion("o", 0, 0, 0);
  flat.addMotion("x", 1, 0, 0);
  flat.addMotion("y", 0, 1, 0);
  flat.addMotion("w", 1, 1, 0);
  flat.addTetrahedron("o", "x", "y", "w");
  // With nothing but a flat tetrahedron there is no candidate left and the call fails, even though
  // the point lies in its plane.
  EXPECT_FALSE(flat.getWeightsFromParameters(0.1, 0.1, 0.0, weights));
}

// Random points of a triangulated square and of a cube cut into five tetrahedrons: inside, the
// weights are a convex combination reproducing the point; outside, they reproduce the
// nearest point of the region, which for a box is the point clamped into it.
class WeightPropertyTest : public BlendTest {
 protected:
  static ::testing::AssertionResult convex(const std::vector<double>& weights) {
    double sum = 0;
    for (double w : weights) {
      // Written as a negated comparison so that NaN is rejected too; w < 0.0 would let it pass.
      if (!(w >= 0.0)) return ::testing::AssertionFailure() << "negative weight " << w;
      sum += w;
    }
    if (std::abs(sum - 1.0) > 1e-6) return ::testing::AssertionFailure() << "sum " << sum;
    return ::testing::AssertionSuccess();
  }
  // A fixed seed, and a new fixture for each test, so a failing point comes up again on the next
  // run.
  std::mt19937 random{29};
};

TEST_F(WeightPropertyTest, SquareOfTwoTriangles) {
  motions({"p00", "p10", "p01", "p11"});
  AvAnimationBlend2D state("square");
  state.addMotion("p00", -1, 2);
  state.addMotion("p10", 3, 2);
  state.addMotion("p01", -1, 4);
  state.addMotion("p11", 3, 4);
  // The two triangles share the diagonal p00-p11 and together cover the whole rectangle, so a
  // point inside belongs to at least one of them.
  state.addTriangle("p00", "p10", "p11");
  state.addTriangle("p00", "p11", "p01");
  std::uniform_real_distribution<double> inside(0.0, 1.0), outside(-2.0, 3.0);
  std::vector<double> weights;
  for (int i = 0; i < 500; ++i) {
    // Even rounds draw inside the region, odd ones from a wider range that contains it, so an odd
    // point may still fall inside. The clamp below is right for both, as it leaves an inside point
    // unchanged.
    const bool in = i % 2 == 0;
    const double u = in ? inside(random) : outside(random), v = in ? inside(random) : outside(random);
    // Maps the unit square onto the rectangle [-1, 3] x [2, 4], the same bounds the clamps use: u
    // = 0.5 gives x = 1.
    const double x = -1 + 4 * u, y = 2 + 2 * v;
    SCOPED_TRACE(::testing::Message() << x << ", " << y);
    ASSERT_TRUE(state.getWeightsFromParameters(x, y, weights));
    EXPECT_TRUE(convex(weights));
    float rx = 0, ry = 0;
    state.getParametersFromWeights(rx, ry, weights);
    // The parameters come back as float, hence a tolerance well above double rounding.
    EXPECT_NEAR(rx, std::clamp(x, -1.0, 3.0), 2e-5);
    EXPECT_NEAR(ry, std::clamp(y, 2.0, 4.0), 2e-5);
  }
}

TEST_F(WeightPropertyTest, CubeOfFiveTetrahedrons) {
  const char* names[8] = {"c000", "c100", "c010", "c110", "c001", "c101", "c011", "c111"};
  motions(std::vector<std::string>(names, names + 8));
  AvAnimationBlend3D state("cube");
  // Corner i at ((i & 1), (i >> 1) & 1, (i >> 2) & 1), stretched to 2 x 1 x 4 from (1, 0, -2).
  for (int i = 0; i < 8; ++i)
    state.addMotion(names[i], 1 + 2 * (i & 1), (i >> 1) & 1, -2 + 4 * ((i >> 2) & 1));
  // The first four each cut off one corner of the cube with its three neighbours: c000, c110, c101
  // and c011. The fifth fills the space left between them, so the cube is covered without gaps.
  state.addTetrahedron("c000", "c100", "c010", "c001");
  state.addTetrahedron("c110", "c010", "c100", "c111");
  state.addTetrahedron("c101", "c001", "c111", "c100");
  state.addTetrahedron("c011", "c111", "c001", "c010");
  state.addTetrahedron("c100", "c010", "c001", "c111");
  std::uniform_real_distribution<double> inside(0.0, 1.0), outside(-1.5, 2.5);
  std::vector<double> weights;
  for (int i = 0; i < 500; ++i) {
    const bool in = i % 2 == 0;
    double u[3];
    for (double& c : u) c = in ? inside(random) : outside(random);
    // Stretches the unit cube to [1, 3] x [0, 1] x [-2, 2], matching both the motions' parameters
    // and the clamps below.
    const double x = 1 + 2 * u[0], y = u[1], z = -2 + 4 * u[2];
    SCOPED_TRACE(::testing::Message() << x << ", " << y << ", " << z);
    ASSERT_TRUE(state.getWeightsFromParameters(x, y, z, weights));
    EXPECT_TRUE(convex(weights));
    float rx = 0, ry = 0, rz = 0;
    state.getParametersFromWeights(rx, ry, rz, weights);
    EXPECT_NEAR(rx, std::clamp(x, 1.0, 3.0), 5e-5);
    EXPECT_NEAR(ry, std::clamp(y, 0.0, 1.0), 5e-5);
    EXPECT_NEAR(rz, std::clamp(z, -2.0, 2.0), 5e-5);
  }
}

// The first call sizes the list and the second must reuse its storage, which the unchanged data
// pointer shows. The second point lies outside, so the projection is covered as well as the direct
// hit.
TEST_F(PABlendTest, WeightsAllocateNothingOnceSized) {
  motions({"a", "b", "c", "d"});
  AvAnimationBlend3D state("space");
  state.addMotion("a", 0, 0, 0);
  state.addMotion("b", 1, 0, 0);
  state.addMotion("c", 0, 1, 0);
  state.addMotion("d", 0, 0, 1);
  state.addTetrahedron("a", "b", "c", "d");
  std::vector<double> weights;
  ASSERT_TRUE(state.getWeightsFromParameters(0.1, 0.2, 0.3, weights));
  const double* storage = weights.data();
  ASSERT_TRUE(state.getWeightsFromParameters(2.0, 2.0, 2.0, weights));
  EXPECT_EQ(weights.data(), storage);
}

TEST_F(PABlendTest, ParametersAndTheirExtremes) {
  motions({"a", "b", "c"});
  AvAnimationBlend1D state("walk");
  // The extremes are returned as indices, not values; -1 means there are no parameters yet.
  EXPECT_EQ(state.getMinVecX(), -1);
  state.addMotion("a", 3);
  state.addMotion("b", 1);
  state.addMotion("c", 1);
  // b and c tie for the smallest value and the first of them, index 1, is returned. The scale is
  // one over the range, 1 / (3 - 1) = 0.5, and the inverse scale is the range itself.
  EXPECT_EQ(state.getMinVecX(), 1);
  EXPECT_EQ(state.getMaxVecX(), 0);
  EXPECT_FLOAT_EQ(state.getScale().x, 0.5f);
  EXPECT_FLOAT_EQ(state.getInverseScale().x, 2.0f);

  double x = -5;
  state.getParameter("ghost", x);
  EXPECT_EQ(x, -5);
  state.getParameter("b", x);
  EXPECT_EQ(x, 1);

  // A name that is not a motion appends a parameter slot; the motions keep theirs.
  state.setParameter("ghost", 9);
  EXPECT_EQ(state.getNumParameters(), 4);
  EXPECT_EQ(state.getVec("a"), GmVec(3, 0, 0));
  // Lookup by name goes through the motions, so the appended slot is not found this way and a zero
  // vector comes back. By index, slot 3 does hold the 9, and an index past the end gives zero
  // again.
  EXPECT_EQ(state.getVec("ghost"), GmVec(0, 0, 0));
  EXPECT_EQ(state.getVec(3), GmVec(9, 0, 0));
  EXPECT_EQ(state.getVec(4), GmVec(0, 0, 0));

  // Drops the slot and moves the later ones down, so slot 0 now holds b's value of 1. The motion
  // list keeps its three entries, so after this call slots and motions no longer share their
  // indices.
  state.removeParameter("a");
  EXPECT_EQ(state.getNumParameters(), 3);
  EXPECT_EQ(state.getVec(0), GmVec(1, 0, 0));
  EXPECT_EQ(state.getNumMotions(), 3);
}

TEST_F(PABlendTest, KeyTimeMappings) {
  motion("m", 1.2);
  motion("still", 0.0);
  AvAnimationBlend0D state("idle");
  state.addMotion("m");
  state.addMotion("still");
  state.addCorrespondencePoints({"m", "still"}, {0.3, 0.0});
  // A time before the motion's first key (0.3) is moved on by one length: 0.1 + 1.2 = 1.3. At 0.5
  // the key is already passed and the time stays.
  EXPECT_NEAR(state.getLocalTime(0.1, 0), 1.3, 1e-6);
  EXPECT_DOUBLE_EQ(state.getLocalTime(0.5, 0), 0.5);
  // Whole lengths are taken off: 2.5 - 2 * 1.2 = 0.1. A time within the length is returned as it
  // is, and so is a negative one.
  EXPECT_NEAR(state.getMotionTime(2.5, 0), 0.1, 1e-6);
  EXPECT_DOUBLE_EQ(state.getMotionTime(1.0, 0), 1.0);
  EXPECT_DOUBLE_EQ(state.getMotionTime(-2.5, 0), -2.5);
  // A motion of no length leaves the time alone.
  EXPECT_DOUBLE_EQ(state.getMotionTime(2.5, 1), 2.5);
  // An index without a motion returns the time unchanged, so callers get a usable number; missing
  // keys and names come back as 0.0 and an empty string.
  EXPECT_DOUBLE_EQ(state.getLocalTime(2.5, 5), 2.5);
  EXPECT_TRUE(logged("Only 2 motions for state idle, cannot find local time at index 5."));
  EXPECT_DOUBLE_EQ(state.getMotionTime(2.5, -1), 2.5);
  EXPECT_NEAR(state.getMotionKey("m", 0), 0.3, 1e-12);
  EXPECT_EQ(state.getMotionKey("m", 3), 0.0);
  EXPECT_EQ(state.getMotionName(2), "");
}

TEST_F(PABlendTest, CopyTakesTheDataButNotTheEvents) {
  auto plane = makeState<AvAnimationBlend2D>("plane", {{"a", 0, 0}, {"b", 2, 0}, {"c", 0, 4}});
  AvAnimationBlend2D& state = *plane;
  state.addTriangle("a", "b", "c");
  state.setIncrementWorldOffsetY(true);
  state.addEvent("a", 0.5, "step", "left", false);
  PABlend copy(&state);
  EXPECT_EQ(copy.getName(), "plane");
  EXPECT_EQ(copy.getMotions(), state.getMotions());
  EXPECT_EQ(copy.getType(), 1);
  EXPECT_TRUE(copy.getIncrementWorldOffsetY());
  EXPECT_EQ(copy.getNumTriangles(), 1);
  EXPECT_TRUE(copy.getEvents().empty());
  // The copy has these fixed scales although its parameters span 2 and 4. The weights below do not
  // depend on them: (1, 0) is the middle of a-b, giving 0.5 each.
  EXPECT_EQ(copy.getScale(), GmVec(1, 1, 1));
  EXPECT_EQ(copy.getInverseScale(), GmVec(0, 0, 0));
  std::vector<double> weights;
  ASSERT_TRUE(copy.getWeightsFromParameters(1.0, 0.0, weights));
  EXPECT_TRUE(weightsNear(weights, {0.5, 0.5, 0}));
}

TEST_F(PABlendTest, EventsBindToNamedMotions) {
  motion("a");
  AvAnimationBlend0D state("idle");
  state.addMotion("a");
  auto* event = new AvMotionEvent;
  EXPECT_FALSE(state.addEventToMotion("ghost", event));
  EXPECT_TRUE(logged("Could not add event to state idle: no motion named ghost found."));
  EXPECT_TRUE(state.getEvents().empty());
  // The same object is offered again, which works only because a refused call leaves it undeleted.
  // Once accepted, it is stored as this very pointer together with the index of its motion.
  EXPECT_TRUE(state.addEventToMotion("a", event));
  ASSERT_EQ(state.getEvents().size(), 1u);
  EXPECT_EQ(state.getEvents()[0].first, event);
  EXPECT_EQ(state.getEvents()[0].second, 0);
}

// Both functions are static and need no state. getMinimumDist returns the distance to a segment
// and writes the closest point; a segment of no length acts as a point, so (3, 4, 0) is 5 away
// from the origin.
TEST(PABlendGeometryTest, ClosestPoints) {
  GmVec closest;
  EXPECT_FLOAT_EQ(PABlend::getMinimumDist(GmVec(0.5f, 1, 0), GmVec(0, 0, 0), GmVec(1, 0, 0),
                                          closest),
                  1.0f);
  EXPECT_EQ(closest, GmVec(0.5f, 0, 0));
  EXPECT_FLOAT_EQ(PABlend::getMinimumDist(GmVec(3, 4, 0), GmVec(0, 0, 0), GmVec(0, 0, 0),
                                          closest),
                  5.0f);
  EXPECT_EQ(closest, GmVec(0, 0, 0));

  const GmVec a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
  struct Row {
    GmVec p, expected;
  };
  // One row for each region around the triangle: nearest to a corner (three), nearest to an edge
  // (three), and straight above the interior, where only z is dropped.
  const std::vector<Row> rows = {
      {GmVec(-1, -1, 1), a},          {GmVec(2, -0.5f, 0), b},          {GmVec(-1, 3, 0), c},
      {GmVec(0.5f, -1, 0), GmVec(0.5f, 0, 0)}, {GmVec(-1, 0.5f, 0), GmVec(0, 0.5f, 0)},
      {GmVec(1, 1, 0), GmVec(0.5f, 0.5f, 0)},  {GmVec(0.2f, 0.3f, 5), GmVec(0.2f, 0.3f, 0)},
  };
  for (const Row& row : rows) {
    const GmVec q = PABlend::closestPointOnTriangle(row.p, a, b, c);
    EXPECT_NEAR(dist2(q, row.expected), 0.0f, 1e-10f) << row.p.x << " " << row.p.y;
  }
  // Triangles without area fall back to their edges.
  const GmVec q = PABlend::closestPointOnTriangle(GmVec(0.5f, 1, 0), a, b, GmVec(2, 0, 0));
  EXPECT_NEAR(dist2(q, GmVec(0.5f, 0, 0)), 0.0f, 1e-10f);
  // With all three corners in one place the edges have no length either, and the result is that
  // point, not NaN.
  const GmVec point = PABlend::closestPointOnTriangle(GmVec(0, 1, 0), a, a, a);
  EXPECT_EQ(point, a);
}

}  // namespace
