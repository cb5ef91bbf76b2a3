// Behaviour sets kept by name in the scene's manager, and the behaviour descriptions' defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../commands/av_command_test_fixture.h"
#include "bml/av_behavior_set.h"
#include "bml/av_behavior_set_manager.h"
#include "scene/av_behavior.h"
#include "scene/av_scene.h"

namespace {

std::vector<std::string> namesOf(const AvBehaviorSetManager& manager) {
  std::vector<std::string> names;
  for (const auto& entry : manager.getBehaviorSets()) names.push_back(entry.first);
  return names;
}

TEST(AvBehaviorSetManager, CreateAddAndRemoveKeepOneSetPerName) {
  AvBehaviorSetManager manager;
  AvBehaviorSet* first = manager.createBehaviorSet("greet");
  first->setScript("greet.py");
  AvBehaviorSet* second = manager.createBehaviorSet("greet");
  EXPECT_EQ(manager.getNumBehaviorSets(), 1);
  EXPECT_EQ(manager.getBehaviorSet("greet"), second);
  EXPECT_EQ(second->getName(), "greet");
  EXPECT_EQ(second->getScript(), "");

  // Added under a taken name: the old set goes; the added one keeps its own name.
  auto* added = new AvBehaviorSet;
  added->setName("other name");
  manager.addBehaviorSet("greet", added);
  EXPECT_EQ(manager.getBehaviorSet("greet"), added);
  EXPECT_EQ(added->getName(), "other name");
  // The registered set again under its own name stays.
  manager.addBehaviorSet("greet", added);
  EXPECT_EQ(manager.getBehaviorSet("greet"), added);
  EXPECT_EQ(manager.getNumBehaviorSets(), 1);
  // Under a second name it moves, so that it is never deleted twice.
  manager.addBehaviorSet("wave", added);
  EXPECT_EQ(namesOf(manager), std::vector<std::string>{"wave"});
  manager.addBehaviorSet("null", nullptr);
  EXPECT_EQ(manager.getNumBehaviorSets(), 1);

  manager.createBehaviorSet("Zed");
  manager.createBehaviorSet("apple");
  EXPECT_EQ(namesOf(manager), (std::vector<std::string>{"Zed", "apple", "wave"}));
  manager.removeBehaviorSet("nothing");
  EXPECT_EQ(manager.getNumBehaviorSets(), 3);
  manager.removeBehaviorSet("Zed");
  EXPECT_EQ(manager.getBehaviorSet("Zed"), nullptr);
  manager.removeAllBehaviorSets();
  EXPECT_EQ(manager.getNumBehaviorSets(), 0);
  // The manager's end deletes what it still holds (sanitizer builds check it).
  manager.createBehaviorSet("left at the end");
}

TEST(AvBehaviorDescriptions, KindsStartEmpty) {
  LocomotionBehavior locomotion;
  EXPECT_EQ(locomotion.getType(), "locomotion");
  EXPECT_EQ(locomotion.getLocomotionTarget(), GmVec(0, 0, 0));
  EXPECT_FALSE(locomotion.getReachTarget());
  GazeBehavior gaze;
  EXPECT_EQ(gaze.getType(), "gaze");
  EXPECT_FALSE(gaze.isFadingIn() || gaze.isFadingOut() || gaze.isFadedOut());
  EXPECT_EQ(SpeechBehavior().getType(), "speech");
  EXPECT_EQ(PostureBehavior().getType(), "posture");
  // Deleted through the base by the character, with the kind's own members.
  AvBehavior* behavior = new GazeBehavior;
  static_cast<GazeBehavior*>(behavior)->setGazeTarget("cup");
  behavior->setId("g1");
  EXPECT_EQ(behavior->getId(), "g1");
  delete behavior;
}

class AvBehaviorSetSceneTest : public AvCommandTest {};

TEST_F(AvBehaviorSetSceneTest, TheScenesManagerKeepsSetsUntilItCleansUp) {
  AvBehaviorSetManager* manager = scene->getBehaviorSetManager();
  ASSERT_NE(manager, nullptr);
  manager->createBehaviorSet("greet");
  EXPECT_EQ(scene->getBehaviorSetManager(), manager);
  EXPECT_NE(scene->getBehaviorSetManager()->getBehaviorSet("greet"), nullptr);
  AvScene::destroyScene();
  scene = AvScene::getScene();
  ASSERT_NE(scene->getBehaviorSetManager(), nullptr);
  EXPECT_EQ(scene->getBehaviorSetManager()->getNumBehaviorSets(), 0);
  EXPECT_NE(scene->getParser(), nullptr);
}

}  // namespace
