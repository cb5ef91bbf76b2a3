// A character built from a real motion-capture skeleton, left alone: it breathes, blinks and
// holds its gaze on a pawn through its standard controllers only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "controllers/av_face_definition.h"
#include "controllers/me_ct_gaze.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/gm_mat.h"
#include "pawn_test_support.h"
#include "scene/av_character.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

namespace {

const char* const kBvhDirectory = "/usr/share/assimp/models/BVH";

struct Range {
  float low = 1e30f;
  float high = -1e30f;
  void add(float v) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
};

// Eyeballs in front of the head, as a character model has them; the capture has none.
void addEyes(AvSkeleton* skeleton) {
  SkJoint* head = skeleton->search_joint("skullbase");
  ASSERT_NE(head, nullptr);
  for (const char* name : {"eyeball_left", "eyeball_right"}) {
    SkJoint* eye = skeleton->add_joint(SkJoint::TypeQuat, head->index());
    eye->name(name);
    eye->offset(GmVec(name[8] == 'l' ? 1.2f : -1.2f, 3.0f, 3.0f));
    eye->quat()->active(true);
  }
  skeleton->resetSearchJoint();
  skeleton->make_active_channels();
}

GmVec globalPosition(SkJoint* joint) {
  const GmMat& m = joint->gmat();
  return GmVec(m[12], m[13], m[14]);
}

}  // namespace

TEST_F(PawnSceneTest, ACaptureSkeletonCharacterBreathesBlinksAndHoldsItsGaze) {
  const std::string file = std::string(kBvhDirectory) + "/01_01.bvh";
  if (!std::filesystem::exists(file))
    GTEST_SKIP() << "assimp-testmodels is not installed: " << file << " is missing";
  AvAssetManager* assets = scene->getAssetManager();
  ASSERT_EQ(assets->load_skeletons(kBvhDirectory, 1.0), 0);
  AvSkeleton* skeleton = assets->createSkeleton("01_01.bvh");
  ASSERT_NE(skeleton, nullptr);
  AvJointMap map;
  ASSERT_TRUE(map.guessMapping(skeleton, false));
  map.applySkeleton(skeleton);
  addEyes(skeleton);

  AvFaceDefinition face("bob");
  face.setViseme("blink", "");
  AvCharacter* bob = scene->createCharacter("bob", "doctor");
  ASSERT_EQ(bob->initCharacter(skeleton, &face, &scene->getGeneralParameters(), "doctor"), 0);
  bob->setBoolAttribute("breathing.useBlendChannels", true);

  // The pawn stands to the character's left, a little above its eyes, two metres ahead.
  setTime(0.0);
  scene->update();
  SkSkeleton* body = bob->skeleton();
  body->update_global_matrices();
  const GmVec eyes = globalPosition(body->search_joint("eyeball_left"));
  AvPawn* cup = scene->createPawn("cup");
  cup->setPosition(eyes + GmVec(25.0f, 8.0f, 80.0f));
  auto* gaze = new MeCtGaze;
  gaze->init(bob);
  ASSERT_TRUE(gaze->set_target_pawn("cup", 0.0f, 0.0f, 0.0f));
  bob->getGazeScheduler()->schedule(gaze, 0.0, MeCtScheduler2::BlendKey{0.0f, 1.0f},
                                    MeCtScheduler2::BlendKey{1.0f, 1.0f});

  Range breathX, breathY, blink;
  int blinks = 0;
  bool closed = false;
  SkJoint* breathJointX = body->search_joint("breathX");
  SkJoint* breathJointY = body->search_joint("breathY");
  SkJoint* blinkJoint = body->search_joint("blink");
  ASSERT_TRUE(breathJointX && breathJointY && blinkJoint);
  for (int frame = 1; frame <= 30 * 30; ++frame) {
    step(frame / 30.0);
    breathX.add(breathJointX->pos()->value(0));
    breathY.add(breathJointY->pos()->value(0));
    const float lid = blinkJoint->pos()->value(0);
    blink.add(lid);
    if (lid > 0.5f && !closed) ++blinks;
    closed = lid > 0.5f;
  }

  // Breaths move both channels, inside the joints' range.
  EXPECT_GT(breathX.high - breathX.low, 0.1f);
  EXPECT_GT(breathY.high - breathY.low, 0.1f);
  EXPECT_GE(breathX.low, -1000.0f);
  EXPECT_LE(breathX.high, 1000.0f);
  // Blinks close the lids and open them again, as weights in [0, 1]; the lids follow the eyes'
  // upward look, so they close from higher up and their weight peaks below 1.
  EXPECT_LT(blink.low, 0.05f);
  EXPECT_GT(blink.high, 0.6f);
  // One every four to eight seconds.
  EXPECT_GE(blinks, 3);
  EXPECT_LE(blinks, 8);
  EXPECT_GE(blink.low, 0.0f);
  EXPECT_LE(blink.high, 1.0f);

  // Both eyes look at the pawn.
  body->update_global_matrices();
  for (const char* name : {"eyeball_left", "eyeball_right"}) {
    SkJoint* eye = body->search_joint(name);
    const GmMat& m = eye->gmat();
    GmVec forward(m[8], m[9], m[10]);
    forward.normalize();
    GmVec toCup = cup->getPosition() - globalPosition(eye);
    toCup.normalize();
    const float degrees = std::acos(std::min(1.0f, dot(forward, toCup))) * 180.0f / 3.1415927f;
    EXPECT_LT(degrees, 3.0f) << name;
  }
}
