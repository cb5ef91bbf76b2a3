// Script files, the scripting commands, per-frame scripts and event handlers written in Python.
#include <gtest/gtest.h>

#include <fstream>

#include "commands/av_command_manager.h"
#include "python/av_pybind.h"
#include "python_test_support.h"
#include "scene/av_event_handler.h"
#include "scene/av_event_manager.h"
#include "scene/av_script.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_event.h"
#include "support/scratch_dir.h"

namespace {

// Runs Python from script files, command lines, per-frame hooks and event handlers, and checks
// that a failure ends in the log or in a failed result while the scene goes on. The fixture adds
// the folder of test scripts to the script paths after the base set-up. A test then hands one line
// to the command manager or updates the scene by one frame. Hooks and handlers append to Python
// lists, whose contents show what ran and in which order.
class PythonScriptsTest : public PythonTest {
 protected:
  void SetUp() override {
    PythonTest::SetUp();
    AvScene::getScene()->getAssetManager()->addAssetPath("script",
                                                         AVATERA_TEST_DATA_DIR "/python");
  }

  static int command(const std::string& line) {
    return AvScene::getScene()->getCommandManager()->execute(line.c_str());
  }
  static void frame() { AvScene::getScene()->update(); }
};

TEST_F(PythonScriptsTest, RunFindsScriptsOnTheScriptPaths) {
  ASSERT_TRUE(run("scene.createCharacter('one', '')"));
  EXPECT_EQ(integer("int(scene.run('setup'))"), 1);
  EXPECT_EQ(integer("setupRan"), 2);
  EXPECT_TRUE(logged("setup ran"));
  // The extension may be given or left out.
  EXPECT_EQ(integer("int(scene.run('setup.py'))"), 1);
  // A statement is a file name to run, not code.
  EXPECT_EQ(integer("int(scene.run('print(1)'))"), 0);
  EXPECT_TRUE(logged("Could not find Python script 'print(1)'"));
}

TEST_F(PythonScriptsTest, AScriptPathIsDataNotSource) {
  ScratchDir folder("python_paths");
  // The name holds both kinds of quote and something that reads like a call, so it would break or
  // change any Python source it was pasted into. It has to travel as a plain string.
  const std::string name = "odd \" name') ; fail('injected";
  std::ofstream(folder.file(name + ".py")) << "pathScriptRan = 1\n";
  AvScene::getScene()->getAssetManager()->addAssetPath("script", folder.str());
  EXPECT_TRUE(AvScene::getScene()->runScript(name));
  EXPECT_EQ(integer("pathScriptRan"), 1);

  // The two files fail at different stages: this one cannot be compiled, while raising.py compiles
  // and fails as it runs. Both must give false and leave the error in the log.
  std::ofstream(folder.file("broken.py")) << "x = (\n";
  EXPECT_FALSE(AvScene::getScene()->runScript("broken"));
  EXPECT_TRUE(logged("SyntaxError"));
  std::ofstream(folder.file("raising.py")) << "raise KeyError('from a file')\n";
  EXPECT_FALSE(AvScene::getScene()->runScript("raising"));
  EXPECT_TRUE(logged("from a file"));
}

TEST_F(PythonScriptsTest, SavedSceneTextHoldsNamesAsStringsOnly) {
  const std::string name = "pawn\") ; import os ; injected = (\"\n#";
  ASSERT_NE(AvScene::getScene()->createPawn(name), nullptr);
  // The saved text is parsed and not run. If the pawn's name broke out of its string, the tree
  // would hold a variable called injected.
  ASSERT_TRUE(run("import ast\nsaved = ast.parse(scene.save(False))"));
  EXPECT_EQ(integer("int(any(isinstance(node, ast.Name) and node.id == 'injected'"
                    " for node in ast.walk(saved)))"),
            0);
  pybind11::module_::import("__main__").attr("name") = name;
  // The converse check: the whole name, quotes and line break included, must come back as one
  // string constant.
  EXPECT_EQ(integer("int(any(isinstance(node, ast.Constant) and node.value == name"
                    " for node in ast.walk(saved)))"),
            1);
}

TEST_F(PythonScriptsTest, CommandsReportWhetherPythonRaised) {
  struct Row {
    const char* line;
    int result;
  };
  // A command gives 0 when its Python ran and -1 when it raised, did not compile or named a script
  // that was not found. The rows run in order and share their variables: the first sets commandRan
  // to 1 and the second makes it 2.
  const std::vector<Row> rows = {
      {"python commandRan = 1", 0},  {"p commandRan = commandRan + 1", 0},
      {"python 1/0", -1},            {"p raise ValueError('x')", -1},
      {"python def (", -1},          {"pythonscript setup", 0},
      {"pythonscript missing", -1},
  };
  for (const Row& row : rows) EXPECT_EQ(command(row.line), row.result) << row.line;
  EXPECT_EQ(integer("commandRan"), 2);
}

TEST_F(PythonScriptsTest, AScriptSubclassRunsEveryFrameAndItsErrorsStayInTheLog) {
  ASSERT_TRUE(run(R"(
class Counter(AvScript):
    def __init__(self):
        AvScript.__init__(self)
        self.calls = []
    def start(self): self.calls.append('start')
    def beforeUpdate(self, t): self.calls.append('before')
    def update(self, t): self.calls.append('update %g' % t)
    def afterUpdate(self, t): self.calls.append('after')
    def stop(self): self.calls.append('stop')
class Raising(AvScript):
    def update(self, t): raise ValueError('update failed')
counter = Counter()
scene.addScript('b', counter)
scene.addScript('a', Raising())
)"));
  AvSimulationManager* simulation = AvScene::getScene()->getSimulationManager();
  simulation->start();
  // The time is set by hand before each frame, so the value passed to update is exact: 0.5, then
  // 1.
  simulation->setTime(0.5);
  frame();
  simulation->setTime(1.0);
  frame();
  simulation->stop();
  EXPECT_EQ(text("' '.join(counter.calls)"),
            "start before update 0.5 after before update 1 after stop");
  // The raising script, first in name order, reported each frame; the frame went on.
  EXPECT_EQ(std::count(log->lines.begin(), log->lines.end(), "ValueError: update failed\n"), 2);
}

TEST_F(PythonScriptsTest, ScriptsMayChangeTheScriptsDuringAFrame) {
  ASSERT_TRUE(run(R"(
seen = []
class Remover(AvScript):
    def update(self, t):
        seen.append('remover')
        scene.removeScript('a')
        scene.removeScript('b')
        scene.addScript('c', Late())
class Late(AvScript):
    def update(self, t): seen.append('late')
class Plain(AvScript):
    def update(self, t): seen.append('plain')
scene.addScript('a', Remover())
scene.addScript('b', Plain())
)"));
  // In the first frame Remover takes out itself and 'b' and adds 'c', so Plain never gets its turn
  // but Late still runs. The second frame runs Late alone, which gives "remover late late".
  // Remover has to stay alive until its own update returns.
  frame();
  frame();
  EXPECT_EQ(text("' '.join(seen)"), "remover late late");
  EXPECT_EQ(text("','.join(scene.getScriptNames())"), "c");
}

TEST_F(PythonScriptsTest, AMethodGivenToTheClassLaterCountsFromTheNextFrame) {
  ASSERT_TRUE(run(R"(
calls = []
class Later(AvScript): pass
scene.addScript('later', Later())
)"));
  // The class has no update yet, so this frame adds nothing to the list.
  frame();
  ASSERT_TRUE(run("Later.update = lambda self, t: calls.append('first')"));
  frame();
  // A static method receives only the time. Passing self along as well would raise an error and
  // leave "second" out.
  ASSERT_TRUE(run("Later.update = staticmethod(lambda t: calls.append('second'))"));
  frame();
  // With the method gone the last frame must add nothing: four frames, two entries.
  ASSERT_TRUE(run("del Later.update"));
  frame();
  EXPECT_EQ(text("' '.join(calls)"), "first second");
}

TEST_F(PythonScriptsTest, HooksOfScriptsWithoutPythonMethodsDoNothing) {
  AvScript engineScript;
  AvScene::getScene()->addScript("engine", &engineScript);
  ASSERT_TRUE(run("class Empty(AvScript): pass\nscene.addScript('empty', Empty())"));
  frame();
  EXPECT_TRUE(run("scene.getScript('engine').update(1.0)\nscene.getScript('empty').update(1.0)"));
  EXPECT_EQ(integer("int(scene.getScript('nothing') is None)"), 1);
  // The scene was given the address of a local object, so the script is taken out before that
  // object ends.
  AvScene::getScene()->removeScript("engine");
}

TEST_F(PythonScriptsTest, AResetAskedForDuringAFrameWaitsForTheFrameToEnd) {
  ASSERT_TRUE(run(R"(
class Resetter(AvScript):
    def update(self, t):
        reset()
        self.sceneStillThere = scene.getNumPawns() == 0
resetter = Resetter()
scene.addScript('r', resetter)
)"));
  // The watch tells whether the old scene has ended without touching it; the pointer itself must
  // not be used after the update.
  AvScene* before = AvScene::peekScene();
  GmLifeline::Watch watch = before->lifeline().watch();
  before->update();
  // The reset made the next scene at once, and the start-up globals name it before any more
  // Python runs.
  EXPECT_FALSE(watch.alive());
  ASSERT_NE(AvScene::peekScene(), nullptr);
  // The script object belongs to Python too, so it can still be asked after its scene is gone. Its
  // flag was set after reset() returned, on a scene that still answered.
  EXPECT_EQ(integer("int(resetter.sceneStillThere)"), 1);
  // The expected 1 is 0 pawns plus 1 for a clock at zero.
  EXPECT_EQ(integer("scene.getNumPawns() + int(sim.getTime() == 0)"), 1);
}

TEST_F(PythonScriptsTest, EventHandlersWrittenInPythonReceiveEvents) {
  // The handler is registered for 'reach' only and has no Python name, so the manager has to keep
  // it. The 'other' event must pass without an entry.
  ASSERT_TRUE(run(R"(
received = []
class Handler(AvEventHandler):
    def executeAction(self, event):
        received.append(event.getType() + ':' + event.getParameters())
events = scene.getEventManager()
events.addEventHandler('reach', Handler())
event = events.createEvent('reach', 'done now')
events.handleEvent(event, 0.0)
events.handleEvent(events.createEvent('other', 'x'), 0.0)
)"));
  EXPECT_EQ(text("','.join(received)"), "reach:done now");
  EXPECT_EQ(integer("events.getNumHandlers()"), 1);
  EXPECT_EQ(integer("int(events.getEventHandler('missing') is None)"), 1);
  EXPECT_EQ(text("','.join(scene.getEventHandlerNames())"), "reach");

  // Events the engine dispatches arrive too.
  AvEvent engineEvent("reach", "from the engine");
  // The handler stores text taken from the event and not the event, which here is a local object
  // that ends with the test.
  AvScene::getScene()->getEventManager()->handleEvent(&engineEvent, 0.0);
  EXPECT_EQ(text("received[-1]"), "reach:from the engine");
  ASSERT_TRUE(run("events.removeEventHandler('reach')"));
  EXPECT_EQ(integer("events.getNumHandlers()"), 0);
}

}  // namespace
