#include "skeleton/sk_skeleton.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "gm/gm.h"
#include "gm/gm_box.h"
#include "gm/gm_input.h"
#include "gm/gm_model.h"
#include "motion_test_support.h"
#include "skeleton/parser_bvh.h"
#include "skeleton/av_joint.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_joint_swing_twist.h"
#include "skeleton/sk_motion.h"

namespace {

// base -> (l_hip, r_hip, spine -> head); all quaternion joints with active rotations.
void build_humanoid(SkSkeleton& sk) {
  const char* names[] = {"base", "l_hip", "r_hip", "spine", "head"};
  const int parents[] = {-1, 0, 0, 0, 3};
  const GmVec offsets[] = {GmVec(0, 1, 0), GmVec(0.1f, -0.1f, 0), GmVec(-0.1f, -0.1f, 0), GmVec(0, 0.2f, 0), GmVec(0, 0.3f, 0)};
  for (int i = 0; i < 5; i++) {
    SkJoint* j = i == 0 ? sk.add_joint(SkJoint::TypeQuat) : sk.add_joint(SkJoint::TypeQuat, parents[i]);
    j->name(names[i]);
    j->offset(offsets[i]);
    j->quat()->active(true);
  }
  sk.resetSearchJoint();
  sk.make_active_channels();
}

}  // namespace

TEST(SkSkeletonTest, AddJointBuildsAChainAndNewRoots) {
  SkSkeleton sk;
  EXPECT_EQ(sk.getName(), "noname");
  SkJoint* a = sk.add_joint(SkJoint::TypeQuat);
  SkJoint* b = sk.add_joint(SkJoint::TypeQuat);
  SkJoint* c = sk.add_joint(SkJoint::TypeQuat);
  EXPECT_EQ(sk.root(), a);
  EXPECT_EQ(b->parent(), a);
  EXPECT_EQ(c->parent(), b);
  EXPECT_EQ(c->index(), 2);
  EXPECT_NE(dynamic_cast<AvJoint*>(c), nullptr);
  SkJoint* d = sk.add_joint(SkJoint::TypeQuat, 3);  // index == count: a new root
  EXPECT_EQ(d->parent(), nullptr);
  EXPECT_EQ(sk.root(), d);
  EXPECT_EQ(sk.joints().size(), 4u);
}

// A joint added after an update has no global matrix yet: the next update must compute it.
TEST(SkSkeletonTest, AddedJointsAreIncludedInTheNextUpdate) {
  SkSkeleton sk;
  build_humanoid(sk);
  sk.update_global_matrices();
  ASSERT_TRUE(sk.global_matrices_uptodate());
  SkJoint* head = sk.search_joint("head");
  SkJoint* tip = sk.add_joint(SkJoint::TypeQuat, head->index());
  EXPECT_FALSE(sk.global_matrices_uptodate());
  sk.update_global_matrices();
  EXPECT_FLOAT_EQ(tip->gmat().e[13], 1.5f);  // y of base + spine + head
  EXPECT_FLOAT_EQ(tip->gmat().e[13], head->gmat().e[13]);

  sk.insert_new_root_joint(SkJoint::TypeQuat);
  EXPECT_FALSE(sk.global_matrices_uptodate());
}

TEST(SkSkeletonTest, NewRootAndBreadthFirstRenumbering) {
  SkSkeleton sk;
  SkJoint* a = sk.add_joint(SkJoint::TypeQuat);
  SkJoint* b = sk.add_joint(SkJoint::TypeQuat, 0);
  SkJoint* c = sk.add_joint(SkJoint::TypeQuat, 1);
  SkJoint* d = sk.add_joint(SkJoint::TypeQuat, 0);
  SkJoint* top = sk.insert_new_root_joint(SkJoint::TypeEuler);
  EXPECT_EQ(sk.joints().back(), top);
  EXPECT_EQ(a->parent(), top);
  EXPECT_EQ(top->num_children(), 1);
  sk.refresh_joints();
  // Breadth first: top, a, then a's children b and d, then b's child c.
  const SkJoint* expected[] = {top, a, b, d, c};
  ASSERT_EQ(sk.joints().size(), 5u);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(sk.joints()[size_t(i)], expected[i]) << i;
    EXPECT_EQ(sk.joints()[size_t(i)]->index(), i);
  }
}

TEST(SkSkeletonTest, RefreshDropsUnreachableJoints) {
  SkSkeleton sk;
  SkJoint* first = sk.add_joint(SkJoint::TypeQuat);
  SkJoint* orphan = sk.add_joint(SkJoint::TypeQuat, 5);  // a new root; the first is cut off
  sk.refresh_joints();
  ASSERT_EQ(sk.joints().size(), 1u);
  EXPECT_EQ(sk.joints()[0], orphan);
  // Still owned by the skeleton; linked back, it is listed again (and deleted once).
  orphan->add_child(first);
  first->set_parent(orphan);
  sk.refresh_joints();
  ASSERT_EQ(sk.joints().size(), 2u);
  EXPECT_EQ(sk.joints()[1], first);
}

TEST(SkSkeletonTest, SearchByNameAndAlternativeNames) {
  SkSkeleton sk;
  SkJoint* a = sk.add_joint(SkJoint::TypeQuat);
  SkJoint* b = sk.add_joint(SkJoint::TypeQuat);
  a->name("hips");
  b->name("spine");
  b->alt_name(1, "Spine1");
  EXPECT_EQ(sk.search_joint("hips"), a);
  EXPECT_EQ(sk.search_joint("Spine1"), b);
  EXPECT_EQ(sk.search_joint("HIPS"), nullptr);
  // No joint named "": the first joint has an empty first alternative name.
  EXPECT_EQ(sk.search_joint(""), a);
  b->name("chest");
  EXPECT_EQ(sk.search_joint("chest"), nullptr);  // maps are rebuilt only on request
  sk.resetSearchJoint();
  EXPECT_EQ(sk.search_joint("chest"), b);
  EXPECT_EQ(sk.linear_search_joint("chest"), b);
  EXPECT_EQ(sk.search_joint(nullptr), nullptr);
}

// Names of every order and shape: prefixes of one another, bytes past 0x7f, names given twice
// (the first joint in the list keeps a name), a name that is also another joint's alternative
// name (names come first), alternative names of several ranks.
TEST(SkSkeletonTest, SearchFindsTheFirstJointOfEachNameAmongMany) {
  SkSkeleton sk;
  const char* names[] = {"zeta", "arm", "ar", "arm1", "\xc3\xa9paule", "arm", "Arm", "", "b", "zeta"};
  std::vector<SkJoint*> joints;
  for (const char* n : names) {
    SkJoint* j = sk.add_joint(SkJoint::TypeQuat);
    j->name(n);
    joints.push_back(j);
  }
  joints[8]->alt_name(0, "hand");
  joints[9]->alt_name(0, "ar");    // names first: "ar" stays joints[2]
  joints[9]->alt_name(2, "hand");  // lower ranks first: "hand" stays joints[8]
  joints[3]->alt_name(1, "wrist");
  joints[6]->alt_name(1, "wrist");   // the first in the list keeps it
  const struct {
    const char* name;
    int joint;  // -1 for none
  } rows[] = {{"zeta", 0}, {"arm", 1}, {"ar", 2}, {"arm1", 3}, {"\xc3\xa9paule", 4}, {"Arm", 6},
              {"", 7},     {"b", 8},   {"hand", 8}, {"wrist", 3}, {"a", -1}, {"arm10", -1},
              {"\xc3", -1}, {"zz", -1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(sk.search_joint(row.name), row.joint < 0 ? nullptr : joints[size_t(row.joint)]);
  }
}

TEST(SkSkeletonTest, CopyConstructorRenumbersDepthFirstAndKeepsJointSetup) {
  SkSkeleton src;
  SkJoint* root = src.add_joint(SkJoint::TypeQuat);
  root->name("root");
  SkJoint* b = src.add_joint(SkJoint::TypeQuat, 0);
  b->name("b");
  SkJoint* c = src.add_joint(SkJoint::TypeEuler, 0);
  c->name("c");
  SkJoint* d = src.add_joint(SkJoint::TypeSwingTwist, 1);
  d->name("d");
  src.resetSearchJoint();

  root->pos()->limits(1, false);
  root->pos()->setLimits(2, 5, 5);  // frozen at 5
  root->quat()->active(true);
  root->quat()->prerot(GmQuat(GmVec(1, 0, 0), 0.3f));
  root->quat()->value(GmQuat(GmVec(0, 1, 0), 0.7f));
  const GmQuat root_value = root->quat()->value();
  SkJointEuler* e = c->euler();
  e->active(true);
  e->type(SkJointEuler::TypeXYZ);
  e->setLimits(0, -0.5f, 0.5f);
  e->limits(1, false);
  e->value(1, 0.25f);
  SkJointSwingTwist* st = d->st();
  st->active(true);
  st->swing_limits(0.5f, 0.75f);
  st->twist_limits(-0.2f, 0.4f);
  st->swing(0.1f, 0.2f);
  st->twist(0.3f);
  d->offset(GmVec(1, 2, 3));
  src.make_active_channels();

  SkSkeleton copy(&src);
  ASSERT_EQ(copy.joints().size(), 4u);
  // Depth first: root, b, d (b's child), c.
  const char* order[] = {"root", "b", "d", "c"};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(copy.joints()[size_t(i)]->name(), order[i]);
    EXPECT_EQ(copy.joints()[size_t(i)]->index(), i);
  }
  SkJoint* croot = copy.search_joint("root");
  EXPECT_FALSE(croot->pos()->limits(1));
  EXPECT_TRUE(croot->pos()->frozen(2));
  EXPECT_FLOAT_EQ(croot->pos()->value(2), 5);
  EXPECT_NEAR(croot->quat()->prerot().x, root->quat()->prerot().x, 1e-6);
  // The same rotation: the pre-rotation is applied once, not again on top of the value.
  EXPECT_NEAR(croot->quat()->value().w, root_value.w, 1e-6);
  EXPECT_NEAR(croot->quat()->value().x, root_value.x, 1e-6);
  EXPECT_NEAR(croot->quat()->value().y, root_value.y, 1e-6);

  SkJointEuler* ce = copy.search_joint("c")->euler();
  ASSERT_NE(ce, nullptr);
  EXPECT_EQ(ce->type(), SkJointEuler::TypeXYZ);
  EXPECT_TRUE(ce->limits(0));
  EXPECT_FLOAT_EQ(ce->upper_limit(0), 0.5f);
  EXPECT_FALSE(ce->limits(1));
  EXPECT_FLOAT_EQ(ce->angle(1), 0.25f);
  EXPECT_TRUE(ce->frozen(2));

  SkJointSwingTwist* cst = copy.search_joint("d")->st();
  ASSERT_NE(cst, nullptr);
  EXPECT_FLOAT_EQ(cst->ellipsex(), 0.5f);
  EXPECT_FLOAT_EQ(cst->ellipsey(), 0.75f);
  EXPECT_FLOAT_EQ(cst->twist_lower(), -0.2f);
  EXPECT_FLOAT_EQ(cst->twist_upper(), 0.4f);
  EXPECT_NEAR(cst->swingx(), 0.1f, 1e-6);
  EXPECT_NEAR(cst->twist(), 0.3f, 1e-6);
  EXPECT_EQ(copy.search_joint("d")->offset(), GmVec(1, 2, 3));

  // The same degrees of freedom (in the copy's joint order).
  ASSERT_EQ(copy.channels().size(), src.channels().size());
  for (int i = 0; i < src.channels().size(); i++)
    EXPECT_GE(copy.channels().search(src.channels().name(i), src.channels().type(i)), 0) << i;
  EXPECT_FALSE(copy.global_matrices_uptodate());
}

TEST(SkSkeletonTest, CopyKeepsIndicesAndLinkedChannels) {
  SkSkeleton src;
  build_humanoid(src);
  src.search_joint("spine")->index(40);
  SkSkeleton dst;
  dst.copy(&src);
  EXPECT_EQ(dst.search_joint("spine")->index(), 40);
  EXPECT_EQ(dst.channels().size(), src.channels().size());
  EXPECT_EQ(dst.channels().joint(0), dst.search_joint("base"));

  SkSkeleton empty, target;
  target.copy(&empty);  // logs and changes nothing
  EXPECT_EQ(target.root(), nullptr);
}

TEST(SkSkeletonTest, CopyOfAnEmptySkeletonIsEmpty) {
  SkSkeleton empty;
  empty.setName("blank");
  SkSkeleton copy(&empty);
  EXPECT_EQ(copy.root(), nullptr);
  EXPECT_TRUE(copy.joints().empty());
  EXPECT_EQ(copy.channels().size(), 0);
  EXPECT_EQ(copy.getName(), "blank");
}

TEST(SkSkeletonTest, GeometryIsSharedByCopies) {
  SkSkeleton src;
  SkJoint* j = src.add_joint(SkJoint::TypeQuat);
  GmModel* m = new GmModel;
  j->visgeo(m);
  {
    SkSkeleton copy(&src);
    EXPECT_EQ(copy.root()->visgeo(), m);
    EXPECT_EQ(m->getref(), 2);
  }
  EXPECT_EQ(m->getref(), 1);
}

TEST(SkSkeletonTest, BoundingBoxHeightsAndDirections) {
  SkSkeleton empty;
  EXPECT_TRUE(empty.getBoundingBox().empty());
  EXPECT_EQ(empty.getFacingDirection(), GmVec(0, 0, 1));

  SkSkeleton sk;
  build_humanoid(sk);
  const GmBox box = sk.getBoundingBox();
  EXPECT_NEAR(box.a.y, 0.9f, 1e-6);
  EXPECT_NEAR(box.b.y, 1.5f, 1e-6);
  EXPECT_NEAR(sk.getCurrentHeight(), 0.6f, 1e-6);
  EXPECT_NEAR(sk.getBaseHeight("head"), 0.6f, 1e-6);
  EXPECT_EQ(sk.getBaseHeight("nobody"), 0);
  const GmVec up = sk.boneGlobalDirection("spine", "head");
  EXPECT_NEAR(up.y, 1, 1e-6);
  EXPECT_EQ(sk.boneGlobalDirection("spine", "nobody"), GmVec());
  sk.updateGlobalMatricesZero();
  // Left hip at +x, right at -x: the character faces +z.
  const GmVec facing = sk.getFacingDirection();
  EXPECT_NEAR(facing.z, 1, 1e-5);
}

TEST(SkSkeletonTest, ClearJointValuesGoesToNeutral) {
  SkSkeleton sk;
  build_humanoid(sk);
  SkJoint* base = sk.root();
  base->pos()->setLimits(1, 0.5f, 2);
  base->pos()->value(1, 1.5f);
  base->pos()->setLimits(0, -2, -1);
  base->quat()->value(GmQuat(GmVec(0, 1, 0), 1));
  sk.clearJointValues();
  EXPECT_FLOAT_EQ(base->pos()->value(1), 0.5f);
  EXPECT_FLOAT_EQ(base->pos()->value(0), -1);
  EXPECT_FLOAT_EQ(base->quat()->value().w, 1);
  EXPECT_TRUE(sk.global_matrices_uptodate());
}

// One rest posture three ways: a .sk text, a BVH file and joints added in code. Each gives
// every joint the same zero pose, whether or not its builder stored one, and a skeleton posed
// before its zero pose is first read still gets the rest posture's.
TEST(SkSkeletonTest, EverySourceGivesTheSameZeroPose) {
  const std::string sk =
      "skeleton\nroot hips\n{ offset 0 90 0\n  channel XPos 0 free\n  channel YPos 0 free\n"
      "  channel ZPos 0 free\n  channel Quat\n"
      "  joint neck\n  { offset 0 40 5\n    channel Quat\n"
      "    joint eye\n    { offset 3 10 8\n      channel Quat\n    }\n  }\n}\nend\n";
  SkSkeleton fromSk;
  GmInput in(sk.c_str(), '#');
  ASSERT_TRUE(fromSk.loadSk(in));

  const std::string bvh =
      "HIERARCHY\nROOT hips\n{\n\tOFFSET 0 90 0\n\tCHANNELS 6 Xposition Yposition Zposition "
      "Zrotation Xrotation Yrotation\n\tJOINT neck\n\t{\n\t\tOFFSET 0 40 5\n\t\tCHANNELS 3 "
      "Zrotation Xrotation Yrotation\n\t\tJOINT eye\n\t\t{\n\t\t\tOFFSET 3 10 8\n\t\t\tCHANNELS 3 "
      "Zrotation Xrotation Yrotation\n\t\t\tEnd Site\n\t\t\t{\n\t\t\t\tOFFSET 0 1 0\n\t\t\t}\n"
      "\t\t}\n\t}\n}\nMOTION\nFrames: 1\nFrame Time: 0.1\n1 2 3 10 20 30 5 5 5 7 7 7\n";
  std::ifstream file(writeMotionTestFile("rest.bvh", bvh));
  SkSkeleton fromBvh;
  SkMotion motion;
  ASSERT_TRUE(ParserBVH::parse(fromBvh, motion, "rest", file, 1.0f, -1, 2000000));

  SkSkeleton inMemory;
  const struct {
    const char* name;
    int parent;
    GmVec offset;
  } joints[] = {{"hips", -1, GmVec(0, 90, 0)}, {"neck", 0, GmVec(0, 40, 5)}, {"eye", 1, GmVec(3, 10, 8)}};
  for (const auto& j : joints) {
    SkJoint* joint = inMemory.add_joint(SkJoint::TypeQuat, j.parent);
    joint->name(j.name);
    joint->offset(j.offset);
    joint->quat()->active(true);
  }
  // Posed before anything reads its zero pose.
  inMemory.search_joint("neck")->quat()->value(GmQuat(GmVec(1, 0, 0), 0.7f));
  motion.apply_frame(0);

  for (const char* name : {"hips", "neck", "eye"}) {
    SCOPED_TRACE(name);
    const GmMat& expected = fromSk.search_joint(name)->gmatZero();
    for (SkSkeleton* other : {&fromBvh, &inMemory}) {
      const GmMat& zero = other->search_joint(name)->gmatZero();
      for (int k = 0; k < 16; k++) EXPECT_NEAR(zero[k], expected[k], 1e-5f) << k;
    }
  }
  EXPECT_NEAR(fromSk.search_joint("eye")->gmatZero()[13], 140.0f, 1e-4f);
}
