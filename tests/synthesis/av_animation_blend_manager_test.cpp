/*
 * Checks the manager that creates blend states and transitions by name, finds them by name or
 * index, lists them and clears them. States must exist before a transition can join them, so the
 * tests create states first. The transition is also tested without a manager, for its ease
 * intervals and for what a copy takes over. The later tests turn states and transitions into
 * script text, which is compared literally, searched for fragments, or run through
 * run_python_harness to see which calls the interpreter received.
 */
#include "synthesis/av_animation_blend_manager.h"

#include <gtest/gtest.h>

#include "gm/decimal_comma_locale.h"
#include "support/python_harness.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/av_animation_transition.h"
#include "synthesis/av_animation_transition_rule.h"
#include "synthesis/pa_blend_test_support.h"

namespace {

using AvAnimationBlendManagerTest = BlendTest;

TEST_F(AvAnimationBlendManagerTest, BlendsAreKeptInCreationOrderWithDuplicateNames) {
  AvAnimationBlendManager manager;
  AvAnimationBlend0D* idle = manager.createBlend0D("idle");
  AvAnimationBlend1D* walk = manager.createBlend1D("walk");
  // A name already taken is accepted and gives a second, separate state. getBlend("walk") still
  // returns the earlier one, so a lookup by that name does not reach this state.
  AvAnimationBlend1D* again = manager.createBlend1D("walk");
  AvAnimationBlend2D* turn = manager.createBlend2D("turn");
  AvAnimationBlend3D* reach = manager.createBlend3D("reach");
  EXPECT_EQ(idle->getDimension(), "0D");
  EXPECT_EQ(walk->getDimension(), "1D");
  EXPECT_EQ(turn->getDimension(), "2D");
  EXPECT_EQ(reach->getDimension(), "3D");
  EXPECT_NE(walk, again);
  EXPECT_EQ(manager.getBlend("walk"), walk);
  EXPECT_EQ(manager.getBlend("run"), nullptr);
  EXPECT_EQ(manager.getNumBlends(), 5);
  EXPECT_EQ(manager.getBlendNames(),
            (std::vector<std::string>{"idle", "walk", "walk", "turn", "reach"}));
  // Vertices go by name, not by state: the five states, with "walk" twice, give only idle, walk,
  // turn and reach.
  EXPECT_EQ(manager.getNumGraphVertices(), 4);
  EXPECT_TRUE(manager.hasGraphVertex("walk"));
}

TEST_F(AvAnimationBlendManagerTest, TransitionsNeedBothStates) {
  AvAnimationBlendManager manager;
  manager.createBlend1D("walk");
  EXPECT_EQ(manager.createTransition("ghost", "phantom"), nullptr);
  EXPECT_TRUE(logged("Source state ghost does not exist. No transition created."));
  // The source is checked first and its failure ends the call, so with both names unknown only the
  // source is reported. This check has to stand before the next call, which logs a destination
  // message of its own.
  EXPECT_FALSE(logged("Destination state"));
  EXPECT_EQ(manager.createTransition("walk", "phantom"), nullptr);
  EXPECT_TRUE(logged("Destination state phantom does not exist. No transition created."));
  EXPECT_EQ(manager.getNumTransitions(), 0);
}

TEST_F(AvAnimationBlendManagerTest, TransitionsAreFoundByTheirStates) {
  AvAnimationBlendManager manager;
  AvAnimationBlend1D* walk = manager.createBlend1D("walk");
  AvAnimationBlend1D* run = manager.createBlend1D("run");
  manager.createBlend0D("idle");
  AvAnimationTransition* first = manager.createTransition("walk", "run");
  // A second transition between the same two states is kept beside the first. Lookup by state
  // names returns the earlier one; the later one is reached by its index.
  AvAnimationTransition* second = manager.createTransition("walk", "run");
  AvAnimationTransition* toIdle = manager.createTransition("walk", "idle");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getSourceBlend(), walk);
  EXPECT_EQ(first->getDestinationBlend(), run);
  EXPECT_EQ(manager.getTransition("walk", "run"), first);
  EXPECT_EQ(manager.getTransition("run", "walk"), nullptr);
  EXPECT_EQ(manager.getTransitionByIndex(1), second);
  // Three transitions have indices 0 to 2, so 3 and -1 lie just outside on either side and give
  // null.
  EXPECT_EQ(manager.getTransitionByIndex(3), nullptr);
  EXPECT_EQ(manager.getTransitionByIndex(-1), nullptr);
  EXPECT_EQ(manager.getTransitionNames(),
            (std::vector<std::string>{"walk/run", "walk/run", "walk/idle"}));
  EXPECT_EQ(manager.getTransitionBlends("walk"),
            (std::vector<std::string>{"run", "run", "idle"}));
  // The list follows a state's outgoing transitions only: "run" is the destination of two of them
  // and the source of none.
  EXPECT_TRUE(manager.getTransitionBlends("run").empty());
  EXPECT_TRUE(manager.getAutoBlendTransitions("walk", "run").empty());
  EXPECT_EQ(toIdle->getDestinationPABlend(), manager.getBlend("idle"));

  // Clearing transitions leaves the three states alone, while clearing states takes the
  // transitions and graph vertices too. A transition is created again in between, as otherwise its
  // count would already be 0 before removeAllBlends.
  manager.removeAllTransitions();
  EXPECT_EQ(manager.getNumTransitions(), 0);
  EXPECT_EQ(manager.getNumBlends(), 3);
  manager.createTransition("walk", "run");
  manager.removeAllBlends();
  EXPECT_EQ(manager.getNumTransitions(), 0);
  EXPECT_EQ(manager.getNumBlends(), 0);
  EXPECT_EQ(manager.getNumGraphVertices(), 0);
  EXPECT_EQ(manager.getBlend("walk"), nullptr);
}

TEST_F(AvAnimationBlendManagerTest, TransitionIntervals) {
  AvAnimationTransition transition("unused");
  EXPECT_EQ(transition.getEaseInStart(), 0.0);
  EXPECT_EQ(transition.getEaseInEnd(), 0.0);
  transition.addEaseOutInterval("walk", 0.4f, 0.6f);
  transition.addEaseOutInterval("walk2", 1.4f, 1.6f);
  transition.addEaseOutInterval("walk", 2.4f, 2.6f);
  transition.setEaseInInterval("run", 0.1f, 0.3f);
  EXPECT_EQ(transition.getSourceMotionName(), "walk");
  EXPECT_EQ(transition.getDestinationMotionName(), "run");
  EXPECT_EQ(transition.getNumEaseOutIntervals(), 3);
  // Bounds go in as float and come back as double, and the comparison is exact. The expected
  // values therefore need the f suffix: 1.4f widened to double is not equal to the double 1.4.
  EXPECT_EQ(transition.getEaseOutInterval(1), (std::vector<double>{1.4f, 1.6f}));
  EXPECT_TRUE(transition.getEaseOutInterval(5).empty());
  EXPECT_TRUE(transition.getEaseOutInterval(-1).empty());
  EXPECT_EQ(transition.getEaseInStart(), double(0.1f));
  // Starts, ends and positions stay in step: taking out the middle of three intervals leaves 0.4
  // to 0.6 and 2.4 to 2.6. Index 7 below is outside the list and changes nothing.
  transition.removeEaseOutInterval(1);
  EXPECT_EQ(transition.getEaseOutStart(), (std::vector<double>{0.4f, 2.4f}));
  EXPECT_EQ(transition.getEaseOutEnd(), (std::vector<double>{0.6f, 2.6f}));
  transition.removeEaseOutInterval(7);
  EXPECT_EQ(transition.getNumEaseOutIntervals(), 2);

  AvAnimationTransitionRule rule;
  EXPECT_FALSE(rule.check(nullptr, nullptr));
  // The rule is set on the original so that the null in the copy shows it is not carried over. The
  // copy takes its two states from the arguments, and its intervals and motion names from the
  // original.
  transition.setTransitionRule(&rule);
  PABlend from("from"), to("to");
  AvAnimationTransition copy(&transition, &from, &to);
  EXPECT_EQ(copy.getTransitionRule(), nullptr);
  EXPECT_EQ(copy.getSourcePABlend(), &from);
  // Plain states are not scriptable blends.
  EXPECT_EQ(copy.getSourceBlend(), nullptr);
  EXPECT_EQ(copy.getEaseOutStart(), transition.getEaseOutStart());
  EXPECT_EQ(copy.getEaseInEnd(), transition.getEaseInEnd());
  EXPECT_EQ(copy.getDestinationMotionName(), "run");
}

TEST_F(AvAnimationBlendManagerTest, TransitionScript) {
  AvAnimationBlendManager manager;
  manager.createBlend1D("walk");
  manager.createBlend1D("run");
  AvAnimationTransition* transition = manager.createTransition("walk", "run");
  transition->addEaseOutInterval("walk", 0.4f, 0.6f);
  transition->addEaseOutInterval("walk", 1.4f, 1.6f);
  transition->setEaseInInterval("run", 0.1f, 0.3f);
  // The bounds are written in short form: 0.4f widened to double is about 0.400000006, yet the
  // script must say 0.4.
  EXPECT_EQ(transition->saveToString(),
            "# transition from walk to run\n"
            "# autogenerated by Avatera\n"
            "\n"
            "blendManager = scene.getBlendManager()\n"
            "\n"
            "transition = blendManager.createTransition(\"walk\", \"run\")\n"
            "transition.addEaseOutInterval(\"walk\", 0.4, 0.6)\n"
            "transition.addEaseOutInterval(\"walk\", 1.4, 1.6)\n"
            "transition.setEaseInInterval(\"run\", 0.1, 0.3)\n");
}

// Scripts are read back by the interpreter: a host's decimal comma must not reach them.
TEST_F(AvAnimationBlendManagerTest, ScriptsKeepDecimalPointsUnderADecimalCommaLocale) {
  // The locale has to be in place before either saveToString call, or the test would pass without
  // a decimal comma ever being possible. Where it cannot be activated the test is skipped, not
  // failed.
  DecimalCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << locale.why();
  AvAnimationBlendManager manager;
  auto* walk = manager.createBlend1D("walk");
  motion("slow", 2.5);
  // A value above a thousand would also show digit grouping, such as 1.234,5. In a call, a decimal
  // comma splits one argument into two: append(0,25) instead of append(0.25).
  walk->addMotion("slow", 1234.5f);
  walk->addCorrespondencePoints({"slow"}, {0.25});
  manager.createBlend1D("run");
  AvAnimationTransition* transition = manager.createTransition("walk", "run");
  transition->addEaseOutInterval("slow", 0.5f, 0.75f);
  transition->setEaseInInterval("fast", 1.5f, 2.25f);
  const std::string blendText = walk->saveToString();
  EXPECT_NE(blendText.find("paramsX.append(1234.5) # slow X\n"), std::string::npos) << blendText;
  EXPECT_NE(blendText.find("points0.append(0.25) # slow 0\n"), std::string::npos) << blendText;
  const std::string transitionText = transition->saveToString();
  EXPECT_NE(transitionText.find("addEaseOutInterval(\"slow\", 0.5, 0.75)"), std::string::npos);
  EXPECT_NE(transitionText.find("setEaseInInterval(\"fast\", 1.5, 2.25)"), std::string::npos);
}

TEST_F(AvAnimationBlendManagerTest, TransitionScriptKeepsHostileNamesAsText) {
  if (!python_available()) GTEST_SKIP() << "no /usr/bin/python3";
  // The source closes the quoted string and the call, starts an assignment on a new line and
  // comments out the rest. The destination ends in a backslash, which unescaped would swallow the
  // closing quote, followed by a carriage return and a line feed.
  const std::string source = "walk\")\nPWNED = 1\n#", destination = "run\\\r\n";
  AvAnimationBlendManager manager;
  manager.createBlend1D(source);
  manager.createBlend1D(destination);
  AvAnimationTransition* transition = manager.createTransition(source, destination);
  transition->addEaseOutInterval(source + "'", 0.5f, 0.75f);
  transition->setEaseInInterval(destination, 0.0f, 0.25f);
  int status = 0;
  const std::vector<std::string> lines =
      run_python_harness("synthesis/blend_script_harness.py",
                       transition->saveToString(), &status);
  EXPECT_EQ(status, 0);
  // Names are compared as hexadecimal, so a changed or lost byte shows. PWNED could become a
  // global only if a name broke out of its quotes, and nothing is expected after "globals". Error
  // output is merged into these lines, so an interpreter error would appear in the mismatch.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "createTransition " + python_hex(source) + " " + python_hex(destination),
                       "addEaseOutInterval " + python_hex(source + "'") + " n:0.5 n:0.75",
                       "setEaseInInterval " + python_hex(destination) + " n:0.0 n:0.25",
                       "globals ",
                   }));
}

}  // namespace
