/*
 * Follows a recording from single frames in memory to a file and back to a loaded motion. A test
 * adds the recorder's channels, attaches it to the tree root, selects a mode, sets buffer values
 * by hand and calls cont_record for each frame; record_write then writes the text and empties the
 * frame list. The .skm mode records the recorder's channels from the frame buffer, while the BVH
 * mode records the skeleton's joints. The remaining tests cover refusals, the frame limit,
 * channels without a buffer place and a decimal-comma locale.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "controllers/me_controller.h"
#include "controllers/me_controller_tree_root_impl.h"
#include "controllers/me_test_support.h"
#include "gm/av_test_log_capture.h"
#include "gm/decimal_comma_locale.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "support/scratch_dir.h"

namespace {

std::string read_file(const std::string& path) {
  // A file that cannot be opened yields an empty string, so a missing file shows up as a text
  // mismatch.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A recorder's view: a controller on the test skeleton's tree root whose own channels the test
// chooses, with the buffer values set by hand before each recorded frame.
class MeControllerRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = new MeControllerTreeRootImpl;
    root->ref();
    root->addSkeleton("body", me_test_skeleton());
    recorder = new MeTestController("rec");
    // The test's own reference keeps the recorder valid until TearDown, whether or not it was ever
    // attached to the root.
    recorder->ref();
  }
  void TearDown() override {
    recorder->unref();
    root->unref();
  }
  // Attaches the recorder without letting it write anything itself.
  void attach() {
    // Disabled before it is added, so the evaluation below does not run it. Tests that record
    // channels add them before calling attach, and fetch value pointers afterwards.
    recorder->setBoolAttribute("enable", false);
    root->addController(recorder, MeControllerTreeRoot::kAppend);
    root->evaluate(0.0);
  }
  float* channel_values(const char* joint, SkChannel::Type type) {
    // The joint and type must exist in the root's channels, since neither the search result nor
    // the buffer index is checked. The pointer leads to the channel's first float.
    const int i = root->channels().search(joint, type);
    return &root->getFrameData().buffer()[root->buffer_index(i)];
  }

  MeTestClockScope clock;
  MeControllerTreeRootImpl* root = nullptr;
  MeTestController* recorder = nullptr;
  ScratchDir scratch{"avatera_record"};
  // Refers into scratch, so it has to be declared after it.
  const std::filesystem::path& dir = scratch.path();
};

}  // namespace

TEST_F(MeControllerRecordTest, SkmFrameLines) {
  recorder->add_channel("root", SkChannel::XPos);
  recorder->add_channel("spine", SkChannel::Quat);
  recorder->add_channel("head", SkChannel::YRot);
  attach();
  recorder->record_mode(MeController::RecordSkm);

  channel_values("root", SkChannel::XPos)[0] = 1.5f;
  float* q = channel_values("spine", SkChannel::Quat);
  q[0] = 1.0f, q[1] = 0.0f, q[2] = 0.0f, q[3] = 0.0f;
  channel_values("head", SkChannel::YRot)[0] = 0.25f;
  // A time this small is written as plain 0, not in exponent form.
  recorder->cont_record(root->getFrameData(), 0.00005);

  // 90 degrees about y: rotation vector (0, pi/2, 0).
  q[0] = 0.70710678f, q[1] = 0.0f, q[2] = 0.70710678f, q[3] = 0.0f;
  recorder->cont_record(root->getFrameData(), 0.5);

  ASSERT_EQ(recorder->recorded_frames().size(), 2u);
  // Euler angles in degrees, as the .skm reader expects them.
  EXPECT_EQ(recorder->recorded_frames()[0], "kt 0 fr 1.5 0 0 0 14.3239 ");
  EXPECT_EQ(recorder->recorded_frames()[1], "kt 0.5 fr 1.5 0 1.5708 0 14.3239 ");
  EXPECT_EQ(recorder->record_frame_count(), 2);
  EXPECT_EQ(recorder->record_last_time(), 0.5);
}

TEST_F(MeControllerRecordTest, ChannelWithoutBufferPlaceRecordsNeutralValues) {
  // Channels the context lacks map to -1: their values must not be read from before the buffer.
  recorder->add_channel("ghost", SkChannel::XPos);
  recorder->add_channel("ghost", SkChannel::Quat);
  recorder->add_channel("ghost", SkChannel::Swing);
  recorder->add_channel("root", SkChannel::ZPos);
  attach();
  channel_values("root", SkChannel::ZPos)[0] = -2.0f;
  recorder->record_mode(MeController::RecordSkm);
  recorder->cont_record(root->getFrameData(), 1.0);
  ASSERT_EQ(recorder->recorded_frames().size(), 1u);
  // The missing channels still fill their columns so that later ones stay aligned: one zero for
  // XPos, three for the Quat as a rotation vector and two for the Swing, then the real -2.
  EXPECT_EQ(recorder->recorded_frames()[0], "kt 1 fr 0 0 0 0 0 0 -2 ");
}

TEST_F(MeControllerRecordTest, FrameLimitKeepsTheMostRecentFrames) {
  recorder->add_channel("root", SkChannel::XPos);
  attach();
  recorder->record_mode(MeController::RecordSkm);
  recorder->record_max_frames(3);
  for (int f = 1; f <= 5; f++) {
    channel_values("root", SkChannel::XPos)[0] = float(f);
    recorder->cont_record(root->getFrameData(), f);
  }
  // The count covers the frames ever recorded, while the list keeps the last three, so frames 1
  // and 2 are gone.
  EXPECT_EQ(recorder->record_frame_count(), 5);
  ASSERT_EQ(recorder->recorded_frames().size(), 3u);
  EXPECT_EQ(recorder->recorded_frames().front(), "kt 3 fr 3 ");
  EXPECT_EQ(recorder->recorded_frames().back(), "kt 5 fr 5 ");
}

TEST_F(MeControllerRecordTest, RecordWriteSkmText) {
  recorder->add_channel("root", SkChannel::XPos);
  recorder->add_channel("spine", SkChannel::Quat);
  attach();
  recorder->record_mode(MeController::RecordSkm);
  for (int f = 0; f < 3; f++) {
    channel_values("root", SkChannel::XPos)[0] = float(f) * 0.5f;
    recorder->cont_record(root->getFrameData(), f * 0.5);
  }
  const std::string name = (dir / "take").string();
  AvTestLogCapture log;
  ASSERT_TRUE(recorder->record_write(name));
  // A successful write hands the frames over and leaves the list empty.
  EXPECT_TRUE(recorder->recorded_frames().empty());

  // The name line carries the full path without the extension. Each frame line keeps the trailing
  // space it was recorded with. The run lasts one second, and the five named times at the end lie
  // within it.
  const std::string expected =
      "# SKM Motion Definition - T. Veltrand 2004\n"
      "# Maya exporter v0.6\n"
      "# Recorded output from MeController\n"
      "\n"
      "SkMotion\n"
      "\n"
      "name \"" + name + "\"\n"
      "\n"
      "channels 2\n"
      "root XPos\n"
      "spine Quat\n"
      "\n"
      "frames 3\n"
      "kt 0 fr 0 0 0 0 \n"
      "kt 0.5 fr 0.5 0 0 0 \n"
      "kt 1 fr 1 0 0 0 \n"
      "ready time: 0.01\n"
      "strokeStart time: 0.02\n"
      "emphasis time: 0.5\n"
      "stroke time: 0.99\n"
      "relax time: 1.0\n";
  EXPECT_EQ(read_file(name + ".skm"), expected);
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(),
                      "MeController::write_record SKM: " + name + ".skm\n"),
            log.lines.end());
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "Output Motion, num frames = 3\n"),
            log.lines.end());
}

TEST_F(MeControllerRecordTest, RecordedRunReadsBackAsAMotion) {
  AvAssetManager assets;
  // record_write also loads what it wrote, and the motion arrives in this manager. It is a local
  // object, so it is taken out of the clock again at the end.
  clock.clock().setAssetManager(&assets);
  recorder->add_channel("root", SkChannel::YPos);
  recorder->add_channel("spine", SkChannel::Quat);
  recorder->add_channel("head", SkChannel::YRot);
  attach();
  recorder->record_mode(MeController::RecordSkm);
  GmQuat turn;
  turn.set(GmVec(0, 0, 1), 0.5f);
  for (int f = 0; f < 4; f++) {
    root->evaluate(f * 0.1);
    // Values are set after the evaluation of the same frame, so that cont_record reads these and
    // not what the evaluation left in the buffer.
    channel_values("root", SkChannel::YPos)[0] = 0.25f * float(f);
    float* q = channel_values("spine", SkChannel::Quat);
    // The buffer holds quaternions with w first.
    q[0] = turn.w, q[1] = turn.x, q[2] = turn.y, q[3] = turn.z;
    channel_values("head", SkChannel::YRot)[0] = 0.1f * float(f);
    recorder->cont_record(root->getFrameData(), f * 0.1);
  }
  const std::string name = (dir / "run").string();
  ASSERT_TRUE(recorder->record_write(name));

  AvMotion* motion = assets.getMotion(name);
  ASSERT_NE(motion, nullptr);
  EXPECT_EQ(motion->getMotionFileName(), name + ".skm");
  ASSERT_EQ(motion->frames(), 4);
  ASSERT_EQ(motion->channels().size(), 3);
  EXPECT_EQ(motion->channels().name(1), "spine");
  EXPECT_EQ(motion->channels().type(1), SkChannel::Quat);
  EXPECT_NEAR(motion->keytime(3), 0.3f, 1e-5f);
  // The posture is six floats: YPos at 0, the Quat at 1 to 4 and YRot at 5. The position is 0.25 *
  // 3 = 0.75. The angle was written in degrees and is back in radians, so it reads 0.3 again.
  const float* last = motion->posture(3);
  EXPECT_NEAR(last[0], 0.75f, 1e-5f);
  EXPECT_NEAR(last[1], turn.w, 1e-4f);
  EXPECT_NEAR(last[4], turn.z, 1e-4f);
  EXPECT_NEAR(last[5], 0.3f, 1e-4f);
  clock.clock().setAssetManager(nullptr);
}

TEST_F(MeControllerRecordTest, RecordWriteRefusesUnsupportedModes) {
  recorder->add_channel("root", SkChannel::XPos);
  attach();
  recorder->record_mode(MeController::RecordSkm);
  recorder->cont_record(root->getFrameData(), 0.0);
  // Switches to a mode that cannot be written while a frame is still held.
  recorder->record_mode(1);
  AvTestLogCapture log;
  EXPECT_FALSE(recorder->record_write((dir / "pose").string()));
  // The refusal also resets the mode to 0 and discards the frame recorded earlier, so nothing can
  // be written afterwards without recording anew.
  EXPECT_EQ(recorder->record_mode(), 0);
  EXPECT_TRUE(recorder->recorded_frames().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "pose.skm"));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "MeController::init_record NOTICE: POSE not implemented\n");
}

TEST_F(MeControllerRecordTest, UnwritablePathKeepsTheFrames) {
  recorder->add_channel("root", SkChannel::XPos);
  attach();
  recorder->record_mode(MeController::RecordSkm);
  recorder->cont_record(root->getFrameData(), 0.0);
  AvTestLogCapture log;
  // The folder does not exist. Unlike a refused mode, a failed open keeps the frames, so the write
  // can be tried again with another path.
  EXPECT_FALSE(recorder->record_write((dir / "missing" / "take").string()));
  EXPECT_EQ(recorder->recorded_frames().size(), 1u);
}

TEST_F(MeControllerRecordTest, BvhWithoutSkeletonStopsRecording) {
  // Never added to a root, so it has no context from which to reach a skeleton.
  MeTestController loose("loose");
  loose.record_mode(MeController::RecordBvh);
  AvTestLogCapture log;
  loose.cont_record(root->getFrameData(), 0.0);
  // Recording switches itself off, which keeps later frames from repeating the notice.
  EXPECT_EQ(loose.record_mode(), 0);
  EXPECT_EQ(loose.record_frame_count(), 0);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "MeController::cont_record NOTICE: SkSkeleton not available\n");
}

TEST_F(MeControllerRecordTest, BvhRecording) {
  attach();
  SkSkeleton* s = root->getSkeleton();
  // Set on the joint and not in the buffer, because BVH frames are taken from the skeleton. The
  // recorder has no channels of its own here.
  s->search_joint("root")->pos()->value(0, 2.0f);
  recorder->record_mode(MeController::RecordBvh);
  recorder->cont_record(root->getFrameData(), 0.0);
  ASSERT_EQ(recorder->recorded_frames().size(), 1u);
  recorder->cont_record(root->getFrameData(), 0.05);
  // root: position plus its (zero) offset, then rz rx ry; spine and head: positions only.
  EXPECT_EQ(recorder->recorded_frames()[0], " 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");

  AvAssetManager assets;
  clock.clock().setAssetManager(&assets);
  const std::string name = (dir / "take").string();
  ASSERT_TRUE(recorder->record_write(name));
  // Only the clock's link is cut; the manager itself lives to the end of the test, so the motion
  // can still be fetched from it.
  clock.clock().setAssetManager(nullptr);
  AvMotion* motion = assets.getMotion(name);
  ASSERT_NE(motion, nullptr);
  EXPECT_EQ(motion->frames(), 2);
  // Two frames span one interval, so the duration equals the frame time of 0.05.
  EXPECT_NEAR(motion->duration(), 0.05f, 1e-6f);
  const std::string text = read_file(name + ".bvh");
  const std::string head =
      "HIERARCHY\n"
      "ROOT root\n"
      "{\n"
      "\tOFFSET 0.0 0.0 0.0 \n"
      "\tCHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
      "\tJOINT spine\n"
      "\t{\n"
      "\t\tOFFSET 0.0 1.0 0.0 \n";
  // Only the opening is compared exactly. The later parts are searched for, so the layout between
  // them is left open.
  EXPECT_EQ(text.substr(0, head.size()), head);
  // Indentation follows the depth: root at none, spine at one tab, head at two, and the head's end
  // site at three.
  EXPECT_NE(text.find("\t\t\tEnd Site\n\t\t\t{\n\t\t\t\tOFFSET 0.0 0.0 0.0\n\t\t\t}\n"),
            std::string::npos)
      << text;
  // No frame time was set: the recorded frames' interval, which BVH readers need.
  EXPECT_NE(text.find("MOTION\nFrames: 2\nFrame Time: 0.05\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n 2 0 0 0 0 0"), std::string::npos) << text;
}

// A host's decimal-comma locale changes nothing in what is recorded and read back.
TEST_F(MeControllerRecordTest, RecordingsUnderADecimalCommaLocale) {
  // Stays in force until the end of the test, so writing and reading back both happen under it.
  DecimalCommaLocale locale;
  // Hosts without a suitable locale skip the test, as it would prove nothing there.
  if (!locale.active()) GTEST_SKIP() << locale.why();
  AvAssetManager assets;
  clock.clock().setAssetManager(&assets);
  recorder->add_channel("root", SkChannel::XPos);
  recorder->add_channel("head", SkChannel::YRot);
  attach();
  recorder->record_mode(MeController::RecordSkm);
  channel_values("root", SkChannel::XPos)[0] = 1.5f;
  channel_values("head", SkChannel::YRot)[0] = 0.25f;
  recorder->cont_record(root->getFrameData(), 0.25);
  recorder->cont_record(root->getFrameData(), 0.5);
  ASSERT_EQ(recorder->recorded_frames().size(), 2u);
  // The point must remain the decimal mark in the time, the position and the converted angle
  // alike.
  EXPECT_EQ(recorder->recorded_frames()[0], "kt 0.25 fr 1.5 14.3239 ");
  const std::string name = (dir / "comma").string();
  ASSERT_TRUE(recorder->record_write(name));
  AvMotion* motion = assets.getMotion(name);
  ASSERT_NE(motion, nullptr);
  ASSERT_EQ(motion->frames(), 2);
  EXPECT_FLOAT_EQ(motion->keytime(1), 0.5f);
  EXPECT_FLOAT_EQ(motion->posture(1)[0], 1.5f);
  // 14.3239 degrees read back as radians. A reader that stopped at the point would see 14 degrees,
  // about 0.244, and fail the tolerance.
  EXPECT_NEAR(motion->posture(1)[1], 0.25f, 1e-5f);

  SkSkeleton* s = root->getSkeleton();
  s->search_joint("root")->pos()->value(0, 2.5f);
  // A second, disabled controller on the same root gives the BVH mode a skeleton without
  // disturbing the first recorder's state.
  auto* bvh = new MeTestController("bvh");
  bvh->setBoolAttribute("enable", false);
  root->addController(bvh, MeControllerTreeRoot::kAppend);
  root->evaluate(0.0);
  bvh->record_mode(MeController::RecordBvh);
  bvh->cont_record(root->getFrameData(), 0.0);
  ASSERT_EQ(bvh->recorded_frames().size(), 1u);
  // Six characters cover the separator, the position with its point and the start of the next
  // value; a comma would already show here.
  EXPECT_EQ(bvh->recorded_frames()[0].substr(0, 6), " 2.5 0");
  clock.clock().setAssetManager(nullptr);
}

TEST(MeControllerBvhTest, NullJointsFail) {
  MeTestController c;
  std::string line;
  AvTestLogCapture log;
  // A null joint is reported and refused before anything is appended, so the caller's line stays
  // empty.
  EXPECT_FALSE(c.print_bvh_motion(nullptr, 0, line));
  EXPECT_FALSE(c.print_bvh_hierarchy(nullptr, 0));
  EXPECT_TRUE(line.empty());
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "MeController::print_bvh_motion ERR: NULL joint_p\n");
  EXPECT_EQ(log.lines[1], "MeController::print_bvh_hierarchy ERR: NULL joint_p\n");
}
