// A character built on a real motion-capture skeleton reaches for a point in front of it with
// its reach engine alone (no example motions: the IK carries the arm).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pawn_test_support.h"
#include "scene/av_character.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "synthesis/body_motion_frame.h"
#include "synthesis/me_ct_reach_engine.h"
#include "synthesis/reach_context.h"
#include "synthesis/reach_motion_parameter.h"
#include "synthesis/reach_state.h"

namespace {

const char* const kBvhFile = "/usr/share/assimp/models/BVH/01_01.bvh";

// The character's pose as the engine takes it: the IK root's position and one rotation per
// IK-tree node.
BodyMotionFrame currentPose(MeCtReachEngine& engine, SkSkeleton* body) {
  BodyMotionFrame frame;
  const auto& nodes = engine.getIKScenario().nodes();
  SkJoint* root = body->search_joint(nodes.front()->name);
  for (int axis = 0; axis < 3; ++axis) frame.rootPos[axis] = root->pos()->value(axis);
  for (MeCtIKTreeNode* node : nodes) {
    SkJoint* joint = body->search_joint(node->name);
    frame.jointQuat.push_back(joint && joint->quat() ? joint->quat()->value() : GmQuat());
  }
  return frame;
}

}  // namespace

TEST_F(PawnSceneTest, ACaptureSkeletonReachesAPointInFrontOfIt) {
  if (!std::filesystem::exists(kBvhFile))
    GTEST_SKIP() << "assimp-testmodels is not installed: " << kBvhFile << " is missing";
  AvAssetManager* assets = scene->getAssetManager();
  ASSERT_EQ(assets->load_skeletons("/usr/share/assimp/models/BVH", 1.0), 0);
  AvSkeleton* skeleton = assets->createSkeleton("01_01.bvh");
  ASSERT_NE(skeleton, nullptr);
  AvJointMap map;
  ASSERT_TRUE(map.guessMapping(skeleton, false));
  map.applySkeleton(skeleton);
  AvCharacter* bob = scene->createCharacter("bob", "");
  ASSERT_EQ(bob->initCharacter(skeleton, nullptr, &scene->getGeneralParameters(), ""), 0);
  MeCtReachEngine* engine = bob->getReachEngine(MeCtReachEngine::Right);
  ASSERT_NE(engine, nullptr);
  engine->setFootIK(true);

  SkSkeleton* body = bob->skeleton();
  body->update_global_matrices();
  SkJoint* wrist = body->search_joint("r_wrist");
  SkJoint* shoulder = body->search_joint("r_shoulder");
  ASSERT_TRUE(wrist && shoulder);
  // The capture's unit is the motion library's 1/0.45 inch: 2 cm is 0.354 units.
  const float twoCentimetres = 2.0f / (2.54f / 0.45f);
  const float height = bob->getHeight();
  ASSERT_GT(height, 15.0f);
  const GmVec from = shoulder->gmat().get_translation();
  // A third of the height in front of the shoulder and a little below it, toward the hand's side.
  const GmVec goal = from + GmVec(-0.05f * height, -0.1f * height, 0.25f * height);

  ReachContext* ctx = engine->getContext();
  ctx->goal.setTargetTransform(AvTransform(GmQuat(), goal));
  ctx->startReach = true;
  const BodyMotionFrame pose = currentPose(*engine, body);
  int frames = 0;
  for (; frames < 600 && engine->getCurrentState()->stateName() != "Complete"; ++frames)
    engine->update(pose, frames / 30.0f, 1.0f / 30.0f);
  ASSERT_EQ(engine->getCurrentState()->stateName(), "Complete") << frames;
  for (int i = 0; i < 30; ++i) engine->update(pose, (frames + i) / 30.0f, 1.0f / 30.0f);

  // The result pose, checked on the engine's own copy of the skeleton from global matrices.
  SkJoint* reached =
      engine->getMotionParameter()->setMotionFrame(engine->getResultFrame(), "r_wrist");
  ASSERT_NE(reached, nullptr);
  const GmVec hand = reached->gmat().get_translation();
  EXPECT_LT((hand - goal).norm(), twoCentimetres)
      << "effector " << engine->effectorJoint()->name() << " at " << hand.x << " " << hand.y
      << " " << hand.z;
}
