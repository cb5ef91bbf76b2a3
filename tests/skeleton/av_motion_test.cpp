/*
 * Exercises AvMotion on tiny motions whose results can be worked out by hand: in those made by
 * build(), frame i holds the single value i, so a wrong frame, time or factor shows in the result.
 * A motion is queried alone or connected to a small two-joint skeleton, which position and speed
 * queries need to turn channel values into places in space. Bad input is expected to give zero, an
 * empty result or false, often with a log line that the fixture captures.
 */
#include "skeleton/av_motion.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "av_asset_manager_fixture.h"
#include "gm/gm_input.h"
#include "skeleton/av_joint.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_joint_map_manager.h"
#include "skeleton/av_motion_event.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel_array.h"

namespace {

using Strings = std::vector<std::string>;

class AvMotionTest : public AvAssetManagerFixture {
 protected:
  // A motion over base XPos with the given key times; frame i moves the base to x = i.
  static void build(AvMotion& motion, const std::vector<float>& times) {
    // The channel list is completed and its floats counted before init(), which fixes the layout
    // at one float a frame. insert_frame() then makes a frame before posture() writes into it.
    SkChannelArray channels;
    channels.add("base", SkChannel::XPos);
    channels.count_floats();
    motion.init(channels);
    for (size_t i = 0; i < times.size(); i++) {
      motion.insert_frame(int(i), times[i]);
      motion.posture(int(i))[0] = float(i);
    }
  }

  // hand has no position channel and sits one unit above base, so it travels because base does.
  // The caller gets the skeleton with a reference already taken and gives it back with unref().
  static AvSkeleton* rig() {
    auto* skeleton = new AvSkeleton;
    skeleton->loadFromString(
        "skeleton\nroot base\n{ offset 0 0 0\n  channel XPos 0 free\n  channel Quat\n"
        "  joint hand\n  { offset 0 1 0\n    channel Quat\n  }\n}\n");
    skeleton->update();
    skeleton->ref();
    return skeleton;
  }
};

TEST_F(AvMotionTest, DurationFrameRateAndChannelNames) {
  AvMotion motion;
  build(motion, {0, 0.5f, 1});
  EXPECT_DOUBLE_EQ(motion.getDuration(), 1.0);
  // This is the gap between keys in seconds, 1.0 over two intervals, and not frames per second,
  // which would be 2.
  EXPECT_DOUBLE_EQ(motion.getFrameRate(), 0.5);

  SkChannelArray channels;
  channels.add("base", SkChannel::XPos);
  channels.add("base", SkChannel::Quat);
  channels.add("l_knee", SkChannel::XRot);
  channels.count_floats();
  AvMotion named;
  named.init(channels);
  // XPos and Quat keep their type in the name, while XRot is filed under Others. The frame size
  // counts floats, not channels: 1 + 4 + 1 = 6.
  EXPECT_EQ(named.getChannels(), (Strings{"base_XPos", "base_Quat", "l_knee_Others"}));
  EXPECT_EQ(named.getFrameSize(), 6);
}

TEST_F(AvMotionTest, OutOfRangeQueriesGiveZeroOrEmpty) {
  AvMotion none;
  EXPECT_EQ(none.getFrameRate(), 0.0);
  EXPECT_EQ(none.getDuration(), 0.0);
  AvMotion single;
  build(single, {0.3f});
  // A single frame has no interval after it, so the rate is 0 even though its key sits at 0.3.
  EXPECT_EQ(single.getFrameRate(), 0.0);
  EXPECT_EQ(single.getFrameData(0), (std::vector<float>{0.0f}));
  EXPECT_TRUE(single.getFrameData(1).empty());
  EXPECT_TRUE(single.getFrameData(-1).empty());

  AvSkeleton* skeleton = rig();
  single.connect(skeleton);
  AvJoint* base = skeleton->getJointByName("base");
  // The span from 0 to 1 is not empty, but one frame gives no pair to measure between.
  EXPECT_EQ(single.getJointSpeed(base, 0, 1), 0.0f);
  EXPECT_EQ(single.getJointAngularSpeed(base, 0, 1), 0.0f);
  EXPECT_EQ(single.getJointTransition(base, 0, 1), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(single.getJointPosition(base, 5.0).x, 0.0f);

  AvMotion moving;
  build(moving, {0, 0.25f, 0.5f});
  moving.connect(skeleton);
  // Equal start and end times: no span to divide by.
  EXPECT_EQ(moving.getJointSpeed(base, 0.25, 0.25), 0.0f);
  EXPECT_EQ(moving.getJointSpeedAxis(base, "x", 0.5, 0.5), 0.0f);
  EXPECT_EQ(moving.getJointAngularSpeedAxis(base, "y", 0.5, 0.5), 0.0f);
  // Both motions are connected to the same skeleton, so both let go of it before the test drops
  // its reference.
  single.disconnect();
  moving.disconnect();
  skeleton->unref();
}

TEST_F(AvMotionTest, JointSpeedSamplesFramePairsUpToTheClampedEnd) {
  AvMotion motion;
  build(motion, {0, 0.25f, 0.5f, 0.75f, 1});
  AvSkeleton* skeleton = rig();
  // The motion's one channel, base XPos, exists in the rig, which gives the 1.
  EXPECT_EQ(motion.connect(skeleton), 1);
  AvJoint* hand = skeleton->getJointByName("hand");
  // base moves one unit every 0.25 seconds and carries hand along, so each of the four frame pairs
  // gives 1 / 0.25 = 4.
  EXPECT_FLOAT_EQ(motion.getJointSpeed(hand, 0, 1), 4.0f);
  EXPECT_FLOAT_EQ(motion.getJointSpeedAxis(hand, "X", 0, 1), 4.0f);
  EXPECT_FLOAT_EQ(motion.getJointSpeedAxis(hand, "z", 0, 1), 0.0f);
  // An unknown axis is logged and falls back to X, hence 4 again instead of the 0 that z gives.
  EXPECT_FLOAT_EQ(motion.getJointSpeedAxis(hand, "w", 0, 1), 4.0f);
  EXPECT_TRUE(logged("Bad axis specified 'w', defaulting to use the X-axis."));
  // Time 0.5 is the key of frame 2, so base stands at x = 2; the 1 in y is the offset of hand.
  GmVec p = motion.getJointPosition(hand, 0.5);
  EXPECT_FLOAT_EQ(p.x, 2.0f);
  EXPECT_FLOAT_EQ(p.y, 1.0f);
  // Sampling leaves the skeleton's values cleared.
  EXPECT_EQ(skeleton->getJointByName("base")->pos()->value(0), 0.0f);

  EXPECT_EQ(motion.getJointSpeed(nullptr, 0, 1), 0.0f);
  EXPECT_EQ(motion.getJointTransition(nullptr, 0, 1), (std::vector<float>{0, 0, 0}));
  EXPECT_TRUE(logged("No joint found when determining joint transitions."));
  motion.disconnect();
  // hand still points to a live joint, because the test's own reference holds the skeleton until
  // the unref() below. The zero comes from the missing connection.
  EXPECT_EQ(motion.getJointSpeed(hand, 0, 1), 0.0f);
  EXPECT_TRUE(logged("is not connected to any skeleton, cannot retrieve parameter speed."));
  skeleton->unref();
}

TEST_F(AvMotionTest, SyncPoints) {
  AvMotion motion;
  // The return value does not tell whether the time was stored: this call gives false, yet 0.4
  // reads back. The tag is accepted with a capital letter.
  EXPECT_FALSE(motion.setSyncPoint("Stroke", 0.4));
  EXPECT_DOUBLE_EQ(motion.getTimeStroke(), 0.4);
  EXPECT_TRUE(motion.setSyncPoint("ready", -1));
  EXPECT_EQ(motion.getTimeReady(), -1.0);
  EXPECT_FALSE(motion.setSyncPoint("apex", 1));

  // ready at 0.1 lies before start at 0.2, which breaks the order of the points. Setting stores it
  // as given; validating is what resets it to -1.
  motion.setSyncPoint("start", 0.2);
  motion.setSyncPoint("ready", 0.1);
  motion.setSyncPoint("stroke_start", -1);
  // Unlike setSyncPoint(), validation takes the tag literally, so the capitalised name changes
  // nothing.
  motion.validateSyncPoint("Ready");
  EXPECT_DOUBLE_EQ(motion.getTimeReady(), 0.1);
  motion.validateSyncPoint("ready");
  EXPECT_EQ(motion.getTimeReady(), -1.0);
}

TEST_F(AvMotionTest, EventsAreKeptInTimeOrder) {
  AvMotion motion;
  // Added as 0.8, 0.2, 0.5 so that neither plain appending nor prepending could produce the sorted
  // list.
  motion.addEvent(0.8, "b", "", false);
  motion.addEvent(0.2, "a", "x", true);
  motion.addEvent(0.5, "c", "", false);
  std::vector<double> times;
  for (AvMotionEvent* e : motion.getMotionEvents()) times.push_back(e->getTime());
  EXPECT_EQ(times, (std::vector<double>{0.2, 0.5, 0.8}));
  // Event 0 is the second one added, the one given true as its last argument. It is enabled
  // without being asked to be.
  EXPECT_TRUE(motion.getMotionEvents()[0]->getIsOnceOnly());
  EXPECT_TRUE(motion.getMotionEvents()[0]->getEnabled());
}

TEST_F(AvMotionTest, MetaData) {
  AvMotion motion;
  // True means the tag is new. False means it was already there, and its value is replaced all the
  // same.
  EXPECT_TRUE(motion.addMetaData("style", "a"));
  EXPECT_FALSE(motion.addMetaData("style", "b"));
  EXPECT_EQ(motion.getMetaDataString("style"), "b");
  motion.addMetaData("b", "1");
  motion.addMetaData("a", "2");
  // Tags come back sorted, not in the order they were added, which was style, b, a.
  EXPECT_EQ(motion.getMetaDataTags(), (Strings{"a", "b", "style"}));
  EXPECT_TRUE(motion.removeMetaData("a"));
  EXPECT_FALSE(motion.removeMetaData("a"));
  EXPECT_TRUE(logged("Tag a not found !"));
  EXPECT_EQ(motion.getMetaDataString("a"), "");
}

TEST_F(AvMotionTest, MetaDataDoubleRefusesTextThatIsNotWhollyANumber) {
  AvMotion motion;
  struct Row {
    const char* text;
    double expected;
    bool ok;
  };
  // A lenient parser could accept part of some refused rows, such as those with a blank before or
  // after the number; 1e999 is too large for a double. Refused text reads as 0 and logs, accepted
  // text logs nothing.
  const std::vector<Row> rows = {{"1.5", 1.5, true},   {"-2e3", -2000, true}, {" 1.5", 0, false},
                                 {"1.5 ", 0, false},   {"abc", 0, false},     {"", 0, false},
                                 {"1e999", 0, false}};
  for (const Row& row : rows) {
    motion.addMetaData("v", row.text);
    // Cleared after the tag is written, so the emptiness check below sees just what
    // getMetaDataDouble() logs for this row.
    log.lines.clear();
    EXPECT_DOUBLE_EQ(motion.getMetaDataDouble("v"), row.expected) << "'" << row.text << "'";
    EXPECT_EQ(log.lines.empty(), row.ok) << "'" << row.text << "'";
  }
  EXPECT_EQ(motion.getMetaDataDouble("absent"), 0.0);
  EXPECT_TRUE(logged("Tag absent not found !"));
}

TEST_F(AvMotionTest, CopyIsDeep) {
  AvMotion source("clip.skm");
  build(source, {0, 0.5f, 1});
  source.setName("clip");
  source.filename("clips/clip.skm");
  source.setSyncPoint("stroke", 0.5);
  source.addEvent(0.3, "say", "hi", false);
  source.addMetaData("style", "calm");
  source.setMotionSkeletonName("common.sk");

  AvMotion copy(source);
  EXPECT_EQ(copy.getName(), "clip");
  EXPECT_EQ(copy.getMotionFileName(), "clips/clip.skm");
  EXPECT_EQ(copy.getNumFrames(), 3);
  EXPECT_EQ(copy.getChannels(), source.getChannels());
  EXPECT_DOUBLE_EQ(copy.getTimeStroke(), 0.5);
  ASSERT_EQ(copy.getMotionEvents().size(), 1u);
  // Different pointers show that the event itself was copied, not just the list that holds it.
  EXPECT_NE(copy.getMotionEvents()[0], source.getMotionEvents()[0]);
  EXPECT_EQ(copy.getMotionEvents()[0]->getParameters(), "hi");
  EXPECT_EQ(copy.getMetaDataString("style"), "calm");
  EXPECT_EQ(copy.getMotionSkeletonName(), "common.sk");

  // Frame 2 holds 2 in both motions. If they shared their floats, writing 42 here would show up in
  // the source.
  copy.posture(2)[0] = 42;
  EXPECT_EQ(source.posture(2)[0], 2.0f);
}

TEST_F(AvMotionTest, CheckSkeletonListsMatchedChannels) {
  // checkSkeleton() finds the skeleton by name, so it is loaded first. The motion is made through
  // the manager because one unknown there is refused, as stray shows below.
  manager->loadAsset(dataFile("arm_only.sk"));
  AvMotion* motion = manager->addMotionDefinition("probe", 0);
  SkChannelArray channels;
  channels.add("base", SkChannel::XPos);
  channels.add("tail", SkChannel::Quat);
  channels.count_floats();
  motion->init(channels);
  motion->checkSkeleton("arm_only.sk");
  EXPECT_TRUE(logged("Channel Size: 2"));
  // A leading plus marks a channel the skeleton has; tail is not in it and gets a blank. The
  // motion is left connected afterwards.
  EXPECT_TRUE(logged("+ 0: base (XPos)"));
  EXPECT_TRUE(logged("  1: tail (Quat)"));
  EXPECT_NE(motion->connected_skeleton(), nullptr);

  AvMotion stray;
  stray.setName("stray");
  stray.checkSkeleton("arm_only.sk");
  EXPECT_TRUE(logged("checkSkeleton ERR: Motion stray NOT EXIST!"));
}

TEST_F(AvMotionTest, JointMapIsTheOneThatMappedTheMotion) {
  AvMotion motion;
  build(motion, {0, 1});
  motion.setName("clip");
  EXPECT_EQ(motion.getJointMap(), nullptr);
  AvJointMapManager* maps = AvSceneServices::get()->getJointMapManager();
  ASSERT_NE(maps, nullptr);
  // This map is never applied, so a lookup that simply took the first map would return it and fail
  // the test.
  maps->createJointMap("other");
  AvJointMap* map = maps->createJointMap("rename");
  map->setMapping("base", "Hips");
  map->applyMotion(&motion);
  EXPECT_EQ(motion.getJointMap(), map);
}

TEST_F(AvMotionTest, SaveToSkmWritesAFileThatLoadsBack) {
  AvMotion motion;
  build(motion, {0, 0.5f, 1});
  motion.setName("saved");
  const std::string file = (scratch / "saved.skm").string();
  motion.saveToSkm(file);
  GmInput in(file.c_str(), "rt", 0);
  AvMotion back;
  ASSERT_TRUE(back.load(in, 1.0));
  EXPECT_EQ(back.getName(), "saved");
  EXPECT_EQ(back.getNumFrames(), 3);

  motion.saveToSkm((scratch / "no_dir" / "x.skm").string());
  EXPECT_TRUE(logged("Cannot write to file"));
}

TEST_F(AvMotionTest, TrimDropsFramesAtBothEnds) {
  AvMotion motion;
  build(motion, {0, 1, 2, 3});
  // Frames 1 and 2 remain with their values. Key times are shifted to start at 0 again, so the
  // last one reads 1 and not 2.
  ASSERT_TRUE(motion.trim(1, 1));
  ASSERT_EQ(motion.getNumFrames(), 2);
  EXPECT_EQ(motion.keytime(1), 1.0f);
  EXPECT_EQ(motion.posture(0)[0], 1.0f);
  EXPECT_EQ(motion.posture(1)[0], 2.0f);
  // With two frames left, dropping one at each end would leave none, so the call is refused.
  EXPECT_FALSE(motion.trim(1, 1));
  EXPECT_FALSE(motion.trim(-1, 0));
  // Counts whose sum does not fit an int are refused like any count past the frames.
  EXPECT_FALSE(motion.trim(INT_MAX, INT_MAX));
  EXPECT_FALSE(motion.trim(1, INT_MAX));
  EXPECT_EQ(motion.getNumFrames(), 2);
}

}  // namespace
