#include "skeleton/sk_joint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "gm/gm.h"
#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_joint_swing_twist.h"
#include "skeleton/sk_skeleton.h"

namespace {

void expect_quat_near(const GmQuat& a, const GmQuat& b, float eps = 1e-5f) {
  // q and -q are the same rotation.
  const float s = (a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z) < 0 ? -1.0f : 1.0f;
  EXPECT_NEAR(a.w, s * b.w, eps);
  EXPECT_NEAR(a.x, s * b.x, eps);
  EXPECT_NEAR(a.y, s * b.y, eps);
  EXPECT_NEAR(a.z, s * b.z, eps);
}

}  // namespace

TEST(SkJointTest, NewJointHasNoDegreesOfFreedom) {
  SkSkeleton sk;
  sk.add_joint(SkJoint::TypeQuat);
  sk.make_active_channels();
  EXPECT_EQ(sk.channels().size(), 0);
  SkJoint* j = sk.root();
  EXPECT_EQ(j->index(), 0);
  EXPECT_EQ(j->rot_type(), SkJoint::TypeQuat);
  EXPECT_FALSE(j->quat()->active());
  for (int axis = 0; axis < 3; axis++) EXPECT_TRUE(j->pos()->frozen(axis));
}

TEST(SkJointTest, LimitedPositionClampsAndMarksChangesOnlyOnChange) {
  SkSkeleton sk;
  SkJoint* j = sk.add_joint(SkJoint::TypeQuat);
  j->pos()->setLimits(0, -1, 2);
  sk.update_global_matrices();
  ASSERT_TRUE(sk.global_matrices_uptodate());
  j->pos()->value(0, 5);
  EXPECT_FLOAT_EQ(j->pos()->value(0), 2);
  EXPECT_FALSE(sk.global_matrices_uptodate());
  sk.update_global_matrices();
  j->pos()->value(0, 2);
  EXPECT_TRUE(sk.global_matrices_uptodate());
  j->pos()->value(0, -4);
  EXPECT_FLOAT_EQ(j->pos()->value(0), -1);
}

TEST(SkJointTest, RotTypeOutsideTheTableGivesAQuaternion) {
  SkJoint j;
  j.rot_type(SkJoint::TypeEuler);
  ASSERT_NE(j.euler(), nullptr);
  j.rot_type(7);
  EXPECT_EQ(j.rot_type(), SkJoint::TypeQuat);
  EXPECT_EQ(j.euler(), nullptr);
  EXPECT_EQ(j.st(), nullptr);
}

TEST(SkJointTest, EulerTypesComposeInTheirOrder) {
  SkJoint j;
  j.rot_type(SkJoint::TypeEuler);
  SkJointEuler* e = j.euler();
  e->active(true);
  for (int axis = 0; axis < 3; axis++) e->limits(axis, false);
  e->value(1, GM_PIF / 2);
  expect_quat_near(e->value(), GmQuat(std::cos(GM_PIF / 4), 0, std::sin(GM_PIF / 4), 0));

  const GmQuat qx(GmVec(1, 0, 0), 0.3f), qy(GmVec(0, 1, 0), -0.7f), qz(GmVec(0, 0, 1), 1.1f);
  e->value(0, 0.3f);
  e->value(1, -0.7f);
  e->value(2, 1.1f);
  expect_quat_near(e->value(), qz * qx * qy);  // YXZ: y first
  e->type(SkJointEuler::TypeXYZ);
  expect_quat_near(e->value(), qz * qy * qx);
}

TEST(SkJointTest, EulerTypeZYFreezesX) {
  SkJoint j;
  j.rot_type(SkJoint::TypeEuler);
  SkJointEuler* e = j.euler();
  e->active(true);
  for (int axis = 0; axis < 3; axis++) e->limits(axis, false);
  e->value(0, 0.4f);
  e->value(2, 0.5f);
  e->type(SkJointEuler::TypeZY);
  EXPECT_EQ(e->angle(0), 0);
  EXPECT_TRUE(e->frozen(0));
  e->value(0, 1.0f);
  EXPECT_EQ(e->angle(0), 0);
  expect_quat_near(e->value(), GmQuat(GmVec(0, 0, 1), 0.5f));
}

TEST(SkJointTest, EulerLimitsClamp) {
  SkJoint j;
  j.rot_type(SkJoint::TypeEuler);
  SkJointEuler* e = j.euler();
  e->setLimits(0, -0.5f, 0.5f);
  EXPECT_TRUE(e->value(0, 2.0f));
  EXPECT_FLOAT_EQ(e->angle(0), 0.5f);
  EXPECT_FALSE(e->value(0, 0.5f));
}

TEST(SkJointTest, SwingIsProjectedOntoItsEllipse) {
  SkJoint j;
  j.rot_type(SkJoint::TypeSwingTwist);
  SkJointSwingTwist* st = j.st();
  st->swing_limits(1, 1);
  st->swing(4, 0);
  EXPECT_NEAR(st->swingx(), 1, 1e-5);
  EXPECT_NEAR(st->swingy(), 0, 1e-5);
  st->swing_limits(0, 5);
  EXPECT_FLOAT_EQ(st->ellipsex(), 0.00001f);
  EXPECT_FLOAT_EQ(st->ellipsey(), GM_PIF);
  // Narrowing the ellipse re-projects the stored swing.
  EXPECT_NEAR(st->swingx(), 0.00001f, 1e-5);
}

TEST(SkJointTest, TwistLimitsClampAndAreTakenInEitherOrder) {
  SkJoint j;
  j.rot_type(SkJoint::TypeSwingTwist);
  SkJointSwingTwist* st = j.st();
  EXPECT_TRUE(st->twist_frozen());
  st->twist_limits(0.5f, -0.25f);  // upper below lower
  EXPECT_FLOAT_EQ(st->twist_lower(), -0.25f);
  EXPECT_FLOAT_EQ(st->twist_upper(), 0.5f);
  st->twist(2);
  EXPECT_FLOAT_EQ(st->twist(), 0.5f);
  st->twist(-2);
  EXPECT_FLOAT_EQ(st->twist(), -0.25f);
  st->twist_limited(false);
  st->twist(2);
  EXPECT_FLOAT_EQ(st->twist(), 2);
}

TEST(SkJointTest, QuatToSwingTwist) {
  struct Row {
    GmQuat q;
    float sx, sy, twist;
    bool ok;
  };
  const Row rows[] = {
      {GmQuat(), 0, 0, 0, true},
      {GmQuat(0, 0, 0, 1), 0, 0, GM_PIF, true},
      {GmQuat(0, 1, 0, 0), GM_PIF, GM_PIF, 0, false},
      {GmQuat(GmVec(0.3f, -0.2f, 0)), 0.3f, -0.2f, 0, true},
      {GmQuat(-1, 0, 0, 0), 0, 0, 0, true},
  };
  for (const Row& r : rows) {
    float sx, sy, t;
    EXPECT_EQ(SkJointSwingTwist::quat_to_swing_twist(r.q, sx, sy, t), r.ok);
    EXPECT_NEAR(sx, r.sx, 1e-5);
    EXPECT_NEAR(sy, r.sy, 1e-5);
    EXPECT_NEAR(t, r.twist, 1e-5);
  }
  // Swing then twist composes back to the same rotation.
  const GmQuat q = GmQuat(GmVec(0.4f, 0.1f, 0)) * GmQuat(GmVec(0, 0, 1), 0.6f);
  float sx, sy, t;
  ASSERT_TRUE(SkJointSwingTwist::quat_to_swing_twist(q, sx, sy, t));
  expect_quat_near(GmQuat(GmVec(sx, sy, 0)) * GmQuat(GmVec(0, 0, 1), t), q);
}

TEST(SkJointTest, DirectQuaternionDrivesDerivedParts) {
  SkJoint j;
  j.rot_type(SkJoint::TypeSwingTwist);
  SkJointSwingTwist* st = j.st();
  st->active(true);
  st->twist_limited(false);
  const GmQuat q = GmQuat(GmVec(0.4f, 0.1f, 0)) * GmQuat(GmVec(0, 0, 1), 0.6f);
  st->value(q);
  expect_quat_near(st->value(), q);
  EXPECT_NEAR(st->twist(), 0.6f, 1e-5);
  expect_quat_near(st->value(), q);

  SkJoint k;
  k.rot_type(SkJoint::TypeEuler);
  SkJointEuler* e = k.euler();
  e->active(true);
  for (int axis = 0; axis < 3; axis++) e->limits(axis, false);
  const GmQuat r = GmQuat(GmVec(0, 0, 1), 0.2f) * GmQuat(GmVec(1, 0, 0), 0.3f) * GmQuat(GmVec(0, 1, 0), 0.4f);
  e->value(r);
  expect_quat_near(e->value(), r);
  EXPECT_NEAR(e->angle(0), 0.3f, 1e-5);
  EXPECT_NEAR(e->angle(1), 0.4f, 1e-5);
  EXPECT_NEAR(e->angle(2), 0.2f, 1e-5);
}

TEST(SkJointTest, PreAndPostRotationsWrapTheValue) {
  SkJoint j;
  SkJointQuat* q = j.quat();
  q->active(true);
  EXPECT_FALSE(q->has_prepost());
  const GmQuat p(GmVec(1, 0, 0), 0.5f), v(GmVec(0, 1, 0), 0.25f), post(GmVec(0, 0, 1), 0.125f);
  q->prerot(p);
  q->value(v);
  expect_quat_near(q->value(), p * v);
  q->postrot(post);
  // Set after the value was read: the pre-rotation must not be applied twice.
  expect_quat_near(q->value(), p * v * post);
  expect_quat_near(q->rawValue(), v);
  q->active(false);
  q->value(GmQuat());
  expect_quat_near(q->rawValue(), v);
}

TEST(SkJointTest, OwnValueIsTheRotationWithoutTheFixedParts) {
  // A quaternion part: the direct value, without base, pre- and post-rotation.
  SkJoint j;
  SkJointQuat* q = j.quat();
  q->active(true);
  const GmQuat v(GmVec(0, 1, 0), 0.25f);
  q->base(GmQuat(GmVec(1, 0, 0), 0.5f));
  q->prerot(GmQuat(GmVec(0, 0, 1), 0.3f));
  q->postrot(GmQuat(GmVec(1, 1, 0), 0.2f));
  q->value(v);
  expect_quat_near(q->ownValue(), v);

  // An Euler part posed by its angles after a direct value: the direct value is stale, the
  // angles (clamped to their limits) are what the joint shows.
  SkJoint k;
  k.rot_type(SkJoint::TypeEuler);
  SkJointEuler* e = k.euler();
  e->active(true);
  for (int axis = 0; axis < 3; axis++) e->limits(axis, false);
  e->limits(1, true);
  e->setLimits(1, -0.2f, 0.2f);
  e->value(GmQuat(GmVec(1, 0, 0), 0.7f));
  e->value(0, 0.0f);
  e->value(1, 0.6f);
  const GmQuat shown = e->value();
  expect_quat_near(e->ownValue(), shown);
  expect_quat_near(e->ownValue(), GmQuat(GmVec(0, 1, 0), 0.2f));
  expect_quat_near(e->rawValue(), GmQuat(GmVec(1, 0, 0), 0.7f));
}

TEST(SkJointTest, AlignNeedsAChild) {
  SkSkeleton sk;
  SkJoint* a = sk.add_joint(SkJoint::TypeQuat);
  a->quat()->align(0, GmVec(0, 1, 0));
  EXPECT_FALSE(a->quat()->has_prepost());
  SkJoint* b = sk.add_joint(SkJoint::TypeQuat);
  a->offset(GmVec(0, 0, 1));
  b->offset(GmVec(1, 0, 0));
  a->quat()->align(0, GmVec(0, 1, 0));
  ASSERT_TRUE(a->quat()->has_prepost());
  const GmVec mapped = GmVec(0, 1, 0) * a->quat()->prerot();
  EXPECT_NEAR(mapped.z, 1, 1e-5);
}

TEST(SkJointTest, GlobalMatricesComposeDownTheChain) {
  SkSkeleton sk;
  SkJoint* a = sk.add_joint(SkJoint::TypeQuat);
  SkJoint* b = sk.add_joint(SkJoint::TypeQuat);
  SkJoint* c = sk.add_joint(SkJoint::TypeQuat);
  a->offset(GmVec(0, 1, 0));
  b->offset(GmVec(1, 0, 0));
  c->offset(GmVec(1, 0, 0));
  a->quat()->active(true);
  a->quat()->value(GmQuat(GmVec(0, 0, 1), GM_PIF / 2));  // x turns into y
  sk.update_global_matrices();
  const GmVec pc = c->gmat().get_translation();
  EXPECT_NEAR(pc.x, 0, 1e-5);
  EXPECT_NEAR(pc.y, 3, 1e-5);
  // Against the toolkit's general product.
  const GmMat expected = c->lmat() * b->lmat() * a->lmat();
  for (int i = 0; i < 16; i++) EXPECT_NEAR(c->gmat()[i], expected[i], 1e-5) << i;

  // A position change rewrites the translation only.
  a->pos()->limits(0, false);
  a->pos()->value(0, 2);
  sk.update_global_matrices();
  EXPECT_NEAR(c->gmat().get_translation().x, 2, 1e-5);
}

TEST(SkJointTest, UpdateGmatUpTouchesOnlyTheChain) {
  SkSkeleton sk;
  SkJoint* root = sk.add_joint(SkJoint::TypeQuat);
  SkJoint* mid = sk.add_joint(SkJoint::TypeQuat);
  SkJoint* leaf = sk.add_joint(SkJoint::TypeQuat);
  SkJoint* other = sk.add_joint(SkJoint::TypeQuat, 0);
  for (SkJoint* j : sk.joints()) j->offset(GmVec(0, 1, 0));
  leaf->update_gmat_up();
  EXPECT_TRUE(root->lmat_uptodate());
  EXPECT_TRUE(mid->lmat_uptodate());
  EXPECT_NEAR(leaf->gmat().get_translation().y, 3, 1e-6);
  EXPECT_FALSE(other->lmat_uptodate());

  std::vector<SkJoint*> stop{mid};
  mid->offset(GmVec(0, 2, 0));
  root->update_gmat(stop);
  EXPECT_NEAR(mid->gmat().get_translation().y, 3, 1e-6);
  EXPECT_NEAR(leaf->gmat().get_translation().y, 3, 1e-6);  // below the stop: not updated
}

// A refresh up the chain right after the skeleton's pass finds the matrices current; after any
// change since the pass it must work the chain out again. Each row changes something above the
// leaf (or takes the leaf out of the tree) between a pass and the leaf's refresh; the leaf's
// matrix must be that of the same skeleton given the change before its only pass.
TEST(SkJointTest, RefreshUpTheChainFollowsEveryChangeSinceThePass) {
  struct Row {
    const char* what;
    std::function<void(SkSkeleton&)> change;
    bool pass_again = false;
  };
  const std::vector<Row> rows = {
      {"nothing", [](SkSkeleton&) {}},
      {"root turned",
       [](SkSkeleton& sk) { sk.joints()[0]->quat()->value(GmQuat(GmVec(0, 0, 1), 0.4f)); }},
      {"middle moved", [](SkSkeleton& sk) { sk.joints()[1]->pos()->value(0, 0.25f); }},
      {"middle offset", [](SkSkeleton& sk) { sk.joints()[1]->offset(GmVec(0, 2, 1)); }},
      {"Euler angle", [](SkSkeleton& sk) { sk.joints()[2]->euler()->value(1, 0.3f); }},
      {"leaf relinked to the root",
       [](SkSkeleton& sk) {
         SkJoint* leaf = sk.joints()[3];
         std::vector<SkJoint*>& siblings = sk.joints()[2]->children();
         siblings.erase(std::find(siblings.begin(), siblings.end(), leaf));
         sk.joints()[0]->add_child(leaf);
         leaf->set_parent(sk.joints()[0]);
       }},
      // Out of the tree, the leaf is no longer in the pass's list, which still holds others.
      {"leaf taken out of the tree",
       [](SkSkeleton& sk) {
         SkJoint* leaf = sk.joints()[3];
         std::vector<SkJoint*>& siblings = sk.joints()[2]->children();
         siblings.erase(std::find(siblings.begin(), siblings.end(), leaf));
         leaf->set_parent(nullptr);
         sk.add_joint(SkJoint::TypeQuat, 0)->offset(GmVec(3, 0, 0));
       },
       true},
  };
  auto build = [](SkSkeleton& sk) {
    sk.add_joint(SkJoint::TypeQuat)->offset(GmVec(0, 1, 0));
    sk.add_joint(SkJoint::TypeQuat)->offset(GmVec(0, 1, 0));
    sk.add_joint(SkJoint::TypeEuler)->offset(GmVec(1, 0, 0));
    sk.add_joint(SkJoint::TypeQuat)->offset(GmVec(0, 0, 1));
    for (SkJoint* j : sk.joints()) j->quat()->active(true);
    sk.joints()[1]->pos()->limits(0, false);
    sk.joints()[2]->euler()->limits(1, false);
    sk.joints()[3]->quat()->value(GmQuat(GmVec(1, 0, 0), 0.2f));
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SkSkeleton passed, fresh;
    build(passed);
    build(fresh);
    passed.update_global_matrices();
    row.change(passed);
    row.change(fresh);
    // Another pass first where the leaf left the tree: the refresh then meets a current list in
    // which the leaf's old place is another joint's.
    if (row.pass_again) passed.update_global_matrices();
    passed.joints()[3]->update_gmat_up();
    fresh.update_global_matrices();
    SkJoint* leaf = passed.joints()[3];
    if (!leaf->parent()) fresh.joints()[3]->update_gmat_up();
    for (int i = 0; i < 16; i++) EXPECT_EQ(leaf->gmat()[i], fresh.joints()[3]->gmat()[i]) << i;
  }
}

TEST(SkJointTest, ResetsPositionAndRotation) {
  SkJoint j;
  j.pos()->limits(0, false);
  j.pos()->setLimits(1, 1, 3);
  j.pos()->value(0, 4);
  j.reset_position();
  EXPECT_EQ(j.pos()->value(0), 0);
  EXPECT_EQ(j.pos()->value(1), 1);  // limited axis: clamped

  j.rot_type(SkJoint::TypeSwingTwist);
  j.st()->active(true);
  j.st()->swing(0.3f, 0.1f);
  j.reset_rotation();
  EXPECT_EQ(j.st()->swingx(), 0);
}

// A plain quaternion part lives inside its joint and the other kinds apart: every change of
// kind, in each direction, leaves one working part that drives this joint's matrices.
TEST(SkJointTest, EveryChangeOfRotationKindLeavesOneWorkingPart) {
  SkSkeleton sk;
  SkJoint* root = sk.add_joint(SkJoint::TypeQuat);
  SkJoint* j = sk.add_joint(SkJoint::TypeSwingTwist, 0);
  j->offset(GmVec(0, 1, 0));
  const int kinds[] = {SkJoint::TypeQuat,  SkJoint::TypeEuler, SkJoint::TypeQuat,
                       SkJoint::TypeSwingTwist, SkJoint::TypeEuler, SkJoint::TypeSwingTwist,
                       SkJoint::TypeQuat,  SkJoint::TypeQuat,  SkJoint::TypeEuler};
  const GmQuat turn(GmVec(0, 0, 1), GM_PIF / 2);
  int previous = SkJoint::TypeSwingTwist;
  for (const int kind : kinds) {
    SCOPED_TRACE(kind);
    j->rot_type(kind);
    ASSERT_EQ(j->rot_type(), kind);
    EXPECT_EQ(j->euler() != nullptr, kind == SkJoint::TypeEuler);
    EXPECT_EQ(j->st() != nullptr, kind == SkJoint::TypeSwingTwist);
    SkJointQuat* part = j->quat();
    EXPECT_EQ(part->joint(), j);
    // A new part starts inactive; the same kind again keeps the part.
    EXPECT_EQ(part->active(), kind == previous);
    previous = kind;
    part->active(true);
    sk.update_global_matrices();
    part->value(turn);
    EXPECT_FALSE(sk.global_matrices_uptodate());
    sk.update_global_matrices();
    // The child's x axis turned onto the root's y axis, one unit up.
    EXPECT_NEAR(j->gmat()[0], 0.0f, 1e-6f);
    EXPECT_NEAR(j->gmat()[1], 1.0f, 1e-6f);
    EXPECT_NEAR(j->gmat()[13], 1.0f, 1e-6f);
    part->value(GmQuat());
  }
  EXPECT_EQ(root->quat()->joint(), root);
}

// A joint keeps the translation row of its local matrix while only its rotation changes. Each
// row changes, between two passes, something that row is made of (or the rotation part) along
// with a turn; the matrices must be those of the same skeleton given the final values before
// its first pass.
TEST(SkJointTest, LocalTranslationFollowsEveryChangeBetweenPasses) {
  struct Row {
    const char* what;
    std::function<void(SkJoint&)> change;
  };
  const std::vector<Row> rows = {
      {"turned only", [](SkJoint&) {}},
      {"offset", [](SkJoint& j) { j.offset(GmVec(0.5f, 2.0f, 0.0f)); }},
      {"position", [](SkJoint& j) { j.pos()->value(1, 0.75f); }},
      {"position clamped by new limits",
       [](SkJoint& j) {
         j.pos()->limits(1, true);
         j.pos()->setLimits(1, -0.25f, 0.25f);
       }},
      {"rotation kind",
       [](SkJoint& j) {
         j.rot_type(SkJoint::TypeEuler);
         j.quat()->active(true);
       }},
  };
  auto build = [](SkSkeleton& sk) {
    SkJoint* root = sk.add_joint(SkJoint::TypeQuat);
    SkJoint* mid = sk.add_joint(SkJoint::TypeQuat);
    sk.add_joint(SkJoint::TypeQuat)->offset(GmVec(1, 0, 0));
    root->offset(GmVec(0, 1, 0));
    mid->offset(GmVec(0, 1, 0));
    mid->pos()->limits(1, false);
    mid->pos()->value(1, 0.5f);
    for (SkJoint* j : sk.joints()) j->quat()->active(true);
    return mid;
  };
  const GmQuat turn(GmVec(0.3f, 0.2f, 0.9f), 0.7f);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SkSkeleton passed, fresh;
    SkJoint* mid = build(passed);
    SkJoint* fresh_mid = build(fresh);
    passed.update_global_matrices();
    for (SkJoint* j : {mid, fresh_mid}) {
      row.change(*j);
      j->quat()->value(turn);
    }
    passed.update_global_matrices();
    fresh.update_global_matrices();
    for (size_t k = 1; k < 3; k++) {
      for (int i = 0; i < 16; i++) {
        EXPECT_EQ(passed.joints()[k]->lmat()[i], fresh.joints()[k]->lmat()[i]) << k << " " << i;
        EXPECT_EQ(passed.joints()[k]->gmat()[i], fresh.joints()[k]->gmat()[i]) << k << " " << i;
      }
    }
  }
}

// What most joints never set is kept apart: unset it answers the defaults, and a copy of the
// skeleton carries what was set, a negative zero mass included.
TEST(SkJointTest, RarelySetValuesAnswerDefaultsAndSurviveACopy) {
  SkSkeleton source;
  SkJoint* plain = source.add_joint(SkJoint::TypeQuat);
  SkJoint* set = source.add_joint(SkJoint::TypeQuat);
  plain->name("plain");
  set->name("set");
  set->mass(-0.0f);
  set->kind(3);
  set->end_offset(GmVec(0, 2, 0));
  set->alt_name(2, "other");
  SkSkeleton copy(&source);
  for (SkSkeleton* sk : {&source, &copy}) {
    const SkJoint* p = sk->search_joint("plain");
    const SkJoint* s = sk->search_joint("set");
    ASSERT_TRUE(p && s);
    EXPECT_EQ(p->mass(), 0.0f);
    EXPECT_FALSE(std::signbit(p->mass()));
    EXPECT_EQ(p->kind(), 0);
    EXPECT_EQ(p->end_offset(), GmVec());
    EXPECT_EQ(p->alt_name(0), "");
    EXPECT_EQ(p->visgeo(), nullptr);
    EXPECT_TRUE(std::signbit(s->mass()));
    EXPECT_EQ(s->kind(), 3);
    EXPECT_EQ(s->end_offset(), GmVec(0, 2, 0));
    EXPECT_EQ(s->alt_name(1), "");
    EXPECT_EQ(s->alt_name(2), "other");
    EXPECT_EQ(sk->search_joint("other"), s);
  }
}

// The pose pass has an AVX loop beside the portable one (chosen where the processor has AVX):
// both must give the same local and global matrices, bit for bit, whatever is stale. Two
// skeletons alike, one per loop, go through frames that leave odd and even numbers of turned
// joints, translations, a first stale place in the middle, parents that are not the joint
// before, a rotation part with fixed turns, and a quaternion whose first row is zero.
TEST(SkJointTest, BothPosePassLoopsGiveTheSameMatricesBitForBit) {
  struct PassChoice {
    bool initial = SkJoint::avx_pose_pass();
    ~PassChoice() { SkJoint::avx_pose_pass(initial); }
  } restore;
  if (!SkJoint::avx_pose_pass(true)) GTEST_SKIP() << "no AVX on this processor";

  auto build = [](SkSkeleton& sk) {
    sk.add_joint(SkJoint::TypeQuat)->offset(GmVec(0, 1, 0));
    for (int i = 1; i < 13; i++) {
      // Limbs of three off a spine: every third joint hangs off the spine, not the joint before.
      const int parent = i % 3 == 1 ? (i == 1 ? 0 : i - 3) : -1;
      SkJoint* j = sk.add_joint(i == 5 ? SkJoint::TypeEuler : SkJoint::TypeQuat, parent);
      j->offset(GmVec(0.1f * float(i % 4), 0.3f, -0.05f * float(i)));
      j->quat()->active(true);
    }
    sk.root()->quat()->active(true);
    for (int axis = 0; axis < 3; axis++) sk.root()->pos()->limits(axis, false);
    sk.joints()[5]->quat()->prerot(GmQuat(GmVec(0, 0, 1), 0.4f));
  };
  auto turn = [](int frame, int k) {
    return GmQuat(GmVec(0.2f * float(k), 1.0f, 0.3f * float(frame)), 0.1f * float(k + frame));
  };
  using Frame = std::function<void(SkSkeleton&, int)>;
  const std::vector<std::pair<const char*, Frame>> frames = {
      {"every joint turned",
       [&](SkSkeleton& sk, int f) {
         for (SkJoint* j : sk.joints()) j->quat()->value(turn(f, j->index()));
       }},
      {"three turned from the middle",
       [&](SkSkeleton& sk, int f) {
         for (int k : {4, 7, 11}) sk.joints()[size_t(k)]->quat()->value(turn(f, k));
       }},
      {"root moved, two turned",
       [&](SkSkeleton& sk, int f) {
         sk.root()->pos()->value(0, 0.25f * float(f));
         sk.root()->pos()->value(2, -1.5f);
         for (int k : {2, 9}) sk.joints()[size_t(k)]->quat()->value(turn(f, k));
       }},
      {"an offset changed, nothing turned",
       [](SkSkeleton& sk, int f) { sk.joints()[8]->offset(GmVec(0.5f, float(f), 2)); }},
      {"a first row of zeros",
       [&](SkSkeleton& sk, int f) {
         const float zero_row[4] = {0, 0, 0.5f, 0.5f};  // not unit: 1 - 2yy - 2zz = 0, xy = xz = 0
         sk.joints()[3]->quat()->value(zero_row);
         sk.joints()[6]->quat()->value(turn(f, 6));
       }},
      {"the Euler joint alone",
       [](SkSkeleton& sk, int f) { sk.joints()[5]->euler()->value(1, 0.2f * float(f)); }},
  };
  SkSkeleton wide, portable;
  build(wide);
  build(portable);
  int f = 0;
  for (const auto& frame : frames) {
    SCOPED_TRACE(frame.first);
    ++f;
    frame.second(wide, f);
    frame.second(portable, f);
    SkJoint::avx_pose_pass(true);
    wide.update_global_matrices();
    SkJoint::avx_pose_pass(false);
    portable.update_global_matrices();
    for (size_t k = 0; k < wide.joints().size(); k++) {
      const SkJoint& a = *wide.joints()[k];
      const SkJoint& b = *portable.joints()[k];
      EXPECT_EQ(0, std::memcmp(a.lmat().e, b.lmat().e, sizeof(GmMat))) << "local " << k;
      EXPECT_EQ(0, std::memcmp(a.gmat().e, b.gmat().e, sizeof(GmMat))) << "global " << k;
    }
  }
  // The zero row is taken as no rotation by both.
  for (int i = 0; i < 12; i++) EXPECT_EQ(GmMat::id[i], wide.joints()[3]->lmat()[i]) << i;
}

// The pose pass does not store local matrices: lmat() works one out when asked after a change.
// Asked at any time, between passes or after one, on every kind of rotation part and on a joint
// without a skeleton, it must be the matrix of the joint's current values, bit for bit as the
// toolkit's conversion gives it, and the global matrices must follow.
TEST(SkJointTest, LocalMatrixIsThatOfTheCurrentValuesWhenAskedAnyTime) {
  auto expected_local = [](SkJoint& j) {
    GmMat m;
    j.quat()->value().get_mat(m);
    if (m[0] == 0 && m[1] == 0 && m[2] == 0) m.identity();
    for (int axis = 0; axis < 3; axis++) m[12 + axis] = j.offset()[axis] + j.pos()->value(axis);
    return m;
  };
  auto expect_current = [&](SkJoint& j, const char* when) {
    const GmMat expected = expected_local(j);
    EXPECT_EQ(0, std::memcmp(j.lmat().e, expected.e, sizeof(GmMat))) << when << " joint " << j.index();
  };
  SkSkeleton sk;
  SkJoint* root = sk.add_joint(SkJoint::TypeQuat);
  SkJoint* arm = sk.add_joint(SkJoint::TypeQuat, 0);
  SkJoint* elbow = sk.add_joint(SkJoint::TypeEuler, 1);
  SkJoint* wrist = sk.add_joint(SkJoint::TypeSwingTwist, 2);
  for (SkJoint* j : sk.joints()) {
    j->quat()->active(true);
    j->offset(GmVec(0.1f, 0.4f, -0.2f * float(j->index())));
    for (int axis = 0; axis < 3; axis++) j->pos()->limits(axis, false);
  }
  for (int axis = 0; axis < 3; axis++) elbow->euler()->limits(axis, false);
  root->pos()->value(1, 0.3f);
  arm->quat()->value(GmQuat(GmVec(0.2f, 1, 0.1f), 0.6f));

  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const GmQuat direct(GmVec(1, 0.5f, 0), 0.4f);
  const std::vector<Step> steps = {
      {"before any pass", [] {}},
      {"turned", [&] { arm->quat()->value(GmQuat(GmVec(0, 0, 1), 1.1f)); }},
      {"position moved", [&] { arm->pos()->value(0, -0.25f); }},
      {"offset changed", [&] { wrist->offset(GmVec(0, 0.7f, 0.05f)); }},
      {"Euler angle set", [&] { elbow->euler()->value(1, 0.35f); }},
      {"swing set", [&] { wrist->st()->swing(0.2f, -0.1f); }},
      {"Euler part given a direct value", [&] { elbow->quat()->value(direct); }},
      {"pre-rotation after a direct value",
       [&] {
         arm->quat()->value(direct);
         arm->quat()->prerot(GmQuat(GmVec(0, 1, 0), 0.3f));
       }},
      {"rotation kind changed",
       [&] {
         root->rot_type(SkJoint::TypeSwingTwist);
         root->st()->active(true);
         root->st()->twist_limited(false);
         root->st()->twist(0.5f);
       }},
      {"Euler and swing-twist joints moved, one after its kind changed",
       [&] {
         root->pos()->value(2, 0.15f);
         elbow->pos()->value(0, 0.05f);
         wrist->pos()->value(1, -0.3f);
       }},
      {"kind changed back to a quaternion, moved",
       [&] {
         root->rot_type(SkJoint::TypeQuat);
         root->quat()->active(true);
         root->pos()->value(0, 0.2f);
       }},
      {"a first row of zeros", [&] {
         const float zero_row[4] = {0, 0, 0.5f, 0.5f};
         arm->quat()->value(zero_row);
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    for (SkJoint* j : sk.joints()) expect_current(*j, "between passes");
    sk.update_global_matrices();
    for (SkJoint* j : sk.joints()) {
      expect_current(*j, "after the pass");
      EXPECT_TRUE(j->lmat_uptodate());
      EXPECT_EQ(j, j->pos()->joint());
      const GmMat product = j->parent() ? j->lmat() * j->parent()->gmat() : j->lmat();
      for (int i = 0; i < 16; i++) EXPECT_NEAR(j->gmat()[i], product[i], 1e-5f) << j->index() << " " << i;
    }
  }
  // A direct value given while the part had no fixed turns stays its raw value after one.
  SkJoint alone;
  alone.quat()->active(true);
  alone.quat()->value(direct);
  alone.quat()->base(GmQuat(GmVec(1, 0, 0), 0.2f));
  alone.quat()->value();
  EXPECT_EQ(0, std::memcmp(&alone.quat()->rawValue(), &direct, sizeof(GmQuat)));
  alone.quat()->base(GmQuat());
  alone.quat()->value();
  EXPECT_EQ(0, std::memcmp(&alone.quat()->value(), &direct, sizeof(GmQuat)));
  alone.quat()->value(GmQuat());

  alone.quat()->active(true);
  alone.offset(GmVec(1, 2, 3));
  expect_current(alone, "a joint without a skeleton");
  alone.quat()->value(direct);
  expect_current(alone, "a joint without a skeleton, turned");
  alone.pos()->limits(2, false);
  alone.pos()->value(2, 0.5f);
  expect_current(alone, "a joint without a skeleton, moved");
  alone.update_lmat();
  EXPECT_TRUE(alone.lmat_uptodate());
  expect_current(alone, "a joint without a skeleton, updated");
}
