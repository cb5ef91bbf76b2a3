/*
 * Drives the command manager through its main paths: direct execution, set/print/test
 * sub-commands, deferred commands, sequences played by the frame loop, and reset. A line is looked
 * up by its first word and its handler's result comes back to the caller: 0 for success, -1 for
 * failure, 1 for no such command. Deferred lines and begun sequences wait in the active list until
 * frame() reaches their time. Tests observe the outcome through the fixture's recorded texts and
 * captured log.
 */
#include "commands/av_command_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "av_command_test_fixture.h"
#include "commands/gm_arg_buffer.h"
#include "commands/gm_cmd_seq.h"
#include "gm/int_attribute.h"

namespace {

// Handlers with fixed results. Each is a separate function so that lookup() can also be compared
// with it by address.
int returnsZero(gmArgBuffer&, AvCommandManager*) { return 0; }
int returnsMinusOne(gmArgBuffer&, AvCommandManager*) { return -1; }
int returnsOne(gmArgBuffer&, AvCommandManager*) { return 1; }

// Global because a provider is a plain function with no object to count in. It grows over the
// whole process, so tests compare differences and not totals.
int g_providerRuns = 0;
void provideCounted(AvCommandManager& manager) {
  g_providerRuns++;
  manager.insert("provided", returnsZero);
}

using CommandManagerTest = AvCommandTest;

TEST_F(CommandManagerTest, ExecuteResults) {
  struct Case {
    const char* line;
    int result;
  };
  // Blank lines count as success. Command names are case-sensitive, so "Rec" is unknown, but
  // quotes around a name are dropped before the lookup.
  const Case cases[] = {
      {"", 0},          {" \t\r\n ", 0},  {"nosuch arg", 1}, {"Rec x", 1},
      {"rec a", 0},     {"\"rec\" b", 0}, {"tip", -1},       {"xmlcachedir", 0},
      {"  rec   c", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(manager->execute(c.line), c.result) << c.line;
  EXPECT_EQ(manager->execute(static_cast<const char*>(nullptr)), -1);
  // The handler gets its text raw. One space after a plain name is consumed, so three spaces
  // before c leave two; after a quoted name none is, so b keeps its space.
  EXPECT_EQ(recordedTexts(), (std::vector<std::string>{"a", " b", "  c"}));

  // The form with separate name and arguments follows the same results: null fails, empty
  // succeeds, unknown gives 1.
  EXPECT_EQ(manager->execute(nullptr, "x"), -1);
  EXPECT_EQ(manager->execute("", "x"), 0);
  EXPECT_EQ(manager->execute("nosuch", "x"), 1);
  EXPECT_EQ(manager->execute("rec", "d e"), 0);
  gmArgBuffer args("f");
  EXPECT_EQ(manager->execute("rec", args), 0);
  EXPECT_EQ(recordedTexts().back(), "f");
  // A direct call reports an unknown or failing command only through its result. The sequence
  // pass, in contrast, logs both.
  EXPECT_TRUE(log->lines.empty());
}

TEST_F(CommandManagerTest, RegistrationKeepsTheFirstHandler) {
  EXPECT_EQ(manager->insert("python", returnsOne), -1);
  // The refused insert must also leave the earlier handler in place.
  EXPECT_NE(manager->lookup("python"), returnsOne);
  // Differs from "python" only in case, which makes it a free name.
  EXPECT_EQ(manager->insert("Python", returnsOne), 0);
  EXPECT_EQ(manager->lookup("Python"), returnsOne);
  EXPECT_EQ(manager->insert("nohandler", nullptr), -1);
  EXPECT_EQ(manager->insert(nullptr, returnsZero), -1);
  EXPECT_EQ(manager->insert_set_cmd("x", returnsZero), 0);
  EXPECT_EQ(manager->insert_set_cmd("x", returnsOne), -1);
  for (const char* name : {"av", "avm", "help", "reset", "echo", "path", "seq", "seq-chain", "send",
                           "set", "print", "test", "tip", "dvx", "vrExpress", "RemoteSpeechCmd",
                           "pythonscript", "python", "p", "mediapath", "xmlcachedir", "xmlcache"}) {
    EXPECT_NE(manager->lookup(name), nullptr) << name;
  }
  // Aliases share one handler, so a change to it reaches both names.
  EXPECT_EQ(manager->lookup("python"), manager->lookup("p"));
  EXPECT_EQ(manager->lookup("tip"), manager->lookup("xmlcache"));
}

TEST_F(CommandManagerTest, SubCommandDispatch) {
  // The same word is registered for set, print and test without a clash, as each has its own
  // table.
  manager->insert_set_cmd("zero", returnsZero);
  manager->insert_set_cmd("fails", returnsMinusOne);
  manager->insert_set_cmd("unhandled", returnsOne);
  manager->insert_print_cmd("zero", returnsZero);
  manager->insert_test_cmd("zero", returnsZero);

  EXPECT_EQ(manager->execute("set"), 0);
  EXPECT_TRUE(log->lines.empty());
  EXPECT_EQ(manager->execute("set zero 1"), 0);
  // A sub-command's own failure is passed on without a log line.
  EXPECT_EQ(manager->execute("set fails"), -1);
  EXPECT_TRUE(log->lines.empty());

  struct Case {
    const char* line;
    const char* message;
  };
  // A set handler returning 1 is treated like an unknown variable. All of these are reported in
  // the log only: the outer command still returns 0.
  const Case cases[] = {
      {"set nosuch", "AVM ERR: Unknown Variable, Cannot set: 'nosuch'\n> "},
      {"set unhandled", "AVM ERR: Unknown Variable, Cannot set: 'unhandled'\n> "},
      {"print nosuch", "AVM ERR: Print command NOT FOUND: 'nosuch'\n> "},
      {"test nosuch", "AVM ERR: Test command NOT FOUND: 'nosuch'\n> "},
  };
  for (const Case& c : cases) {
    log->lines.clear();
    EXPECT_EQ(manager->execute(c.line), 0) << c.line;
    ASSERT_EQ(log->lines.size(), 1u) << c.line;
    // The captured line holds the message, which ends in a prompt, plus one more newline.
    EXPECT_EQ(log->lines[0], std::string(c.message) + "\n");
  }
  EXPECT_EQ(manager->execute("print zero"), 0);
  EXPECT_EQ(manager->execute("test zero"), 0);
}

// Uses no fixture, because it needs a manager built after the provider is registered.
TEST(CommandProviderTest, ProvidersRunForEveryNewManager) {
  ASSERT_TRUE(AvCommandManager::registerCommandProvider("counted", provideCounted));
  // The identifier has to be unique, even for the same function. Otherwise the provider would run
  // twice for one manager.
  EXPECT_FALSE(AvCommandManager::registerCommandProvider("counted", provideCounted));
  EXPECT_FALSE(AvCommandManager::registerCommandProvider("null", nullptr));
  // Read just before the construction, so managers made by earlier tests don't affect the count.
  const int before = g_providerRuns;
  AvCommandManager manager;
  EXPECT_EQ(g_providerRuns, before + 1);
  EXPECT_EQ(manager.execute("provided"), 0);
}

TEST_F(CommandManagerTest, ExecuteLaterDefersToItsTime) {
  // Deferrals count from the scene time, so at 2.0 a delay of 1 is due at 3.0 and no delay is due
  // at 2.0.
  frame(2.0);
  auto* counter = dynamic_cast<IntAttribute*>(scene->getAttribute("queuedCommandsIndex"));
  ASSERT_NE(counter, nullptr);
  // The counter's value before a call becomes the suffix of that call's sequence name, which keeps
  // the names unique: here n and n + 1.
  const int n = counter->getValue();
  EXPECT_EQ(manager->execute_later("rec later", 1.0f), 0);
  EXPECT_EQ(manager->execute_later("rec now"), 0);
  EXPECT_EQ(counter->getValue(), n + 2);
  EXPECT_NE(manager->getActiveSequences()->getSequence("execute_later-" + std::to_string(n)), nullptr);
  EXPECT_NE(manager->getActiveSequences()->getSequence("execute_later-" + std::to_string(n + 1)), nullptr);
  EXPECT_TRUE(records().empty());

  frame(2.5);
  // The recorded time is that of the frame that ran the command, 2.5, and not its due time of 2.0.
  EXPECT_EQ(records(), (std::vector<Record>{{2.5, "now"}}));
  EXPECT_EQ(activeCount(), 1);
  frame(2.9);
  EXPECT_EQ(records().size(), 1u);
  frame(3.0);
  EXPECT_EQ(records().back(), (Record{3.0, "later"}));
  EXPECT_EQ(activeCount(), 0);

  // A deferral with no delay made by a command in the pass runs in the same pass.
  manager->insert("defer", [](gmArgBuffer& args, AvCommandManager* m) {
    return m->execute_later((std::string("rec ") + args.read_remainder_raw()).c_str());
  });
  // Two deferrals take place in one frame: "defer chained" runs and queues "rec chained", which is
  // recorded at 4.0 as well.
  manager->execute_later("defer chained");
  frame(4.0);
  EXPECT_EQ(records().back(), (Record{4.0, "chained"}));
  EXPECT_EQ(manager->execute_later(nullptr), -1);
}

TEST_F(CommandManagerTest, FailingEventsAreLoggedAndTheSequenceGoesOn) {
  // A successful execute_seq() takes over the heap object. After a refusal the sequence stays with
  // the caller, which is why the second one can live on the stack.
  gmCmdSeq* seq = new gmCmdSeq();
  seq->insert(0.0f, "nosuch command");
  seq->insert(0.0f, "tip");
  seq->insert(0.0f, "rec still");
  ASSERT_EQ(manager->execute_seq(seq, "failing"), 0);
  gmCmdSeq other;
  EXPECT_EQ(manager->execute_seq(&other, "failing"), -1);
  EXPECT_TRUE(logged("Failed to insert gmCmdSeq \"failing\"into active_seq_map."));
  frame(0.0);
  // An unknown command and a failing one give different messages, and neither stops the events
  // behind it.
  EXPECT_TRUE(logged("update ERR: ERROR: no command 'nosuch'."));
  EXPECT_TRUE(logged("update ERR: execute FAILED: 'tip'"));
  EXPECT_EQ(recordedTexts(), (std::vector<std::string>{"still"}));
  EXPECT_EQ(activeCount(), 0);
}

// A time that is no number would queue the command at 0: it is refused, and nothing queued.
TEST_F(CommandManagerTest, SequenceTimesAreNumbers) {
  // The whole word has to be a number, so the leading 2 of "2x" isn't enough.
  EXPECT_EQ(manager->execute("seq late at 2x rec never"), -1);
  EXPECT_TRUE(logged("'2x' is not a number"));
  EXPECT_EQ(manager->execute("seq late at 0.5 rec once"), 0);
  ASSERT_EQ(manager->execute("seq late begin"), 0);
  frame(0.0);
  frame(1.0);
  EXPECT_EQ(recordedTexts(), (std::vector<std::string>{"once"}));
}

TEST_F(CommandManagerTest, EmptySequenceIsDroppedAtTheNextPass) {
  ASSERT_EQ(manager->execute_seq(new gmCmdSeq()), 0);
  // An empty sequence is accepted and counts as active until a pass finds that it has no events
  // left.
  EXPECT_EQ(activeCount(), 1);
  frame(0.0);
  EXPECT_EQ(activeCount(), 0);
}

// Commands run by the pass may abort, restart, clear or remove sequences, their own included.
TEST_F(CommandManagerTest, PassSurvivesSequencesChangedByTheirCommands) {
  manager->insert("clearall", [](gmArgBuffer&, AvCommandManager* m) {
    m->clearActiveSequences();
    m->clearPendingSequences();
    return 0;
  });

  // Aborts itself: the rest of its events never run.
  manager->execute("seq self at 0 rec one");
  // Events with equal times run in the order they were added, so the abort falls between the two
  // recordings.
  manager->execute("seq self at 0 seq self abort");
  manager->execute("seq self at 0 rec never");
  ASSERT_EQ(manager->execute("seq self begin"), 0);
  frame(0.0);
  EXPECT_EQ(recordedTexts(), (std::vector<std::string>{"one"}));
  EXPECT_EQ(activeCount(), 0);

  // Removes a sequence ahead of it in the list: the one behind it is still served this frame.
  records().clear();
  manager->execute("seq ahead at 5 rec ahead");
  manager->execute("seq remover at 0 seq ahead abort");
  manager->execute("seq remover at 0 rec remover");
  manager->execute("seq behind at 0 rec behind");
  // Begun in this order, they also stand so in the list. Removing the first moves the others up
  // one place while the pass is at the second.
  for (const char* name : {"ahead", "remover", "behind"}) manager->begin_sequence(name);
  frame(0.0);
  EXPECT_EQ(recordedTexts(), (std::vector<std::string>{"remover", "behind"}));
  EXPECT_EQ(activeCount(), 0);

  // Clears every list while being played.
  records().clear();
  manager->execute("seq first at 0 clearall");
  manager->execute("seq first at 0 rec never");
  manager->execute("seq second at 0 rec never either");
  manager->begin_sequence("first");
  manager->begin_sequence("second");
  frame(0.0);
  EXPECT_TRUE(records().empty());
  // The second sequence was due in the same pass but hadn't been reached, so clearing drops it
  // unplayed.
  EXPECT_EQ(activeCount(), 0);

  // Restarts itself from its file each second.
  records().clear();
  frame(10.0);
  ASSERT_EQ(manager->execute("seq restart"), 0);
  // The frames run from 10.0 to 13.0 in half seconds, and the ticks fall at 10, 11, 12 and 13.
  // That makes four, with the restarted sequence still waiting at the end.
  frames(10.0, 13.0, 0.5);
  EXPECT_EQ(recordedTexts(), (std::vector<std::string>(4, "tick")));
  EXPECT_EQ(activeCount(), 1);
}

// Commands that keep starting sequences due at once would otherwise hold the frame forever.
TEST_F(CommandManagerTest, PassEndsWhenSequencesKeepStartingDueSequences) {
  ASSERT_EQ(manager->execute("seq zero_restart"), 0);
  frame(0.0);
  EXPECT_TRUE(logged("commands kept starting due sequences"));
  const size_t firstFrame = records().size();
  // The bounds are loose on purpose: the pass has to follow a long chain within one frame, and yet
  // stop.
  EXPECT_GT(firstFrame, 50u);
  EXPECT_LT(firstFrame, 200u);
  // Stopping loses nothing, as the chain goes on in the next frame.
  frame(0.1);
  EXPECT_GT(records().size(), firstFrame);
  // Ends the first chain, so that the count of active sequences at the end concerns only the
  // second.
  manager->execute("seq zero_restart abort");

  // Static because the handler lambda captures nothing. The separate assignment resets it if the
  // test runs again in the same process.
  static int deferrals;
  deferrals = 0;
  manager->insert("again", [](gmArgBuffer&, AvCommandManager* m) {
    deferrals++;
    return m->execute_later("again");
  });
  manager->execute_later("again");
  frame(0.2);
  EXPECT_GT(deferrals, 50);
  EXPECT_LT(deferrals, 200);
  // The deferral that was queued when the pass stopped stays for the next frame.
  EXPECT_EQ(activeCount(), 1);
}

// "reset" destroys the scene and this manager with it: never under a caller still inside them.
TEST_F(CommandManagerTest, ResetWaitsForTheOutermostCall) {
  // From a sequence: the frame goes on with the scene it started with; the host performs the
  // reset once the frame is over, as the host interface does around each update.
  manager->execute("seq r at 0 reset");
  manager->execute("seq r at 0 rec after reset");
  manager->begin_sequence("r");
  {
    // While this scope is open the frame isn't the outermost call, so the reset stays pending even
    // after the frame ends.
    AvCommandManager::HostCall call(manager);
    frame(0.0);
    EXPECT_EQ(recordedTexts(), (std::vector<std::string>{"after reset"}));
    EXPECT_EQ(AvScene::peekScene(), scene);
    EXPECT_TRUE(manager->isResetPending());
  }
  // Destroys the scene and the manager, so both fixture pointers are stale from here on. SetUp()
  // has to fetch new ones before the next part uses them.
  EXPECT_TRUE(AvCommandManager::performPendingReset(manager));
  EXPECT_EQ(AvScene::peekScene(), nullptr);

  // The frame loop is a host call of its own: the reset happens once the frame is over.
  SetUp();
  manager->execute("seq r at 0 reset");
  manager->execute("seq r at 0 rec still running");
  manager->begin_sequence("r");
  frame(0.0);
  EXPECT_EQ(recordedTexts(), (std::vector<std::string>{"still running"}));
  EXPECT_EQ(AvScene::peekScene(), nullptr);

  // From a nested command: the outer command goes on with a live scene and manager.
  SetUp();
  // Filled in while the nested command runs, because the state can't be inspected once the outer
  // execute() has returned and the reset is done.
  static AvScene* seenScene;
  static bool managerUsable;
  manager->insert("nested", [](gmArgBuffer&, AvCommandManager* m) {
    m->execute("avm reset");
    seenScene = AvScene::peekScene();
    managerUsable = m->lookup("rec") != nullptr && m->isResetPending();
    return 0;
  });
  seenScene = nullptr;
  EXPECT_EQ(manager->execute("nested"), 0);
  // Compares only addresses: the scene is already destroyed and must not be used through this
  // pointer.
  EXPECT_EQ(seenScene, scene);
  EXPECT_TRUE(managerUsable);
  EXPECT_EQ(AvScene::peekScene(), nullptr);

  // From a host call scope: left for the host to perform once it is outside.
  SetUp();
  {
    AvCommandManager::HostCall call(manager);
    EXPECT_EQ(manager->execute("reset"), 0);
    // Refused while the host call is open, and the request isn't lost: the same call succeeds
    // after the scope closes.
    EXPECT_FALSE(AvCommandManager::performPendingReset(manager));
    EXPECT_EQ(AvScene::peekScene(), scene);
  }
  EXPECT_TRUE(AvCommandManager::performPendingReset(manager));
  EXPECT_EQ(AvScene::peekScene(), nullptr);

  // Directly at the top level.
  SetUp();
  EXPECT_EQ(manager->execute("reset"), 0);
  EXPECT_EQ(AvScene::peekScene(), nullptr);
  // With no scene left, getScene() builds a new one with its own command manager, and TearDown()
  // destroys it.
  AvScene* fresh = AvScene::getScene();
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh->getCommandManager(), nullptr);
}

}  // namespace
