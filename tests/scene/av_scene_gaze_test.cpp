/*
 * Runs the gaze controller in a scene and measures where bob's left eye points. SetUp gives bob a
 * skeleton and a speed setting, then attaches the controller to his tree; run steps frames, and
 * eye_error compares the line of sight with a target point. Targets are a pawn's name or a joint,
 * and the tests remove the pawn in mid-run to see that the eyes keep the last point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_gaze.h"
#include "controllers/me_ct_gaze_skeleton.h"
#include "pawn_test_support.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"

namespace {

class SceneGazeTest : public PawnSceneTest {
 protected:
  void SetUp() override {
    PawnSceneTest::SetUp();
    bob = scene->createCharacter("bob", "");
    // Skeleton and attribute come before init, which reads both: the joints it finds become active
    // and the speed is taken over.
    bob->setSkeleton(me_ct_gaze_skeleton());
    bob->createDoubleAttribute("gaze.speedEyes", 2000.0, false, "gaze", 0, false, false, false, "");
    gaze = new MeCtGaze;
    gaze->init(MeCtGaze::KeyEyes, MeCtGaze::KeyEyes, bob);
    bob->ct_tree_root()->addController(gaze, MeControllerTreeRoot::kAppend);
  }
  void TearDown() override {
    scene->removeAllCharacters();
    scene->removeAllPawns();
    PawnSceneTest::TearDown();
  }

  void run(double seconds) {
    // Thirty frames a second, cut to whole frames: run(0.5) makes 15 steps. The time carries on
    // from one call to the next, so the clock does not jump back.
    for (int i = 0; i < int(seconds * 30.0); i++) step(time += 1.0 / 30.0);
  }

  // Degrees between bob's left eye's line of sight and the direction to the point.
  double eye_error(const GmVec& point) {
    SkSkeleton* skeleton = bob->getSkeleton();
    skeleton->update_global_matrices();
    const GmMat& m = skeleton->search_joint("eyeball_left")->gmat();
    // Elements 8 to 10 hold the eye's third axis in global coordinates, taken here as the line of
    // sight.
    const GmVec f(m.e[8], m.e[9], m.e[10]);
    const GmVec d = point - m.get_translation();
    const GmVec c = cross(f, d);
    // The arctangent of cross length over dot product needs no unit vectors and stays exact for
    // small angles, where an arccosine loses precision. A point straight ahead gives 0, one at
    // right angles 90.
    return std::atan2(double(c.len()), double(dot(f, d))) * 57.29577951308232;
  }

  AvCharacter* bob = nullptr;
  MeCtGaze* gaze = nullptr;
  double time = 0.0;
};

TEST_F(SceneGazeTest, InitReadsTheCharactersSettingsAndSkeleton) {
  EXPECT_FLOAT_EQ(gaze->joint(MeCtGaze::EyeballLeft).speed, 2000.0f);
  // The fixture creates no attribute for the head's speed, so this is the controller's default.
  EXPECT_FLOAT_EQ(gaze->head_speed(), 5000.0f);
  EXPECT_TRUE(gaze->joint(MeCtGaze::EyeballLeft).active) << "the eyeballs were found";
}

TEST_F(SceneGazeTest, EyesFollowAPawnByNameAndHoldWhenItGoes) {
  AvPawn* ball = scene->createPawn("ball");
  ball->setPosition(GmVec(60.0f, 170.0f, 120.0f));
  ASSERT_TRUE(gaze->set_target_pawn("ball", 0, 0, 0));
  run(0.5);
  EXPECT_LT(eye_error(GmVec(60.0f, 170.0f, 120.0f)), 0.5);

  ball->setPosition(GmVec(-40.0f, 150.0f, 100.0f));
  run(0.5);
  EXPECT_LT(eye_error(GmVec(-40.0f, 150.0f, 100.0f)), 0.5);

  scene->removePawn("ball");
  run(0.5);
  // The pawn is gone, so the eyes must still rest on its last position.
  EXPECT_LT(eye_error(GmVec(-40.0f, 150.0f, 100.0f)), 0.5);
  int lines = 0;
  for (const std::string& line : listener.lines)
    if (line.find("target pawn 'ball' not found") != std::string::npos) lines++;
  // About 15 frames ran without the target, yet the message may appear only once.
  EXPECT_EQ(lines, 1);

  // A new pawn of that name is picked up.
  scene->createPawn("ball")->setPosition(GmVec(0.0f, 163.0f, 200.0f));
  run(0.5);
  EXPECT_LT(eye_error(GmVec(0.0f, 163.0f, 200.0f)), 0.5);
}

TEST_F(SceneGazeTest, AJointTargetOutlivesItsPawn) {
  AvPawn* box = scene->createPawn("box");
  box->setPosition(GmVec(30.0f, 160.0f, 90.0f));
  // A few frames first, so that the box's joint has moved to the position set above before it
  // becomes the target.
  run(0.1);
  SkJoint* joint = box->getSkeleton()->search_joint("world_offset");
  ASSERT_NE(joint, nullptr);
  ASSERT_TRUE(gaze->set_target_joint(joint, 0, 0, 0));
  run(0.5);
  EXPECT_LT(eye_error(GmVec(30.0f, 160.0f, 90.0f)), 0.5);
  // The joint goes with the box's skeleton, so the controller must have kept the point itself
  // instead of reading the joint again.
  scene->removePawn("box");
  run(0.5);
  EXPECT_LT(eye_error(GmVec(30.0f, 160.0f, 90.0f)), 0.5);
}

}  // namespace
