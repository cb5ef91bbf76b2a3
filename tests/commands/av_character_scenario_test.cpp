#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../scene/pawn_test_support.h"
#include "av_motion_command_fixture.h"
#include "gm/gm_quat.h"
#include "scene/av_character.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_joint_quat.h"

namespace {

// A .seq file run through the frame loop: it creates and places two characters, shows a motion
// frame on one and removes the other.
class CharacterScenarioTest : public AvMotionCommandTest {
 protected:
  void SetUp() override {
    AvMotionCommandTest::SetUp();
    scene->setCharacterListener(&listener);
  }
  TraceListener listener;
};

TEST_F(CharacterScenarioTest, SequenceCreatesPlacesAnimatesAndRemovesCharacters) {
  scene->getAssetManager()->addSkeleton(makeSkeleton("walker.sk"));
  AvMotion* wave = addMotion("wave");

  ASSERT_EQ(manager->execute("seq two_characters begin"), 0);
  frames(0.0, 1.0, 0.05);

  EXPECT_EQ(scene->getCharacterNames(), std::vector<std::string>{"bob"});
  EXPECT_EQ(scene->getPawnNames(), std::vector<std::string>{"bob"});
  const auto has = [&](const std::string& call) {
    return std::count(listener.calls.begin(), listener.calls.end(), call);
  };
  EXPECT_GE(has("CharacterCreate bob man"), 1);
  EXPECT_GE(has("CharacterCreate ann woman"), 1);
  EXPECT_GE(has("CharacterDelete ann"), 1);
  EXPECT_EQ(has("CharacterDelete bob"), 0);
  EXPECT_EQ(activeCount(), 0);

  // Read at a time no command has set, so that the values come from the skeleton.
  scene->getSimulationManager()->setTime(1.5);
  AvCharacter* bob = scene->getCharacter("bob");
  ASSERT_NE(bob, nullptr);
  float x, y, z, h, p, r;
  bob->get_world_offset(x, y, z, h, p, r);
  EXPECT_NEAR(x, 10.0f, 1e-4);
  EXPECT_NEAR(y, 0.0f, 1e-4);
  EXPECT_NEAR(z, -2.0f, 1e-4);
  EXPECT_NEAR(h, 90.0f, 1e-3);

  // Frame 2 of the motion: base at (3, 6, 9), the arm turned 20 degrees about z.
  SkJoint* base = bob->skeleton()->search_joint("base");
  SkJoint* arm = bob->skeleton()->search_joint("arm");
  ASSERT_NE(base, nullptr);
  ASSERT_NE(arm, nullptr);
  const float* frame2 = wave->posture(2);
  EXPECT_NEAR(base->pos()->value(0), frame2[0], 1e-4);
  EXPECT_NEAR(base->pos()->value(1), frame2[1], 1e-4);
  EXPECT_NEAR(base->pos()->value(2), frame2[2], 1e-4);
  const GmQuat expected(frame2[7], frame2[8], frame2[9], frame2[10]);
  const GmQuat actual = arm->quat()->value();
  EXPECT_NEAR(std::abs(actual.w * expected.w + actual.x * expected.x + actual.y * expected.y +
                       actual.z * expected.z),
              1.0f, 1e-5);
  EXPECT_GT(std::abs(actual.z), 0.1f);
}

}  // namespace
