/*
 * Builds small joint trees and checks what a joint reports about its place in the tree, its use
 * flags and offsets, and its matrices and transforms. Joints come from add_joint as base pointers
 * and are cast before use. Values set on a joint show in the matrices once update_gmat has run on
 * the root, so the pose test sets, updates and then reads.
 */
#include "skeleton/av_joint.h"

#include <gtest/gtest.h>

#include "gm/av_transform.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

// Counts the structure notifications the scriptable skeleton would react to.
class CountingSkeleton : public SkSkeleton {
 public:
  void jointsChanged() override { changes++; }
  int changes = 0;
};

AvJoint* av(SkJoint* j) { return dynamic_cast<AvJoint*>(j); }

}  // namespace

TEST(AvJointTest, StructureAccess) {
  SkSkeleton sk;
  AvJoint* root = av(sk.add_joint(SkJoint::TypeQuat));
  AvJoint* a = av(sk.add_joint(SkJoint::TypeQuat, 0));
  AvJoint* b = av(sk.add_joint(SkJoint::TypeQuat, 0));
  AvJoint* c = av(sk.add_joint(SkJoint::TypeQuat, 1));
  ASSERT_TRUE(root && a && b && c);
  EXPECT_EQ(root->getParent(), nullptr);
  EXPECT_EQ(c->getParent(), a);
  EXPECT_EQ(root->getNumChildren(), 2);
  EXPECT_EQ(root->getChild(1), b);
  EXPECT_EQ(root->getChild(-1), nullptr);
  EXPECT_EQ(root->getChild(2), nullptr);
  EXPECT_EQ(c->getIndex(), 3);
  EXPECT_TRUE(c->getDescendants().empty());
  // The expected order is level by level: a and b, then c, although c is a child of a. A
  // depth-first walk would give a, c, b.
  const std::vector<AvJoint*> all = root->getDescendants();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], a);
  EXPECT_EQ(all[1], b);
  EXPECT_EQ(all[2], c);
  EXPECT_EQ(root->getSkeleton(), nullptr);  // a plain skeleton is not a scriptable one
}

TEST(AvJointTest, ObjectNameIsTheJointName) {
  AvJoint j;
  j.setName("l_wrist");
  EXPECT_EQ(j.name(), "l_wrist");
  EXPECT_EQ(j.getName(), "l_wrist");
}

TEST(AvJointTest, UseFlagsAndNotifications) {
  CountingSkeleton sk;
  AvJoint* j = av(sk.add_joint(SkJoint::TypeQuat));
  j->setUseRotation(true);
  EXPECT_TRUE(j->isUseRotation());
  EXPECT_TRUE(j->isUsePosition(0));  // limited (to 0): frozen
  j->setUsePosition(0, false);
  EXPECT_FALSE(j->isUsePosition(0));
  EXPECT_FALSE(j->isUsePosition(3));
  // Taken just before the out-of-range call, so the comparison covers that call alone: index 3 is
  // past x, y and z and must not notify.
  const int before = sk.changes;
  j->setUsePosition(3, true);
  EXPECT_EQ(sk.changes, before);
  sk.make_active_channels();
  EXPECT_EQ(sk.channels().size(), 2);  // XPos and Quat
  // The count is a running total: 2 now, 3 once the child is attached, 4 after the offset is set.
  // A notifying call added earlier would shift the later figures.
  EXPECT_EQ(sk.changes, 2);

  AvJoint* child = new AvJoint;
  j->addChild(child);
  sk.joints().push_back(child);
  EXPECT_EQ(child->getParent(), j);
  EXPECT_EQ(child->skeleton(), &sk);
  EXPECT_EQ(sk.changes, 3);
  j->setOffset(GmVec(1, 2, 3));
  EXPECT_EQ(j->getOffset(), GmVec(1, 2, 3));
  EXPECT_EQ(sk.changes, 4);
}

TEST(AvJointTest, PoseQueries) {
  SkSkeleton sk;
  AvJoint* root = av(sk.add_joint(SkJoint::TypeQuat));
  AvJoint* j = av(sk.add_joint(SkJoint::TypeQuat));
  root->setOffset(GmVec(0, 1, 0));
  j->setOffset(GmVec(0, 2, 0));
  j->setUsePosition(0, false);
  j->pos()->value(0, 0.5f);
  j->setUseRotation(true);
  const GmQuat q(GmVec(0, 0, 1), 0.5f);
  j->quat()->value(q);
  EXPECT_EQ(j->getPosition(), GmVec(0.5f, 0, 0));
  EXPECT_NEAR(j->getQuaternion().z, q.z, 1e-6);
  root->update_gmat();
  // Element 13 is the y translation: the root's offset 1 plus this joint's 2 gives 3 globally, and
  // 2 locally.
  EXPECT_NEAR(j->getMatrixGlobal()[13], 3, 1e-6);
  EXPECT_NEAR(j->getMatrixLocal()[13], 2, 1e-6);

  // The transform reports the global matrix as it stands, without updating it.
  j->pos()->value(0, 4);
  const AvTransform& t = j->getGlobalTransform();
  EXPECT_NEAR(t.translation.x, 0.5f, 1e-6);
  EXPECT_NEAR(t.rotation.z, q.z, 1e-6);
  j->setGlobalTransform(AvTransform());
  EXPECT_NEAR(j->getGlobalTransform().translation.x, 0.5f, 1e-6);
}

TEST(AvJointTest, PrePostRotationAndLocalCenter) {
  SkSkeleton sk;
  AvJoint* root = av(sk.add_joint(SkJoint::TypeQuat));
  EXPECT_EQ(root->getPrerotation().w, 1);
  const GmQuat q(GmVec(1, 0, 0), 0.25f);
  root->setPostrotation(q);
  EXPECT_NEAR(root->getPostrotation().x, q.x, 1e-6);
  EXPECT_EQ(root->getPrerotation().w, 1);

  root->calculateLocalCenter();
  EXPECT_EQ(root->getLocalCenter(), GmVec());
  av(sk.add_joint(SkJoint::TypeQuat, 0))->setOffset(GmVec(0, 2, 0));
  av(sk.add_joint(SkJoint::TypeQuat, 0))->setOffset(GmVec(0, 0, 4));
  root->calculateLocalCenter();
  // The child offsets (0, 2, 0) and (0, 0, 4) have the mean (0, 1, 2); the center is half of that,
  // midway between the joint and the mean.
  EXPECT_EQ(root->getLocalCenter(), GmVec(0, 0.5f, 1));
  root->setMass(3);
  EXPECT_EQ(root->getMass(), 3);
}
