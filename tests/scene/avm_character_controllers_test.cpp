/*
 * Checks links between a character, its scene and single controllers that are set up by hand
 * instead of by the full character initialisation. The tests create the controllers themselves and
 * follow the reference counts, or prepare attributes and joints first and see what a controller
 * picks up from them.
 */
#include <gtest/gtest.h>

#include "controllers/kinect_processor.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_data_receiver.h"
#include "controllers/me_ct_eyelid_regulator.h"
#include "gm/double_attribute.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene_test_support.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

namespace {

// Builds a base joint with two eyeballs whose rest rotations differ, so that a mix-up of left and
// right can be noticed.
AvSkeleton* eyeSkeleton(const GmQuat& leftRest, const GmQuat& rightRest) {
  auto* s = new AvSkeleton;
  s->setName("eyes.sk");
  SkJoint* root = s->add_joint(SkJoint::TypeQuat, -1);
  root->name("base");
  for (const char* name : {"eyeball_left", "eyeball_right"}) {
    SkJoint* eye = s->add_joint(SkJoint::TypeQuat, 0);
    eye->name(name);
    eye->quat()->active(true);
    // Index 8 is the first letter after "eyeball_", so 'l' selects the left rest rotation.
    eye->quat()->prerot(name[8] == 'l' ? leftRest : rightRest);
  }
  // Comes after the joints are configured, because the channels are collected from what is active
  // at that point.
  s->make_active_channels();
  return s;
}

TEST_F(SceneTest, TheSceneOwnsOneKinectProcessorAcrossResets) {
  AvScene* scene = AvScene::getScene();
  ASSERT_NE(scene->getKinectProcessor(), nullptr);
  EXPECT_EQ(scene->getKinectProcessor()->getJointName(15), "l_forefoot");
  scene->reset();
  EXPECT_NE(scene->getKinectProcessor(), nullptr);
}

TEST_F(SceneTest, ACharacterHoldsItsDataReceiver) {
  AvScene* scene = AvScene::getScene();
  AvCharacter* character = scene->createCharacter("ann", "");
  ASSERT_NE(character, nullptr);
  EXPECT_EQ(character->getDataReceiver(), nullptr);
  auto* receiver = new MeCtDataReceiver(character->skeleton());
  character->ct_tree_root()->addController(receiver, MeControllerTreeRoot::kAppend);
  character->setDataReceiver(receiver);
  EXPECT_EQ(character->getDataReceiver(), receiver);
  // The character's reference keeps the receiver alive whatever the tree does with it.
  EXPECT_EQ(receiver->getref(), 2);
  // Setting the same receiver again must neither add a reference nor release the one held.
  character->setDataReceiver(receiver);
  EXPECT_EQ(receiver->getref(), 2);
  scene->removeCharacter("ann");
  EXPECT_EQ(scene->getCharacter("ann"), nullptr);
}

TEST_F(SceneTest, AnEyelidRegulatorInitialisedWithACharacterReadsItsSettingsAndEyes) {
  AvScene* scene = AvScene::getScene();
  AvCharacter* character = scene->createCharacter("bob", "");
  const GmQuat leftRest(GmVec(1, 0, 0), 0.1f);
  const GmQuat rightRest(GmVec(1, 0, 0), -0.1f);
  ASSERT_EQ(character->init(eyeSkeleton(leftRest, rightRest)), 0);
  // The attributes and the skeleton must be in place before the regulator's init, which reads
  // both.
  character->createDoubleAttribute("eyelid.closeAngle", 42.0, true, "eyelid", 0, false, false,
                                   false, "");
  character->createDoubleAttribute("eyelid.blinkPeriodMax", 11.0, true, "eyelid", 0, false, false,
                                   false, "");
  auto* regulator = new MeCtEyeLidRegulator;
  regulator->ref();
  regulator->init(character);
  EXPECT_EQ(regulator->upper_left().close_angle(), 42.0f);
  EXPECT_EQ(regulator->period_max(), 11.0f);
  // Settings the character lacks keep the regulator's defaults.
  EXPECT_EQ(regulator->period_min(), 4.0f);
  EXPECT_EQ(regulator->upper_left().base_angle(), -30.0f);
  EXPECT_FLOAT_EQ(regulator->left_prerotation().w, leftRest.w);
  // The two rotations turn opposite ways about X, so the sign of x tells the right one from the
  // left.
  EXPECT_FLOAT_EQ(regulator->right_prerotation().x, rightRest.x);
  regulator->unref();
}

}  // namespace
