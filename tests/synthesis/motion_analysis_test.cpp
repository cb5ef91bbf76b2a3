/*
 * Exercises the analysis of tagged walks and the foot fix that runs on it. A test adds walks to
 * the asset store and to a 1-D state, tags them, and builds the analysis, which turns stance and
 * liftoff tags into leg cycles; some tests stop there and check the records. The others load an
 * input frame with poseFrom, run fix, and read the leg states, the output frame, the scenario's
 * root matrix and the foot step rings. The scene hooks and the pawn resolver capture nothing and
 * reach the fixture's data through one static pointer, so one fixture at a time can be live.
 */
#include "synthesis/motion_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "gm/av_object.h"
#include "gm/bool_attribute.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/body_motion_frame.h"
#include "synthesis/me_ct_ik_tree_node.h"
#include "synthesis/me_ct_ik_tree_scenario.h"
#include "synthesis/pa_scene_hooks.h"
#include "synthesis/synthesis_test_support.h"
#include "synthesis/walk_test_support.h"

namespace {

// The tolerance bounds each component, not the distance between the two points.
void expectNear(const GmVec& a, const GmVec& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

bool finite(const GmVec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The asset store with the leg skeleton "legs" and walks, a state over them, and a character:
// a pawn over its own copy of the skeleton whose attributes, foot steps and ground the test
// sets. The foot fix runs on an IK tree from the character's base, fed with the motion's pose.
class MotionAnalysisTest : public ::testing::Test {
 protected:
  MotionAnalysisTest() {
    // Set before anything else because the resolver and the hooks installed below dereference
    // current() without a null check.
    current() = this;
    assets().addSkeleton(walkTestSkeleton("legs"));
    characterSkeleton = walkTestSkeleton("legs");
    // This reference is the fixture's own and is given back in the destructor, after the hooks and
    // the resolver have been removed.
    characterSkeleton->ref();
    pawn = scope.services().addPawn(characterSkeleton, true);
    // The pawn is compared when the resolver is called, not when it is installed, so a test that
    // assigns another pawn still gets the same character object for it.
    MeController::set_pawn_object_resolver(
        [](AvmPawn* p) -> AvObject* { return p == current()->pawn ? &current()->character : nullptr; });
    PASceneHooks hooks;
    hooks.height = [](AvmPawn*) { return 1.8f; };
    // Hands out the fixture's own arrays: the analysis writes its steps and its ring position
    // straight into footSteps and ringIndex, where the tests read them.
    hooks.footSteps = [](AvmPawn*, int side, int** ring) -> GmVec* {
      *ring = &current()->ringIndex[side];
      return current()->footSteps[side];
    };
    // With no ground function set the hook reports that there is no ground and leaves height
    // untouched, which is the state each test starts in.
    hooks.groundHeight = [](const GmVec& point, const GmVec&, float& height) {
      if (!current()->ground) return false;
      height = current()->ground(point);
      return true;
    };
    // install returns the hooks that were active before, kept so that the destructor can put them
    // back for later tests.
    previousHooks = PASceneHooks::install(hooks);
    scenario.buildIKTreeFromJointRoot(characterSkeleton->search_joint("base"), {"spine1"});
  }
  // The callbacks go first and current() is cleared last: a hook or resolver call after the
  // pointer is null would dereference null.
  ~MotionAnalysisTest() override {
    PASceneHooks::install(previousHooks);
    MeController::set_pawn_object_resolver(nullptr);
    characterSkeleton->unref();
    current() = nullptr;
  }
  static MotionAnalysisTest*& current() {
    static MotionAnalysisTest* test = nullptr;
    return test;
  }

  AvAssetManager& assets() { return scope.services().assets; }
  AvMotion* addWalk(const std::string& name, const WalkSpec& spec) {
    AvMotion* motion = walkTestMotion(name, spec);
    assets().addMotion(motion);
    return motion;
  }
  // A 1-D state of the walks, tagged, with its analysis.
  MotionAnalysis* analyse(const std::vector<std::pair<std::string, WalkSpec>>& walks,
                          bool tagged = true) {
    // A walk has to be in the store and in the state before it is tagged by name. The names keep
    // the order of the argument, so walks[i] sits at parameter i and is read back as records()[i];
    // times and weights given to fix follow the same order.
    std::vector<std::string> names;
    for (size_t i = 0; i < walks.size(); i++) {
      addWalk(walks[i].first, walks[i].second);
      state.addMotion(walks[i].first, float(i));
      if (tagged) tagWalk(&state, walks[i].first, walks[i].second);
      names.push_back(walks[i].first);
    }
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot be used in
    // a function that returns one.
    EXPECT_TRUE(state.buildMotionAnalysis("legs", "base", names, ""));
    return state.getMotionAnalysis();
  }

  // The motion's pose at t as the foot fix's input frame.
  void poseFrom(const std::string& motionName, double t) {
    // The motion is played onto a scratch copy, so the character's own skeleton stays as it was.
    // It is disconnected before the copy goes out of scope, since connected channels refer to the
    // copy's joints.
    SkSkeleton pose(characterSkeleton);
    AvMotion* motion = assets().getMotion(motionName);
    motion->channels().connect(&pose);
    motion->apply(float(t));
    motion->disconnect();
    input.jointQuat.clear();
    // Rotations are stored in the order of the scenario's nodes, which is what lets a test index
    // jointQuat with findNodeIndex.
    for (const MeCtIKTreeNode* node : scenario.nodes())
      input.jointQuat.push_back(pose.search_joint(node->name)->quat()->value());
    const SkJointPos* base = pose.search_joint("base")->pos();
    input.rootPos = GmVec(base->value(0), base->value(1), base->value(2));
  }

  // Takes one time and one weight for each motion of the state. The results are spread over
  // output, the scenario's root matrix, the analysis's leg states and the foot step arrays.
  void fix(MotionAnalysis* analysis, const std::vector<double>& times,
           const std::vector<double>& weights, const GmMat& world = GmMat()) {
    analysis->applyIKFix(pawn, times, scenario, weights, GmVec(1, 0, 0), world, input, output);
  }

  // Where the output frame puts a joint, with the scenario's root matrix.
  GmVec solvedPosition(const std::string& joint) {
    // The solved rotations go into the spare column and the global matrices are recomputed from
    // the root. The root matrix is the one the latest fix left behind, so this has to follow a
    // call to fix.
    scenario.setTreeNodeQuat(output.jointQuat, MeCtIKTreeNode::ColumnSpare);
    scenario.updateGlobalMat(scenario.root(), MeCtIKTreeNode::ColumnSpare);
    return scenario.findNode(joint)->gmat.get_translation();
  }

  // Declared first and therefore destroyed last: the asset store outlives the state and the
  // scenario that were built from its contents.
  SynthesisTestScope scope;
  AvTestLogCapture log;
  AvAnimationBlend1D state{"WalkLocomotion"};
  SkSkeleton* characterSkeleton = nullptr;
  AvmPawn* pawn = nullptr;
  AvObject character;
  // Indexed by side, 0 for left and 1 for right, then by ring slot. ringIndex holds the current
  // slot of each side and wraps from 3 to 0.
  GmVec footSteps[2][4];
  int ringIndex[2] = {0, 0};
  std::function<float(const GmVec&)> ground;
  MeCtIKTreeScenario scenario;
  BodyMotionFrame input, output;

 private:
  PASceneHooks previousHooks;
};

TEST_F(MotionAnalysisTest, CyclesRunFromStanceToStanceAndWrapAcrossTheMotionsEnd) {
  WalkSpec spec;
  spec.cycle = 1.2;
  addWalk("walk", spec);
  state.addMotion("walk", 0.0f);
  // Two left cycles: stance at 0.3 and 0.9 s of the 1.2 s motion, the second wrapping.
  for (double t : {0.3, 0.9}) state.addKeyTagValue("walk", 0, "stance", t);
  for (double t : {0.6, 0.1}) state.addKeyTagValue("walk", 0, "liftoff", t);
  ASSERT_TRUE(state.buildMotionAnalysis("legs", "base", {"walk"}, ""));
  const MotionAnalysisRecord& record = state.getMotionAnalysis()->records().at(0);
  ASSERT_EQ(record.legCycles[0].size(), 2u);
  EXPECT_TRUE(record.legCycles[1].empty()) << "the right leg has no tags";
  EXPECT_FLOAT_EQ(record.motionEnd, 1.2f);

  struct Row { int cycle; float start, end, length, liftoffPhase; };
  // The second cycle runs 0.9 to 1.2 s and on to 0.3 s, so its length is 0.3 + 1.2 - 0.9 = 0.6 s.
  // Its liftoff at 0.1 s comes 0.1 + 1.2 - 0.9 = 0.4 s after the stance, a phase of 0.4 / 0.6 =
  // 2/3; the first has (0.6 - 0.3) / 0.6 = 0.5.
  for (const Row& row : {Row{0, 0.3f, 0.9f, 0.6f, 0.5f}, Row{1, 0.9f, 0.3f, 0.6f, 2.0f / 3.0f}}) {
    const MotionLegCycle& c = record.legCycles[0][size_t(row.cycle)];
    SCOPED_TRACE(row.cycle);
    EXPECT_EQ(c.index, row.cycle);
    EXPECT_FLOAT_EQ(c.cycleStart, row.start);
    EXPECT_FLOAT_EQ(c.cycleEnd, row.end);
    EXPECT_NEAR(c.length, row.length, 1e-6f);
    EXPECT_NEAR(c.phases[MotionLegCycle::Liftoff], row.liftoffPhase, 1e-5f);
    EXPECT_EQ(c.phases[MotionLegCycle::Stance], 0.0f);
    EXPECT_EQ(c.events[MotionLegCycle::Strike], -1.0f) << "a tag the leg lacks";
  }

  struct Find { float t; int cycle; };
  // A cycle includes its start and excludes its end: 0.3 s already belongs to cycle 0, while 0.29
  // s is still the wrapped tail of cycle 1.
  for (const Find& row : {Find{0.0f, 1}, Find{0.29f, 1}, Find{0.3f, 0}, Find{0.89f, 0},
                          Find{0.9f, 1}, Find{1.19f, 1}}) {
    const MotionLegCycle* c = MotionAnalysis::findLegCycle(record, 0, row.t);
    ASSERT_NE(c, nullptr) << row.t;
    EXPECT_EQ(c->index, row.cycle) << row.t;
  }
  EXPECT_EQ(MotionAnalysis::findLegCycle(record, 1, 0.5f), nullptr);
}

TEST_F(MotionAnalysisTest, SamplesHoldTheFeetInTheBaseFrameOverTheWholeCycle) {
  WalkSpec spec;
  MotionAnalysis* analysis = analyse({{"walk", spec}});
  ASSERT_NE(analysis, nullptr);
  // The right cycle starts at 0.5 s and wraps: sample 30 lies at 0.5 + 30/49 - 1 s.
  const MotionLegCycle& cycle = analysis->records()[0].legCycles[1].at(0);
  EXPECT_FLOAT_EQ(cycle.length, 1.0f);
  // Two foot joints are stored per sample; index 1 is the ankle, the one compared below.
  ASSERT_EQ(cycle.samples.size(), size_t(MotionLegCycle::kSamples) * 2);
  // Samples 0 and 49 are the two ends of the cycle, so neighbours lie 1/49 of it apart. Sample 49
  // falls at 1.5 s, which wraps to 0.5 s, the same moment as sample 0.
  for (int s : {0, 10, 30, 49}) {
    double t = 0.5 + s / 49.0;
    if (t > 1.0) t -= 1.0;
    // The ankle under the base, from the walk's own definition. The motion's frames are 1/60 s
    // apart and the joints turn evenly between them: a swinging foot is off its path by up to a
    // millimetre there.
    const GmVec expected = walkAnkle(spec, 1, t) - walkBase(spec, t);
    SCOPED_TRACE(s);
    expectNear(cycle.sample(s, 1), expected, 1.5e-3f);
  }
  // The cycle closes on itself, so the position kept for its end matches its first sample.
  expectNear(cycle.endPositions[1], cycle.sample(0, 1), 2e-4f);
}

TEST(MotionLegCycleTest, SamplePositionInterpolatesNeighboursAndStaysInsideTheCycle) {
  MotionLegCycle cycle;
  cycle.motionEnd = 2.0f;
  cycle.cycleStart = 0.2f;
  cycle.cycleEnd = 1.7f;
  cycle.length = 1.5f;
  cycle.footCount = 1;
  // Each sample's x is its own number, so an interpolated x reads directly as a fractional sample
  // index: 48.25 means three quarters of sample 48 and one quarter of sample 49.
  for (int s = 0; s < MotionLegCycle::kSamples; s++) cycle.samples.push_back(GmVec(float(s), 0, 0));
  struct Row { float t; float x; };
  const float step = 1.5f / 49.0f;
  for (const Row& row : {Row{0.2f, 0.0f}, Row{0.2f + 0.5f * step, 0.5f},
                         Row{0.2f + 48.25f * step, 48.25f},
                         Row{1.7f, 49.0f},  // normalized 1: the last sample, its neighbour 0
                         Row{1.9f, 49.0f}, Row{0.1f, 0.0f}}) {  // outside: held at the ends
    EXPECT_NEAR(cycle.samplePosition(row.t, 0).x, row.x, 1e-3f) << row.t;
  }
  EXPECT_EQ(cycle.samplePosition(1.0f, 1).x, 0.0f) << "no such foot joint";
  MotionLegCycle empty;
  // A foot count of 1 with neither length nor samples behind it: a time still maps to 0 and a
  // position still comes out finite.
  empty.footCount = 1;
  EXPECT_EQ(empty.normalizedTime(0.3f), 0.0f) << "no length, no division";
  EXPECT_TRUE(finite(empty.samplePosition(0.3f, 0)));
}

TEST_F(MotionAnalysisTest, BlendedFeetAreTheWeightedSumsOfEachMotionAtItsOwnTime) {
  WalkSpec slow, fast;
  fast.speed = 1.3;
  fast.bob = 0.03;
  MotionAnalysis* analysis = analyse({{"slow", slow}, {"fast", fast}});
  poseFrom("slow", 0.25);
  // Each motion is looked up at its own time, 0.25 s and 0.4 s, before the weights 0.7 and 0.3 are
  // applied. The expected values below are rebuilt from the records alone.
  fix(analysis, {0.25, 0.4}, {0.7, 0.3});
  const auto& records = analysis->records();
  for (int side = 0; side < 2; side++) {
    const MotionLegCycle* a = MotionAnalysis::findLegCycle(records[0], side, 0.25f);
    const MotionLegCycle* b = MotionAnalysis::findLegCycle(records[1], side, 0.4f);
    ASSERT_TRUE(a && b);
    const MotionLegState& leg = analysis->legState(side);
    ASSERT_TRUE(leg.valid);
    for (int j = 0; j < 2; j++) {
      SCOPED_TRACE(side * 10 + j);
      expectNear(leg.footPositions[size_t(j)],
                 a->samplePosition(0.25f, j) * 0.7f + b->samplePosition(0.4f, j) * 0.3f, 1e-5f);
      expectNear(leg.cycleEndPositions[size_t(j)],
                 a->endPositions[size_t(j)] * 0.7f + b->endPositions[size_t(j)] * 0.3f, 1e-5f);
    }
    // In each motion the elapsed and the remaining time add up to its cycle length, so the blended
    // pair adds up to the blended length.
    EXPECT_NEAR(leg.elapsedTime + leg.remainingTime, 0.7f * a->length + 0.3f * b->length, 1e-5f);
  }
}

TEST_F(MotionAnalysisTest, TheFootStepRingAdvancesWhenTheDominantMotionStartsACycle) {
  WalkSpec twoCycles, oneCycle;
  twoCycles.cycles = 2;
  MotionAnalysis* analysis = analyse({{"long", twoCycles}, {"short", oneCycle}});
  poseFrom("long", 0.0);
  // The left leg of "long" starts cycles at 0 and 1 s; "short", lighter, every 1/1.7 s.
  std::vector<double> advancedAt;
  int previous = ringIndex[0];
  for (int i = 0; i < 50; i++) {
    // Computed from i and not accumulated, so that 1.0 and 2.0 s are hit exactly. A sum of rounded
    // 0.05 steps could land just before a cycle's start and move the advance to the next frame.
    const double t = i / 20.0;
    fix(analysis, {std::fmod(t, 2.0), std::fmod(t * 1.7, 1.0)}, {0.6, 0.4});
    // Starts of the lighter motion, near 0.59, 1.18, 1.76 and 2.35 s, must not show up here; the
    // heavier one alone drives the ring, from slot 0 to slot 3.
    if (ringIndex[0] != previous) advancedAt.push_back(t);
    previous = ringIndex[0];
    EXPECT_EQ(footSteps[0][ringIndex[0]].y, 0.0f);
  }
  ASSERT_EQ(advancedAt.size(), 3u) << "the first frame, then at 1 s and where it loops at 2 s";
  EXPECT_DOUBLE_EQ(advancedAt[0], 0.0);
  EXPECT_NEAR(advancedAt[1], 1.0, 1e-9);
  EXPECT_NEAR(advancedAt[2], 2.0, 1e-9);
  EXPECT_EQ(ringIndex[0], 3);

  // A motion of one cycle per leg starts the same cycle again each time it loops.
  const int before = ringIndex[0];
  // The loop ended at 2.45 s, which is 0.45 s into cycle 0 of "long", and "short" at 0.9 s is in
  // its cycle 0 as well, so the change of leader adds no step.
  fix(analysis, {0.5, 0.9}, {0.2, 0.8});
  EXPECT_EQ(ringIndex[0], before) << "another motion leads, in a cycle of the same number";
  fix(analysis, {0.55, 0.95}, {0.2, 0.8});
  EXPECT_EQ(ringIndex[0], before);
  // The time drops from 0.95 to 0.02 s while the cycle number stays 0, so the number alone could
  // not reveal the new start. The ring goes from slot 3 back to slot 0.
  fix(analysis, {0.6, 0.02}, {0.2, 0.8});
  EXPECT_EQ(ringIndex[0], (before + 1) % 4);
}

TEST_F(MotionAnalysisTest, TerrainWalkRaisesFeetAndRootToTheGround) {
  MotionAnalysis* analysis = analyse({{"walk", WalkSpec()}});
  poseFrom("walk", 0.2);
  // This run without ground gives the targets that the later runs are compared with.
  fix(analysis, {0.2}, {1.0});
  GmVec flat[2][2];
  for (int side = 0; side < 2; side++)
    for (int j = 0; j < 2; j++) flat[side][j] = analysis->legState(side).worldTargets[size_t(j)];
  // Element 13 is the matrix's translation along y, the height.
  EXPECT_EQ(scenario.rootMatrix()[13], 0.0f);

  ground = [](const GmVec&) { return 0.2f; };
  fix(analysis, {0.2}, {1.0});
  EXPECT_EQ(scenario.rootMatrix()[13], 0.0f) << "without the attribute the ground is not followed";
  // An attribute that exists but is false acts like a missing one: neither the root nor the
  // targets move.
  character.createBoolAttribute("terrainWalk", false);
  fix(analysis, {0.2}, {1.0});
  EXPECT_EQ(scenario.rootMatrix()[13], 0.0f);
  for (int side = 0; side < 2; side++)
    for (int j = 0; j < 2; j++) expectNear(analysis->legState(side).worldTargets[size_t(j)], flat[side][j], 1e-6f);

  character.setBoolAttribute("terrainWalk", true);
  fix(analysis, {0.2}, {1.0});
  // Root and foot targets rise by the same 0.25, so the feet keep their places relative to the
  // base.
  EXPECT_NEAR(scenario.rootMatrix()[13], 0.25f, 1e-6f);
  for (int side = 0; side < 2; side++)
    for (int j = 0; j < 2; j++)
      expectNear(analysis->legState(side).worldTargets[size_t(j)], flat[side][j] + GmVec(0, 0.25f, 0),
                 1e-6f);
  // The planted left foot is where the target asks.
  expectNear(solvedPosition("l_ankle"), analysis->legState(0).worldTargets[1], 2e-3f);

  // Heights are absolute: a world offset already raised is not raised again.
  GmMat raised;
  // Adding the lift on top of this offset would give 0.25 + 0.25 = 0.5.
  raised[13] = 0.25f;
  fix(analysis, {0.2}, {1.0}, raised);
  EXPECT_NEAR(scenario.rootMatrix()[13], 0.25f, 1e-6f);
  expectNear(analysis->legState(0).worldTargets[1], flat[0][1] + GmVec(0, 0.25f, 0), 1e-5f);
}

TEST_F(MotionAnalysisTest, ALegWithoutCyclesIsLeftAsTheMotionHasIt) {
  WalkSpec spec;
  addWalk("walk", spec);
  state.addMotion("walk", 0.0f);
  state.addKeyTagValue("walk", 0, "stance", 0.0);
  // The right leg's one tag is not a number. It is reported and yields no cycle, yet the build
  // succeeds and the left leg is analysed.
  state.addKeyTagValue("walk", 1, "stance", std::nan(""));
  ASSERT_TRUE(state.buildMotionAnalysis("legs", "base", {"walk"}, ""));
  EXPECT_TRUE(logged(log, "leg 1: a stance time is not a number"));
  MotionAnalysis* analysis = state.getMotionAnalysis();
  character.createBoolAttribute("terrainWalk", true);
  ground = [](const GmVec&) { return 0.1f; };
  // The pose lags the analysed time: the left leg has to move onto its targets.
  poseFrom("walk", 0.35);
  fix(analysis, {0.3}, {1.0});
  EXPECT_TRUE(analysis->legState(0).valid);
  EXPECT_FALSE(analysis->legState(1).valid);
  for (const char* joint : {"r_hip", "r_knee", "r_ankle"}) {
    const int i = scenario.findNodeIndex(joint);
    EXPECT_TRUE(sameQuat(output.jointQuat[size_t(i)], input.jointQuat[size_t(i)])) << joint;
  }
  // The counterpart to the equalities above, which would also hold if the fix had changed nothing
  // at all.
  EXPECT_FALSE(sameQuat(output.jointQuat[size_t(scenario.findNodeIndex("l_knee"))],
                        input.jointQuat[size_t(scenario.findNodeIndex("l_knee"))]));
}

TEST_F(MotionAnalysisTest, DegenerateSkeletonsAndCyclesGiveFiniteResults) {
  // A character whose joints all sit on the ground has no height to scale by.
  auto collapse = [](AvSkeleton* s) {
    // Zero offsets put all joints on one point, so any height taken from the skeleton is 0. The
    // ratio then falls back to 1, as checked below, in place of a division by 0.
    for (SkJoint* joint : s->joints()) joint->offset(GmVec());
    return s;
  };
  assets().addSkeleton(collapse(walkTestSkeleton("flat")));
  AvSkeleton* flatCopy = collapse(walkTestSkeleton("flat"));
  flatCopy->ref();
  // Replaces the fixture's pawn, which fix passes on and the resolver compares with. The scenario
  // keeps the tree of the ordinary leg skeleton.
  pawn = scope.services().addPawn(flatCopy, true);

  // One frame, so no length; both legs' stances at the same moment.
  WalkSpec still;
  still.fps = 0.0;
  ASSERT_EQ(addWalk("still", still)->frames(), 1);
  state.addMotion("still", 0.0f);
  // Two equal stance times make a cycle that starts and ends at 0 s, so its length is 0 and phases
  // or blends must come out finite without dividing by it.
  for (int side = 0; side < 2; side++)
    for (int k = 0; k < 2; k++) state.addKeyTagValue("still", side, "stance", 0.0);
  ASSERT_TRUE(state.buildMotionAnalysis("legs", "base", {"still"}, ""));
  MotionAnalysis* analysis = state.getMotionAnalysis();
  EXPECT_EQ(analysis->records()[0].legCycles[0][0].length, 0.0f);
  poseFrom("still", 0.0);
  fix(analysis, {0.0}, {1.0});
  EXPECT_EQ(analysis->heightRatio(), 1.0f);
  for (int side = 0; side < 2; side++)
    for (const GmVec& target : analysis->legState(side).worldTargets) EXPECT_TRUE(finite(target));
  for (const GmQuat& q : output.jointQuat)
    EXPECT_TRUE(std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
  flatCopy->unref();
}

TEST_F(MotionAnalysisTest, BuildingFailsWithoutTheSkeletonOrItsLegsAndSkipsUnknownMotions) {
  addWalk("walk", WalkSpec());
  state.addMotion("walk", 0.0f);
  EXPECT_FALSE(state.buildMotionAnalysis("nobody", "base", {"walk"}, ""));
  EXPECT_EQ(state.getMotionAnalysis(), nullptr);
  EXPECT_TRUE(logged(log, "no skeleton named nobody"));

  // The skeleton does have the base joint, so the failure comes from the missing leg joints and
  // not from the base lookup.
  AvSkeleton* armless = new AvSkeleton;
  armless->setName("stump");
  armless->add_joint(SkJoint::TypeQuat, -1)->name("base");
  armless->resetSearchJoint();
  assets().addSkeleton(armless);
  EXPECT_FALSE(state.buildMotionAnalysis("stump", "base", {"walk"}, ""));
  EXPECT_TRUE(logged(log, "skeleton stump has no joint l_forefoot"));

  // The last argument is put in front of each motion name, turning "walk" into "xwalk". A motion
  // that is not found is logged and skipped, so the build succeeds with no records.
  ASSERT_TRUE(state.buildMotionAnalysis("legs", "base", {"walk", "missing"}, "x"));
  EXPECT_TRUE(state.getMotionAnalysis()->records().empty()) << "no motion is named xwalk";
  EXPECT_TRUE(logged(log, "has no motion xwalk"));
}

}  // namespace
