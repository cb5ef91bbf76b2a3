/*
 * Builds short motions in memory, runs the free functions that register, copy, smooth, retarget
 * and mirror a motion, and compares the results float by float or as joint positions. Inputs come
 * from motionWithChannels, whose values name their frame and float so that a misplaced value shows
 * up as a wrong number, or from a posed test rig. Built motions are held in a MotionPtr, which
 * frees them. Registration edits the motion in place, so those tests save the values they need
 * beforehand.
 */
#include "skeleton/av_motion_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "gm/gm_quat.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/av_test_rig.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_skeleton.h"

namespace {

// Postures store a quaternion as w, x, y, z, so the scalar part sits at the channel's first float.
// setQuat and getQuat have to keep the same order.
void setQuat(float* p, const GmQuat& q) {
  p[0] = q.w;
  p[1] = q.x;
  p[2] = q.y;
  p[3] = q.z;
}

GmQuat getQuat(const float* p) { return GmQuat(p[0], p[1], p[2], p[3]); }

void expectNear(const GmVec& a, const GmVec& b, float tolerance, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

using SkeletonPtr = std::unique_ptr<AvSkeleton>;
using MotionPtr = std::unique_ptr<AvMotion>;

// Channels given as (joint, type) pairs; each frame f holds value 100 f + k at float k, with
// quaternion channels set to a rotation of 0.1 (f + 1) about an axis of their own.
MotionPtr motionWithChannels(const std::vector<std::pair<std::string, SkChannel::Type>>& list,
                             int frames, float step = 1.0f) {
  // Channels are laid out in list order, so a test can work out a float's index from its list: one
  // float for a position channel, four for a quaternion.
  SkChannelArray channels;
  for (const auto& c : list) channels.add(c.first, c.second);
  MotionPtr motion(new AvMotion);
  motion->setName("m");
  motion->init(channels);
  for (int f = 0; f < frames; f++) {
    motion->insert_frame(f, step * float(f));
    float* p = motion->posture(f);
    // Fills the quaternion floats too; the loop below then replaces those with unit quaternions.
    // In frame 2, float 5 holds 205 unless it belongs to a quaternion.
    for (int k = 0; k < motion->posture_size(); k++) p[k] = 100.0f * float(f) + float(k);
    int position = 0;
    for (int c = 0; c < channels.size(); c++) {
      if (channels.type(c) == SkChannel::Quat)
        setQuat(p + position, GmQuat(normalize(GmVec(1.0f, float(c), 0.5f)), 0.1f * float(f + 1)));
      // Channel index and float index part ways after the first quaternion, so position advances
      // by the channel's size.
      position += SkChannel::size(channels.type(c));
    }
  }
  return motion;
}

}  // namespace

TEST(AvMotionBuildTest, RegisterMovesBaseOutAndUnregisterRestoresIt) {
  MotionPtr motion = motionWithChannels({{"base", SkChannel::XPos},
                                         {"base", SkChannel::YPos},
                                         {"base", SkChannel::ZPos},
                                         {"base", SkChannel::Quat},
                                         {"arm", SkChannel::Quat},
                                         {"arm", SkChannel::XPos}},
                                        4);
  std::vector<std::vector<float>> before;
  for (int f = 0; f < 4; f++) before.push_back(motion->getFrameData(f));

  ASSERT_TRUE(registerBase(*motion));
  EXPECT_TRUE(motion->registered());
  ASSERT_EQ(motion->registered_positions().size(), 4u);
  for (int f = 0; f < 4; f++) {
    const float* p = motion->posture(f);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(p[1], 0.0f);
    EXPECT_EQ(p[2], 0.0f);
    EXPECT_EQ(getQuat(p + 3).w, 1.0f);
    EXPECT_EQ(motion->registered_positions()[size_t(f)].x, before[size_t(f)][0]);
    // Three position floats and four quaternion floats make the base seven long. From float 7 on
    // lies the arm, which must keep its exact values.
    for (int k = 7; k < motion->posture_size(); k++) EXPECT_EQ(p[k], before[size_t(f)][size_t(k)]);
  }

  ASSERT_TRUE(unregisterBase(*motion));
  EXPECT_FALSE(motion->registered());
  for (int f = 0; f < 4; f++) EXPECT_EQ(motion->getFrameData(f), before[size_t(f)]);
}

TEST(AvMotionBuildTest, RegisterFindsBaseByFloatPositionNotChannelIndex) {
  MotionPtr motion = motionWithChannels({{"base", SkChannel::Quat},
                                         {"base", SkChannel::XPos},
                                         {"base", SkChannel::YPos},
                                         {"base", SkChannel::ZPos}},
                                        2);
  // The quaternion takes floats 0 to 3, so XPos is channel 1 but float 4, holding 104 in frame 1.
  // Using the channel index as a float index would read a quaternion component.
  const float x1 = motion->posture(1)[4];
  ASSERT_TRUE(registerBase(*motion));
  EXPECT_EQ(motion->registered_positions()[1].x, x1);
  EXPECT_EQ(motion->posture(1)[4], 0.0f);
  EXPECT_EQ(motion->posture(1)[0], 1.0f);
}

// The first row lacks ZPos and the second lacks Quat. Either gap makes registerBase return false
// and leave the frame as it was.
TEST(AvMotionBuildTest, RegistrationWithoutBaseChannelsChangesNothing) {
  struct Row {
    std::vector<std::pair<std::string, SkChannel::Type>> channels;
    const char* message;
  };
  const std::vector<Row> rows = {
      {{{"base", SkChannel::XPos}, {"base", SkChannel::YPos}, {"base", SkChannel::Quat}},
       "No base position found in motion m, cannot register."},
      {{{"base", SkChannel::XPos}, {"base", SkChannel::YPos}, {"base", SkChannel::ZPos}},
       "No base orientation found in motion m, cannot register."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    MotionPtr motion = motionWithChannels(row.channels, 3);
    const std::vector<float> frame = motion->getFrameData(2);
    AvTestLogCapture log;
    EXPECT_FALSE(registerBase(*motion));
    EXPECT_TRUE(avTestLogged(log, row.message));
    EXPECT_FALSE(motion->registered());
    EXPECT_TRUE(motion->registered_positions().empty());
    EXPECT_EQ(motion->getFrameData(2), frame);
  }
}

TEST(AvMotionBuildTest, UnregisterRefusesListsShorterThanTheFrames) {
  MotionPtr motion = motionWithChannels({{"base", SkChannel::XPos},
                                         {"base", SkChannel::YPos},
                                         {"base", SkChannel::ZPos},
                                         {"base", SkChannel::Quat}},
                                        3);
  ASSERT_TRUE(registerBase(*motion));
  // The registered lists hold three entries, made before this fourth frame. Unregistering would
  // have no base values for frame 3, so the call is refused as a whole.
  motion->insert_frame(3, 3.0f);
  for (int k = 0; k < motion->posture_size(); k++) motion->posture(3)[k] = 7.0f;
  AvTestLogCapture log;
  EXPECT_FALSE(unregisterBase(*motion));
  EXPECT_TRUE(avTestLogged(log, "cannot unregister"));
  EXPECT_TRUE(motion->registered());
  EXPECT_EQ(motion->posture(0)[0], 0.0f);
}

TEST(AvMotionBuildTest, CopyIsExactAndIndependent) {
  MotionPtr motion = motionWithChannels({{"a", SkChannel::XPos}, {"a", SkChannel::Quat}}, 3, 0.5f);
  motion->synch_points().set_time(gmSynchPoints::STROKE, 0.4);
  MotionPtr copy(copyMotion(*motion));
  ASSERT_EQ(copy->frames(), 3);
  EXPECT_TRUE(copy->getName().empty());
  EXPECT_EQ(copy->channels().size(), 2);
  EXPECT_EQ(copy->posture_size(), motion->posture_size());
  for (int f = 0; f < 3; f++) {
    EXPECT_EQ(copy->keytime(f), motion->keytime(f));
    EXPECT_EQ(copy->getFrameData(f), motion->getFrameData(f));
  }
  EXPECT_DOUBLE_EQ(copy->synch_points().get_time(gmSynchPoints::STROKE), 0.4);
  EXPECT_LT(copy->synch_points().get_time(gmSynchPoints::READY), 0.0);
  copy->posture(0)[0] = -1.0f;
  EXPECT_NE(motion->posture(0)[0], -1.0f);
}

TEST(AvMotionBuildTest, SmoothCycleBlendsBothEndsWithAQuadraticRamp) {
  // 31 frames over one second, a window of 0.2 s: 6 frames at each end.
  MotionPtr motion = motionWithChannels(
      {{"arm", SkChannel::XPos}, {"arm", SkChannel::Quat}, {"base", SkChannel::XPos}}, 31,
      1.0f / 30.0f);
  MotionPtr smooth(buildSmoothCycleMotion(*motion, 0.2f));
  ASSERT_EQ(smooth->frames(), 31);
  const float first = motion->posture(0)[0], last = motion->posture(30)[0];
  // With first = 0 and last = 3000, frame 0 becomes 1500, the midpoint.
  EXPECT_NEAR(smooth->posture(0)[0], 0.5f * (first + last), 1e-3f);
  // Frames 0 to 5 and 25 to 30 are the two windows; the 19 frames between are compared exactly
  // because nothing may be added to them.
  for (int f = 6; f <= 24; f++) EXPECT_EQ(smooth->getFrameData(f), motion->getFrameData(f)) << f;
  // The end window weighs with s * s / 2, where s = (f - 25) / 6. The weight is 0 here and 25/72
  // at frame 30, where s = 5/6, so 3000 becomes about 1958.3 there.
  EXPECT_NEAR(smooth->posture(25)[0], motion->posture(25)[0], 1e-3f);
  EXPECT_NEAR(smooth->posture(30)[0], last + 25.0f / 72.0f * (first - last), 1e-3f);
  // Start window: frame 3 has s = 1.5, w = 3 - 1.125 - 2 = -0.125.
  EXPECT_NEAR(smooth->posture(3)[0],
              motion->posture(3)[0] - 0.125f * (first - last), 1e-3f);

  // The rotation of frame 0 goes halfway toward the last frame's.
  GmQuat q0 = getQuat(motion->posture(0) + 1);
  // The ramp's weight of one half at frame 0 serves as the slerp parameter, since averaging the
  // four floats on their own would lose the unit length.
  const GmQuat half = slerp(q0, getQuat(motion->posture(30) + 1), 0.5f);
  avExpectSameRotation(getQuat(smooth->posture(0) + 1), half);

  // Base channels are left as they were.
  for (int f = 0; f < 31; f++) EXPECT_EQ(smooth->posture(f)[5], motion->posture(f)[5]);
}

TEST(AvMotionBuildTest, SmoothCycleWindowShorterThanAFrameGivesTheCopy) {
  MotionPtr motion = motionWithChannels({{"arm", SkChannel::XPos}, {"arm", SkChannel::Quat}}, 31,
                                        1.0f / 30.0f);
  // At 30 frames a second 0.01 s is less than one frame, so the window holds no frames, as with
  // zero and a negative interval. The finiteness check guards against a division by that empty
  // window.
  for (float interval : {0.0f, 0.01f, -0.5f}) {
    MotionPtr smooth(buildSmoothCycleMotion(*motion, interval));
    ASSERT_EQ(smooth->frames(), 31);
    for (int f = 0; f < 31; f++) {
      for (float v : smooth->getFrameData(f)) EXPECT_TRUE(std::isfinite(v));
      EXPECT_EQ(smooth->getFrameData(f), motion->getFrameData(f));
    }
  }
  // A single frame spans no time, so no frame rate can be taken from it; the copy comes back
  // unchanged.
  MotionPtr single = motionWithChannels({{"arm", SkChannel::XPos}}, 1);
  MotionPtr copy(buildSmoothCycleMotion(*single, 0.5f));
  EXPECT_EQ(copy->getFrameData(0), single->getFrameData(0));
}

TEST(AvMotionBuildTest, SmoothCycleWindowPastTheIntRangeBlendsEveryFrameHalfway) {
  MotionPtr motion = motionWithChannels({{"arm", SkChannel::XPos}}, 31, 1.0f / 30.0f);
  // 1e30 s at 30 frames a second is far beyond what an int holds, and converting such a float to
  // int is undefined in C++, so the count has to be limited first.
  MotionPtr huge(buildSmoothCycleMotion(*motion, 1e30f));
  ASSERT_EQ(huge->frames(), 31);
  const float first = motion->posture(0)[0], last = motion->posture(30)[0];
  // Every frame lies in the start window, at weight -0.5 in the limit.
  for (int f = 0; f < 31; f++) {
    // With a huge window s stays near 1, so the weight is -0.5 throughout: frame 15 goes from 1500
    // to 1500 + 1500 = 3000.
    EXPECT_NEAR(huge->posture(f)[0], motion->posture(f)[0] - 0.5f * (first - last), 1e-3f) << f;
  }
}

TEST(AvMotionBuildTest, RetargetBetweenIdenticalSkeletonsKeepsTheMotion) {
  SkeletonPtr a(avTestRig("a")), b(avTestRig("b"));
  MotionPtr motion(avTestRigMotion(a.get()));
  std::vector<std::string> none;
  std::map<std::string, GmVec> offsets;
  MotionPtr out(buildRetargetMotionV2(*motion, a.get(), b.get(), none, none, offsets));
  ASSERT_TRUE(out);
  const SkChannelArray& channels = motion->channels();
  for (int f = 0; f < motion->frames(); f++) {
    int position = 0;
    for (int c = 0; c < channels.size(); c++) {
      if (channels.type(c) == SkChannel::Quat)
        avExpectSameRotation(getQuat(out->posture(f) + position),
                           getQuat(motion->posture(f) + position));
      else
        EXPECT_NEAR(out->posture(f)[position], motion->posture(f)[position], 1e-6f);
      position += SkChannel::size(channels.type(c));
    }
  }
}

// The same rig at twice the size, with every joint frame turned and the left arm hanging at
// rest: the retargeted motion poses it like the source, up to the scale.
TEST(AvMotionBuildTest, RetargetKeepsTheShapeAcrossScaleAndJointOrientations) {
  SkeletonPtr source(avTestRig("source"));
  AvTestRigOptions options;
  options.scale = 2.0f;
  options.preRotations = true;
  options.leftArmDown = true;
  SkeletonPtr target(avTestRig("target", options));
  MotionPtr motion(avTestRigMotion(source.get()));
  std::vector<std::string> none;
  std::map<std::string, GmVec> offsets;
  MotionPtr out(buildRetargetMotionV2(*motion, source.get(), target.get(), none, none, offsets));
  ASSERT_TRUE(out);
  EXPECT_NEAR(retargetHeightRatio(source.get(), target.get()), 2.0f, 1e-5f);
  for (int f = 0; f < motion->frames(); f++) {
    const auto expected = avTestPose(source.get(), motion.get(), f);
    const auto actual = avTestPose(target.get(), out.get(), f);
    for (const auto& entry : expected)
      expectNear(actual.at(entry.first) / 2.0f, entry.second, 1e-4f,
                 entry.first + " frame " + std::to_string(f));
  }
  // The source skeletons are not changed: the target's arm still hangs at rest.
  target->clearJointValues();
  // The last pose's matrices are marked stale before the update, so the positions read next come
  // from the cleared joint values.
  target->invalidate_global_matrices();
  target->update_global_matrices();
  EXPECT_LT(target->search_joint("l_wrist")->gmat().get_translation().y,
            target->search_joint("l_shoulder")->gmat().get_translation().y - 1.0f);
}

TEST(AvMotionBuildTest, AlignJointDirectionTurnsTheBoneOntoTheSource) {
  SkeletonPtr source(avTestRig("source"));
  AvTestRigOptions options;
  options.leftArmDown = true;
  SkeletonPtr target(avTestRig("target", options));
  // Joints in this list are skipped by the alignment: r_shoulder is named here so that the later
  // call on it has no effect.
  std::vector<std::string> endJoints = {"r_shoulder"};
  alignJointDirection("l_shoulder", target.get(), source.get(), endJoints);
  // The call above changed a joint rotation, while the bone direction is a global one, so the
  // global matrices are refreshed before it is read.
  target->invalidate_global_matrices();
  target->update_global_matrices();
  expectNear(target->boneGlobalDirection("l_shoulder", "l_elbow"),
             source->boneGlobalDirection("l_shoulder", "l_elbow"), 1e-5f, "aligned");
  // End joints and unknown joints are left alone.
  const GmQuat before = target->search_joint("r_shoulder")->quat()->rawValue();
  alignJointDirection("r_shoulder", target.get(), source.get(), endJoints);
  alignJointDirection("nowhere", target.get(), source.get(), endJoints);
  avExpectSameRotation(target->search_joint("r_shoulder")->quat()->rawValue(), before, 1e-7f);
}

TEST(AvMotionBuildTest, ZeroSourceBaseHeightGivesRatioOneWithAWarning) {
  // A base that is the skeleton's lowest point, and a skeleton without any base.
  SkeletonPtr flat(new AvSkeleton);
  // The base sits at the origin and its child 1 unit above, so the base's height over the lowest
  // point is 0 and a ratio taken against it would divide by zero.
  SkJoint* root = flat->add_joint(SkJoint::TypeQuat);
  root->name("base");
  root->quat()->active(true);
  SkJoint* up = flat->add_joint(SkJoint::TypeQuat, 0);
  up->name("up");
  up->offset(GmVec(0, 1, 0));
  up->quat()->active(true);
  flat->make_active_channels();
  SkeletonPtr nameless(new AvSkeleton);
  // The joint is called hips, so a search for base finds nothing, and this source gets the same
  // ratio and warning as the flat one.
  nameless->add_joint(SkJoint::TypeQuat)->name("hips");
  nameless->make_active_channels();
  SkeletonPtr rig(avTestRig("rig"));

  for (AvSkeleton* source : {flat.get(), nameless.get()}) {
    AvTestLogCapture log;
    EXPECT_EQ(retargetHeightRatio(source, rig.get()), 1.0f);
    EXPECT_TRUE(avTestLogged(log, "base height is 0"));

    MotionPtr motion = motionWithChannels({{"base", SkChannel::XPos}, {"up", SkChannel::Quat}}, 2);
    std::vector<std::string> none;
    std::map<std::string, GmVec> offsets;
    MotionPtr out(buildRetargetMotionV2(*motion, source, rig.get(), none, none, offsets));
    for (int f = 0; f < 2; f++) {
      EXPECT_EQ(out->posture(f)[0], motion->posture(f)[0]);
      for (float v : out->getFrameData(f)) EXPECT_TRUE(std::isfinite(v));
    }
  }
}

TEST(AvMotionBuildTest, MirrorExchangesLeftAndRightAndReflectsThePose) {
  SkeletonPtr rig(avTestRig("rig"));
  MotionPtr motion(avTestRigMotion(rig.get()));
  MotionPtr mirrored(buildMirrorMotion(*motion, rig.get()));
  ASSERT_TRUE(mirrored);
  // Exchanges a leading l_ and r_: l_elbow becomes r_elbow, since substr(1) keeps the underscore.
  // Other names, such as base, map to themselves and are compared with their own reflection.
  auto counterpart = [](const std::string& name) {
    if (name.compare(0, 2, "l_") == 0) return "r" + name.substr(1);
    if (name.compare(0, 2, "r_") == 0) return "l" + name.substr(1);
    return name;
  };
  for (int f = 0; f < motion->frames(); f++) {
    const auto original = avTestPose(rig.get(), motion.get(), f);
    const auto reflected = avTestPose(rig.get(), mirrored.get(), f);
    for (const auto& entry : original) {
      const GmVec p = entry.second;
      // The mirror plane is x = 0: a joint at (0.3, 1, 0) has to be matched by its counterpart at
      // (-0.3, 1, 0).
      expectNear(reflected.at(counterpart(entry.first)), GmVec(-p.x, p.y, p.z), 1e-4f,
                 entry.first + " frame " + std::to_string(f));
    }
  }
}

TEST(AvMotionBuildTest, MirrorSwapsOnlyStandardSidePrefixes) {
  SkeletonPtr skeleton(new AvSkeleton);
  skeleton->add_joint(SkJoint::TypeQuat)->name("base");
  // Left_wrist has a side in its name but not the prefix l_, so it is mirrored in place and
  // exchanged with nothing.
  for (const char* name : {"l_wrist", "r_wrist", "Left_wrist"}) {
    SkJoint* j = skeleton->add_joint(SkJoint::TypeQuat, 0);
    j->name(name);
    j->quat()->active(true);
  }
  skeleton->make_active_channels();
  MotionPtr motion = motionWithChannels(
      {{"l_wrist", SkChannel::Quat}, {"r_wrist", SkChannel::Quat}, {"Left_wrist", SkChannel::Quat}},
      2);
  MotionPtr mirrored(buildMirrorMotion(*motion, skeleton.get()));
  // Reflection in the plane x = 0 keeps w and x and negates y and z: a turn about x looks the same
  // in the mirror, a turn about y or z runs the other way.
  auto reflect = [](const GmQuat& q) { return GmQuat(q.w, q.x, -q.y, -q.z); };
  for (int f = 0; f < 2; f++) {
    const float* in = motion->posture(f);
    const float* out = mirrored->posture(f);
    // Four floats a joint: l_wrist at 0, r_wrist at 4, Left_wrist at 8. The first two are read
    // crosswise, the last from its own place.
    avExpectSameRotation(getQuat(out), reflect(getQuat(in + 4)));
    avExpectSameRotation(getQuat(out + 4), reflect(getQuat(in)));
    avExpectSameRotation(getQuat(out + 8), reflect(getQuat(in + 8)));
  }
}

TEST(AvMotionBuildTest, MirrorOfJointSubsetLeavesOtherJoints) {
  SkeletonPtr rig(avTestRig("rig"));
  MotionPtr motion(avTestRigMotion(rig.get()));
  MotionPtr children(buildMirrorChildrenMotion(*motion, rig.get(), "l_shoulder"));
  ASSERT_TRUE(children);
  const SkChannelArray& channels = motion->channels();
  auto at = [&](const char* joint) {
    return channels.float_position(channels.linear_search(joint, SkChannel::Quat));
  };
  const int shoulder = at("l_shoulder"), elbow = at("l_elbow"), rElbow = at("r_elbow");
  const int rShoulder = at("r_shoulder");
  for (int f = 0; f < motion->frames(); f++) {
    const float* in = motion->posture(f);
    const float* out = children->posture(f);
    for (int k = 0; k < 4; k++) {
      // The named parent is not part of the subset, so l_shoulder and its opposite keep their
      // exact floats.
      EXPECT_EQ(out[shoulder + k], in[shoulder + k]);
      EXPECT_EQ(out[rShoulder + k], in[rShoulder + k]);
    }
    // l_elbow is below the parent: mirrored, then exchanged with r_elbow, which is copied.
    const GmQuat left = getQuat(in + elbow);
    avExpectSameRotation(getQuat(out + rElbow), GmQuat(left.w, left.x, -left.y, -left.z));
    // Compared exactly because r_elbow lies outside the subset: its values are moved across, not
    // reflected.
    for (int k = 0; k < 4; k++) EXPECT_EQ(out[elbow + k], in[rElbow + k]);
  }
}

TEST(AvMotionBuildTest, MirrorChildrenOfAnUnknownParentIsRefused) {
  SkeletonPtr rig(avTestRig("rig"));
  MotionPtr motion(avTestRigMotion(rig.get()));
  AvTestLogCapture log;
  EXPECT_EQ(buildMirrorChildrenMotion(*motion, rig.get(), "tail"), nullptr);
  EXPECT_TRUE(avTestLogged(log, "No joint named 'tail' found in skeleton rig"));
  // A null skeleton is refused like an unknown parent: null comes back and no motion is built.
  EXPECT_EQ(buildMirrorChildrenMotion(*motion, nullptr, "l_shoulder"), nullptr);
}
