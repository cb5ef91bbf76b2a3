/*
 * Checks the blend states of zero to three dimensions and their common base: motions are added
 * with a parameter position, then correspondence points give every motion the same number of key
 * times. Much of the state is indexed by motion, so the tests follow keys, parameters, events, key
 * tags and triangles through additions and removals to see that they stay in step. Refused input
 * is checked twice, by the logged message and by the unchanged state. The last tests compare the
 * generated script literally or run it through run_python_harness. The fixture supplies the
 * motions, which have to exist before a state can add them.
 */
#include "synthesis/av_animation_blend.h"

#include <gtest/gtest.h>

#include "skeleton/av_motion_event.h"
#include "skeleton/av_skeleton.h"
#include "support/python_harness.h"
#include "synthesis/pa_blend_test_support.h"

namespace {

using AvAnimationBlendTest = BlendTest;

// Returns a copy of one motion's key times. The outer index is the motion's position in the state
// and is not checked, so it must be below the number of motions.
std::vector<double> keysOf(const PABlend& state, int motion) {
  return state.getKeys()[size_t(motion)];
}

// The size assertion keeps the loop from reading past the shorter list. Being fatal, it leaves
// only this helper, and the calling test goes on. The tolerance is there because some keys are
// computed, such as 0.1 + 1.2 for an unwrapped one.
void expectKeys(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << i;
}

TEST_F(AvAnimationBlendTest, AddingAMotionSpreadsAsManyKeysAsTheOthersHave) {
  motion("a", 2.0);
  motion("b", 2.0);
  motion("c", 1.2);
  AvAnimationBlend1D state("walk");
  EXPECT_EQ(state.getDimension(), "1D");
  ASSERT_TRUE(state.addMotion("a", 0));
  // The first motion has no others to match, so it starts without keys.
  expectKeys(keysOf(state, 0), {});
  ASSERT_TRUE(state.addMotion("b", 1));
  state.addCorrespondencePoints({"a", "b"}, {0.0, 0.0});
  state.addCorrespondencePoints({"a", "b"}, {1.0, 1.0});
  state.addCorrespondencePoints({"a", "b"}, {2.0, 2.0});
  ASSERT_EQ(state.getNumKeys(), 3);
  ASSERT_TRUE(state.addMotion("c", 2));
  // The step is the length divided by the number of keys, 1.2 / 3 = 0.4, and the last key is put
  // at the motion's end. That gives 0, 0.4 and 1.2, not the even spacing 0, 0.6 and 1.2.
  expectKeys(keysOf(state, 2), {0.0, 0.4, 1.2});
  EXPECT_EQ(state.getNumParameters(), 3);
  EXPECT_EQ(state.getVec("c"), GmVec(2, 0, 0));

  AvAnimationBlend0D one("one");
  one.addMotion("a");
  one.addCorrespondencePoints({"a"}, {0.5});
  one.addMotion("c");
  // With a single key the start wins over the end: the new motion gets 0, whatever its own length
  // or the other motion's key at 0.5.
  expectKeys(keysOf(one, 1), {0.0});
}

TEST_F(AvAnimationBlendTest, UnknownMotionIsRefusedAndChangesNothing) {
  AvAnimationBlend2D state("plane");
  // An unknown name is turned down before anything is stored: no motion, no parameter, and the
  // type stays -1.
  EXPECT_FALSE(state.addMotion("ghost", 1, 2));
  EXPECT_TRUE(logged("AvAnimationBlend add sk motion failure, ghost doesn't exist"));
  EXPECT_EQ(state.getNumMotions(), 0);
  EXPECT_EQ(state.getNumParameters(), 0);
  EXPECT_EQ(state.getType(), -1);
  EXPECT_EQ(state.getSkMotion("ghost"), nullptr);
  EXPECT_TRUE(logged("Error: AvAnimationBlend::getSkMotion(): ghost doesn't exist"));
}

TEST_F(AvAnimationBlendTest, CorrespondencePointsAreCheckedBeforeAnyIsAdded) {
  motions({"a", "b"});
  AvAnimationBlend0D empty("empty");
  // With no motions at all a separate message is logged, ahead of the checks in the table below.
  empty.addCorrespondencePoints({"a"}, {0.0});
  EXPECT_TRUE(logged("Add motions before add correspondence points for state"));

  AvAnimationBlend0D state("idle");
  state.addMotion("a");
  state.addMotion("b");
  struct Row {
    std::vector<std::string> names;
    std::vector<double> points;
    const char* message;
  };
  // Each row breaks one rule against a state holding a and b: too few names (with a matching
  // number of points), the right names in the wrong order, and the right names with one point
  // missing.
  const std::vector<Row> rows = {
      {{"a"}, {0.0}, "input motion number is not the same with that when adding motions"},
      {{"b", "a"}, {0.0, 0.0}, "input motion names are not in the same order"},
      {{"a", "b"}, {0.0}, "input motion number is not the same with points number!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    // Without clearing, a message left by an earlier step could satisfy the check of this one.
    log.lines.clear();
    state.addCorrespondencePoints(row.names, row.points);
    EXPECT_TRUE(logged(std::string("Add correspondence points error, ") + row.message));
    EXPECT_EQ(state.getNumKeys(), 0);
  }
}

TEST_F(AvAnimationBlendTest, PointsAreInsertedAtTheSamePlaceInEveryMotion) {
  motion("a", 1.0);
  motion("b", 2.0);
  AvAnimationBlend0D state("idle");
  state.addMotion("a");
  state.addMotion("b");
  state.addCorrespondencePoints({"a", "b"}, {0.2, 0.4});
  state.addCorrespondencePoints({"a", "b"}, {0.9, 1.8});
  // Added last but belonging in the middle: 0.5 falls between 0.2 and 0.9 in a, so b's 1.0 goes to
  // the same position, between 0.4 and 1.8. Keys at one position must stay together, as they mark
  // corresponding moments.
  state.addCorrespondencePoints({"a", "b"}, {0.5, 1.0});
  expectKeys(keysOf(state, 0), {0.2, 0.5, 0.9});
  expectKeys(keysOf(state, 1), {0.4, 1.0, 1.8});
  EXPECT_EQ(state.getNumCorrespondencePoints(), 3);
  // The argument here is a motion, so 1 gives all of b's keys and 2 is already out of range with
  // two motions. removeCorrespondencePoints below takes a key position instead, and 1 there drops
  // the middle key from both motions.
  expectKeys(state.getCorrespondencePoints(1), {0.4, 1.0, 1.8});
  EXPECT_TRUE(state.getCorrespondencePoints(2).empty());

  state.removeCorrespondencePoints(1);
  expectKeys(keysOf(state, 0), {0.2, 0.9});
  expectKeys(keysOf(state, 1), {0.4, 1.8});
  // Two keys are left, at positions 0 and 1, so 2 and -1 are just outside and nothing is removed.
  state.removeCorrespondencePoints(2);
  state.removeCorrespondencePoints(-1);
  EXPECT_EQ(state.getNumKeys(), 2);
}

TEST_F(AvAnimationBlendTest, KeysThatWrapPastTheEndAreUnwrapped) {
  motion("a", 1.0);
  motion("b", 1.2);
  AvAnimationBlend0D state("idle");
  state.addMotion("a");
  state.addMotion("b");
  state.addCorrespondencePoints({"a", "b"}, {0.0, 0.8});
  // In b the second key, 0.1, comes before the first, 0.8. It is taken as lying in the next cycle
  // and b's length is added: 0.1 + 1.2 = 1.3. Keys thus keep rising, even past the motion's end.
  state.addCorrespondencePoints({"a", "b"}, {0.5, 0.1});
  expectKeys(keysOf(state, 1), {0.8, 1.3});

  state.setCorrespondencePoints(0, 1, 0.3);
  expectKeys(keysOf(state, 0), {0.0, 0.3});
  // Moving one key can change a later one: with the first key at 0.6, the second at 0.3 now lies
  // before it and becomes 0.3 + 1.0 = 1.3.
  state.setCorrespondencePoints(0, 0, 0.6);
  expectKeys(keysOf(state, 0), {0.6, 1.3});
  // Indices outside the keys change nothing.
  for (auto [m, k] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {2, 0}, {0, 2}})
    state.setCorrespondencePoints(m, k, 9.0);
  expectKeys(keysOf(state, 0), {0.6, 1.3});
  // Still 1.3: edits to motion a have not unwrapped b's key a second time.
  expectKeys(keysOf(state, 1), {0.8, 1.3});
}

TEST_F(AvAnimationBlendTest, ValidationGivesKeylessMotionsTheirEndsOnce) {
  motion("a", 1.5);
  motion("still", 0.0);
  motion("late", 2.0);
  AvAnimationBlend0D state("idle");
  state.addMotion("a");
  state.addMotion("still");
  // Neither motion has keys yet, so each gets its start and end: 0 and 1.5 for a, and 0 twice for
  // the motion of no length.
  EXPECT_TRUE(state.validateState());
  EXPECT_TRUE(state.isValidated());
  expectKeys(keysOf(state, 0), {0.0, 1.5});
  expectKeys(keysOf(state, 1), {0.0, 0.0});
  state.addMotion("late");
  // The late motion received two keys on being added, since the others had two by then. One is
  // moved off the end, to 1.9, so that a second validation resetting the keys to 0 and 2.0 would
  // be noticed.
  state.setCorrespondencePoints(2, 1, 1.9);
  EXPECT_TRUE(state.validateState());
  expectKeys(keysOf(state, 2), {0.0, 1.9});
  // A motion of no length plays nowhere, but its key mappings stay finite.
  EXPECT_DOUBLE_EQ(state.getMotionTime(5.0, 1), 5.0);
}

TEST_F(AvAnimationBlendTest, EventsAreKeptByMotionAndFollowItsRemoval) {
  auto walk = makeState<AvAnimationBlend1D>("walk", {{"a", 0}, {"b", 1}, {"c", 2}});
  AvAnimationBlend1D& state = *walk;
  state.addEvent("a", 0.1, "step", "left a", true);
  state.addEvent("b", 0.2, "step", "left b", false);
  state.addEvent("c", 0.3, "step", "left c", false);
  // A motion the state lacks is logged and adds no event, so the count below stays at three.
  state.addEvent("ghost", 0.4, "step", "nowhere", false);
  EXPECT_TRUE(logged("Could not add event to state walk: no motion named ghost found."));
  ASSERT_EQ(state.getNumEvents(), 3);
  AvMotionEvent* first = state.getEvent(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getType(), "step");
  EXPECT_EQ(first->getParameters(), "left a");
  EXPECT_DOUBLE_EQ(first->getTime(), 0.1);
  EXPECT_TRUE(first->getIsOnceOnly());
  EXPECT_TRUE(first->isEnabled());
  // The event does not carry its motion's name. The binding is the motion index stored beside it
  // in getEvents, which is why removing a motion has to renumber the events.
  EXPECT_EQ(first->getMotionName(), "");
  EXPECT_EQ(state.getEvent(3), nullptr);
  EXPECT_EQ(state.getEvent(-1), nullptr);

  // The removed motion's event goes; the later one stays bound to its motion, now one down.
  state.removeMotion("b");
  ASSERT_EQ(state.getNumEvents(), 2);
  EXPECT_EQ(state.getEvents()[0].second, 0);
  // Motion c moved from index 2 to 1 when b went, and its event's index moved with it. Left at 2,
  // it would point past the two remaining motions.
  EXPECT_EQ(state.getEvents()[1].second, 1);
  EXPECT_EQ(state.getEvent(1)->getParameters(), "left c");
  EXPECT_EQ(state.getMotionName(state.getEvents()[1].second), "c");

  state.removeEvent(0);
  ASSERT_EQ(state.getNumEvents(), 1);
  EXPECT_EQ(state.getEvent(0)->getParameters(), "left c");
  // One event is left, so index 4 is out of range and is ignored.
  state.removeEvent(4);
  state.removeAllEvents();
  EXPECT_EQ(state.getNumEvents(), 0);
}

TEST_F(AvAnimationBlendTest, RemovingAMotionRemovesEverythingOfIt) {
  auto plane = makeState<AvAnimationBlend2D>(
      "plane", {{"a", 0, 0}, {"b", 1, 0}, {"c", 0, 1}, {"d", 1, 1}});
  AvAnimationBlend2D& state = *plane;
  // The four points differ, so after the removal the value at index 1 tells whose key it is: 0.3
  // is c's, 0.2 would be b's.
  state.addCorrespondencePoints({"a", "b", "c", "d"}, {0.1, 0.2, 0.3, 0.4});
  state.addKeyTagValue("b", 1, "heel", 0.25);
  state.addKeyTagValue("c", 1, "heel", 0.5);
  // Two of the three triangles use b and must go with it. Only a, c, d survives, and it moves to
  // index 0.
  state.addTriangle("a", "b", "c");
  state.addTriangle("b", "d", "c");
  state.addTriangle("a", "c", "d");
  state.removeMotion("b");
  EXPECT_EQ(state.getNumMotions(), 3);
  EXPECT_EQ(state.getMotion(1), "c");
  EXPECT_EQ(state.getVec(1), GmVec(0, 1, 0));
  EXPECT_EQ(state.getNumParameters(), 3);
  expectKeys(state.getCorrespondencePoints(1), {0.3});
  ASSERT_EQ(state.getNumTriangles(), 1);
  EXPECT_EQ(state.getTriangleIndex("a", "c", "d"), 0);
  EXPECT_EQ(state.getKeyTagMap("b"), nullptr);
  ASSERT_NE(state.getKeyTagMap("c"), nullptr);
  // Tags stay with their motion although c's index changed from 2 to 1.
  EXPECT_EQ((*state.getKeyTagMap("c"))[1]["heel"], (std::vector<double>{0.5}));
  std::vector<double> weights;
  // The triangle must now refer to the new indices 0, 1 and 2 for a at (0,0), c at (0,1) and d at
  // (1,1). For the point (0.5, 0.75), x gives d = 0.5, y gives c + d = 0.75 and so c = 0.25, and a
  // takes the remaining 0.25.
  ASSERT_TRUE(state.getWeightsFromParameters(0.5, 0.75, weights));
  EXPECT_TRUE(weightsNear(weights, {0.25, 0.25, 0.5}));
}

TEST_F(AvAnimationBlendTest, RemovalReportsNamesTheStoreOrTheStateLacks) {
  motions({"a", "b", "kept"});
  AvAnimationBlend3D state("space");
  state.addMotion("a", 0, 0, 0);
  state.addMotion("b", 1, 0, 0);
  state.removeMotion("ghost");
  EXPECT_TRUE(logged("No motion named ghost found, cannot remove from state space."));
  EXPECT_TRUE(logged("AvAnimationBlend delete motion failure, ghost doesn't exist"));
  // This motion exists in the store but was never added to the state, unlike "ghost", which is in
  // neither. Both cases leave the two motions in place.
  state.removeMotion("kept");
  EXPECT_TRUE(logged("AvAnimationBlend delete motion failure, kept doesn't exist"));
  EXPECT_EQ(state.getNumMotions(), 2);

  // The base class only reports.
  AvAnimationBlend base("base");
  // The name is one the base state does hold, so the count of 1 afterwards shows that nothing is
  // taken out even then.
  base.addSkMotion("a");
  base.removeMotion("a");
  EXPECT_EQ(base.getNumMotions(), 1);
  base.removeMotion("nothing");
  EXPECT_TRUE(logged("No motion named nothing found, cannot remove from state base."));
}

TEST_F(AvAnimationBlendTest, KeyTagsAndBlendSkeleton) {
  motion("a");
  AvAnimationBlend0D state("idle");
  state.addMotion("a");
  state.addKeyTagValue("a", 0, "left", 0.1);
  state.addKeyTagValue("a", 0, "left", 0.6);
  // The key number is not checked against the state's keys: there are none here, yet 2 is
  // accepted. Only numbers that were used get an entry, so the map holds 0 and 2 and its size is
  // 2. Repeated values for one tag are collected in the order they were added.
  state.addKeyTagValue("a", 2, "right", 0.3);
  state.addKeyTagValue("ghost", 0, "left", 0.9);
  AvAnimationBlend::KeyTagMap* tags = state.getKeyTagMap("a");
  ASSERT_NE(tags, nullptr);
  EXPECT_EQ((*tags)[0]["left"], (std::vector<double>{0.1, 0.6}));
  EXPECT_EQ((*tags)[2]["right"], (std::vector<double>{0.3}));
  EXPECT_EQ(tags->size(), 2u);
  EXPECT_EQ(state.getKeyTagMap("ghost"), nullptr);

  manager->addSkeletonDefinition("body.sk");
  state.setBlendSkeleton("body.sk");
  EXPECT_EQ(state.getBlendSkeleton(), "body.sk");
  // An unknown skeleton name is refused and the earlier choice stays in force.
  state.setBlendSkeleton("missing.sk");
  EXPECT_EQ(state.getBlendSkeleton(), "body.sk");
}

TEST_F(AvAnimationBlendTest, OneDimensionalScript) {
  auto walk = makeState<AvAnimationBlend1D>("walk", {{"a", 0}, {"b", 1}});
  AvAnimationBlend1D& state = *walk;
  // No correspondence points were added, so the text ends after the loop that adds the motions,
  // without any points lists. Whole numbers are written without a decimal part.
  EXPECT_EQ(state.saveToString(),
            "# blend walk\n"
            "# autogenerated by Avatera\n"
            "\n"
            "blendManager = scene.getBlendManager()\n"
            "\n"
            "# align motions first if needed\n"
            "\n"
            "walkState = blendManager.createBlend1D(\"walk\")\n"
            "\n"
            "motions = StringVec()\n"
            "motions.append(\"a\")\n"
            "motions.append(\"b\")\n"
            "\n"
            "paramsX = DoubleVec()\n"
            "paramsX.append(0) # a X\n"
            "paramsX.append(1) # b X\n"
            "for i in range(0, len(motions)):\n"
            "\twalkState.addMotion(motions[i], paramsX[i])\n"
            "\n");
  EXPECT_EQ(state.getType(), 0);
}

TEST_F(AvAnimationBlendTest, ThreeDimensionalScriptWithAlignmentKeysAndTetrahedrons) {
  AvMotion* aligned = motion("a", 2.0);
  motion("b", 2.0);
  motion("c", 2.0);
  motion("d", 2.0);
  // The sign of the index selects the call in the script: -3 becomes alignToEnd(3) and 2 becomes
  // alignToBegin(2). Motions without an alignment get no lines.
  aligned->setAlignIndex(-3);
  motion("e", 2.0)->setAlignIndex(2);
  // This name cannot serve as a script variable. The variable drops the "@" and spells the "." as
  // "dot", while the quoted name passed to createBlend3D stays as it is.
  AvAnimationBlend3D state("reach@right.high");
  state.addMotion("a", 0, 0, 0);
  state.addMotion("b", 1.5f, 0, 0);
  state.addMotion("c", 0, 1, 0);
  state.addMotion("d", 0, 0, 0.25f);
  state.addCorrespondencePoints({"a", "b", "c", "d"}, {0.0, 0.0, 0.0, 0.0});
  // Each call becomes one points list in the script, with one value per motion in the order of the
  // motions list.
  state.addCorrespondencePoints({"a", "b", "c", "d"}, {1.0, 1.5, 0.5, 2.0});
  state.addTetrahedron("a", "b", "c", "d");
  AvAnimationBlend2D other("other");
  other.addMotion("e", 0, 0);
  const std::string text = state.saveToString();
  EXPECT_EQ(text,
            "# blend reach@right.high\n"
            "# autogenerated by Avatera\n"
            "\n"
            "blendManager = scene.getBlendManager()\n"
            "\n"
            "# align motions first if needed\n"
            "alignmotion = scene.getMotion(\"a\")\n"
            "alignmotion.alignToEnd(3)\n"
            "\n"
            "reachrightdothighState = blendManager.createBlend3D(\"reach@right.high\")\n"
            "\n"
            "motions = StringVec()\n"
            "motions.append(\"a\")\n"
            "motions.append(\"b\")\n"
            "motions.append(\"c\")\n"
            "motions.append(\"d\")\n"
            "\n"
            "paramsX = DoubleVec()\n"
            "paramsY = DoubleVec()\n"
            "paramsZ = DoubleVec()\n"
            "paramsX.append(0) # a X\n"
            "paramsY.append(0) # a Y\n"
            "paramsZ.append(0) # a Z\n"
            "paramsX.append(1.5) # b X\n"
            "paramsY.append(0) # b Y\n"
            "paramsZ.append(0) # b Z\n"
            "paramsX.append(0) # c X\n"
            "paramsY.append(1) # c Y\n"
            "paramsZ.append(0) # c Z\n"
            "paramsX.append(0) # d X\n"
            "paramsY.append(0) # d Y\n"
            "paramsZ.append(0.25) # d Z\n"
            "for i in range(0, len(motions)):\n"
            "\treachrightdothighState.addMotion(motions[i], paramsX[i], paramsY[i], "
            "paramsZ[i])\n"
            "\n"
            "points0 = DoubleVec()\n"
            "points0.append(0) # a 0\n"
            "points0.append(0) # b 0\n"
            "points0.append(0) # c 0\n"
            "points0.append(0) # d 0\n"
            "reachrightdothighState.addCorrespondencePoints(motions, points0)\n"
            "points1 = DoubleVec()\n"
            "points1.append(1) # a 1\n"
            "points1.append(1.5) # b 1\n"
            "points1.append(0.5) # c 1\n"
            "points1.append(2) # d 1\n"
            "reachrightdothighState.addCorrespondencePoints(motions, points1)\n"
            "\n"
            "reachrightdothighState.addTetrahedron(\"a\", \"b\", \"c\", \"d\")\n");
  // Only a state's own motions are aligned in its script: e is missing from the text above and
  // appears here.
  EXPECT_NE(other.saveToString().find("alignmotion = scene.getMotion(\"e\")\n"
                                      "alignmotion.alignToBegin(2)\n"),
            std::string::npos);
}

TEST_F(AvAnimationBlendTest, ScriptVariableNames) {
  // A dot becomes "dot", "@" is dropped, other characters that do not fit become an underscore,
  // and a leading digit gets an underscore before it. So "2 step-turn" turns into _2_step_turn
  // plus the suffix State, which also keeps an empty name from giving an empty variable.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"walk.fast", "walkdotfastState"},
      {"@walk@", "walkState"},
      {"2 step-turn", "_2_step_turnState"},
      {"", "State"},
  };
  for (const auto& [name, variable] : rows) {
    AvAnimationBlend0D state(name);
    // The leading line break ties the match to the start of a line, so extra characters before the
    // variable would fail the test.
    EXPECT_NE(state.saveToString().find("\n" + variable + " = blendManager.createBlend0D("),
              std::string::npos)
        << name;
  }
  // A state of no dimension class writes only the header and the alignments.
  AvAnimationBlend plain("plain");
  EXPECT_EQ(plain.saveToString(),
            "# blend plain\n# autogenerated by Avatera\n\nblendManager = "
            "scene.getBlendManager()\n\n# align motions first if needed\n");
}

// The text is run against stand-ins of the scripting classes: names come back byte for byte
// and nothing of the text runs as a statement of its own.
TEST_F(AvAnimationBlendTest, ScriptRebuildsTheStateWhateverItsNames) {
  if (!python_available()) GTEST_SKIP() << "no /usr/bin/python3";
  // The name closes the string and the call, then puts an assignment on a line of its own. Motion
  // names also appear in the trailing comments of the script, where a raw line break would end the
  // comment.
  const std::string hostile = "a\")\nPWNED = 1\n#";
  // Covers a control character, a backslash and a two-byte UTF-8 character, each of which must
  // come back with the same bytes.
  const std::string other = "tab\tback\\slash \xc3\xa9";
  motions({hostile, other, "plain"});
  // A state's name is used in the header comment, the variable and the quoted argument, so a quote
  // and a line break in it test all three places.
  AvAnimationBlend2D state("st\"ate\nPWNED = 2");
  state.addMotion(hostile, 0.5f, 0);
  state.addMotion(other, 1, 0);
  state.addMotion("plain", 0, 1);
  state.addCorrespondencePoints({hostile, other, "plain"}, {0.0, 0.25, 0.5});
  state.addTriangle(hostile, other, "plain");
  int status = 0;
  const std::vector<std::string> lines =
      run_python_harness("synthesis/blend_script_harness.py", state.saveToString(), &status);
  EXPECT_EQ(status, 0);
  const std::string names =
      "l:" + python_hex(hostile) + "," + python_hex(other) + "," + python_hex("plain");
  // The calls must arrive in this order: the state, its motions, the points, then the triangle,
  // which names motions added before it. Nothing is expected after "globals", as PWNED would exist
  // only if part of a name had run as a statement.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "createBlend2D " + python_hex("st\"ate\nPWNED = 2"),
                       "addMotion " + python_hex(hostile) + " n:0.5 n:0.0",
                       "addMotion " + python_hex(other) + " n:1.0 n:0.0",
                       "addMotion " + python_hex("plain") + " n:0.0 n:1.0",
                       "addCorrespondencePoints " + names + " l:n:0.0,n:0.25,n:0.5",
                       "addTriangle " + python_hex(hostile) + " " + python_hex(other) + " " +
                           python_hex("plain"),
                       "globals ",
                   }));
}

}  // namespace
