/*
 * Checks a blend state that measures the parameters of its motions itself and turns parameters
 * into weights, and back, through an interpolation engine. The fixture supplies a body skeleton
 * and jumps with known displacements; a test adds motions, builds the blend base and then queries
 * it, since the measured parameters exist only after the build. Other tests cover a state whose
 * skeleton is absent, its place in the blend manager, and the script that recreates it.
 */
#include "synthesis/av_motion_blend_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "support/python_harness.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/example_test_support.h"
#include "synthesis/me_ct_blend_engine.h"
#include "synthesis/pa_blend_test_support.h"

namespace {

// The test body in the asset store, and jumps whose parameters are (distance, 0, direction).
class MotionBlendBaseTest : public BlendTest {
 protected:
  void SetUp() override {
    // The base class goes first, because manager is used on the next line.
    BlendTest::SetUp();
    manager->addSkeleton(exampleTestSkeleton("body"));
  }

  void jump(const std::string& name, const GmVec& displacement) {
    ExampleMotionSpec spec = walkSpec(name, 0, 0);
    // The displacement is stored as a velocity, and the distances measured in the tests equal its
    // length: (3, 0, 4) comes out as 5.
    spec.velocity = displacement;
    manager->addMotion(exampleTestMotion(spec));
  }

  // A blend base over jumps "near" (0, 0, 0), "far" (10, 0, 0) and "side" (5, 0, asin(0.6)).
  std::unique_ptr<AvMotionBlendBase> jumps(const std::string& interpolator = "RBF") {
    jump("near", GmVec(0, 0, 0));
    jump("far", GmVec(0, 0, 10));
    // The direction is the angle from +z towards +x, with sine 3 / 5, so asin(0.6) is about
    // 0.6435.
    jump("side", GmVec(3, 0, 4));
    auto base = std::make_unique<AvMotionBlendBase>("jumps", "body", 3);
    // The zeros are placeholders that the build replaces with measured values. The order of the
    // names here is the order of the weights in the tests.
    for (const char* name : {"near", "far", "side"}) base->addMotion(name, {0, 0, 0});
    EXPECT_TRUE(base->buildBlendBase("jump", interpolator, false));
    return base;
  }
};

TEST_F(MotionBlendBaseTest, IsThreeDimensionalWhateverItIsAskedFor) {
  AvMotionBlendBase base("b", "body", 1);
  EXPECT_EQ(base.getNumDimensions(), 3);
  EXPECT_EQ(base.getDimension(), "3D");
  EXPECT_EQ(base.getSkeleton(), "body");
  EXPECT_EQ(base.getInterpType(), "KNN");
  EXPECT_EQ(base.getBlendType(), "");
  // The engine exists as soon as the skeleton has been found, before any build; the default
  // constructor names no skeleton and so has none.
  EXPECT_NE(base.getBlendEngine(), nullptr);
  AvMotionBlendBase plain;
  EXPECT_EQ(plain.getDimension(), "3D");
  EXPECT_EQ(plain.getBlendEngine(), nullptr);
}

TEST_F(MotionBlendBaseTest, BuildingMeasuresEveryMotionsParameter) {
  auto base = jumps();
  EXPECT_TRUE(logged("build blend base"));
  EXPECT_TRUE(logged("num motions = 3, motion parameter = jump, interpolator type = RBF"));
  EXPECT_EQ(base->getBlendType(), "jump");
  EXPECT_EQ(base->getInterpType(), "RBF");
  EXPECT_TRUE(vectorNear(base->getMotionParameter("far"), {10, 0, 0}, 1e-5));
  const GmVec side = base->getVec("side");
  EXPECT_NEAR(side.x, 5.0f, 1e-5f);
  EXPECT_NEAR(side.z, std::asin(0.6f), 1e-5f);
  EXPECT_EQ(base->getType(), 2);
  EXPECT_TRUE(base->getMotionParameter("never built").empty());
}

TEST_F(MotionBlendBaseTest, MotionParametersTakeOneToThreeValues) {
  motions({"m"});
  AvMotionBlendBase base("b", "body", 3);
  EXPECT_TRUE(base.addMotion("m", {1, 2, 3}));
  EXPECT_EQ(base.getVec("m"), GmVec(1, 2, 3));
  // Four values are too many and none are too few: both calls leave the earlier parameter in
  // place.
  base.setMotionParameter("m", {4, 5, 6, 7});
  EXPECT_EQ(base.getVec("m"), GmVec(1, 2, 3));
  EXPECT_TRUE(logged("a parameter of 4 values for motion m is ignored"));
  base.setMotionParameter("m", {});
  EXPECT_EQ(base.getVec("m"), GmVec(1, 2, 3));
  // A missing third value is set to zero; the 3 stored earlier does not survive.
  base.setMotionParameter("m", {8, 9});
  EXPECT_EQ(base.getVec("m"), GmVec(8, 9, 0));
  EXPECT_FALSE(base.addMotion("ghost", {1}));
  EXPECT_TRUE(logged("AvAnimationBlend add sk motion failure, ghost doesn't exist"));
}

TEST_F(MotionBlendBaseTest, WeightsComeFromTheInterpolatorInStateOrder) {
  auto base = jumps("RBF");
  std::vector<double> weights;
  // The query is exactly the measured parameter of "far", the second motion added, so the second
  // weight has to be 1 and the others 0.
  ASSERT_TRUE(base->getWeightsFromParameters(10, 0, 0, weights));
  EXPECT_TRUE(weightsNear(weights, {0, 1, 0}, 1e-3));
  float x = -1, y = -1, z = -1;
  // Parameters blend linearly: half of 0 plus half of 10 gives a distance of 5.
  base->getParametersFromWeights(x, y, z, {0.5, 0.5, 0});
  EXPECT_NEAR(x, 5.0f, 1e-5f);
  EXPECT_NEAR(y, 0.0f, 1e-6f);
  EXPECT_NEAR(z, 0.0f, 1e-6f);
  float only = -1;
  // The one-value form returns the distance alone, here that of "side", and drops its direction.
  base->getParametersFromWeights(only, {0, 0, 1});
  EXPECT_NEAR(only, 5.0f, 1e-5f);

  // The measures give three values: the shorter forms are refused, not read past.
  EXPECT_FALSE(base->getWeightsFromParameters(10, weights));
  EXPECT_FALSE(base->getWeightsFromParameters(10, 0, weights));
  EXPECT_TRUE(logged("a parameter of 2 values for examples of 3"));
}

TEST_F(MotionBlendBaseTest, AMotionTheEngineLeftOutWeighsNothing) {
  manager->addMotionDefinition("still", 0.0);  // no time span: not measured
  jump("near", GmVec(0, 0, 0));
  jump("far", GmVec(0, 0, 10));
  AvMotionBlendBase base("b", "body", 3);
  // "still" is added first although it cannot be measured, so the engine's examples no longer line
  // up with the state's motions. The weights must be put back into the state's order.
  for (const char* name : {"still", "near", "far"}) base.addMotion(name, {0, 0, 0});
  ASSERT_TRUE(base.buildBlendBase("jump", "RBF", false));
  std::vector<double> weights;
  ASSERT_TRUE(base.getWeightsFromParameters(10, 0, 0, weights));
  // There are three weights for two measured examples: "still" keeps its slot with 0, and "far"
  // gets its weight at index 2, not 1.
  EXPECT_TRUE(weightsNear(weights, {0, 0, 1}, 1e-3));
  float x = -1, y = -1, z = -1;
  // The weight given to "still" must not count: the result is the 10 of "far" alone.
  base.getParametersFromWeights(x, y, z, {1, 0, 1});
  EXPECT_NEAR(x, 10.0f, 1e-5f);
}

TEST_F(MotionBlendBaseTest, BarycentricWeightsComeFromTheStatesTetrahedrons) {
  auto base = jumps("Barycentric");
  std::vector<double> weights = {7, 7, 7};
  // No tetrahedrons: the state's own 3-D form answers, and has nothing to say.
  base->getWeightsFromParameters(1, 0, 0, weights);
  EXPECT_NE(base->getBlendEngine()->getSimplexList(), nullptr);
  EXPECT_EQ(base->getNumTetrahedrons(), 0);
  // Parameters from weights still come from the engine.
  float x = -1, y = -1, z = -1;
  // All the weight is on "far", so its measured distance of 10 comes back even though there are no
  // tetrahedrons.
  base->getParametersFromWeights(x, y, z, {0, 1, 0});
  EXPECT_NEAR(x, 10.0f, 1e-5f);
}

TEST_F(MotionBlendBaseTest, WithoutItsSkeletonItRefusesEverything) {
  motions({"m"});
  // No skeleton of this name is in the store, so the state is made without an engine and reports
  // an empty skeleton name.
  AvMotionBlendBase base("lost", "missing", 3);
  EXPECT_EQ(base.getBlendEngine(), nullptr);
  EXPECT_EQ(base.getSkeleton(), "");
  base.addMotion("m", {1, 2, 3});
  EXPECT_FALSE(base.buildBlendBase("jump", "KNN", false));
  EXPECT_TRUE(logged("did not exist when it was made"));
  // The 5 here and the 4s below are marks: finding them unchanged shows that a refused query does
  // not write to its output.
  std::vector<double> weights = {5};
  EXPECT_FALSE(base.getWeightsFromParameters(1, 2, 3, weights));
  EXPECT_EQ(weights, (std::vector<double>{5}));
  float x = 4, y = 4, z = 4;
  base.getParametersFromWeights(x, y, z, {1});
  EXPECT_EQ(x, 4.0f);
  EXPECT_TRUE(base.getMotionParameter("m").empty());
  // getVec() still answers from the parameter kept in the state, while getMotionParameter() has
  // nothing to return without an engine.
  EXPECT_EQ(base.getVec("m"), GmVec(1, 2, 3));
}

TEST_F(MotionBlendBaseTest, TheBlendManagerKeepsItWithoutAGraphVertex) {
  AvAnimationBlendManager blends;
  // Two dimensions are asked for, and the state is three-dimensional here as well.
  AvMotionBlendBase* base = blends.createMotionBlendBase("reach", "body", 2);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(blends.getBlend("reach"), base);
  EXPECT_EQ(blends.getNumBlends(), 1);
  EXPECT_FALSE(blends.hasGraphVertex("reach"));
  EXPECT_EQ(base->getNumDimensions(), 3);
}

TEST_F(MotionBlendBaseTest, ScriptRecreatesTheBlendBase) {
  motion("walk", 2.0);
  // The negative index becomes alignToEnd(2) in the script; "walk" has no index set and so gets no
  // alignment lines.
  motion("run", 1.0)->setAlignIndex(-2);
  AvMotionBlendBase base("walk.fast", "body", 3);
  // These parameters do not appear in the script, which passes zeros instead, because the
  // buildBlendBase() call at its end measures them again.
  base.addMotion("walk", {1, 2, 3});
  base.addMotion("run", {4, 5, 6});
  base.addCorrespondencePoints({"walk", "run"}, {0.0, 0.0});
  base.addCorrespondencePoints({"walk", "run"}, {1.5, 0.75});
  base.buildBlendBase("locomotion", "Inverse", false);
  // In the variable name the dot becomes "dot", giving walkdotfastState, while the quoted blend
  // name keeps it. Each set of correspondence points gets its own numbered vector, and its
  // comments name the motion and the index of the set.
  EXPECT_EQ(base.saveToString(),
            "# blend walk.fast\n"
            "# autogenerated by Avatera\n"
            "\n"
            "blendManager = scene.getBlendManager()\n"
            "\n"
            "# align motions first if needed\n"
            "alignmotion = scene.getMotion(\"run\")\n"
            "alignmotion.alignToEnd(2)\n"
            "\n"
            "walkdotfastState = blendManager.createMotionBlendBase(\"walk.fast\", \"body\", 3)\n"
            "\n"
            "motions = StringVec()\n"
            "motions.append(\"walk\")\n"
            "motions.append(\"run\")\n"
            "para = DoubleVec()\n"
            "for i in range(0,3):\n"
            "\tpara.append(0)\n"
            "for i in range(0, len(motions)):\n"
            "\twalkdotfastState.addMotion(motions[i], para)\n"
            "\n"
            "points0 = DoubleVec()\n"
            "points0.append(0) # walk 0\n"
            "points0.append(0) # run 0\n"
            "walkdotfastState.addCorrespondencePoints(motions, points0)\n"
            "points1 = DoubleVec()\n"
            "points1.append(1.5) # walk 1\n"
            "points1.append(0.75) # run 1\n"
            "walkdotfastState.addCorrespondencePoints(motions, points1)\n"
            "walkdotfastState.buildBlendBase(\"locomotion\", \"Inverse\", False)\n");

  // The @ signs are dropped from the variable name, since Python would not accept them in one.
  AvMotionBlendBase at("@run@", "body", 3);
  EXPECT_NE(at.saveToString().find("\nrunState = blendManager.createMotionBlendBase("),
            std::string::npos);
}

// Names and types reach the interpreter as data, whatever they hold.
TEST_F(MotionBlendBaseTest, ScriptKeepsHostileNamesAsData) {
  if (!python_available()) GTEST_SKIP() << "no /usr/bin/python3";
  // Written into the script without escaping, this name would close its string literal, start a
  // new line that assigns PWNED, and comment out the rest.
  const std::string hostile = "a\")\nPWNED = 1\n#";
  motions({hostile, "plain"});
  AvMotionBlendBase base("b\"\nPWNED = 2", "body", 3);
  base.addMotion(hostile, {0, 0, 0});
  base.addMotion("plain", {0, 0, 0});
  base.addCorrespondencePoints({hostile, "plain"}, {0.0, 0.5});
  base.buildBlendBase("loco\"motion", "K\nNN", false);
  int status = 0;
  // The harness runs the script and prints one line for each recorded call. Names are compared in
  // hexadecimal, so the quotes and newlines in them cannot disturb the line format.
  const std::vector<std::string> lines =
      run_python_harness("synthesis/blend_script_harness.py", base.saveToString(), &status);
  EXPECT_EQ(status, 0);
  const std::string para = "l:n:0.0,n:0.0,n:0.0";
  // The empty "globals" line at the end is the real proof: had part of a name run as code, PWNED
  // would be listed there.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "createMotionBlendBase " + python_hex("b\"\nPWNED = 2") + " " +
                           python_hex("body") + " n:3.0",
                       "addMotion " + python_hex(hostile) + " " + para,
                       "addMotion " + python_hex("plain") + " " + para,
                       "addCorrespondencePoints l:" + python_hex(hostile) + "," +
                           python_hex("plain") + " l:n:0.0,n:0.5",
                       "buildBlendBase " + python_hex("loco\"motion") + " " + python_hex("K\nNN") +
                           " ?:bool",
                       "globals ",
                   }));
}

}  // namespace
