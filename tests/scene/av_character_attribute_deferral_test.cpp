#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../bench/bench_character_crowd.h"
#include "controllers/me_ct_breathing.h"
#include "gm/av_attribute.h"
#include "gm/av_attribute_group.h"
#include "gm/av_attribute_info.h"
#include "gm/av_attribute_manager.h"
#include "controllers/me_controller.h"
#include "controllers/me_controller_tree_root.h"

namespace {

// A character of the headline scene, set up as the crowd sets one up: its controllers read
// their settings off it, the host sets a copied setting, the gaze reads its own.
void setUpAsTheCrowdDoes(CharacterCrowd& crowd, AvCharacter* character) {
  AvScene* scene = crowd.scene;
  AvAssetManager* assets = scene->getAssetManager();
  ASSERT_EQ(character->initCharacter(assets->createSkeleton("bench.sk"),
                                     scene->getFaceDefinition("bench"),
                                     &scene->getGeneralParameters(), "bench"),
            0);
  character->setPosition(GmVec(100.0f, 0.0f, 50.0f));
  character->setBoolAttribute("breathing.useBlendChannels", true);
  auto* gaze = new MeCtGaze;
  gaze->init(character);
  character->getGazeScheduler()->schedule(gaze, 0.0, 1.0, 0.0f, 0.0f);
  for (int v = 0; v < kVisemes; v++)
    character->setViseme(visemeName(v).c_str(), 0.2f, 0.2f, 0.0);
}

// Two characters set up alike and run three frames: one looked at when created (its attributes
// made at once), one not.
std::pair<AvCharacter*, AvCharacter*> earlyAndLate(CharacterCrowd& crowd) {
  AvCharacter* early = crowd.scene->createCharacter("early", "bench");
  EXPECT_TRUE(early->hasAttribute("visible"));
  AvCharacter* late = crowd.scene->createCharacter("late", "bench");
  setUpAsTheCrowdDoes(crowd, early);
  setUpAsTheCrowdDoes(crowd, late);
  for (int i = 0; i < 3; i++) crowd.frame();
  return {early, late};
}

// Each attribute with its script text, metadata and who observes it (the character, or a
// controller by type), then the groups and the generation.
std::vector<std::string> everythingVisible(AvCharacter* character) {
  std::vector<std::string> view;
  for (const auto& entry : character->getAttributeList()) {
    const AvAttributeInfo* info = entry.second->getAttributeInfo();
    std::string line = entry.first + " " + entry.second->write() + " " + info->write() + " " +
                       (info->getGroup() ? info->getGroup()->getName() : "-") + " [" +
                       info->getDescription() + "]";
    for (AvObserver* observer : entry.second->getObservers()) {
      auto* controller = dynamic_cast<MeController*>(observer);
      line += observer == character ? " self"
              : controller          ? " " + controller->controller_type()
                                    : " ?";
    }
    view.push_back(line);
  }
  for (AvAttributeGroup* group : character->getAttributeManager()->getAttributeGroups())
    view.push_back("group " + group->getName() + " " + std::to_string(group->getPriority()));
  view.push_back("generation " + std::to_string(character->attributeGeneration()));
  return view;
}

// Without steering, nothing in a character's set-up or frames looks at its own or its pawn's
// attributes: the copied controller settings it sets and reads are made at once, the rest wait
// through frames, and come out at the first look as those of a character whose attributes were
// all made at its creation, the settings' values and their controllers' state included.
TEST(CharacterAttributeDeferral, ACrowdCharactersOwnAttributesWaitAndComeOutAsMadeAtOnce) {
  CharacterCrowd crowd;
  ASSERT_EQ(crowd.scene->getCharacterSteering(), nullptr);
  auto [early, late] = earlyAndLate(crowd);

  EXPECT_TRUE(late->attributesDeferred());
  EXPECT_TRUE(late->getBoolAttribute("breathing.useBlendChannels"));
  EXPECT_TRUE(late->getBreathingController()->get_use_blend_channels());
  EXPECT_TRUE(late->attributesDeferred());

  const std::vector<std::string> expected = everythingVisible(early);
  EXPECT_EQ(everythingVisible(late), expected);
  EXPECT_FALSE(late->attributesDeferred());
  EXPECT_TRUE(early->getBreathingController()->get_use_blend_channels());
  EXPECT_DOUBLE_EQ(late->getDoubleAttribute("posX"), 100.0);
  late->setDoubleAttribute("posZ", 75.0);
  EXPECT_FLOAT_EQ(late->getPosition().z, 75.0f);
}

// The copies of the controllers' settings wait one by one: the crowd's set makes its own, a
// gaze's reads make none. A copy is observed by the controller of its slot when it was asked
// for, as one made at once is, even after that controller left the slot or was deleted; a
// rebuild of the standard controllers and the first full look find everything as on a
// character whose copies were all made at set-up.
TEST(CharacterAttributeDeferral, CopiedSettingsWaitByNameAndReachTheControllerOfTheirTime) {
  CharacterCrowd crowd;
  auto [early, late] = earlyAndLate(crowd);
  EXPECT_FALSE(early->hasWaitingCopies());
  EXPECT_TRUE(late->hasWaitingCopies());

  std::vector<MeCtBreathing*> replaced;
  for (AvCharacter* character : {early, late}) {
    SCOPED_TRACE(character->getName());
    MeCtBreathing* old = character->getBreathingController();
    old->ref();
    replaced.push_back(old);
    character->setBreathingController(new MeCtBreathing);
    character->setDoubleAttribute("breathing.bpm", 30.0);
    EXPECT_EQ(old->get_pending_bpm(), 30.0f);
    EXPECT_NE(character->getBreathingController()->get_pending_bpm(), 30.0f);
  }
  // Gone while the copies of its other settings might wait: none may name it.
  for (size_t i = 0; i < replaced.size(); i++) {
    AvCharacter* character = i == 0 ? early : late;
    character->ct_tree_root()->removeController(replaced[i]);
    replaced[i]->unref();
    character->setStringAttribute("breathing.motion", "none");
  }
  EXPECT_EQ(everythingVisible(late), everythingVisible(early));
  for (AvCharacter* character : {early, late}) {
    character->createStandardControllers();
    character->setDoubleAttribute("breathing.bpm", 20.0);
    EXPECT_EQ(character->getBreathingController()->get_pending_bpm(), 20.0f);
  }
  EXPECT_EQ(everythingVisible(late), everythingVisible(early));
}

}  // namespace
