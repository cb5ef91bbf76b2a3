/*
 * Runs lines of the "char" command as text and checks the return code, the log and what the scene
 * holds afterwards. The fixture puts a skeleton, a listener, a fake request list and a recording
 * "bp" command in place, and "char <name> init test.sk man" then makes the characters the
 * sub-commands act on. Interrupts are seen as the "bp" lines they generate, while creation and
 * removal are seen through the listener. The recorded lines, the count of brains made and the
 * brain factory are not fixture members, so they outlast a test and have to be reset by hand.
 */
#include "commands/av_character_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../scene/character_test_support.h"
#include "../scene/pawn_test_support.h"
#include "av_command_test_fixture.h"
#include "commands/av_controller_commands.h"
#include "controllers/me_controller_tree_root.h"
#include "scene/av_bml_requests.h"
#include "scene/av_character.h"
#include "scene/av_mini_brain.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/sk_channel_array.h"
#include "support/scratch_dir.h"

namespace {

class FakeRequests : public AvBmlRequests {
 public:
  std::vector<AvBmlRequestInfo> getActiveRequests() override { return requests; }
  // Replaces the list rather than adding to it. The order of the pairs (character name, message
  // id) is kept, and the interrupt tests depend on it; one character may appear several times.
  void set(const std::vector<std::pair<std::string, std::string>>& ids) {
    requests.clear();
    for (const auto& id : ids) {
      AvBmlRequestInfo info;
      info.characterName = id.first;
      info.messageId = id.second;
      requests.push_back(info);
    }
  }
  std::vector<AvBmlRequestInfo> requests;
};

// Counts constructions only: destroying a brain does not lower the count, so it shows how often
// the factory was asked, not how many brains are alive.
class CountingBrain : public AvMiniBrain {
 public:
  CountingBrain() { ++made(); }
  void update(AvCharacter*, double, double) override {}
  // Returned by reference so that a test can also reset it with made() = 0.
  static int& made() {
    static int count = 0;
    return count;
  }
};

std::unique_ptr<AvMiniBrain> makeCountingBrain() { return std::make_unique<CountingBrain>(); }

// The command scene with a registered skeleton "test.sk" (base, spine, head), a trace listener,
// BML requests to list, and a "bp" command that records its lines.
class CharacterCommandTest : public AvCommandTest {
 protected:
  // The base fixture goes first because the lines below already use its scene and manager.
  void SetUp() override {
    AvCommandTest::SetUp();
    AvSkeleton* skeleton = makeChainSkeleton({"spine", "head"});
    skeleton->setName("test.sk");
    scene->getAssetManager()->addSkeleton(skeleton);
    scene->setCharacterListener(&listener);
    scene->setBmlRequests(&requests);
    // The list is static and would still hold lines from an earlier test in the same process.
    bpLines().clear();
    manager->insert("bp", bpCommand);
  }
  void TearDown() override {
    // The factory is set outside the fixture. Left in place, it would break the minibrain test's
    // first step, which expects "minibrain on" to fail without one.
    setMiniBrainFactory(nullptr);
    AvCommandTest::TearDown();
  }

  // A function-local static, because bpCommand is a static function and has no fixture object to
  // write to.
  static std::vector<std::string>& bpLines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static int bpCommand(gmArgBuffer& args, AvCommandManager*) {
    // The raw remainder keeps quotes as they were written, which lets a test see that an id went
    // out as "two words" in quotes.
    bpLines().push_back(args.read_remainder_raw());
    return 0;
  }

  // Compares the whole call text, class included for a creation. It says nothing about how often
  // or in which order calls came.
  bool called(const std::string& call) const {
    return std::find(listener.calls.begin(), listener.calls.end(), call) != listener.calls.end();
  }

  // The scene is given the addresses of both members, so they have to stay valid for as long as it
  // uses them.
  TraceListener listener;
  FakeRequests requests;
};

TEST_F(CharacterCommandTest, HelpAndTheDispatchersOwnAnswers) {
  const std::vector<std::string> help = linesOf("char");
  ASSERT_EQ(help.size(), 36u);
  EXPECT_EQ(help.front(), "HELP: char <> <command>\n");
  EXPECT_EQ(help[12], "  viseme timedelay <timedelay>\n");
  EXPECT_EQ(help.back(), "  minibrain <on|off>\n");

  ASSERT_EQ(run("char bob init test.sk man"), 0);
  // Each row holds a line, its expected result and a text to find in the log; the text may be just
  // the tail of the message, as in the rows without the "ERR" prefix.
  expectCommands({
      {"char bob", -1, "AvmCharacter::character_cmd_func: ERR: Expected character command."},
      {"char bob bone", -1, "AvmCharacter::character_cmd_func ERR: char 'bob' or cmd 'bone' NOT FOUND"},
      {"char nobody prune", -1, "char 'nobody' or cmd 'prune' NOT FOUND"},
      // Listed in the help, answered by nobody.
      {"char bob ctrl", -1, "char 'bob' or cmd 'ctrl' NOT FOUND"},
      {"char bob minvisemetime 1", -1, "cmd 'minvisemetime' NOT FOUND"},
      // Names are compared exactly.
      {"char bob Prune", -1, "cmd 'Prune' NOT FOUND"},
      {"char bob init test.sk man", -1, "init_character ERR: AvmCharacter 'bob' EXISTS"},
  });
}

TEST_F(CharacterCommandTest, SubCommandsStandInTheirDispatchOrder) {
  // Both the names and their positions are compared, so adding, dropping or moving an entry in the
  // table means changing this list too.
  const std::vector<std::string> order = {
      "mesh",     "meshstatus", "smoothbindmesh", "smoothbindweight", "remove",     "inspect",
      "channels", "controllers", "requests",      "interrupt",        "prune",      "viseme",
      "visemeweight", "viewer",  "gazefade",      "blink",            "breathing",  "eyelid",
      "softeyes", "sk",          "minibrain",     "handmotion",       "reachmotion"};
  std::vector<std::string> names;
  for (const CharacterSubCommand& entry : characterSubCommands()) names.push_back(entry.name);
  EXPECT_EQ(names, order);
}

TEST_F(CharacterCommandTest, InitMakesACharacterOfTheClassFromTheSkeleton) {
  ASSERT_EQ(run("char bob init test.sk man"), 0);
  AvCharacter* bob = scene->getCharacter("bob");
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->getClassType(), "man");
  EXPECT_TRUE(called("CharacterCreate bob man"));
  ASSERT_NE(bob->skeleton(), nullptr);
  EXPECT_NE(bob->skeleton()->search_joint("head"), nullptr);
  EXPECT_NE(bob->get_world_offset_joint(), nullptr);
  // The world-offset writer, then the twenty standard controllers.
  EXPECT_EQ(bob->ct_tree_root()->countControllers(), 21u);
  // The registered skeleton is copied, not taken.
  EXPECT_NE(bob->skeleton(), scene->getAssetManager()->getSkeleton("test.sk"));
}

TEST_F(CharacterCommandTest, InitRefusesWhatItCannotMakeAndLeavesNothingBehind) {
  // A pawn already holds the name "crate", and a character may not take it as well.
  scene->createPawn("crate");
  expectCommands({
      {"char ann init nosuch.sk man", -1, "init_character ERR: no skeleton 'nosuch.sk' for AvmCharacter 'ann'."},
      {"char crate init test.sk man", -1, "FAILED"},
      {"char \"a\x01nn\" init test.sk man", -1, "cannot be passed as one command word"},
  });
  // The pawn "crate" is still there but does not count as a character.
  EXPECT_EQ(scene->getNumCharacters(), 0);
  EXPECT_FALSE(called("CharacterCreate ann man"));
  // Called directly, because "char * init" never gets this far: the command line reads "*" as all
  // characters.
  EXPECT_EQ(init_character("*", "test.sk", "man"), -1);
  EXPECT_TRUE(logged("init_character ERR: Invalid AvmCharacter name '*'"));
}

TEST_F(CharacterCommandTest, StarInitCreatesNothing) {
  // No character to hand "init" to.
  EXPECT_EQ(run("char * init test.sk man"), 0);
  EXPECT_EQ(scene->getNumCharacters(), 0);
  ASSERT_EQ(run("char bob init test.sk man"), 0);
  // The first character does not know "init".
  EXPECT_EQ(run("char * init test.sk man"), 1);
  // Compares the full list of names, so a character wrongly made under the name "*" would show up.
  EXPECT_EQ(scene->getCharacterNames(), std::vector<std::string>{"bob"});
}

TEST_F(CharacterCommandTest, ParamRegistersTheParameterOnceWithItsFirstSize) {
  // Neither bob nor ann exists yet: the parameter is stored in the scene under their names,
  // without needing the characters.
  ASSERT_EQ(run("char bob param speed 3"), 0);
  ASSERT_EQ(run("char ann param speed 5"), 0);
  // A reference, so the checks after the loop see the table as it is then, not as it was here.
  const GeneralParamMap& parameters = scene->getGeneralParameters();
  ASSERT_EQ(parameters.count("speed"), 1u);
  // bob's 3 came first, so ann's 5 does not change the size; ann is only added to the names.
  EXPECT_EQ(parameters.at("speed").size, 3);
  EXPECT_EQ(parameters.at("speed").characterNames, (std::vector<std::string>{"bob", "ann"}));

  for (const char* line : {"char bob param huge 1000000", "char bob param huge 257",
                           "char bob param speed 0", "char bob param speed -2",
                           "char bob param speed 3x", "char bob param speed", "char bob param"}) {
    SCOPED_TRACE(line);
    // Without this, the error of the line before would satisfy the checks for this one.
    log->lines.clear();
    EXPECT_EQ(run(line), -1);
    EXPECT_TRUE(logged("param_registeration ERR"));
    if (std::string(line).find("huge") != std::string::npos) {
      EXPECT_TRUE(logged("larger than 256 components"));
    }
  }
  // The log now holds just the answer to the last line of the loop, "char bob param", which lacks
  // both the parameter and the size.
  EXPECT_TRUE(logged("Use: char <name> param <parameter> <size>"));
  // 256 is the largest size accepted, against 257 refused above. The entry is erased again so that
  // "speed" is the only parameter when bob is made below.
  EXPECT_EQ(run("char bob param wide 256"), 0);
  EXPECT_EQ(scene->getGeneralParameters().erase("wide"), 1u);
  EXPECT_EQ(parameters.at("speed").characterNames.size(), 2u);
  EXPECT_EQ(parameters.size(), 1u);

  // A character made afterwards carries the parameter's joints.
  ASSERT_EQ(run("char bob init test.sk man"), 0);
  EXPECT_NE(scene->getCharacter("bob")->skeleton()->search_joint("bob_1_3"), nullptr);
}

TEST_F(CharacterCommandTest, RemoveTakesOneCharacterOrAll) {
  for (const char* name : {"bob", "ann", "cat"})
    ASSERT_EQ(run(std::string("char ") + name + " init test.sk man"), 0);
  ASSERT_EQ(run("char bob remove"), 0);
  EXPECT_EQ(scene->getCharacter("bob"), nullptr);
  EXPECT_TRUE(called("CharacterDelete bob"));
  EXPECT_EQ(run("char * remove"), 0);
  EXPECT_EQ(scene->getNumCharacters(), 0);
  EXPECT_TRUE(called("CharacterDelete ann"));
  EXPECT_TRUE(called("CharacterDelete cat"));
  // With no characters left, "*" has nobody to call and the result is 0.
  EXPECT_EQ(run("char * prune"), 0);
}

TEST_F(CharacterCommandTest, RequestsAndInterruptFilterByTheNameAndBar) {
  for (const char* name : {"bob", "bobby", "ann"})
    ASSERT_EQ(run(std::string("char ") + name + " init test.sk man"), 0);
  // "bobby" starts with "bob", so a filter that compared the name without the bar after it would
  // also list bobby's request for bob.
  requests.set({{"bob", "1"}, {"bobby", "2"}, {"ann", "3"}});
  EXPECT_EQ(linesOf("char bob requests"), std::vector<std::string>{"bob|1\n"});
  // Three characters each list all three requests, which makes nine lines.
  EXPECT_EQ(linesOf("char * requests").size(), 9u);

  // ann's request stands first on purpose: the running count is logged once per request, so it
  // reads 0 after hers and 1 after bob's.
  requests.set({{"ann", "3"}, {"bob", "1"}});
  EXPECT_EQ(linesOf("char bob interrupt"),
            (std::vector<std::string>{"0 requests interrupted on character bob.\n",
                                      "1 requests interrupted on character bob.\n"}));
  EXPECT_EQ(bpLines(), std::vector<std::string>{"interrupt bob 1 .5"});

  // With "*" each character's call interrupts every request by its own character part.
  bpLines().clear();
  run("char * interrupt");
  // Three calls times two requests make six lines. bobby has no request of his own, yet his call
  // interrupts both of the others.
  EXPECT_EQ(bpLines().size(), 6u);
  EXPECT_EQ(bpLines()[0], "interrupt ann 3 .5");
  EXPECT_EQ(bpLines()[1], "interrupt bob 1 .5");
}

TEST_F(CharacterCommandTest, InterruptRefusesIdsThatWouldBreakTheGeneratedLine) {
  ASSERT_EQ(run("char bob init test.sk man"), 0);
  // A line break would start a second command and a quote would end the quoted word early, so both
  // ids are refused. The blank in the third is harmless once the id is quoted.
  requests.set({{"bob", "1\necho injected"}, {"bob", "a\"b"}, {"bob", "two words"}});
  const std::vector<std::string> lines = linesOf("char bob interrupt");
  EXPECT_EQ(bpLines(), std::vector<std::string>{"interrupt bob \"two words\" .5"});
  int refused = 0;
  for (const std::string& line : lines) refused += line.find("not interrupted") != std::string::npos;
  EXPECT_EQ(refused, 2);
  // Only the interrupt that was really sent is counted, one out of three.
  EXPECT_TRUE(logged("1 requests interrupted on character bob."));
}

TEST_F(CharacterCommandTest, InspectionLogsTheSkeletonChannelsAndControllers) {
  ASSERT_EQ(run("char bob init test.sk man"), 0);
  AvCharacter* bob = scene->getCharacter("bob");

  const std::vector<std::string> controllers = linesOf("char bob controllers");
  // The first line belongs to the world-offset writer, so the standard controllers start at index
  // 1.
  ASSERT_EQ(controllers.size(), 21u);
  EXPECT_EQ(controllers[1], "bob_postureSchedule\n");
  EXPECT_EQ(controllers.back(), "bob_recorderController\n");

  const std::vector<std::string> channels = linesOf("char bob channels");
  ASSERT_EQ(channels.size(), size_t(bob->skeleton()->channels().size()));
  // rfind with position 0 can match only at the start, so this checks the prefix of the line.
  EXPECT_EQ(channels[0].rfind("0 world_offset ", 0), 0u) << channels[0];
  EXPECT_NE(channels[0].find(" (1) "), std::string::npos) << channels[0];

  const std::vector<std::string> joints = linesOf("char bob inspect");
  EXPECT_TRUE(logged("world_offset"));
  EXPECT_TRUE(logged("head"));
  EXPECT_EQ(run("char bob prune"), 0);
}

TEST_F(CharacterCommandTest, SkWritesTheSkeletonOrFails) {
  ASSERT_EQ(run("char bob init test.sk man"), 0);
  const ScratchDir scratch("char_sk");
  const std::filesystem::path& dir = scratch.path();
  const std::string file = (dir / "bob.sk").string();

  ASSERT_EQ(run("char bob sk " + file + " 2"), 0);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("root world_offset"), std::string::npos);
  // The offset belongs to the scale 2 given above; changing the scale or the chain skeleton
  // changes this text.
  EXPECT_NE(text.str().find("offset 0 20 0"), std::string::npos) << text.str();

  expectCommands({
      {"char bob sk", -1, "Usage: char bob sk <file> <scale>"},
      {"char bob sk " + (dir / "other.sk").string() + " 2x", -1, "scale '2x' is not a number"},
      {"char bob sk " + (dir / "missing" / "bob.sk").string() + " 1", -1, "Cannot open file"},
      {"char bob sk " + dir.string() + " 1", -1, "Cannot open file"},
  });
  // The bad scale has to be noticed before the file is opened, or an empty other.sk would be left
  // behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "other.sk"));
}

TEST_F(CharacterCommandTest, MiniBrainSwitchesThroughTheBehaviourLayersFactory) {
  ASSERT_EQ(run("char bob init test.sk man"), 0);
  AvCharacter* bob = scene->getCharacter("bob");
  linesOf("char bob minibrain");
  EXPECT_TRUE(logged("Character bob has an inactive minibrain."));
  // No factory is set yet, so switching on fails with -1 and bob stays without a brain.
  linesOf("char bob minibrain on", -1);
  EXPECT_TRUE(logged("no behaviour layer to make a minibrain"));
  EXPECT_EQ(bob->getMiniBrain(), nullptr);

  setMiniBrainFactory(&makeCountingBrain);
  // The count is shared by the whole process, so it starts from 0 here for the check below to mean
  // two calls.
  CountingBrain::made() = 0;
  linesOf("char bob minibrain on");
  EXPECT_TRUE(logged("Minibrain for character bob is now on"));
  AvMiniBrain* first = bob->getMiniBrain();
  ASSERT_NE(first, nullptr);
  linesOf("char bob minibrain on");
  // A second "on" asks the factory again even though bob already has a brain.
  EXPECT_EQ(CountingBrain::made(), 2);
  linesOf("char bob minibrain");
  EXPECT_TRUE(logged("Character bob has an active minibrain."));
  // An unknown word prints the usage but still returns 0, and the brain stays as it was.
  linesOf("char bob minibrain maybe");
  EXPECT_TRUE(logged("Usage: char bob minibrain <on|off>"));
  EXPECT_NE(bob->getMiniBrain(), nullptr);
  linesOf("char bob minibrain off");
  EXPECT_TRUE(logged("Minibrain for character bob is now off"));
  EXPECT_EQ(bob->getMiniBrain(), nullptr);
}

TEST_F(CharacterCommandTest, BreathingGoesToTheBreathingCommandWhenThereIsAController) {
  ASSERT_EQ(run("char bob init test.sk man"), 0);
  EXPECT_EQ(run("char bob breathing bpm 20"), 0);
  // The failure of the breathing command comes back as the result of the "char" line.
  EXPECT_EQ(run("char bob breathing bpm fast"), -1);
  // A character without a breathing controller answers -1 and logs nothing.
  scene->createCharacter("ann", "");
  EXPECT_EQ(linesOf("char ann breathing bpm 20", -1), std::vector<std::string>{});
}

}  // namespace
