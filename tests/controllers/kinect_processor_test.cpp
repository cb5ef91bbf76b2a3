/*
 * Tests the path from raw sensor frames to a retargeted pose. Rotations can be smoothed over a
 * history of frames, positions and rotations together build a skeleton registered as "kinect.sk",
 * and retargeting needs both that skeleton and a named target in the asset manager. The fixture
 * therefore installs a fresh manager for each test, and the tests register skeletons before
 * expecting a retarget to succeed. Frames with fewer than the 20 tracked slots must be refused
 * without changing any state.
 */
#include "controllers/kinect_processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "gm/gm_vec_expect.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

namespace {

constexpr float kRadians = 3.1415927f / 180.0f;

GmQuat about_z(float degrees) { return GmQuat(GmVec(0, 0, 1), degrees * kRadians); }

// Both sides are normalised first, so a difference in length alone does not fail. The comparison
// is then made on rotation vectors, which makes eps an angle in radians.
void expect_quat_near(const GmQuat& actual, const GmQuat& expected, float eps = 1e-4f) {
  GmQuat a = actual, e = expected;
  a.normalize();
  e.normalize();
  expect_vec_near(a.axisAngle(), e.axisAngle(), eps);
}

// A standing sensor skeleton in metres-times-100: the positions of the 20 tracked slots.
std::vector<GmVec> sensor_positions() {
  // The order is that of the slots: entry 12 is l_hip at (10, 95, 0) and entry 13 is l_knee 45
  // below it. Left joints have positive x and right joints negative.
  return {{0, 100, 0},    {0, 110, 0},     {0, 125, 0},    {0, 150, 0},   {15, 140, 0},
          {40, 140, 0},   {65, 140, 0},    {75, 140, 0},   {-15, 140, 0}, {-40, 140, 0},
          {-65, 140, 0},  {-75, 140, 0},   {10, 95, 0},    {10, 50, 0},   {10, 8, 0},
          {10, 0, 12},    {-10, 95, 0},    {-10, 50, 0},   {-10, 8, 0},   {-10, 0, 12}};
}

class KinectProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops services left by an earlier test, so the manager installed below starts from a clean
    // state.
    AvSceneServices::destroy();
    assets = new AvAssetManager;
    AvSceneServices::get()->setAssetManager(assets);
  }
  void TearDown() override {
    // The services must let go of the manager before it is deleted, or they would hold a dangling
    // pointer.
    AvSceneServices::get()->setAssetManager(nullptr);
    delete assets;
    AvSceneServices::destroy();
  }

  AvSkeleton* build_sensor_skeleton(const std::vector<GmQuat>& rotations) {
    // A helper with a return value cannot use ASSERT, so a failed build is only recorded here and
    // callers check the returned pointer.
    EXPECT_TRUE(processor.initKinectSkeleton(sensor_positions(), rotations));
    return assets->getSkeleton("kinect.sk");
  }

  KinectProcessor processor;
  AvAssetManager* assets = nullptr;
};

TEST_F(KinectProcessorTest, SlotsHaveTheirNamesAndParents) {
  struct Slot {
    int index;
    const char* name;
    int parent;
  };
  // Slots 20 to 23 lie beyond the tracked 20 but still answer parent 0, and 22 and 23 have no
  // name. Outside that range the answers are an empty name and parent -1.
  const std::vector<Slot> slots = {
      {0, "base", -1},        {3, "spine5", 2},        {4, "l_shoulder", 2}, {7, "l_index1", 6},
      {12, "l_hip", 0},       {15, "l_forefoot", 14},  {19, "r_forefoot", 18},
      {20, "l_acromioclavicular", 0}, {21, "r_acromioclavicular", 0}, {22, "", 0}, {23, "", 0},
      {24, "", -1},           {-1, "", -1},
  };
  for (const Slot& s : slots) {
    EXPECT_EQ(processor.getJointName(s.index), s.name) << s.index;
    EXPECT_EQ(processor.getParent(s.index), s.parent) << s.index;
  }
  EXPECT_EQ(processor.filterWindow(), 10);
  EXPECT_EQ(processor.jointCount(), 20);
}

TEST_F(KinectProcessorTest, FilterBlendsTheHistoryNewerWeighingMore) {
  // Slot i turns about z by (frame + i) degrees at each frame; a reference history trimmed to
  // the window before each append gives the expected blend.
  std::deque<float> history;
  // Fourteen frames run past the window of ten, so both the filling and the trimming of the
  // history are covered.
  for (int frame = 0; frame < 14; frame++) {
    std::vector<GmQuat> rotations;
    for (int i = 0; i < 20; i++) rotations.push_back(about_z(float(10 * frame + i)));
    // The filter overwrites its argument, so the input is kept for the first-frame check.
    const std::vector<GmQuat> received = rotations;
    ASSERT_TRUE(processor.filterRotation(rotations));

    while (history.size() > 10) history.pop_front();
    history.push_back(float(10 * frame));
    float blended = history[0];
    // Each step averages the next entry with the result so far: 0, 10, 20 give 5 and then 12.5.
    // The loop stops after ten entries, so once eleven are held the newest is left out until the
    // next frame. Frame 10 therefore repeats the blend of frame 9.
    for (size_t k = 1; k < history.size() && k < 10; k++) blended = (history[k] + blended) / 2;
    for (int i = 0; i < 20; i += 7)
      expect_quat_near(rotations[size_t(i)], about_z(blended + float(i)));
    if (frame == 0)
      for (int i = 0; i < 20; i++) expect_quat_near(rotations[size_t(i)], received[size_t(i)]);
    if (frame == 1) expect_quat_near(rotations[0], about_z(5.0f));
  }
  // The full history holds eleven; the blend covers its oldest ten.
  EXPECT_EQ(history.size(), 11u);
}

TEST_F(KinectProcessorTest, ShortFramesAreIgnoredWithALogLine) {
  AvTestLogCapture log;
  // One rotation short of a full frame; the refused call must leave the vector as it was.
  std::vector<GmQuat> nineteen(19, about_z(30));
  EXPECT_FALSE(processor.filterRotation(nineteen));
  expect_quat_near(nineteen[0], about_z(30));
  // The two lists are checked separately: first the rotations are one short, then the positions
  // are too few.
  EXPECT_FALSE(processor.initKinectSkeleton(std::vector<GmVec>(20), std::vector<GmQuat>(19)));
  EXPECT_FALSE(processor.initKinectSkeleton(std::vector<GmVec>(3), std::vector<GmQuat>(20)));
  EXPECT_EQ(assets->getSkeleton("kinect.sk"), nullptr);
  std::vector<GmQuat> out(3, about_z(1));
  EXPECT_FALSE(processor.processRetargetRotation(nineteen, out, "kinect.sk"));
  EXPECT_EQ(out.size(), 3u);
  // One line for each of the four refused calls.
  EXPECT_EQ(log.lines.size(), 4u);
  // The refused frame left no trace: the next one is the first the filter sees.
  std::vector<GmQuat> twenty(20, about_z(50));
  ASSERT_TRUE(processor.filterRotation(twenty));
  expect_quat_near(twenty[3], about_z(50));
}

TEST_F(KinectProcessorTest, SensorSkeletonIsBuiltFromPositionsAndRotations) {
  std::vector<GmQuat> rotations(20);
  // The turned slots form a chain, with 2 the parent of 4 and 4 the parent of 5. Slot 0 is turned
  // as well, to check the root's pre-rotation.
  rotations[0] = GmQuat(GmVec(0, 1, 0), 0.3f);
  rotations[2] = GmQuat(GmVec(0, 0, 1), 0.2f);
  rotations[4] = GmQuat(GmVec(0, 0, 1), -0.5f);
  rotations[5] = GmQuat(GmVec(1, 0, 0), 0.4f);
  AvSkeleton* sk = build_sensor_skeleton(rotations);
  ASSERT_NE(sk, nullptr);
  EXPECT_EQ(sk->getName(), "kinect.sk");
  EXPECT_EQ(sk->getFileName(), "kinect.sk");
  ASSERT_EQ(sk->getNumJoints(), 20);
  EXPECT_EQ(sk->root()->name(), "base");
  // Starts at 1 because the base has no parent to compare.
  for (int i = 1; i < 20; i++) {
    SkJoint* joint = sk->search_joint(processor.getJointName(i));
    ASSERT_NE(joint, nullptr) << i;
    EXPECT_EQ(joint->parent()->name(), processor.getJointName(processor.getParent(i)));
    EXPECT_EQ(joint->alt_name(2), processor.getJointName(i));
    EXPECT_TRUE(joint->quat()->active());
  }
  SkChannelArray& channels = sk->channels();
  // Twenty joints with four channels each. Channel 18, for example, is type 18 % 4 = 2, ZPos, of
  // slot 18 / 4 = 4, l_shoulder.
  ASSERT_EQ(channels.size(), 80);
  const SkChannel::Type order[4] = {SkChannel::XPos, SkChannel::YPos, SkChannel::ZPos,
                                    SkChannel::Quat};
  for (int i = 0; i < 80; i++) {
    EXPECT_EQ(channels.type(i), order[i % 4]) << i;
    EXPECT_EQ(channels.name(i), processor.getJointName(i / 4)) << i;
  }

  const std::vector<GmVec> p = sensor_positions();
  SkJoint* base = sk->search_joint("base");
  expect_vec_near(base->offset(), GmVec(0, 0, 0));
  expect_quat_near(base->quat()->prerot(), rotations[0].inverse());
  // An ordinary bone: the difference to its parent, seen from the joint's own rotation.
  expect_vec_near(sk->search_joint("l_knee")->offset(), p[13] - p[12], 1e-4f);
  expect_vec_near(sk->search_joint("l_elbow")->offset(), (p[5] - p[4]) * rotations[5].inverse(),
                  1e-4f);
  // A shoulder keeps its rest rotation relative to its parent as pre-rotation.
  const GmQuat local = rotations[4] * rotations[2].inverse();
  SkJoint* shoulder = sk->search_joint("l_shoulder");
  expect_quat_near(shoulder->quat()->prerot(), local);
  expect_vec_near(shoulder->offset(), (p[4] - p[2]) * rotations[4].inverse() * local, 1e-4f);
  EXPECT_FALSE(sk->search_joint("l_elbow")->quat()->has_prepost());
}

TEST_F(KinectProcessorTest, RetargetingNeedsBothSkeletonsAndMovesRotationsToTheParentJoint) {
  std::vector<GmQuat> in;
  // Axis and angle both depend on the slot, so a rotation delivered to the wrong joint is noticed.
  for (int i = 0; i < 20; i++) in.push_back(GmQuat(GmVec(1, 0.5f, float(i)), 0.01f * float(i + 1)));
  std::vector<GmQuat> out;
  const float position[3] = {1, 2, 3};
  float moved[3] = {-5, -5, -5};
  // Neither skeleton exists yet. Both calls must fail and leave the caller's outputs alone, which
  // the -5 values and the empty vector show.
  EXPECT_FALSE(processor.processRetargetRotation(in, out, "target.sk"));
  EXPECT_FALSE(processor.processRetargetPosition(position, moved, "target.sk"));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(moved[0], -5.0f);

  AvSkeleton* sensor = build_sensor_skeleton(std::vector<GmQuat>(20));
  ASSERT_NE(sensor, nullptr);
  // Still no target.
  EXPECT_FALSE(processor.processRetargetRotation(in, out, "target.sk"));

  // A copy of the sensor skeleton has the same bones and rest pose, so any change in the result
  // comes from the retargeting itself.
  auto* target = new AvSkeleton(*sensor);
  target->setName("target.sk");
  assets->addSkeleton(target);
  ASSERT_TRUE(processor.processRetargetRotation(in, out, "target.sk"));
  ASSERT_EQ(out.size(), 20u);
  // Slots 3, 7, 11, 15 and 19 end their chains and have no child bone to take a rotation from.
  // Slot 2 is where the spine and shoulder bones branch, and it stays at identity too.
  for (int identity : {2, 3, 7, 11, 15, 19}) expect_quat_near(out[size_t(identity)], GmQuat());
  // The same skeleton under another name retargets as the identity: each bone's rotation goes
  // to its parent joint.
  expect_quat_near(out[4], in[5]);
  expect_quat_near(out[9], in[10]);
  expect_quat_near(out[1], in[2]);
  expect_quat_near(out[17], in[18]);
  expect_quat_near(out[0], in[0]);
  ASSERT_TRUE(processor.processRetargetPosition(position, moved, "target.sk"));
  expect_vec(GmVec(moved[0], moved[1], moved[2]), 1, 2, 3, 1e-4f);
}

}  // namespace
