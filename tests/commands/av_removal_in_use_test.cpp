// Removal of characters, motions and events while something still uses them, and callbacks
// into the host that call the engine back: every case here reached freed memory once. The
// sanitizer build runs them with leak checking, so a removal refused or leaked shows too.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../scene/pawn_test_support.h"
#include "av_motion_command_fixture.h"
#include "controllers/me_ct_scheduler2.h"
#include "scene/av_basic_handler.h"
#include "scene/av_character.h"
#include "scene/av_event_manager.h"
#include "skeleton/av_joint.h"
#include "synthesis/me_ct_motion.h"

namespace {

// A listener that runs the test's action once on the first call of a given kind.
class ReentrantListener : public TraceListener {
 public:
  std::string on;  // "create", "delete", "changed", "channel"
  std::function<void(const std::string& name)> action;

  void OnCharacterCreate(const std::string& name, const std::string& type) override {
    TraceListener::OnCharacterCreate(name, type);
    fire("create", name);
  }
  void OnCharacterDelete(const std::string& name) override {
    TraceListener::OnCharacterDelete(name);
    fire("delete", name);
  }
  void OnCharacterChanged(const std::string& name) override {
    TraceListener::OnCharacterChanged(name);
    fire("changed", name);
  }
  void OnChannel(const std::string& name, const std::string& channel, float value) override {
    fire("channel", name);
  }

 private:
  void fire(const char* kind, const std::string& name) {
    if (on != kind || !action) return;
    auto once = std::move(action);
    action = nullptr;
    once(name);
  }
};

class RemovalInUseTest : public AvMotionCommandTest {
 protected:
  void SetUp() override {
    AvMotionCommandTest::SetUp();
    scene->getAssetManager()->addSkeleton(makeSkeleton("walker.sk"));
    scene->setCharacterListener(&listener);
  }
  void TearDown() override {
    scene->setCharacterListener(nullptr);
    AvMotionCommandTest::TearDown();
  }

  // A character as "char <name> init" builds it, with its standard controllers.
  AvCharacter* initCharacter(const std::string& name) {
    EXPECT_EQ(run("char " + name + " init walker.sk"), 0);
    return scene->getCharacter(name);
  }
  // A motion controller on the character's motion scheduler, looping the motion.
  MeCtMotion* play(AvCharacter* character, AvMotion* motion) {
    auto* controller = new MeCtMotion;
    EXPECT_TRUE(controller->init(motion, character));
    controller->loop(true);
    character->getMotionScheduler()->schedule(controller, 0.0, 0.0, 0.0f, 0.0f);
    return controller;
  }
  // Events of type "run" run their parameters as a command.
  void runEventsAsCommands() {
    auto* handler = new AvBasicHandler;
    handler->setAction("$1");
    scene->getEventManager()->adoptEventHandler("run", handler);
  }

  ReentrantListener listener;
};

TEST_F(RemovalInUseTest, CallbacksThatRemoveOrCreateCharactersFinishTheStepSafely) {
  struct Row {
    const char* name;
    const char* on;
    std::function<void()> trigger;
    std::function<void(AvScene&, const std::string&)> action;
    int charactersLeft;
  };
  auto removeIt = [](AvScene& s, const std::string& name) { s.removeCharacter(name); };
  auto removeAll = [](AvScene& s, const std::string&) { s.removeAllCharacters(); };
  const std::vector<Row> rows = {
      {"delete callback removes the same character again", "delete",
       [this]() { scene->removeCharacter("bob"); }, removeIt, 0},
      {"create callback removes the new character", "create",
       [this]() { EXPECT_EQ(scene->createCharacter("ann", ""), nullptr); },
       removeIt, 1},
      {"create callback removes every character", "create",
       [this]() { EXPECT_EQ(scene->createCharacter("ann", ""), nullptr); },
       removeAll, 0},
      {"changed callback during char init removes it", "changed",
       [this]() { run("char bob init walker.sk"); }, removeIt, 0},
      {"channel callback during a frame removes it", "channel",
       [this]() {
         run("char bob param voice 1");
         run("char bob init walker.sk");
         frame(0.1);
         frame(0.2);
       },
       removeIt, 0},
      {"delete callback creates a character during reset", "delete",
       [this]() { scene->reset(); },
       [](AvScene& s, const std::string&) { s.createCharacter("late", ""); }, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    scene->setCharacterListener(&listener);
    scene->removeAllCharacters();
    if (std::string(row.on) != "changed") { ASSERT_EQ(run("char bob init walker.sk"), 0); }
    listener.calls.clear();
    listener.on = row.on;
    AvScene* s = scene;
    listener.action = [&, s](const std::string& name) { row.action(*s, name); };
    row.trigger();
    listener.action = nullptr;
    scene->update();
    EXPECT_EQ(scene->getNumCharacters(), row.charactersLeft);
  }
}

TEST_F(RemovalInUseTest, CharactersRemovedDuringTheirOwnEvaluationGoAfterTheFrame) {
  // A motion event runs "char <name> remove" (or removes every character) while the motion
  // scheduler of the character evaluates.
  runEventsAsCommands();
  const std::vector<std::pair<const char*, std::string>> rows = {
      {"its own character", "char bob remove"},
      {"every character", "char * remove"},
      {"the motion's events", "removeevent wave"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    scene->removeAllCharacters();
    AvMotion* wave = addMotion("wave", 4);
    wave->addEvent(0.05, "run", row.second, false);
    wave->addEvent(0.15, "run", "rec late", false);
    AvCharacter* bob = initCharacter("bob");
    AvCharacter* ann = initCharacter("ann");
    play(bob, wave);
    play(ann, wave);
    frames(0.0, 0.3, 0.1);
    if (row.second == "removeevent wave") {
      EXPECT_EQ(scene->getNumCharacters(), 2);
      EXPECT_TRUE(wave->getMotionEvents().empty());
    } else {
      EXPECT_EQ(scene->getCharacter("bob"), nullptr);
    }
  }
}

TEST_F(RemovalInUseTest, AMotionRemovedFromTheAssetsPlaysOnUntilItsPlayersStop) {
  AvMotion* wave = addMotion("wave", 4);
  AvCharacter* bob = initCharacter("bob");
  play(bob, wave);
  ASSERT_EQ(run("motionplayer bob on"), 0);
  ASSERT_EQ(run("motionplayer bob wave 1"), 0);
  frame(0.1);
  scene->getAssetManager()->removeMotion(wave);
  EXPECT_EQ(scene->getAssetManager()->getMotion("wave"), nullptr);
  frames(0.2, 0.5, 0.1);
  // Its players go with the character, and the motion with its last player.
  ASSERT_EQ(run("char bob remove"), 0);
  frame(0.6);
}

TEST_F(RemovalInUseTest, AMotionConnectedToARemovedCharacterWritesIntoNoFreedJoint) {
  AvMotion* wave = addMotion("wave", 4);
  ASSERT_EQ(run("char bob init walker.sk"), 0);
  ASSERT_EQ(run("motionplayer bob on"), 0);
  ASSERT_EQ(run("motionplayer bob wave 1"), 0);
  ASSERT_NE(wave->connected_skeleton(), nullptr);
  ASSERT_EQ(run("char bob remove"), 0);
  EXPECT_EQ(wave->connected_skeleton(), nullptr);
  AvJoint* joint = scene->getAssetManager()->getSkeleton("walker.sk")->getJointByName("base");
  ASSERT_NE(joint, nullptr);
  EXPECT_EQ(wave->getJointSpeed(joint, 0.0, 0.2), 0.0f);
  wave->apply_frame(1);
}

TEST_F(RemovalInUseTest, AControllerKeptPastItsCharacterPlaysOnAnother) {
  AvMotion* wave = addMotion("wave", 4);
  AvCharacter* bob = initCharacter("bob");
  MeCtMotion* kept = play(bob, wave);
  kept->ref();  // the host's own reference
  frame(0.1);
  ASSERT_EQ(run("char bob remove"), 0);
  AvCharacter* ann = initCharacter("ann");
  ann->getMotionScheduler()->schedule(kept, 0.0, 0.0, 0.0f, 0.0f);
  frames(0.2, 0.4, 0.1);
  kept->unref();
}

// Replaying a motion without ever pruning: the frame loop removes the finished tracks nobody
// holds, and keeps one the host holds a pointer to.
TEST_F(RemovalInUseTest, FinishedTracksNobodyHoldsDoNotPileUpWithoutAPrune) {
  AvMotion* wave = addMotion("wave", 4);
  AvCharacter* bob = initCharacter("bob");
  MeCtScheduler2* motions = bob->getMotionScheduler();
  auto replay = [&](double at) {
    auto* controller = new MeCtMotion;
    EXPECT_TRUE(controller->init(wave, bob));
    return motions->schedule(controller, at, MeCtScheduler2::BlendKey{0.0f, 1.0f},
                             MeCtScheduler2::BlendKey{0.3f, 0.0f});
  };
  const MeCtScheduler2::TrackPtr kept = replay(0.0);
  int most = 0;
  for (int f = 1; f <= 600; f++) {
    const double t = 0.02 * f;
    if (f % 5 == 0) replay(t);
    frame(t);
    most = std::max(most, motions->track_count());
  }
  EXPECT_LE(most, 24);
  EXPECT_EQ(kept->scheduler().get(), motions);
}

}  // namespace
