/*
 * Runs the ctrl and net commands and compares the resulting state with tables. For ctrl, that
 * state is the enabled flag of each top-level controller in the characters' trees; for net, it is
 * the calls recorded by a fake streaming service and a fake skeleton streamer. Table rows run in
 * order on one scene, so a ctrl row starts from the state the row above it left.
 */
#include "commands/av_controller_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../scene/fake_skeleton_streamer.h"
#include "av_command_test_fixture.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_channel_writer.h"
#include "scene/av_character.h"
#include "scene/av_service.h"

namespace {

// The streaming service's switch, recorded.
class FakeStreamingService : public AvService {
 public:
  // The base class is called too, so the service's own state changes as usual and the record is
  // only an addition.
  void setEnable(bool enable) override {
    AvService::setEnable(enable);
    calls.push_back(enable ? "enable" : "disable");
  }
  std::vector<std::string> calls;
};

class ControllerCommandTest : public AvCommandTest {
 protected:
  int run(const std::string& line) { return manager->execute(line.c_str()); }

  // Characters bob and ann, each with controllers <name>_gaze and <name>_breathing after the
  // world-offset writer every pawn has.
  void addCharacters() {
    for (const char* name : {"bob", "ann"}) {
      AvCharacter* character = scene->createCharacter(name, "");
      for (const char* label : {"_gaze", "_breathing"}) {
        auto* controller = new MeCtChannelWriter;
        controller->setName(std::string(name) + label);
        // Appending keeps the world-offset writer first, the order that allStates() spells out.
        character->ct_tree_root()->addController(controller, MeControllerTreeRoot::kAppend);
      }
    }
  }
  // "name=0/1" for each top-level controller of each character, in order.
  std::vector<std::string> states() {
    std::vector<std::string> out;
    for (const std::string& name : scene->getCharacterNames()) {
      MeControllerTreeRoot* root = scene->getCharacter(name)->ct_tree_root();
      for (unsigned i = 0; i < root->countControllers(); ++i)
        out.push_back(root->controllerAt(i)->getName() + "=" +
                      (root->controllerAt(i)->enabled() ? "1" : "0"));
    }
    return out;
  }
  // bob_gaze in one state, every other controller in the other.
  std::vector<std::string> allStates(const char* bobGaze, const char* rest) {
    const std::string r(rest);
    const auto writer = [this](const char* name) {
      return scene->getCharacter(name)->world_offset_writer()->getName() + "=";
    };
    return {writer("bob") + r, std::string("bob_gaze=") + bobGaze, "bob_breathing=" + r,
            writer("ann") + r, "ann_gaze=" + r,                    "ann_breathing=" + r};
  }

  // Fixture members outlive the scene, which TearDown() destroys first, so the pointers given to
  // the scene stay valid for its whole life.
  FakeStreamer streamer;
  FakeStreamingService streaming;
};

TEST_F(ControllerCommandTest, CtrlSwitchesControllersByNameOrAll) {
  addCharacters();
  struct Row {
    std::string line;
    int result;
    std::vector<std::string> states;
  };
  // Passthrough is the inverse of enable: "passthrough true" turns bob_gaze off. Without a value
  // word the state is flipped, so a bare "enable" on a running controller switches it off, and a
  // bare "passthrough" on a stopped one switches it on.
  const std::vector<Row> rows = {
      {"ctrl * enable false", 0, allStates("0", "0")},
      {"ctrl * enable", 0, allStates("1", "1")},
      {"ctrl bob_gaze passthrough true", 0, allStates("0", "1")},
      {"ctrl bob_gaze passthrough", 0, allStates("1", "1")},
      {"ctrl bob_gaze enable false", 0, allStates("0", "1")},
      {"ctrl bob_gaze passthrough false", 0, allStates("1", "1")},
      {"ctrl bob_gaze enable", 0, allStates("0", "1")},
      {"ctrl bob_gaze enable true", 0, allStates("1", "1")},
      // The name is compared whole.
      {"ctrl bob_ enable false", -1, allStates("1", "1")},
      {"ctrl nosuch enable true", -1, allStates("1", "1")},
      {"ctrl x on", -1, allStates("1", "1")},
      {"ctrl bob_gaze Enable false", -1, allStates("1", "1")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(run(row.line), row.result);
    EXPECT_EQ(states(), row.states);
  }
  // The table checks results and states only. This shows that an unknown action word fails without
  // a log line.
  log->lines.clear();
  EXPECT_EQ(run("ctrl x on"), -1);
  EXPECT_TRUE(log->lines.empty());
}

TEST_F(ControllerCommandTest, CtrlStatusListsEveryControllerOfEveryCharacter) {
  addCharacters();
  ASSERT_EQ(run("ctrl bob_gaze enable false"), 0);
  log->lines.clear();
  ASSERT_EQ(run("ctrl bob_gaze enable status"), 0);
  // Two characters with three controllers each make six lines: status lists them all, although the
  // command names only bob_gaze.
  EXPECT_EQ(log->lines.size(), 6u);
  EXPECT_TRUE(logged("[bob] bob_gaze =  false"));
  EXPECT_TRUE(logged("[ann] ann_breathing =  true "));
  EXPECT_TRUE(logged("[ann] ann_worldOffsetWriter =  true "));
}

TEST_F(ControllerCommandTest, CtrlRefusesABadValueWordAndAnEmptyScene) {
  // With no characters even the star and the status query fail, so this has to come before
  // addCharacters().
  EXPECT_EQ(run("ctrl * enable false"), -1);
  EXPECT_EQ(run("ctrl * enable status"), -1);
  addCharacters();
  // No controller is called x, yet the message is about the value: the value word is checked
  // before the name is looked up.
  EXPECT_EQ(run("ctrl x enable on"), -1);
  EXPECT_TRUE(logged("Use syntax: ctrl x enable <true|false|status>, or ctrl x enable "));
  EXPECT_EQ(states(), allStates("1", "1"));
}

TEST_F(ControllerCommandTest, NetCommandsSwitchAndReconnectStreaming) {
  scene->setSkeletonStreamer(&streamer);
  scene->setRigcastManager(nullptr, &streaming);
  struct Row {
    std::string line;
    int result;
    std::vector<std::string> streamingCalls;
    std::vector<std::string> streamerCalls;
    bool open;  // the connection before the line
  };
  // Both update options, in any letter case, work the same streaming switch. An unknown option
  // gives 1 and a bad or absent value -1. net_check reconnects only when the connection is closed,
  // while net_reset does so even when it is open.
  const std::vector<Row> rows = {
      {"net BoneUpdates 0", 0, {"disable"}, {}, true},
      {"net worldoffsetupdates 1", 0, {"enable"}, {}, true},
      {"net foo 1", 1, {}, {}, true},
      {"net boneupdates 1x", -1, {}, {}, true},
      {"net boneupdates", -1, {}, {}, true},
      {"net_check", 0, {}, {}, true},
      {"net_check", 0, {"enable"}, {"close", "update all"}, false},
      {"net_reset", 0, {"enable"}, {"close", "update all"}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Cleared for each row, so the expected lists hold the calls of that line alone.
    streaming.calls.clear();
    streamer.calls.clear();
    // Set anew for each row, so a reconnect in one row can't decide the outcome of the next.
    streamer.open = row.open;
    EXPECT_EQ(run(row.line), row.result);
    EXPECT_EQ(streaming.calls, row.streamingCalls);
    EXPECT_EQ(streamer.calls, row.streamerCalls);
  }
}

TEST_F(ControllerCommandTest, NetCommandsFailWithoutStreaming) {
  for (const char* line : {"net_reset", "net_check", "net boneupdates 1"}) {
    SCOPED_TRACE(line);
    log->lines.clear();
    EXPECT_EQ(run(line), -1);
    EXPECT_TRUE(logged("ERR: no skeleton-streaming service."));
  }
  // An unknown option still gives 1 and not -1, so the option word is judged before the service is
  // needed.
  EXPECT_EQ(run("net foo 1"), 1);
}

}  // namespace
