/*
 * Checks a recorder that samples a pawn's posture during evaluation and writes it out as an .skm
 * motion. setUpPawn builds a tree with a writer that holds the base in a fixed pose and the
 * recorder under test. startRecording opens a recording, frame runs one evaluation and hands the
 * buffer to the skeleton, and stopRecording writes the collected frames. Those frames stay in the
 * recorder as lines of text until a write succeeds or a new recording starts.
 */
#include "synthesis/me_ct_motion_recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "controllers/me_ct_channel_writer.h"
#include "controllers/me_ct_test_tree.h"
#include "gm/gm_input.h"
#include "support/scratch_dir.h"
#include "synthesis/synthesis_test_support.h"

namespace {

// "frame" (frozen position, 5 along x, no rotation) carrying "base" (free position, rotation),
// which carries the two wrists.
AvSkeleton* framedSkeleton() {
  auto* s = new AvSkeleton;
  s->setName("framed");
  // The second argument is the parent's index: -1 makes the root, 0 hangs a joint from "frame" and
  // 1 hangs it from "base".
  SkJoint* frame = s->add_joint(SkJoint::TypeQuat, -1);
  frame->name("frame");
  frame->offset(GmVec(5, 0, 0));
  SkJoint* base = s->add_joint(SkJoint::TypeQuat, 0);
  base->name("base");
  // Freeing the three position axes and activating the rotation makes "base" movable. "frame" gets
  // neither, so the search for the base joint has to pass over it.
  for (int axis = 0; axis < 3; axis++) base->pos()->limits(axis, false);
  base->quat()->active(true);
  for (const char* name : {"l_wrist", "r_wrist"}) {
    SkJoint* wrist = s->add_joint(SkJoint::TypeQuat, 1);
    wrist->name(name);
    wrist->quat()->active(true);
  }
  s->resetSearchJoint();
  s->make_active_channels();
  return s;
}

// tree, pawn, writer and recorder are null until a test calls setUpPawn with the skeleton it
// needs. The test for unregistered skeletons does not call it and builds its own recorders.
class MeCtMotionRecorderTest : public ::testing::Test {
 protected:
  // The pawn's skeleton is a copy of a definition registered under the same name.
  void setUpPawn(AvSkeleton* definition) {
    // The definition must be registered before the recorder is built, because a recorder whose
    // skeleton has no registered definition gets no channels.
    scope.services().assets.addSkeleton(definition);
    tree = std::make_unique<SynthesisTestTree>(new AvSkeleton(*definition));
    pawn = scope.services().addPawn(tree->skeleton, true);
    // The base sits at x = 1 and turned about y, whatever the recorder writes meanwhile.
    writer = tree->add(me_ct_writer(me_ct_channels({{"base", SkChannel::XPos},
                                                     {"base", SkChannel::Quat}}),
                                    {1.0f, 0.70710678f, 0.0f, 0.70710678f, 0.0f}));
    recorder = tree->add(new MeCtMotionRecorder(pawn));
  }

  // One frame as the frame loop runs it: evaluation, then the buffer into the skeleton.
  void frame(double t) {
    tree->evaluate(t);
    tree->root->applyBufferToAllSkeletons();
  }

  std::string path(const std::string& name) const { return scratch.file(name); }

  SynthesisTestScope scope;
  AvTestLogCapture log;
  ScratchDir scratch{"recorder"};
  // Declared after scope, so the tree is destroyed before the services it was used with.
  std::unique_ptr<SynthesisTestTree> tree;
  AvmPawn* pawn = nullptr;
  MeCtChannelWriter* writer = nullptr;
  MeCtMotionRecorder* recorder = nullptr;
};

TEST_F(MeCtMotionRecorderTest, RecordsTheActiveChannelsOfTheRegisteredSkeleton) {
  setUpPawn(synthesisTestSkeleton("rig"));
  EXPECT_EQ(recorder->getBaseJointName(), "base");
  SkChannelArray& channels = recorder->controller_channels();
  std::vector<std::string> listed;
  for (int i = 0; i < channels.size(); i++)
    listed.push_back(channels.name(i) + " " + SkChannel::type_name(channels.type(i)));
  // The base contributes its rotation and three positions, each wrist only its rotation. The
  // comparison also fixes the order.
  EXPECT_EQ(listed, (std::vector<std::string>{"base Quat", "base XPos", "base YPos", "base ZPos",
                                              "l_wrist Quat", "r_wrist Quat"}));
  EXPECT_EQ(recorder->controller_type(), "MeCtMotionRecorder");
  EXPECT_EQ(recorder->controller_duration(), -1.0);
}

TEST_F(MeCtMotionRecorderTest, BaseJointIsTheFirstMovableOneDownTheFirstChildren) {
  setUpPawn(framedSkeleton());
  EXPECT_EQ(recorder->getBaseJointName(), "base");

  // Nothing movable: the end of the chain.
  auto* still = new AvSkeleton;
  still->setName("still");
  // The chain runs top, middle, end, with "side" as a second child of "top". Following first
  // children only, the search stops at "end" and does not visit "side".
  still->add_joint(SkJoint::TypeQuat, -1)->name("top");
  still->add_joint(SkJoint::TypeQuat, 0)->name("middle");
  still->add_joint(SkJoint::TypeQuat, 1)->name("end");
  still->add_joint(SkJoint::TypeQuat, 0)->name("side");
  still->resetSearchJoint();
  scope.services().assets.addSkeleton(still);
  auto* copy = new AvSkeleton(*still);
  // This copy goes into no tree, so the test holds a reference itself and gives it up at the end.
  copy->ref();
  MeCtMotionRecorder other(scope.services().addPawn(copy, false));
  EXPECT_EQ(other.getBaseJointName(), "end");
  copy->unref();
}

TEST_F(MeCtMotionRecorderTest, UnregisteredSkeletonGivesNoChannels) {
  auto* loose = synthesisTestSkeleton("loose");
  loose->ref();
  MeCtMotionRecorder unregistered(scope.services().addPawn(loose, true));
  EXPECT_TRUE(unregistered.controller_channels().empty());
  MeCtMotionRecorder noPawn(nullptr);
  EXPECT_TRUE(noPawn.controller_channels().empty());
  loose->unref();
}

// Recorders of one definition list the same channels; a recorder given another skeleton later
// lists both, and the others keep their own list.
TEST_F(MeCtMotionRecorderTest, AnInitAgainAddsToThatRecordersChannelsOnly) {
  setUpPawn(synthesisTestSkeleton("rig"));
  auto* tailed = new AvSkeleton;
  tailed->setName("tailed");
  SkJoint* tail = tailed->add_joint(SkJoint::TypeQuat, -1);
  tail->name("tail");
  tail->quat()->active(true);
  tailed->resetSearchJoint();
  scope.services().assets.addSkeleton(tailed);
  auto* tailedCopy = new AvSkeleton(*tailed);
  tailedCopy->ref();
  auto listing = [](MeController& recorder) {
    std::vector<std::string> listed;
    SkChannelArray& channels = recorder.controller_channels();
    for (int i = 0; i < channels.size(); i++)
      listed.push_back(channels.name(i) + " " + SkChannel::type_name(channels.type(i)));
    return listed;
  };
  const std::vector<std::string> rig = listing(*recorder);
  MeCtMotionRecorder same(pawn);
  EXPECT_EQ(listing(same), rig);

  // The second init appends instead of replacing: the six rig channels stay in front and "tail
  // Quat" comes seventh.
  same.init(scope.services().addPawn(tailedCopy, true));
  std::vector<std::string> both = rig;
  both.push_back("tail Quat");
  EXPECT_EQ(listing(same), both);
  EXPECT_EQ(listing(*recorder), rig);
  // A recorder built after the addition must still get the plain list. It would show "tail Quat"
  // too if the addition had gone into a list shared by the definition's recorders.
  MeCtMotionRecorder third(pawn);
  EXPECT_EQ(listing(third), rig);
  tailedCopy->unref();
}

TEST_F(MeCtMotionRecorderTest, SamplesOncePerIntervalFromTheFirstEvaluation) {
  struct Row {
    double rate;
    double interval;
    std::vector<double> frames;
  };
  // Evaluations come every 0.02 s. An interval of 0.04 s takes every second one, so 7 evaluations
  // give 4 frames, while 1/60 s is shorter than the step and takes all 7. Rate 0 selects the
  // default interval, which gives the same frames as rate 25.
  const std::vector<Row> rows = {
      {0.0, MeCtMotionRecorder::kDefaultInterval, {0, 0.04, 0.08, 0.12}},
      {25.0, 0.04, {0, 0.04, 0.08, 0.12}},
      {60.0, 1.0 / 60.0, {0, 0.02, 0.04, 0.06, 0.08, 0.1, 0.12}},
  };
  setUpPawn(synthesisTestSkeleton("rig"));
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "rate " << row.rate);
    // The recording of the previous row is still open here. Starting again drops its frames and
    // its time origin, so the count below covers this row alone.
    recorder->startRecording(row.rate);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_DOUBLE_EQ(recorder->getSampleInterval(), row.interval);
    // Steps of 0.02 s from 10 s on; recorded times count from the first frame.
    for (int step = 0; step <= 6; step++) frame(10.0 + 0.02 * step);
    std::vector<double> times;
    // A recorded line begins with a word followed by the frame's time, and only that time is read.
    for (const std::string& line : recorder->recorded_frames()) {
      std::istringstream in(line);
      std::string kt;
      double t = -1;
      in >> kt >> t;
      times.push_back(t);
    }
    ASSERT_EQ(times.size(), row.frames.size());
    for (size_t i = 0; i < times.size(); i++) EXPECT_NEAR(times[i], row.frames[i], 1e-6) << i;
  }
}

TEST_F(MeCtMotionRecorderTest, WritesAnSkmWithTheBaseInGlobalFormAndLeavesTheBuffer) {
  setUpPawn(framedSkeleton());
  // This evaluation precedes the recording and must not appear in it: key 0 is the frame taken at
  // 1.0.
  frame(0.0);
  recorder->startRecording(10.0);
  // Eleven evaluations run from 1.0 to 1.5 s. At 10 samples per second every second one is kept,
  // which gives 6 frames with the last at 0.5 s.
  for (int step = 0; step <= 10; step++) frame(1.0 + 0.05 * step);
  // What the controllers wrote is what the skeleton got.
  EXPECT_EQ(*tree->value("base", SkChannel::XPos), 1.0f);
  EXPECT_NEAR(tree->skeleton->search_joint("base")->pos()->value(0), 1.0f, 1e-6);

  const std::string file = path("take");
  ASSERT_TRUE(recorder->stopRecording(file));
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_TRUE(recorder->recorded_frames().empty());
  ASSERT_TRUE(std::filesystem::exists(file + ".skm"));

  // Reading the file back checks what was written to disk, not what the recorder held in memory.
  AvMotion reread;
  GmInput in((file + ".skm").c_str(), "rt", 0);
  ASSERT_TRUE(reread.load(in));
  ASSERT_EQ(reread.frames(), 6);
  EXPECT_NEAR(reread.keytime(0), 0.0f, 1e-6);
  EXPECT_NEAR(reread.keytime(5), 0.5f, 1e-5);
  const int x = reread.channels().search("base", SkChannel::XPos);
  const int q = reread.channels().search("base", SkChannel::Quat);
  // A negative index means the channel is missing. float_position then turns the index into an
  // offset within the posture, which can differ from it because a rotation takes several floats.
  ASSERT_GE(x, 0);
  ASSERT_GE(q, 0);
  // The base against its zero pose, which holds the frame's offset: its own 1.
  const float* last = reread.posture(5);
  EXPECT_NEAR(last[reread.channels().float_position(x)], 1.0f, 1e-5);
  // The writer's 0.7071 values are the cosine and sine of 45 degrees, half the angle, so the
  // rotation is 90 degrees about y, or 1.5707963 radians.
  EXPECT_TRUE(sameQuat(GmQuat(last + reread.channels().float_position(q)),
                       GmQuat(GmVec(0, 1, 0), 1.5707963f), 1e-4f));
  // The recording is also registered as a motion under the name it was written with.
  EXPECT_NE(scope.services().assets.getMotion(file), nullptr);
}

TEST_F(MeCtMotionRecorderTest, StoppingWithoutARecordingWritesNothing) {
  setUpPawn(synthesisTestSkeleton("rig"));
  // Without startRecording there is nothing to write, and evaluating the tree does not begin a
  // recording by itself.
  EXPECT_FALSE(recorder->stopRecording(path("none")));
  EXPECT_FALSE(std::filesystem::exists(path("none") + ".skm"));
  frame(0.0);
  EXPECT_TRUE(recorder->recorded_frames().empty());
}

TEST_F(MeCtMotionRecorderTest, FramesSurviveAFailedWriteAndARestartDiscardsThem) {
  setUpPawn(synthesisTestSkeleton("rig"));
  recorder->startRecording(0.0);
  // Steps of 0.1 s are longer than the default interval, so all four evaluations are sampled.
  for (int step = 0; step < 4; step++) frame(0.1 * step);
  // The directory does not exist, so the write fails. The recording ends all the same: the
  // evaluation at 1.0 adds no fifth frame, and the second stopRecording writes the four kept
  // frames without a new start.
  EXPECT_FALSE(recorder->stopRecording(path("missing/dir/take")));
  EXPECT_TRUE(logged(log, "are kept"));
  EXPECT_EQ(recorder->recorded_frames().size(), 4u);
  frame(1.0);
  EXPECT_EQ(recorder->recorded_frames().size(), 4u);
  ASSERT_TRUE(recorder->stopRecording(path("second")));
  EXPECT_TRUE(std::filesystem::exists(path("second") + ".skm"));

  recorder->startRecording(0.0);
  frame(2.0);
  // The frame taken at 2.0 is dropped by the start itself, before another evaluation.
  recorder->startRecording(0.0);
  EXPECT_TRUE(recorder->recorded_frames().empty());
}

}  // namespace
