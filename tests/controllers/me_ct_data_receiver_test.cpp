/*
 * Checks how joint positions and rotations handed to MeCtDataReceiver are laid over what an
 * earlier controller wrote. The fixture puts a channel writer and then the receiver into one tree,
 * so an evaluation first lays down 7s and identity rotations and then the receiver's held values.
 * The tests set or remove values, evaluate, and read the joints' channels back from the tree's
 * buffer. A channel found at its base value therefore shows that the receiver left it alone.
 */
#include "controllers/me_ct_data_receiver.h"

#include <gtest/gtest.h>

#include "controllers/me_ct_test_tree.h"
#include "gm/gm_vec_expect.h"
#include "skeleton/sk_joint.h"

namespace {

// root (x, y, z free, quaternion) -> arm (only x free) -> hand (x, y, z free, quaternion):
// the arm's X channel lies right before the hand's position channels.
SkSkeleton* receiver_skeleton() {
  auto* s = new SkSkeleton;
  SkJoint* root = s->add_joint(SkJoint::TypeQuat, -1);
  root->name("root");
  root->quat()->active(true);
  for (int axis = 0; axis < 3; axis++) root->pos()->limits(axis, false);
  SkJoint* arm = s->add_joint(SkJoint::TypeQuat, 0);
  arm->name("arm");
  // Y and Z stay locked, so the arm has a single position channel, and three floats written from
  // there would run into the hand's X and Y.
  arm->pos()->limits(0, false);
  SkJoint* hand = s->add_joint(SkJoint::TypeQuat, 1);
  hand->name("hand");
  for (int axis = 0; axis < 3; axis++) hand->pos()->limits(axis, false);
  hand->quat()->active(true);
  return s;
}

class MeCtDataReceiverTest : public ::testing::Test {
 protected:
  MeCtDataReceiverTest() : tree(receiver_skeleton()) {
    // What the motion under the receiver writes every frame.
    base = tree.add(me_ct_writer(me_ct_channels({{"root", SkChannel::XPos},
                                                 {"root", SkChannel::YPos},
                                                 {"root", SkChannel::ZPos},
                                                 {"arm", SkChannel::XPos},
                                                 {"hand", SkChannel::XPos},
                                                 {"hand", SkChannel::YPos},
                                                 {"hand", SkChannel::ZPos},
                                                 {"hand", SkChannel::Quat}}),
                                 {7, 7, 7, 7, 7, 7, 7, 1, 0, 0, 0}));
    // Added after the writer, so that the held values land on top of the base pose and not under
    // it.
    receiver = tree.add(new MeCtDataReceiver(tree.skeleton));
  }
  GmVec position(const std::string& joint) {
    const float* x = tree.value(joint, SkChannel::XPos);
    const float* y = tree.value(joint, SkChannel::YPos);
    const float* z = tree.value(joint, SkChannel::ZPos);
    // A channel the joint lacks reads as -99, a value no test expects, so its absence fails the
    // comparison instead of dereferencing null.
    return GmVec(x ? *x : -99, y ? *y : -99, z ? *z : -99);
  }

  MeCtTestTree tree;
  MeCtChannelWriter* base;
  MeCtDataReceiver* receiver;
};

TEST_F(MeCtDataReceiverTest, GlobalPositionsMoveFromWhereTheJointWasFirstSeenMirroredInXAndZ) {
  EXPECT_EQ(receiver->controller_type(), "DataReceiver");
  EXPECT_EQ(receiver->controller_channels().size(), 0);
  receiver->set_global_position("root", GmVec(3, 4, 5));
  tree.evaluate(0.0);
  // The first global position only sets the origin: the root is written as 0, 0, 0, not left at
  // the base 7s.
  expect_vec(position("root"), 0, 0, 0);
  receiver->set_global_position("root", GmVec(13, 6, 8));
  tree.evaluate(0.1);
  // The offset from the origin has X and Z negated: -(13 - 3) = -10, 6 - 4 = 2, -(8 - 5) = -3.
  expect_vec(position("root"), -10, 2, -3);
  expect_vec_near(receiver->initial_global_positions().at("root"), GmVec(3, 4, 5));
  // A joint with a local and a global position ends with the global one.
  receiver->set_local_position("root", GmVec(1, 1, 1));
  tree.evaluate(0.2);
  expect_vec(position("root"), -10, 2, -3);
}

TEST_F(MeCtDataReceiverTest, LocalValuesOverrideUntilRemoved) {
  receiver->set_local_position("hand", GmVec(1, 2, 3));
  receiver->set_local_rotation("hand", GmQuat(0, 1, 0, 0));
  tree.evaluate(0.0);
  expect_vec(position("hand"), 1, 2, 3);
  EXPECT_EQ(tree.value("hand", SkChannel::Quat)[1], 1.0f);
  receiver->remove_local_position("hand");
  receiver->remove_local_rotation("hand");
  // Nothing is held under this name, and removing it must change nothing.
  receiver->remove_local_rotation("nobody");
  tree.evaluate(0.1);
  expect_vec(position("hand"), 7, 7, 7);
  EXPECT_EQ(tree.value("hand", SkChannel::Quat)[0], 1.0f);
}

// Taking one value back leaves every other held value written, whichever kind goes first.
TEST_F(MeCtDataReceiverTest, RemovingOneValueKeepsTheOthersWritten) {
  receiver->set_local_position("hand", GmVec(1, 2, 3));
  receiver->set_local_rotation("hand", GmQuat(0, 1, 0, 0));
  receiver->set_global_position("root", GmVec(3, 4, 5));
  // No evaluation lies between these two calls, so the origin (3, 4, 5) has to be taken when the
  // value is set. The root then ends at -(4 - 3) = -1, 0, 0.
  receiver->set_global_position("root", GmVec(4, 4, 5));
  receiver->remove_local_rotation("hand");
  tree.evaluate(0.0);
  expect_vec(position("hand"), 1, 2, 3);
  EXPECT_EQ(tree.value("hand", SkChannel::Quat)[0], 1.0f);
  receiver->set_local_rotation("hand", GmQuat(0, 1, 0, 0));
  receiver->remove_local_position("hand");
  tree.evaluate(0.1);
  expect_vec(position("hand"), 7, 7, 7);
  EXPECT_EQ(tree.value("hand", SkChannel::Quat)[1], 1.0f);
  receiver->remove_local_rotation("hand");
  tree.evaluate(0.2);
  EXPECT_EQ(tree.value("hand", SkChannel::Quat)[0], 1.0f);
  expect_vec(position("root"), -1, 0, 0);
}

TEST_F(MeCtDataReceiverTest, AJointWithSomeFreeAxesWritesOnlyItsOwnChannels) {
  receiver->set_local_position("arm", GmVec(1, 2, 3));
  tree.evaluate(0.0);
  EXPECT_EQ(*tree.value("arm", SkChannel::XPos), 1.0f);
  expect_vec(position("hand"), 7, 7, 7);
  receiver->set_global_position("arm", GmVec(0, 0, 0));
  receiver->set_global_position("arm", GmVec(4, 5, 6));
  tree.evaluate(0.1);
  EXPECT_EQ(*tree.value("arm", SkChannel::XPos), -4.0f);
  expect_vec(position("hand"), 7, 7, 7);
}

TEST_F(MeCtDataReceiverTest, JointsOrChannelsTheCharacterLacksChangeNothing) {
  // The arm has no rotation channel; "tail" is not in the skeleton.
  receiver->set_local_rotation("arm", GmQuat(0, 0, 1, 0));
  receiver->set_local_position("tail", GmVec(1, 2, 3));
  receiver->set_global_position("tail", GmVec(1, 2, 3));
  tree.evaluate(0.0);
  const GmBuffer<float>& buffer = tree.root->getFrameData().buffer();
  // In buffer order: root position and quaternion (3 + 4), arm X (1), hand position and quaternion
  // (3 + 4), 15 floats in all, each as the base writer left it.
  const float expected[] = {7, 7, 7, 1, 0, 0, 0, 7, 7, 7, 7, 1, 0, 0, 0};
  ASSERT_EQ(buffer.size(), 15);
  for (int i = 0; i < buffer.size(); i++) EXPECT_EQ(buffer[i], expected[i]) << i;

  // Without a skeleton nothing is written either.
  MeCtTestTree other(receiver_skeleton());
  auto* blind = other.add(new MeCtDataReceiver(nullptr));
  blind->set_local_position("root", GmVec(1, 2, 3));
  other.evaluate(0.0);
  // This tree has no base writer, so an untouched channel reads 0 here and not 7.
  EXPECT_EQ(*other.value("root", SkChannel::XPos), 0.0f);
}

}  // namespace
