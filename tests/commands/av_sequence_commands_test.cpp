/*
 * The tests follow sequences of timed commands from text or file to the frames that run them.
 * Events added with "at" collect in a pending sequence; starting it moves it to the active ones,
 * with times counted from the start, and a name not pending is looked up as a file. Nothing timed
 * runs until a frame is passed, so the tests set the clock, start a sequence and then step through
 * time. The recorded times, the log and the count of active sequences show what happened.
 */
#include "commands/av_sequence_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "av_command_test_fixture.h"
#include "commands/gm_cmd_seq.h"
#include "skeleton/av_asset_manager.h"

namespace {

using SequenceCommandsTest = AvCommandTest;

// The file's events each run in the first frame whose time reaches them, in time order,
// with the block as one command and the inlined file's events on the same time line.
TEST_F(SequenceCommandsTest, SeqFilePlaysFromTheFramePassInTimeOrder) {
  // The clock is set before the start, so the file's time 0 falls at 10.0. The inlined file gets
  // its own origin at 12.0, which puts its event at 0.5 on 12.5.
  frame(10.0);
  ASSERT_EQ(manager->execute("seq play begin"), 0);
  frames(10.0, 14.0, 0.25);
  EXPECT_EQ(records(), (std::vector<Record>{{10.0, "first"},
                                            {10.5, "second"},
                                            {11.0, "block\n  line two"},
                                            {12.0, "inlined at 0"},
                                            {12.5, "inlined at 0.5"},
                                            {13.0, "last"},
                                            {13.5, "chained"}}));
  // A sequence leaves the active list by itself once its events have run.
  EXPECT_EQ(activeCount(), 0);
}

TEST_F(SequenceCommandsTest, PendingSequenceStartsRelativeToItsBegin) {
  // Both lines add to the same pending sequence, and the later time may be given first.
  EXPECT_EQ(manager->execute("seq later at 1 rec one second after begin"), 0);
  EXPECT_EQ(manager->execute("seq later at 0.5 rec half"), 0);
  EXPECT_EQ(manager->getPendingSequences()->getNumSequences(), 1);
  frame(5.0);
  // The name alone starts the sequence. From 5.0 its events are due at 5.5 and 6.0.
  ASSERT_EQ(manager->execute("seq later"), 0);
  EXPECT_EQ(manager->getPendingSequences()->getNumSequences(), 0);
  // The frames stop at 5.75, between the two events, so the restart below cuts off the second one.
  frames(5.0, 5.75, 0.25);
  EXPECT_EQ(records(), (std::vector<Record>{{5.5, "half"}}));
  // A second start stops the running one and finds nothing else to start.
  EXPECT_EQ(manager->execute("seq later begin"), -1);
  EXPECT_TRUE(logged("ERROR: rvcCBHandle::lookup_seq(..): 'later' NOT FOUND"));
  // Time now passes 6.0, and the count staying at 1 shows that the stopped event is lost, not
  // delayed.
  frames(6.0, 7.0, 0.5);
  EXPECT_EQ(records().size(), 1u);
  EXPECT_EQ(activeCount(), 0);
}

TEST_F(SequenceCommandsTest, AbortDeleteAndPrint) {
  EXPECT_EQ(manager->execute("seq s abort"), -1);
  EXPECT_TRUE(logged("rvc_sequence_func ERR: abort|delete: 's' NOT FOUND"));
  EXPECT_EQ(manager->execute("seq s print"), -1);
  EXPECT_TRUE(logged("rvc_sequence_func ERR: print: 's' NOT FOUND"));
  // An unknown action gives 1, apart from the -1 used for a sequence that is not found.
  EXPECT_EQ(manager->execute("seq s frobnicate"), 1);

  manager->execute("seq s at 1 rec x");
  manager->execute("seq s begin");
  // Adding events while s is running does not touch the running one. It makes a second, pending
  // sequence of the same name.
  manager->execute("seq s at 1 rec pending again");
  EXPECT_EQ(manager->execute("seq s print"), 0);
  // The command removes the running s and leaves the pending one, which deleteSequence then takes.
  // The next call has nothing left to delete and returns -1.
  EXPECT_EQ(manager->execute("seq s delete"), 0);
  EXPECT_EQ(activeCount(), 0);
  EXPECT_NE(manager->getPendingSequences()->getSequence("s"), nullptr);
  EXPECT_EQ(manager->deleteSequence("s"), 0);
  EXPECT_EQ(manager->getPendingSequences()->getSequence("s"), nullptr);
  EXPECT_EQ(manager->deleteSequence("s"), -1);
}

TEST_F(SequenceCommandsTest, UnreadableFileStartsNothing) {
  // A file that is found but cannot be parsed has its own message, different from the one for an
  // unknown name.
  EXPECT_EQ(manager->execute("seq unclosed"), -1);
  EXPECT_TRUE(logged("gmCmdSeq::read_file ERR: UNMATCHED begin/end"));
  EXPECT_TRUE(logged("ERROR: rvcCBHandle::lookup_seq(..): 'unclosed' PARSE FAILED"));
  EXPECT_EQ(activeCount(), 0);
}

TEST_F(SequenceCommandsTest, InliningItselfIsRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> played;
    const char* refused;
  };
  // Refusing the inline does not stop the start. Events already taken over still play, so cycle_a
  // plays its own "a" and the "b" of the file it inlines before the cycle closes.
  const Case cases[] = {
      {"self_inline", {"before"}, "inline seq 'self_inline' includes itself"},
      {"cycle_a", {"a", "b"}, "inline seq 'cycle_a' includes itself"},
  };
  for (const Case& c : cases) {
    // Records and log carry over between cases unless cleared, and the clock goes back to 0 so
    // that each case starts at the same time.
    records().clear();
    log->lines.clear();
    frame(0.0);
    ASSERT_EQ(manager->begin_sequence(c.name), 0) << c.name;
    EXPECT_TRUE(logged(c.refused)) << c.name;
    frames(0.0, 3.0, 0.5);
    EXPECT_EQ(recordedTexts(), c.played) << c.name;
    EXPECT_EQ(activeCount(), 0) << c.name;
  }

  // Missing inline: the events moved so far still play.
  manager->execute("seq m at 0 rec kept");
  // The missing inline sits between the two rec lines. The one at 0 is already moved and plays,
  // while the one at 2 is dropped with the rest.
  manager->execute("seq m at 1 seq nowhere inline");
  manager->execute("seq m at 2 rec cut");
  records().clear();
  frame(0.0);
  manager->execute("seq m");
  EXPECT_TRUE(logged("rvc_preprocess_sequence ERR: inline seq 'nowhere' NOT FOUND"));
  frames(0.0, 3.0, 1.0);
  EXPECT_EQ(recordedTexts(), (std::vector<std::string>{"kept"}));
}

TEST_F(SequenceCommandsTest, ChainPlaysFilesOneAfterAnother) {
  frame(0.0);
  ASSERT_EQ(manager->execute("seq-chain chain_a chain_b chain_c"), 0);
  frames(0.0, 4.0, 0.5);
  // The files share one clock: b2 arrives at 2.0 after both events of chain_a, and c3 at 3.0.
  EXPECT_EQ(records(), (std::vector<Record>{{0.0, "a0"}, {1.0, "a1"}, {2.0, "b2"}, {3.0, "c3"}}));
  EXPECT_EQ(activeCount(), 0);
}

TEST_F(SequenceCommandsTest, ChainFailures) {
  EXPECT_EQ(manager->execute("seq-chain"), -1);
  EXPECT_TRUE(logged("ERROR: seq-chain expected one or more .seq filenames."));
  // One missing file refuses the whole chain. Although chain_a comes first and exists, nothing may
  // be left active.
  EXPECT_EQ(manager->execute("seq-chain chain_a missing_file"), -1);
  EXPECT_TRUE(logged("ERROR: seq-chian:  Cannot find sequence \"missing_file\". Aborting seq-chain."));
  EXPECT_EQ(activeCount(), 0);
  EXPECT_EQ(manager->execute("seq-chain unclosed"), -1);
  EXPECT_TRUE(logged("Unable to parse sequence\"unclosed\"."));

  // The name is taken by a running sequence: refused, not reported as started.
  ASSERT_EQ(manager->execute_seq_chain({"chain_a"}, nullptr), 0);
  log->lines.clear();
  // The second start must fail without replacing or doubling the running sequence, so the count
  // stays at 1.
  EXPECT_EQ(manager->execute_seq_chain({"chain_a"}, nullptr), -1);
  EXPECT_EQ(activeCount(), 1);
  // An empty list passed directly is a success with nothing to do, whereas the command without
  // names is an error.
  EXPECT_EQ(manager->execute_seq_chain({}, nullptr), 0);
}

TEST_F(SequenceCommandsTest, PathKinds) {
  AvAssetManager* assets = scene->getAssetManager();
  struct Case {
    const char* line;
    int result;
    const char* kind;
  };
  // None of the folders exists: each is said so and failed, and kept all the same (a later
  // media path may give it its place).
  const Case cases[] = {
      {"path script dir_script", -1, "script"}, {"path seq dir_seq", -1, "script"},
      {"path me dir_me", -1, "motion"},         {"path ME dir_ME", -1, "motion"},
      {"path motion dir_motion", -1, "motion"}, {"path mesh dir_mesh", -1, "mesh"},
      {"path audio dir_audio1", -1, "audio"},   {"path audio dir_audio2", -1, "audio"},
      {"path sound dir_x", -1, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(manager->execute(c.line), c.result) << c.line;
  EXPECT_TRUE(logged("rvc_filepath_func ERR: token 'sound' NOT FOUND"));
  EXPECT_TRUE(logged("rvc_filepath_func ERR: folder 'dir_mesh' does not exist"));
  const auto count = [&](const char* kind, const std::string& dir) {
    int n = 0;
    // The comparison adds 1 for each exact match, so a path stored twice would count 2 and fail.
    for (const std::string& path : assets->getLocalAssetPaths(kind)) n += path == dir;
    return n;
  };
  for (const Case& c : cases) {
    if (!c.kind) continue;
    std::string dir = c.line;
    // The folder is the last word of the line: "path mesh dir_mesh" gives "dir_mesh".
    dir = dir.substr(dir.rfind(' ') + 1);
    // Audio keeps a single folder, so dir_audio2 has replaced dir_audio1. For script, motion and
    // mesh, paths are added beside those already there.
    EXPECT_EQ(count(c.kind, dir), dir == "dir_audio1" ? 0 : 1) << c.line;
  }
  EXPECT_EQ(assets->getLocalAssetPaths("audio").size(), 1u);
  gmArgBuffer args("seq x");
  // Without a manager the command returns -1.
  EXPECT_EQ(pathCommand(args, nullptr), -1);
}

TEST_F(SequenceCommandsTest, MediaPath) {
  EXPECT_EQ(manager->execute("mediapath"), 0);
  EXPECT_TRUE(logged("mediapath is '.'"));
  EXPECT_EQ(manager->execute("mediapath a b"), -1);
  EXPECT_TRUE(logged("Use: mediapath <path>"));
  // The word help is not taken for a folder, so the path must still be the initial one.
  EXPECT_EQ(manager->execute("mediapath help"), 0);
  EXPECT_EQ(scene->getMediaPath(), ".");
  EXPECT_EQ(manager->execute("mediapath /data/media"), 0);
  EXPECT_EQ(scene->getMediaPath(), "/data/media");
}

// "path" and "mediapath" lines of a file take effect when it starts, not at their time.
TEST_F(SequenceCommandsTest, PathLinesRunWhenTheSequenceStarts) {
  manager->execute("seq p at 5 mediapath /from/seq");
  manager->execute("seq p at 5 path mesh /mesh/from/seq");
  manager->execute("seq p at 5 rec done");
  manager->execute("seq p");
  // No frame has been run, so the change can only come from starting the sequence.
  EXPECT_EQ(scene->getMediaPath(), "/from/seq");
  EXPECT_EQ(scene->getAssetManager()->getLocalAssetPaths("mesh").back(), "/mesh/from/seq");
  // The two path lines are taken out of the sequence as they run, leaving just the rec event to
  // wait for its time.
  EXPECT_EQ(manager->getActiveSequences()->getSequence("p")->get_count(), 1);
}

}  // namespace
