#include "scene/me_ct_hand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "controllers/me_ct_test_tree.h"
#include "gm/gm_quat.h"
#include "pawn_test_support.h"
#include "scene/av_pawn.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "support/pose_motion.h"
#include "synthesis/me_ct_ik_tree_node.h"

namespace {

const double kStep = 0.02;
const float kDegree = 3.1415927f / 180.0f;

struct HandJoint {
  const char* name;
  const char* parent;
  GmVec offset;
};

// A left hand along +x from its wrist at (10, 0, 0): a two-bone thumb, an index finger ending in
// "l_index4" and a two-bone middle finger, below a free "base" root. Extra joints go last.
AvSkeleton* makeHandSkeleton(const std::vector<HandJoint>& extra = {}) {
  std::vector<HandJoint> joints = {{"l_wrist", "base", GmVec(10, 0, 0)},
                                   {"l_thumb1", "l_wrist", GmVec(0, 0, 2)},
                                   {"l_thumb2", "l_thumb1", GmVec(1, 0, 0)},
                                   {"l_index1", "l_wrist", GmVec(2, 0, 0)},
                                   {"l_index2", "l_index1", GmVec(2, 0, 0)},
                                   {"l_index4", "l_index2", GmVec(2, 0, 0)},
                                   {"l_middle1", "l_wrist", GmVec(2, 0, -1)},
                                   {"l_middle2", "l_middle1", GmVec(2, 0, 0)}};
  joints.insert(joints.end(), extra.begin(), extra.end());
  auto* skeleton = new AvSkeleton;
  skeleton->setName("hand.sk");
  SkJoint* base = skeleton->add_joint(SkJoint::TypeQuat, -1);
  base->name("base");
  base->quat()->active(true);
  for (int axis = 0; axis < 3; ++axis) base->pos()->limits(axis, false);
  for (const HandJoint& j : joints) {
    SkJoint* joint =
        skeleton->add_joint(SkJoint::TypeQuat, skeleton->linear_search_joint(j.parent)->index());
    joint->name(j.name);
    joint->offset(j.offset);
    joint->quat()->active(true);
  }
  skeleton->resetSearchJoint();
  skeleton->make_active_channels();
  return skeleton;
}

std::vector<std::string> chainNames(const MeCtHand::FingerChain& chain) {
  std::vector<std::string> names;
  for (const MeCtIKTreeNode* node : chain.nodes) names.push_back(node->name);
  return names;
}

// From the vector part, which keeps its precision for small angles where acos of w does not.
float angleBetween(const GmQuat& a, const GmQuat& b) {
  const GmQuat d = a * b.inverse();
  const float v = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  return 2.0f * std::atan2(v, std::fabs(d.w));
}

// A hand of the left side in a controller tree, behind a writer that gives it its incoming
// pose of the wrist and the first index bone.
class HandTest : public PawnSceneTest {
 protected:
  void SetUp() override {
    PawnSceneTest::SetUp();
    scene->setPawnCollision(&collision);
  }
  void TearDown() override {
    delete tree;
    PawnSceneTest::TearDown();
  }

  void build(AvSkeleton* skeleton, const MeCtHand::HandMotions& grab = {}) {
    tree = new MeCtTreeOf<MeNoClockScope>(skeleton);
    writer = tree->add(me_ct_writer(
        me_ct_channels({{"l_wrist", SkChannel::Quat}, {"l_index1", SkChannel::Quat}}),
        {1, 0, 0, 0, 1, 0, 0, 0}));
    hand = new MeCtHand(skeleton, skeleton->search_joint("l_wrist"));
    hand->init(grab, {}, "LEFT", {}, {});
    tree->add(hand);
  }
  void incoming(const GmQuat& wrist, const GmQuat& index1) {
    GmBuffer<float> data(8);
    const GmQuat q[2] = {wrist, index1};
    for (int j = 0; j < 2; ++j) {
      data[4 * j] = q[j].w;
      data[4 * j + 1] = q[j].x;
      data[4 * j + 2] = q[j].y;
      data[4 * j + 3] = q[j].z;
    }
    writer->set_data(data);
  }
  // One frame: the tree is evaluated and the skeleton takes the result, as the frame loop does.
  void frame() {
    setTime(time);
    tree->evaluate(time);
    tree->root->applyBufferToAllSkeletons();
    time += kStep;
  }
  GmQuat out(const std::string& joint) {
    const float* q = tree->value(joint, SkChannel::Quat);
    return GmQuat(q[0], q[1], q[2], q[3]);
  }

  FakePawnCollision collision;
  MeCtTreeOf<MeNoClockScope>* tree = nullptr;
  MeCtChannelWriter* writer = nullptr;
  MeCtHand* hand = nullptr;
  std::unique_ptr<AvMotion> grasp;
  double time = 0.0;
};

}  // namespace

TEST_F(HandTest, FingertipsJoinTheFingerTheirNameNames) {
  build(makeHandSkeleton());
  const auto& fingers = hand->fingers();
  ASSERT_EQ(fingers.size(), 5u);
  EXPECT_EQ(chainNames(fingers[MeCtHand::Thumb]),
            (std::vector<std::string>{"l_thumb2", "l_thumb1"}));
  EXPECT_EQ(chainNames(fingers[MeCtHand::Index]),
            (std::vector<std::string>{"l_index4", "l_index2", "l_index1"}));
  EXPECT_EQ(chainNames(fingers[MeCtHand::Middle]),
            (std::vector<std::string>{"l_middle2", "l_middle1"}));
  EXPECT_TRUE(fingers[MeCtHand::Ring].nodes.empty());
  EXPECT_EQ(fingers[MeCtHand::Index].endNode->name, "l_index4");
  EXPECT_EQ(hand->controller_channels().size(), 8);

  // A tip naming no finger counts as a thumb and replaces the thumb built before it.
  delete tree;
  tree = nullptr;
  build(makeHandSkeleton({{"l_stub", "l_wrist", GmVec(1, 1, 0)}}));
  EXPECT_EQ(chainNames(hand->fingers()[MeCtHand::Thumb]), (std::vector<std::string>{"l_stub"}));
}

TEST_F(HandTest, FingersTurnAtTheirSpeedWhileTheWristFollowsAtOnce) {
  build(makeHandSkeleton());
  ASSERT_EQ(hand->grab_state(), MeCtHand::GrabReturn);
  frame();
  const GmQuat wrist(GmVec(0, 1, 0), 30.0f * kDegree);
  const GmQuat bent(GmVec(0, 0, 1), 90.0f * kDegree);
  incoming(wrist, bent);

  // 50 degrees per second in steps of 0.02 s: one degree a frame.
  frame();
  EXPECT_LT(angleBetween(out("l_wrist"), wrist), 1e-4f);
  EXPECT_NEAR(angleBetween(out("l_index1"), GmQuat()), 1.0f * kDegree, 1e-4f);
  for (int i = 2; i < 90; ++i) frame();
  EXPECT_NEAR(angleBetween(out("l_index1"), bent), 1.0f * kDegree, 1e-3f);
  frame();
  EXPECT_LT(angleBetween(out("l_index1"), bent), 1e-3f);

  // Within a degree of the target it snaps there in one frame.
  const GmQuat near = GmQuat(GmVec(0, 0, 1), 0.6f * kDegree) * bent;
  incoming(wrist, near);
  frame();
  EXPECT_LT(angleBetween(out("l_index1"), near), 1e-5f);
}

TEST_F(HandTest, GrabbingStopsAFingerAtTheBoneThatTouches) {
  grasp.reset(makePoseMotion({{"l_index1", 45.0f}, {"l_index2", 45.0f}, {"l_index4", 45.0f}}));
  build(makeHandSkeleton(), {{1, grasp.get()}});
  EXPECT_LT(angleBetween(hand->grab_pose().jointQuat[5], GmQuat(GmVec(0, 0, 1), 45 * kDegree)),
            1e-4f);

  AvPawn* ball = scene->createPawn("ball");
  FakeGeometry* geometry = collision.find("ball_BV");
  ASSERT_NE(geometry, nullptr);
  // Between the second and last index joints, at (14, 0, 0) and (16, 0, 0).
  geometry->type = "sphere";
  geometry->size = GmVec(0.5f, 0, 0);
  geometry->center = GmVec(15, 0, 0);
  frame();  // a whole step from here on
  hand->set_grab_target(ball->getName());
  hand->set_grab_state(MeCtHand::GrabStart);
  for (int i = 0; i < 60; ++i) frame();

  const MeCtHand::FingerChain& index = hand->fingers()[MeCtHand::Index];
  EXPECT_TRUE(index.done);
  EXPECT_TRUE(hand->node_blocked(hand->hand_tree().findNodeIndex("l_index2")));
  EXPECT_FALSE(hand->node_blocked(hand->hand_tree().findNodeIndex("l_index4")));
  // The blocked bone and the one above it stopped after the first degree; the tip curled on.
  EXPECT_NEAR(angleBetween(out("l_index2"), GmQuat()), 1.0f * kDegree, 1e-4f);
  EXPECT_NEAR(angleBetween(out("l_index1"), GmQuat()), 1.0f * kDegree, 1e-4f);
  EXPECT_LT(angleBetween(out("l_index4"), GmQuat(GmVec(0, 0, 1), 45 * kDegree)), 1e-3f);
  EXPECT_FALSE(hand->fingers()[MeCtHand::Thumb].done);

  // A new state lets the finger move again.
  hand->set_grab_state(MeCtHand::GrabReach);
  EXPECT_FALSE(hand->fingers()[MeCtHand::Index].done);
  EXPECT_FALSE(hand->node_blocked(hand->hand_tree().findNodeIndex("l_index2")));

  // Fingers are checked only while grabbing.
  hand->set_grab_state(MeCtHand::GrabFinish);
  const int tests = collision.segmentTests;
  frame();
  EXPECT_EQ(collision.segmentTests, tests);

  // Gone from the scene: the target is forgotten.
  hand->set_grab_state(MeCtHand::GrabStart);
  scene->removePawn("ball");
  frame();
  EXPECT_TRUE(hand->grab_target().empty());
}

TEST_F(HandTest, NullGeometryMarksEveryFingerDoneWithoutBlocking) {
  build(makeHandSkeleton());
  AvPawn* box = scene->createPawn("box");
  ASSERT_EQ(collision.find("box_BV")->type, "null");
  hand->set_grab_target(box->getName());
  hand->set_grab_state(MeCtHand::GrabReach);
  frame();
  for (const MeCtHand::FingerChain& finger : hand->fingers()) EXPECT_TRUE(finger.done);
  for (size_t i = 0; i < hand->hand_tree().nodes().size(); ++i)
    EXPECT_FALSE(hand->node_blocked(int(i)));
  EXPECT_EQ(collision.segmentTests, 0);
}

TEST_F(HandTest, ACarriedPawnFollowsItsJointUntilItLeavesTheScene) {
  AvSkeleton* skeleton = makeHandSkeleton();
  build(skeleton);
  AvPawn* cup = scene->createPawn("cup");
  cup->setPosition(GmVec(12, 5, 0));
  frame();

  hand->attach_pawn_target("no_such_joint", cup);
  EXPECT_TRUE(hand->attached_pawn().empty());
  hand->attach_pawn_target("l_index1", cup);
  EXPECT_EQ(hand->attached_pawn(), "cup");
  EXPECT_EQ(hand->attach_offset().get_translation(), GmVec(0, 5, 0));

  // The wrist turns a quarter about y; the cup swings with the index bone it hangs from.
  incoming(GmQuat(GmVec(0, 1, 0), 90.0f * kDegree), GmQuat());
  frame();  // the skeleton takes the turn
  frame();  // the hand places the cup from it
  const GmVec at = cup->getPosition();
  EXPECT_NEAR(at.x, 10.0f, 1e-4f);
  EXPECT_NEAR(at.y, 5.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(at.z), 2.0f, 1e-4f);

  hand->set_grab_state(MeCtHand::GrabFinish);
  scene->removePawn("cup");
  frame();
  EXPECT_TRUE(hand->attached_pawn().empty());
  EXPECT_EQ(hand->grab_state(), MeCtHand::GrabReturn);

  // A pawn that is not in the scene is not carried.
  hand->attach_pawn_target("l_index1", nullptr);
  EXPECT_TRUE(hand->attached_pawn().empty());
}
