// Python subclasses of the controller and the transition rule that the engine calls.
#include <gtest/gtest.h>

#include <algorithm>

#include "controllers/me_controller_tree_root.h"
#include "python/av_pybind.h"
#include "python/av_python_controller.h"
#include "python_test_support.h"
#include "scene/av_character.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/av_animation_transition.h"
#include "synthesis/av_animation_transition_rule.h"

namespace {

using PythonOverridableTest = PythonTest;

// Fetches a script global and returns the engine pointer behind it. The pointer is borrowed: it is
// good while the Python object or another holder keeps the engine object alive. A global of the
// wrong type makes the cast throw, and None casts to null.
template <class T>
T* engineObject(const char* global) {
  return pybind11::module_::import("__main__").attr(global).cast<T*>();
}

// Counts lines that contain the text, not occurrences, so an error report of several lines counts
// once as long as just one of them holds the text.
size_t countLines(const std::vector<std::string>& lines, const std::string& text) {
  return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(text) != std::string::npos;
  }));
}

// The counter sits on the class, not on the instance, so it can still be read once the instance is
// deleted.
TEST_F(PythonOverridableTest, AControllerWhoseEvaluateRaisesIsReportedEveryFrameAndStays) {
  ASSERT_TRUE(run(R"(
class Failing(PythonController):
    frames = 0
    def evaluate(self):
        Failing.frames += 1
        raise ValueError('evaluate failed')
    def init(self): raise KeyError('init failed')
failing = Failing()
failing.setName('failing')
bob = scene.createCharacter('bob', '')
)"));
  EXPECT_EQ(text("failing.getType()"), "python");
  EXPECT_EQ(integer("int(failing.getDuration())"), 1000000);
  auto* controller = engineObject<PythonController>("failing");
  AvCharacter* bob = AvScene::getScene()->getCharacter("bob");
  MeControllerTreeRoot* tree = bob->ct_tree_root();
  // The index passed is the current count, which puts the controller last. That is why it is
  // looked up at controllers - 1 below.
  tree->addController(controller, tree->countControllers());
  const unsigned controllers = tree->countControllers();

  // Three updates must give three calls and three reports. A bridge that dropped the override
  // after its first error would stop at 1, and one that let the exception through would end the
  // loop.
  for (int frame = 0; frame < 3; ++frame) AvScene::getScene()->update();
  EXPECT_EQ(integer("Failing.frames"), 3);
  EXPECT_EQ(countLines(log->lines, "ValueError: evaluate failed"), 3u);
  EXPECT_EQ(tree->countControllers(), controllers);
  EXPECT_EQ(tree->controllerAt(controllers - 1), controller);

  // The fallback of init, start and stop is to do nothing.
  controller->init();
  // Failing overrides init but not start. The first reports its KeyError and returns normally; the
  // second has nothing to call and adds no report.
  controller->start();
  EXPECT_EQ(countLines(log->lines, "KeyError: 'init failed'"), 1u);
  // The class's own entry, called on the subclass, runs the engine's default.
  EXPECT_TRUE(run("PythonController.evaluate(failing)"));
  // Still 3: the call through the base class did not come back to the override, which would have
  // counted a fourth frame and raised.
  EXPECT_EQ(integer("Failing.frames"), 3);
  // The tree keeps the controller after Python lets go of it; with its Python object gone it
  // has no override left to call.
  ASSERT_TRUE(run("del failing"));
  AvScene::getScene()->update();
  EXPECT_EQ(integer("Failing.frames"), 3);
  // The scene can still find the controller by name, so what went away was the Python object and
  // not the engine's.
  EXPECT_EQ(text("bob.getControllerByName('failing').getType()"), "python");
}

TEST_F(PythonOverridableTest, AMethodGivenToTheClassLaterCountsFromItsNextCall) {
  ASSERT_TRUE(run("class Late(PythonController): pass\nlate = Late()\ncalls = []"));
  auto* controller = engineObject<PythonController>("late");
  // This call finds no override. pybind11's usual lookup remembers such a miss for the class, and
  // the method added next would then stay unseen, so the lookup must be made afresh at each call.
  controller->evaluate();
  ASSERT_TRUE(run("Late.evaluate = lambda self: calls.append('evaluate')"));
  controller->evaluate();
  EXPECT_EQ(integer("len(calls)"), 1);
  // One made by the engine has no Python object: nothing is called.
  PythonController plain;
  plain.evaluate();
  EXPECT_EQ(integer("len(calls)"), 1);
}

TEST_F(PythonOverridableTest, ATransitionRuleAnswersOnlyWithABool) {
  ASSERT_TRUE(run(R"(
bob = scene.createCharacter('bob', '')
walk = scene.getBlendManager().createBlend1D('walk')
)"));
  AvCharacter* bob = AvScene::getScene()->getCharacter("bob");
  auto* walk = engineObject<AvAnimationBlend1D>("walk");
  struct Case {
    const char* body;
    bool answer;
    const char* logged;  // null: no error report
  };
  // The integers 1 and 0 pass as answers without a report. None, a string, a list and an exception
  // all end as false with an error in the log, so the engine gets a usable answer in each case.
  const Case cases[] = {
      {"return character.getName() == 'bob' and blend.getDimension() == '1D'", true, nullptr},
      {"return False", false, nullptr},
      {"return 1", true, nullptr},
      {"return 0", false, nullptr},
      {"return None", false, "TypeError: TransitionRule.check must return a bool, not NoneType"},
      {"return 'yes'", false, "TypeError: TransitionRule.check must return a bool, not str"},
      {"return [1]", false, "TypeError"},
      {"raise RuntimeError('rule failed')", false, "RuntimeError: rule failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Cleared for each case; otherwise a report from an earlier one could satisfy this case or
    // spoil one that expects silence.
    log->lines.clear();
    // The body is placed after eight spaces as the only line of the method, so a case has to fit
    // on one line.
    ASSERT_TRUE(run(std::string("class Rule(TransitionRule):\n    def check(self, character, "
                                "blend):\n        ") +
                    c.body + "\nrule = Rule()"));
    auto* rule = engineObject<AvAnimationTransitionRule>("rule");
    EXPECT_EQ(rule->check(bob, walk), c.answer);
    if (c.logged)
      EXPECT_TRUE(logged(c.logged));
    else
      EXPECT_FALSE(logged("Error"));
  }
  // Without an override, and through the class's own entry, the rule answers false.
  ASSERT_TRUE(run("plain = TransitionRule()"));
  EXPECT_FALSE(engineObject<AvAnimationTransitionRule>("plain")->check(bob, walk));
  // The global rule is still the one from the last case, whose override raises. Calling through
  // the class goes past that override and gives the default, false.
  EXPECT_EQ(integer("int(TransitionRule.check(rule, bob, walk))"), 0);
}

TEST_F(PythonOverridableTest, ATransitionKeepsItsRuleAlive) {
  // The rule is passed as a temporary, so no script variable refers to it. Once the call returns,
  // the transition is what keeps it.
  ASSERT_TRUE(run(R"(
manager = scene.getBlendManager()
manager.createBlend0D('idle')
manager.createBlend1D('walk')
transition = manager.createTransition('idle', 'walk')
class Always(TransitionRule):
    def check(self, character, blend): return True
transition.setTransitionRule(Always())
)"));
  // The subclass name shows that the Python half survived. Had just the C++ half been kept, a new
  // wrapper would be of the base class.
  EXPECT_EQ(text("type(transition.getTransitionRule()).__name__"), "Always");
  AvAnimationTransition* transition =
      AvScene::getScene()->getBlendManager()->getTransition("idle", "walk");
  ASSERT_NE(transition, nullptr);
  ASSERT_NE(transition->getTransitionRule(), nullptr);
  // The default rule answers false, so true can come only from the Python override. It ignores its
  // arguments, which is why null will do for both.
  EXPECT_TRUE(transition->getTransitionRule()->check(nullptr, nullptr));
  ASSERT_TRUE(run("transition.setTransitionRule(None)"));
  EXPECT_EQ(transition->getTransitionRule(), nullptr);
}

}  // namespace
