#include "synthesis/me_ct_constraint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_channel_writer.h"
#include "controllers/me_frame_data.h"
#include "gm/av_test_log_capture.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_swing_twist.h"
#include "skeleton/sk_skeleton.h"
#include "synthesis/me_ct_ik_test_rig.h"

namespace {

const float kArm = 20.0f;  // shoulder to wrist
const double kFrame = 1.0 / 30.0;

// A character with the arm rig, its controller tree and a constraint controller rooted at the
// spine that keeps the right wrist on a target joint of another skeleton (a free point).
// Optionally an upstream writer gives the arm an incoming pose.
struct ConstraintRig {
  explicit ConstraintRig(std::vector<MeIKTestJoint> joints = me_ik_arm_joints())
      : skeleton(me_ik_skeleton(joints)),
        target(me_ik_skeleton({{"target", "", GmVec()}})),
        root(MeControllerTreeRoot::create()) {
    skeleton->ref();
    target->ref();
    root->ref();
    root->addSkeleton("arm", skeleton);
    constraint = new MeCtConstraint(skeleton);
    constraint->ref();
    constraint->setCharacterHeight(60.0f);
    EXPECT_TRUE(constraint->init(nullptr, "spine"));
    EXPECT_TRUE(constraint->addEffectorJointPair("r_shoulder", target->root(), "r_wrist", GmVec(),
                                                 GmQuat(), MeCtConstraint::Position));
  }
  ~ConstraintRig() {
    root->unref();
    constraint->unref();
    target->unref();
    skeleton->unref();
  }

  void place(const GmVec& p) {
    for (int axis = 0; axis < 3; axis++) target->root()->pos()->value(axis, (&p.x)[axis]);
  }
  // Upstream of the constraint: writes these rotations every frame.
  MeCtChannelWriter* incoming(const std::vector<std::pair<std::string, GmQuat>>& pose) {
    SkChannelArray channels;
    for (const auto& j : pose) channels.add(j.first, SkChannel::Quat);
    writer = new MeCtChannelWriter;
    writer->init(nullptr, channels);
    GmBuffer<float> data(channels.floats());
    for (size_t i = 0; i < pose.size(); i++) {
      const GmQuat& q = pose[i].second;
      data[int(4 * i)] = q.w;
      data[int(4 * i + 1)] = q.x;
      data[int(4 * i + 2)] = q.y;
      data[int(4 * i + 3)] = q.z;
    }
    writer->set_data(data);
    root->addController(writer, MeControllerTreeRoot::kAppend);
    return writer;
  }
  void attach() { root->addController(constraint, MeControllerTreeRoot::kAppend); }

  // One frame: the tree is evaluated and the skeleton takes the result.
  void frame() {
    root->evaluate(time);
    root->applyBufferToAllSkeletons();
    time += kFrame;
  }
  GmQuat buffer(const std::string& joint) {
    const int channel = root->channels().search(joint, SkChannel::Quat);
    const int b = root->getFrameData().buffer_index(channel);
    return GmQuat(root->getFrameData().buffer().data() + b);
  }
  float distance(const GmVec& p) { return dist(me_ik_joint_position(skeleton, "r_wrist"), p); }

  SkSkeleton* skeleton;
  SkSkeleton* target;
  MeControllerTreeRoot* root;
  MeCtConstraint* constraint;
  MeCtChannelWriter* writer = nullptr;
  double time = 2.0;
};

TEST(MeCtConstraint, InitBuildsTheTreeAndOneQuaternionChannelPerNode) {
  ConstraintRig rig;
  MeCtConstraint& c = *rig.constraint;
  EXPECT_EQ(c.controller_type(), "Constraint");
  EXPECT_EQ(c.controller_duration(), -1.0);
  EXPECT_NEAR(c.damping(), 14.0 * (0.02 * 60) * (0.02 * 60), 1e-9);
  const std::vector<MeCtIKTreeNode*>& nodes = c.scenario().nodes();
  ASSERT_EQ(nodes.size(), 7u);  // spine, skullbase, the arm
  SkChannelArray& channels = c.controller_channels();
  ASSERT_EQ(channels.size(), 7);
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(channels.name(i), nodes[size_t(i)]->name);
    EXPECT_EQ(channels.type(i), SkChannel::Quat);
  }
  EXPECT_EQ(c.scenario().positionConstraints(), &c.positionConstraints());
  EXPECT_EQ(c.scenario().rotationConstraints(), &c.rotationConstraints());

  // A root joint the skeleton lacks: the first child of the skeleton's root.
  ASSERT_TRUE(c.init(nullptr, "pelvis"));
  EXPECT_EQ(c.scenario().root()->name, "spine");

  AvTestLogCapture log;
  SkSkeleton* lone = me_ik_skeleton({{"only", "", GmVec()}});
  MeCtConstraint single(lone);
  EXPECT_FALSE(single.init(nullptr, "pelvis"));
  MeCtConstraint none(nullptr);
  EXPECT_FALSE(none.init(nullptr, "spine"));
  EXPECT_EQ(log.lines.size(), 2u);
}

TEST(MeCtConstraint, EffectorJointPairsAreKeyedByEffectorAndType) {
  AvTestLogCapture log;
  ConstraintRig rig;
  MeCtConstraint& c = *rig.constraint;
  SkJoint* other = rig.skeleton->search_joint("head");
  EXPECT_FALSE(c.addEffectorJointPair("r_shoulder", other, "head", GmVec(), GmQuat(), 0));
  EXPECT_EQ(log.lines.size(), 1u);  // below the skull base: not in the tree

  // The same effector and type replaces target and offsets; a root outside the tree means the
  // tree's root.
  ASSERT_TRUE(c.addEffectorJointPair("nowhere", other, "r_wrist", GmVec(1, 2, 3), GmQuat(), 0));
  ASSERT_EQ(c.positionConstraints().size(), 1u);
  auto* position = dynamic_cast<EffectorJointConstraint*>(c.positionConstraints().at("r_wrist"));
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->targetJoint, other);
  EXPECT_EQ(position->rootName, "spine");
  EXPECT_EQ(position->positionOffset, GmVec(1, 2, 3));
  EXPECT_EQ(position->effectorName, "r_wrist");

  // Type 1 is a rotation constraint of its own.
  const GmQuat turn(GmVec(0, 1, 0), 0.5f);
  ASSERT_TRUE(c.addEffectorJointPair("r_elbow", nullptr, "r_wrist", GmVec(), turn, 1));
  EXPECT_EQ(c.positionConstraints().size(), 1u);
  ASSERT_EQ(c.rotationConstraints().size(), 1u);
  auto* rotation = dynamic_cast<EffectorJointConstraint*>(c.rotationConstraints().at("r_wrist"));
  EXPECT_EQ(rotation->rootName, "r_elbow");
  EXPECT_EQ(rotation->targetJoint, nullptr);
  me_ik_expect_quat_near(rotation->rotationOffset, turn);
  EXPECT_EQ(c.positionConstraints().at("r_wrist"), position);  // untouched
}

TEST(MeCtConstraint, TheWristReachesTheTargetOverFrames) {
  const std::vector<GmVec> targets = {GmVec(-12, 2, 8), GmVec(-3, 28, 5), GmVec(5, 10, 12)};
  for (const GmVec& goal : targets) {
    ConstraintRig rig;
    rig.place(goal);
    rig.attach();
    rig.constraint->setFadeIn(0.3f);
    float previous = rig.distance(goal);
    for (int frame = 0; frame < 90; frame++) {
      rig.frame();
      const float d = rig.distance(goal);
      EXPECT_LE(d, previous + 1e-4f) << "frame " << frame << " goal " << goal.x;
      previous = d;
    }
    EXPECT_LT(previous, 0.01f * kArm) << goal.x << " " << goal.y << " " << goal.z;
    EXPECT_EQ(rig.constraint->blendWeight(), 1.0f);
    // The node recorded the target it was given.
    me_ik_expect_vec_near(rig.constraint->scenario().findNode("r_wrist")->targetPosition, goal);
  }
}

TEST(MeCtConstraint, TheFirstStepAfterAStartIsAMillisecond) {
  ConstraintRig rig;
  rig.place(GmVec(-12, 2, 8));
  rig.attach();
  rig.constraint->setFadeIn(0.01f);
  rig.time = 7.0;
  rig.frame();  // the tree starts the controller on its first evaluation
  EXPECT_NEAR(rig.constraint->blendWeight(), 0.1f, 1e-4f);
  rig.time = 7.004;
  rig.frame();
  EXPECT_NEAR(rig.constraint->blendWeight(), 0.5f, 1e-3f);
  rig.constraint->start(9.0);
  rig.time = 9.5;
  rig.frame();
  EXPECT_NEAR(rig.constraint->blendWeight(), 0.6f, 1e-3f);
}

TEST(MeCtConstraint, AtWeightZeroTheIncomingPoseComesThrough) {
  ConstraintRig rig;
  const GmQuat bend(GmVec(0, 0, 1), 0.7f), lift(GmVec(1, 0, 0), -0.4f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  rig.incoming({{"r_shoulder", lift}, {"r_elbow", bend}, {"spine", GmQuat(nan, 0, 0, 0)}});
  rig.place(GmVec(-12, 2, 8));
  rig.attach();
  for (int frame = 0; frame < 5; frame++) {
    rig.frame();
    me_ik_expect_quat_near(rig.buffer("r_shoulder"), lift);
    me_ik_expect_quat_near(rig.buffer("r_elbow"), bend);
    // What no controller may do is turn the pose into NaN: a NaN rotation reads as identity.
    me_ik_expect_quat_near(rig.buffer("spine"), GmQuat());
  }
  // The solver ran all along: fading in shows its progress at once.
  EXPECT_TRUE(rig.constraint->useIKConstraint());
  EXPECT_LT(rig.constraint->scenario().findNode("r_elbow")->columns[3].w, 0.99f);
}

TEST(MeCtConstraint, AFinishedFadeOutStopsOnlyThatController) {
  const GmVec goal(-12, 2, 8);
  ConstraintRig a, b;
  for (ConstraintRig* rig : {&a, &b}) {
    rig->incoming({{"r_shoulder", GmQuat()}, {"r_elbow", GmQuat()}});
    rig->place(goal);
    rig->attach();
    rig->constraint->setFadeIn(0.1f);
    for (int frame = 0; frame < 30; frame++) rig->frame();
  }
  a.constraint->setFadeOut(0.1f);
  for (int frame = 0; frame < 5; frame++) {
    a.frame();
    b.frame();
  }
  ASSERT_EQ(a.constraint->blendWeight(), 0.0f);
  EXPECT_FALSE(a.constraint->useIKConstraint());
  EXPECT_TRUE(b.constraint->useIKConstraint());
  // a writes nothing any more and no longer solves; b keeps its wrist on the target.
  const GmQuat solved = a.constraint->scenario().findNode("r_elbow")->columns[3];
  a.place(GmVec(5, 10, 12));
  for (int frame = 0; frame < 10; frame++) {
    a.frame();
    b.frame();
  }
  me_ik_expect_quat_near(a.buffer("r_elbow"), GmQuat());
  me_ik_expect_quat_near(a.constraint->scenario().findNode("r_elbow")->columns[3], solved);
  EXPECT_LT(b.distance(goal), 0.01f * kArm);

  // Fading in again resumes it.
  a.constraint->setFadeIn(0.1f);
  for (int frame = 0; frame < 60; frame++) a.frame();
  EXPECT_TRUE(a.constraint->useIKConstraint());
  EXPECT_LT(a.distance(GmVec(5, 10, 12)), 0.01f * kArm);
}

TEST(MeCtConstraint, JointsWithoutAQuaternionChannelAreNeverWritten) {
  // The elbow is a hinge with limits: its channel is an angle, which the constraint does not
  // drive; the limits hold on every frame and nothing turns into NaN.
  ConstraintRig rig;
  SkJoint* elbow = rig.skeleton->search_joint("r_elbow");
  elbow->rot_type(SkJoint::TypeEuler);
  elbow->euler()->active(true);
  elbow->euler()->limits(2, true);
  elbow->euler()->setLimits(2, 0.0f, 0.5f);
  rig.skeleton->make_active_channels();
  rig.root->removeSkeleton("arm");
  rig.root->addSkeleton("arm", rig.skeleton);
  ASSERT_TRUE(rig.constraint->init(nullptr, "spine"));
  rig.place(GmVec(-3, 28, 5));
  rig.attach();
  rig.constraint->setFadeIn(0.1f);
  const float before = dist(me_ik_joint_position(rig.skeleton, "r_wrist"), GmVec(-3, 28, 5));
  for (int frame = 0; frame < 60; frame++) {
    rig.frame();
    const float angle = elbow->euler()->angle(2);
    EXPECT_GE(angle, 0.0f);
    EXPECT_LE(angle, 0.5f);
    for (SkJoint* j : rig.skeleton->joints()) ASSERT_TRUE(me_ik_finite(j->quat()->value())) << j->name();
  }
  EXPECT_LT(rig.distance(GmVec(-3, 28, 5)), before);
}

TEST(MeCtConstraint, ALimitedSwingTwistElbowHoldsWhileTheOtherJointsReach) {
  // The elbow's rotation is its swing and twist, which the constraint does not write: the solve
  // moves the shoulder and spine around the elbow as it stands, and the wrist comes to the
  // target instead of drifting from it.
  ConstraintRig rig;
  SkJoint* elbow = rig.skeleton->search_joint("r_elbow");
  elbow->rot_type(SkJoint::TypeSwingTwist);
  SkJointSwingTwist* st = elbow->st();
  st->active(true);
  st->swing_limits(0.5f, 0.3f);
  st->twist_limits(-0.4f, 0.4f);
  st->twist_limited(true);
  st->swing(0.0f, 0.4f);
  rig.skeleton->make_active_channels();
  rig.root->removeSkeleton("arm");
  rig.root->addSkeleton("arm", rig.skeleton);
  ASSERT_TRUE(rig.constraint->init(nullptr, "spine"));
  EXPECT_FALSE(rig.constraint->scenario().findNode("r_elbow")->active);
  EXPECT_TRUE(rig.constraint->scenario().findNode("r_shoulder")->active);
  // Within reach of the arm bent at the elbow, in front of the shoulder and below it.
  rig.skeleton->update_global_matrices();
  const GmVec shoulder = me_ik_joint_position(rig.skeleton, "r_shoulder");
  const float reach = dist(shoulder, me_ik_joint_position(rig.skeleton, "r_wrist"));
  ASSERT_LT(reach, kArm - 0.1f);
  GmVec toward(-1, -1, 1);
  toward.normalize();
  const GmVec goal = shoulder + toward * (reach - 0.5f);
  rig.place(goal);
  rig.attach();
  rig.constraint->setFadeIn(0.1f);
  const GmQuat bent = elbow->quat()->value();
  const float before = rig.distance(goal);
  float previous = before;
  for (int frame = 0; frame < 90; frame++) {
    rig.frame();
    const float d = rig.distance(goal);
    EXPECT_LE(d, previous + 1e-3f) << "frame " << frame;
    previous = d;
    me_ik_expect_quat_near(elbow->quat()->value(), bent);
  }
  EXPECT_LT(previous, 0.05f * kArm) << "from " << before;
}

}  // namespace
