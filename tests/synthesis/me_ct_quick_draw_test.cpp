#include "synthesis/me_ct_quick_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "controllers/me_controller_tree_root.h"
#include "controllers/me_frame_data.h"
#include "gm/av_test_log_capture.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_motion.h"
#include "skeleton/sk_skeleton.h"
#include "synthesis/me_ct_ik_test_rig.h"

namespace {

const double kFrame = 1.0 / 30.0;

// The base moves 10 units a second, so the base channel tells where in the draw the motion is.
float drawBaseX(double t) { return float(10.0 * t + 1.0); }

// Each arm joint turns about its own axis at its own rate over the draw: the drawn arm ends
// bent and twisted, not along the rest pose.
GmQuat drawRotation(int joint, double t) {
  switch (joint) {
    case MeCtQuickDraw::Shoulder: return GmQuat(GmVec(0, 0, 1), float(0.9 * t));
    case MeCtQuickDraw::Elbow: return GmQuat(GmVec(0, 1, 0), float(0.5 * t));
    case MeCtQuickDraw::Forearm: return GmQuat(GmVec(1, 0, 0), float(0.7 * t));
    default: return GmQuat(GmVec(0, 1, 1), float(0.4 * t));
  }
}

// A draw of `duration` seconds in 0.1 s frames: base XPos and the Quat of every arm joint not
// left out. A ready point of 0 or less leaves the point undefined.
SkMotion* drawMotion(double duration, double ready, const std::string& without = "") {
  auto* motion = new SkMotion;
  motion->setName("draw");
  motion->filename("draw.skm");
  SkChannelArray channels;
  channels.add("base", SkChannel::XPos);
  std::vector<int> joints;
  for (int j = 0; j < MeCtQuickDraw::ArmJointCount; j++) {
    if (MeCtQuickDraw::arm_joint_name(j) == without) continue;
    channels.add(MeCtQuickDraw::arm_joint_name(j), SkChannel::Quat);
    joints.push_back(j);
  }
  motion->init(channels);
  const int frames = int(std::lround(duration / 0.1)) + 1;
  for (int f = 0; f < frames; f++) {
    // Key times that do not start at 0: binding moves them.
    const double t = duration * f / (frames - 1);
    motion->insert_frame(f, float(t + 5.0));
    float* p = motion->posture(f);
    p[0] = drawBaseX(t);
    for (size_t k = 0; k < joints.size(); k++) {
      const GmQuat q = drawRotation(joints[k], t);
      float* out = p + 1 + 4 * k;
      out[0] = q.w;
      out[1] = q.x;
      out[2] = q.y;
      out[3] = q.z;
    }
  }
  if (ready > 0.0) motion->synch_points().set_time(gmSynchPoints::READY, ready);
  return motion;
}

// A character with the arm rig (spine, head and the right arm r_shoulder .. r_wrist along -x),
// its controller tree, and a quick draw bound to a draw motion.
struct QuickDrawRig {
  explicit QuickDrawRig(SkMotion* drawn = drawMotion(1.2, 0.4))
      : skeleton(me_ik_skeleton(me_ik_arm_joints())),
        root(MeControllerTreeRoot::create()),
        motion(drawn),
        draw(new MeCtQuickDraw) {
    skeleton->ref();
    root->ref();
    draw->ref();
    draw->setName("qd");
    root->addSkeleton("arm", skeleton);
    EXPECT_TRUE(draw->init(motion, nullptr));
  }
  ~QuickDrawRig() {
    root->unref();
    draw->unref();
    skeleton->unref();
    delete motion;
  }

  void attach() { root->addController(draw, MeControllerTreeRoot::kAppend); }
  // One frame at the rig's time: the tree evaluates and the skeleton takes the result.
  void frameAt(double t) {
    root->evaluate(t);
    root->applyBufferToAllSkeletons();
  }
  void runUntil(double end, double step = kFrame) {
    for (; time < end; time += step) frameAt(time);
  }
  float* value(const std::string& joint, SkChannel::Type type) {
    const int channel = root->channels().search(joint, type);
    const int b = root->getFrameData().buffer_index(channel);
    return root->getFrameData().buffer().data() + b;
  }
  GmVec position(const std::string& joint) { return me_ik_joint_position(skeleton, joint); }
  // Angle in degrees between the weapon, (-1, 0, 0) turned by the aim offset in the wrist's
  // frame, and the line from the wrist to the target.
  double aimError(const GmVec& target, const GmQuat& offset = GmQuat()) {
    skeleton->update_global_matrices();
    SkJoint* wrist = skeleton->search_joint("r_wrist");
    const GmVec weapon = (GmVec(-1, 0, 0) * offset) * wrist->gmat().get_rotation();
    GmVec toTarget = target - wrist->gmat().get_translation();
    return double(angle(weapon, toTarget)) * 57.29577951308232;
  }

  SkSkeleton* skeleton;
  MeControllerTreeRoot* root;
  SkMotion* motion;
  MeCtQuickDraw* draw;
  double time = 0.0;
};

TEST(MeCtQuickDraw, BindingKeepsTheKeysAndRecordsTheDrawnArm) {
  QuickDrawRig rig;
  MeCtQuickDraw& qd = *rig.draw;
  EXPECT_EQ(qd.controller_type(), "QuickDraw");
  EXPECT_EQ(qd.controller_duration(), -1.0);
  EXPECT_EQ(&qd.controller_channels(), &rig.motion->channels());
  // The shared motion keeps its keys; the draw plays it from its first.
  EXPECT_FLOAT_EQ(rig.motion->keytime(0), 5.0f);
  EXPECT_FLOAT_EQ(qd.draw_duration(), 1.2f);
  EXPECT_FLOAT_EQ(qd.draw_time(), 1.2f);
  EXPECT_FLOAT_EQ(qd.draw_speed(), 1.0f);
  EXPECT_TRUE(qd.ready_based_blend());
  EXPECT_FLOAT_EQ(qd.blend_in_time(), 0.4f);
  EXPECT_FLOAT_EQ(qd.blend_out_time(), 0.4f);
  EXPECT_FLOAT_EQ(float(qd.in_time()), 0.4f);
  for (int j = 0; j < MeCtQuickDraw::ArmJointCount; j++) EXPECT_EQ(qd.arm_channel(j), j + 1);

  // Shoulder x elbow x forearm x wrist of the last frame.
  GmQuat expected;
  for (int j = 0; j < MeCtQuickDraw::ArmJointCount; j++) expected = expected * drawRotation(j, 1.2);
  const qarn::quat_t& end = qd.arm_rotation_at_draw_end();
  me_ik_expect_quat_near(GmQuat(float(end.w), float(end.x), float(end.y), float(end.z)),
                         expected);

  // The same motion again only re-initialises: a changed draw time stays.
  ASSERT_TRUE(qd.set_draw_time(2.4f));
  EXPECT_FLOAT_EQ(qd.draw_speed(), 0.5f);
  EXPECT_FLOAT_EQ(qd.blend_in_time(), 0.8f);
  EXPECT_TRUE(qd.init(rig.motion, nullptr));
  EXPECT_FLOAT_EQ(qd.draw_time(), 2.4f);

  // A motion without the elbow: its channel is -1 and the end rotation leaves it out.
  SkMotion* partial = drawMotion(1.2, 0.4, "r_elbow");
  ASSERT_TRUE(qd.init(partial, nullptr));
  EXPECT_EQ(qd.arm_channel(MeCtQuickDraw::Elbow), -1);
  EXPECT_FLOAT_EQ(qd.draw_time(), 1.2f);
  expected = drawRotation(0, 1.2) * drawRotation(2, 1.2) * drawRotation(3, 1.2);
  const qarn::quat_t& partialEnd = qd.arm_rotation_at_draw_end();
  me_ik_expect_quat_near(
      GmQuat(float(partialEnd.w), float(partialEnd.x), float(partialEnd.y), float(partialEnd.z)),
      expected);
  ASSERT_TRUE(qd.init(rig.motion, nullptr));
  delete partial;
}

TEST(MeCtQuickDraw, BadBindingsAndSettingsAreRefused) {
  QuickDrawRig rig;
  MeCtQuickDraw& qd = *rig.draw;
  AvTestLogCapture log;
  SkMotion empty;
  EXPECT_FALSE(qd.init(nullptr, nullptr));
  EXPECT_FALSE(qd.init(&empty, nullptr));
  EXPECT_EQ(qd.motion(), rig.motion);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  ASSERT_TRUE(qd.set_target_point(1, 2, 3));
  EXPECT_FALSE(qd.set_target_point(nan, 0, 0));
  EXPECT_FALSE(qd.set_target_joint(nullptr, 0, inf, 0));
  EXPECT_FALSE(qd.set_aim_offset(0, 0, nan));
  EXPECT_EQ(qd.target_point().x, 1.0);
  for (float t : {0.0f, -1.0f, nan, inf, 1e-44f}) EXPECT_FALSE(qd.set_draw_time(t)) << t;
  EXPECT_FLOAT_EQ(qd.draw_time(), 1.2f);
  EXPECT_FALSE(qd.set_hold_time(nan));
  for (float s : {-0.1f, 1.5f, nan}) EXPECT_FALSE(qd.set_aim_smoothing(s)) << s;
  EXPECT_FLOAT_EQ(qd.aim_smoothing(), 0.75f);
  EXPECT_EQ(log.lines.size(), 14u);
}

TEST(MeCtQuickDraw, ThePhasesFollowTheReadyPointAndTheHoldTime) {
  QuickDrawRig rig;
  ASSERT_TRUE(rig.draw->set_hold_time(2.0f));
  rig.attach();
  // The first time each phase is seen, at steps of 10 ms.
  std::vector<double> first(6, -1.0);
  for (int i = 0; i <= 460; i++) {
    const double t = i * 0.01;
    rig.frameAt(t);
    const int phase = rig.draw->phase();
    if (first[size_t(phase)] < 0.0) first[size_t(phase)] = t;
    const double d = rig.draw->draw_position();
    const double e = rig.draw->aim_progress();
    // The body channel plays the motion at the playing position.
    if (phase != MeCtQuickDraw::PhaseOff) {
      EXPECT_NEAR(*rig.value("base", SkChannel::XPos), drawBaseX(d), 1e-4) << t;
    }
    switch (phase) {
      case MeCtQuickDraw::PhaseStarting:  // the motion plays up to its ready point
        EXPECT_NEAR(d, t, 1e-9);
        EXPECT_EQ(e, 0.0);
        break;
      case MeCtQuickDraw::PhaseDrawing:
        EXPECT_NEAR(d, t, 1e-9);
        EXPECT_NEAR(e, (t - 0.4) / 0.8, 1e-6);
        break;
      case MeCtQuickDraw::PhaseHolding:
        EXPECT_NEAR(d, 1.2, 1e-6);
        EXPECT_EQ(e, 1.0);
        break;
      case MeCtQuickDraw::PhaseReturning:  // backwards from 1.2 to 0.4
        EXPECT_NEAR(d, 1.2 - (t - first[4]), 1e-6);
        EXPECT_GT(d, 0.4 - 1e-6);
        break;
      case MeCtQuickDraw::PhaseBlendingOut:  // backwards from 0.4 to 0
        EXPECT_NEAR(d, 0.4 - (t - first[5]), 1e-6);
        EXPECT_EQ(e, 0.0);
        break;
      default:
        break;
    }
  }
  EXPECT_EQ(first[1], 0.0);
  EXPECT_NEAR(first[2], 0.4, 0.011);
  EXPECT_NEAR(first[3], 1.2, 0.011);
  EXPECT_NEAR(first[4], 3.2, 0.011);
  EXPECT_NEAR(first[5], 4.0, 0.021);
  EXPECT_NEAR(first[0], 4.4, 0.031);

  // Done: nothing is written any more.
  *rig.value("base", SkChannel::XPos) = -7.0f;
  EXPECT_FALSE(rig.draw->controller_evaluate(5.0, rig.root->getFrameData()));
  EXPECT_EQ(*rig.value("base", SkChannel::XPos), -7.0f);
}

TEST(MeCtQuickDraw, WithoutAReadyPointTheFirstFrameHoldsWhileStarting) {
  QuickDrawRig rig(drawMotion(1.2, 0.0));
  MeCtQuickDraw& qd = *rig.draw;
  EXPECT_FALSE(qd.ready_based_blend());
  EXPECT_FLOAT_EQ(qd.blend_in_time(), 0.3f);
  EXPECT_FLOAT_EQ(qd.blend_out_time(), 0.3f);
  ASSERT_TRUE(qd.set_hold_time(0.5f));
  rig.attach();
  const struct {
    double t;
    int phase;
    double position;
  } rows[] = {{0.0, 1, 0.0}, {0.2, 1, 0.0}, {0.9, 2, 0.6}, {1.6, 3, 1.2}, {2.05, 4, 1.2},
              {2.65, 4, 0.6}, {3.3, 5, 0.0}, {3.7, 0, 0.0}};
  for (const auto& row : rows) {
    rig.frameAt(row.t);
    EXPECT_FLOAT_EQ(qd.draw_phase_time(), 1.2f);
    EXPECT_EQ(qd.phase(), row.phase) << row.t;
    if (row.phase) {
      EXPECT_NEAR(qd.draw_position(), row.position, 1e-6) << row.t;
    }
  }
}

TEST(MeCtQuickDraw, AimWeightRisesAsASquareFromAQuarterOfTheDraw) {
  const double full = (0.75 * 1.3333) * (0.75 * 1.3333);
  const struct {
    double e, w;
  } rows[] = {{0.0, 0.0}, {0.2, 0.0}, {0.25, 0.0}, {0.625, (0.375 * 1.3333) * (0.375 * 1.3333)},
              {1.0, full}, {1.5, full}, {-1.0, 0.0}};
  for (const auto& row : rows) EXPECT_DOUBLE_EQ(MeCtQuickDraw::aim_weight(row.e), row.w) << row.e;
  EXPECT_LT(full, 1.0);
  EXPECT_GT(full, 0.9999);
}

TEST(MeCtQuickDraw, TheSmoothedTargetFollowsAFixedShareEachFrame) {
  QuickDrawRig rig;
  ASSERT_TRUE(rig.draw->set_target_point(30, 0, 0));
  rig.attach();
  rig.frameAt(0.0);  // first step 1 ms
  const double first = rig.draw->smoothed_target().x;
  const double m0 = (1.0 - std::pow(0.75, 30 * 0.001)) * 0.99 + 0.01;
  EXPECT_NEAR(first, 30 * m0, 1e-9);
  rig.frameAt(kFrame);
  const double m = (1.0 - 0.75) * 0.99 + 0.01;
  EXPECT_NEAR(rig.draw->smoothed_target().x, first + m * (30 - first), 1e-9);
  // A clock that goes back moves it the least share, not away.
  const double before = rig.draw->smoothed_target().x;
  rig.frameAt(0.01);
  EXPECT_NEAR(rig.draw->smoothed_target().x, before + 0.01 * (30 - before), 1e-9);
  EXPECT_EQ(rig.draw->smoothed_target().y, 0.0);
}

TEST(MeCtQuickDraw, HeldWeaponPointsAtTheTarget) {
  const std::vector<GmVec> targets = {GmVec(-60, 20, 30), GmVec(-10, 40, -40), GmVec(20, 5, 50),
                                      GmVec(-40, -30, 0)};
  for (const GmVec& target : targets) {
    QuickDrawRig rig;
    ASSERT_TRUE(rig.draw->set_hold_time(-1.0f));
    ASSERT_TRUE(rig.draw->set_target_point(target.x, target.y, target.z));
    rig.attach();
    rig.runUntil(4.0);
    EXPECT_EQ(rig.draw->phase(), MeCtQuickDraw::PhaseHolding);
    EXPECT_LT(rig.aimError(target), 1.0) << target.x << " " << target.y << " " << target.z;
    // The elbow and forearm keep the drawn pose.
    me_ik_expect_quat_near(GmQuat(rig.value("r_elbow", SkChannel::Quat)), drawRotation(1, 1.2));
    me_ik_expect_quat_near(GmQuat(rig.value("r_forearm", SkChannel::Quat)), drawRotation(2, 1.2));

    // A target that moves is followed.
    const GmVec moved = target + GmVec(10, -15, 5);
    ASSERT_TRUE(rig.draw->set_target_point(moved.x, moved.y, moved.z));
    rig.runUntil(6.0);
    EXPECT_LT(rig.aimError(moved), 1.0);
  }
}

TEST(MeCtQuickDraw, AWeaponTurnedInTheHandByTheAimOffsetStillPointsAtTheTarget) {
  const GmVec target(-60, 20, 30);
  const struct {
    float pitch, heading, roll;
  } offsets[] = {{0, 25, 0}, {0, 0, 20}, {15, 30, 20}, {-20, -35, 40}};
  for (const auto& o : offsets) {
    QuickDrawRig rig;
    ASSERT_TRUE(rig.draw->set_hold_time(-1.0f));
    ASSERT_TRUE(rig.draw->set_target_point(target.x, target.y, target.z));
    ASSERT_TRUE(rig.draw->set_aim_offset(o.pitch, o.heading, o.roll));
    rig.attach();
    rig.runUntil(4.0);
    const qarn::quat_t& q = rig.draw->aim_offset();
    const GmQuat offset(float(q.w), float(q.x), float(q.y), float(q.z));
    EXPECT_LT(rig.aimError(target, offset), 1.0) << o.pitch << " " << o.heading << " " << o.roll;
    // The hand holds the weapon askew: the hand's own axis is off the target.
    EXPECT_GT(rig.aimError(target), 5.0) << o.pitch << " " << o.heading << " " << o.roll;
  }
}

TEST(MeCtQuickDraw, ATargetStraightBehindTheWeaponIsTurnedTo) {
  QuickDrawRig rig;
  ASSERT_TRUE(rig.draw->set_hold_time(-1.0f));
  // Where the weapon points at the end of the draw without aiming, from the shoulder.
  const qarn::quat_t& end = rig.draw->arm_rotation_at_draw_end();
  const qarn::vector_t a = end.rotate(qarn::vector_t(-1, 0, 0));
  const GmVec shoulder = rig.position("r_shoulder");
  const GmVec behind = shoulder - GmVec(float(a.x), float(a.y), float(a.z)) * 40.0f;
  ASSERT_TRUE(rig.draw->set_target_point(behind.x, behind.y, behind.z));
  rig.attach();
  rig.runUntil(4.0);
  EXPECT_LT(rig.aimError(behind), 1.0);
}

TEST(MeCtQuickDraw, AJointTargetCarriesTheOffsetInItsFrame) {
  QuickDrawRig rig;
  SkSkeleton* other = me_ik_skeleton({{"holder", "", GmVec()}});
  other->ref();
  SkJoint* holder = other->root();
  const float place[3] = {-30, 20, 25};
  for (int axis = 0; axis < 3; axis++) holder->pos()->value(axis, place[axis]);
  holder->quat()->value(GmQuat(GmVec(0, 1, 0), float(M_PI / 2)));
  ASSERT_TRUE(rig.draw->set_hold_time(-1.0f));
  ASSERT_TRUE(rig.draw->set_target_joint(holder, 0, 0, 10));
  rig.attach();
  rig.runUntil(4.0);
  // (0, 0, 10) turned a quarter about y is (10, 0, 0).
  const qarn::vector_t& s = rig.draw->smoothed_target();
  EXPECT_NEAR(s.x, -20.0, 1e-3);
  EXPECT_NEAR(s.y, 20.0, 1e-3);
  EXPECT_NEAR(s.z, 25.0, 1e-3);
  EXPECT_LT(rig.aimError(GmVec(-20, 20, 25)), 1.0);
  other->unref();

  // A joint of the character by name; an unknown name is reported once and dropped, and the
  // point is then a world position.
  QuickDrawRig named;
  named.draw->set_target_joint_name("head");
  named.attach();
  named.runUntil(0.5);
  EXPECT_EQ(named.draw->target_joint(), named.skeleton->search_joint("head"));
  AvTestLogCapture log;
  named.draw->set_target_joint_name("tail");
  named.runUntil(1.0);
  EXPECT_EQ(named.draw->target_joint(), nullptr);
  EXPECT_EQ(named.draw->target_joint_name(), "");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "MeCtQuickDraw::find_joint ERR: joint 'tail' NOT FOUND in skeleton\n");
}

TEST(MeCtQuickDraw, AnArmJointTheMotionLacksIsNeitherCopiedNorAimed) {
  QuickDrawRig rig(drawMotion(1.2, 0.4, "r_elbow"));
  ASSERT_TRUE(rig.draw->set_target_point(-40, 30, 20));
  rig.attach();
  rig.frameAt(0.0);
  float* elbow = rig.value("r_elbow", SkChannel::Quat);
  const GmQuat marker(GmVec(1, 0, 0), 0.25f);
  for (double t = kFrame; t < 2.0; t += kFrame) {
    elbow[0] = marker.w;
    elbow[1] = marker.x;
    elbow[2] = marker.y;
    elbow[3] = marker.z;
    rig.draw->controller_evaluate(t, rig.root->getFrameData());
    me_ik_expect_quat_near(GmQuat(elbow), marker);
  }
  // The other arm joints are written.
  EXPECT_LT(rig.value("r_shoulder", SkChannel::Quat)[0], 0.99f);
}

TEST(MeCtQuickDraw, StateReportNamesTheMotionAndItsFile) {
  AvTestLogCapture log;
  QuickDrawRig rig;
  rig.draw->print_state(0);
  MeCtQuickDraw unbound;
  unbound.setName("free");
  unbound.print_state(2);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "MeCtQuickDraw \"qd\", motion \"draw\" file \"draw.skm\"=NULL\n");
  EXPECT_EQ(log.lines[1], "MeCtQuickDraw \"free\", motion=NULL\n");
}

}  // namespace
