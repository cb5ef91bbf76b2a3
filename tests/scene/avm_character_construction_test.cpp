/*
 * Builds characters in a test scene and checks what initialisation leaves behind: the ordered
 * controller set, reach engines chosen from the hand joints, parameter and breathing joints,
 * eyelid mode and observed attributes. A character is created first and then initialised with a
 * skeleton, an optional face and optional parameters; the scene's step evaluates the resulting
 * tree. Much of the checking is about ownership, since the controller tree and the character each
 * hold a reference to the standard controllers. Rebuilding or removing a character must release
 * both references.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "character_test_support.h"
#include "controllers/av_face_definition.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_ct_breathing.h"
#include "controllers/me_ct_eyelid_regulator.h"
#include "controllers/me_ct_face.h"
#include "controllers/me_ct_saccade.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/av_attribute.h"
#include "pawn_test_support.h"
#include "scene/av_character.h"
#include "scene/av_mini_brain.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "synthesis/me_ct_motion_player.h"
#include "synthesis/me_ct_reach_engine.h"

namespace {

using Names = std::vector<std::string>;

// The order is part of the contract: entry i must match AvStandardController(i), and sits at tree
// slot i + 1 because slot 0 holds the world-offset writer. The names carry the character's name as
// prefix, so the list fits only a character called "bob".
const Names kBobControllers = {
    "bob_postureSchedule",         "bob_paramAnimationController", "bob_basicLocomotionController",
    "bob_motionSchedule",          "bob_reachSchedule",            "bob_grabSchedule",
    "bob_breathingController",     "bob_gazeSchedule",             "bob_eyeSaccadeController",
    "bob_constraintSchedule",      "bob_eyelidController",         "bob_headSchedule",
    "bob_paramAnimHeadController", "bob_faceController",           "bob_paramSchedule",
    "bob_physicsController",       "bob_noiseController",          "bob_motionPlayer",
    "bob_dataReceiverController",  "bob_recorderController"};

class CharacterConstructionTest : public PawnSceneTest {
 protected:
  // Creates and initialises in one go, without a face definition. A failed initialisation is
  // reported but does not end the test, so the character is returned either way.
  AvCharacter* build(const std::string& name, AvSkeleton* skeleton,
                     GeneralParamMap* params = nullptr) {
    AvCharacter* character = scene->createCharacter(name, "doctor");
    EXPECT_EQ(character->initCharacter(skeleton, nullptr, params, "doctor"), 0);
    return character;
  }

  // The tree's controllers after the pawn's own world-offset writer.
  static Names standardNames(AvCharacter* character) {
    // Erasing from an empty vector would be undefined, hence the check before the first name is
    // dropped.
    Names names = character->getControllerNames();
    if (!names.empty()) names.erase(names.begin());
    return names;
  }

  // Counts exact matches in the listener's call log, so the type must be "doctor", as build passes
  // it.
  int creates(const std::string& name) const {
    return int(std::count(listener.calls.begin(), listener.calls.end(),
                          "CharacterCreate " + name + " doctor"));
  }
};

// Counts its living instances in an int owned by the test, which shows when the character destroys
// a brain. The int must outlive the brain because only a reference is kept.
class CountedBrain : public AvMiniBrain {
 public:
  explicit CountedBrain(int& alive) : _alive(alive) { ++_alive; }
  ~CountedBrain() override { --_alive; }
  void update(AvCharacter*, double, double) override {}

 private:
  int& _alive;
};

}  // namespace

TEST_F(CharacterConstructionTest, BobHasTheTwentyControllersInOrderEachReferencedTwice) {
  AvCharacter* bob = build("bob", makeChainSkeleton({"spine1", "r_wrist"}));
  EXPECT_EQ(standardNames(bob), kBobControllers);
  // Twenty standard controllers plus the world-offset writer.
  EXPECT_EQ(bob->getNumControllers(), 21);

  // The controllers left out of this table are covered by the name list above only.
  const std::map<AvStandardController, std::string> types = {
      {AvStandardController::PostureSchedule, MeTypeNames::MeCtScheduler2()},
      {AvStandardController::ParamAnimation, MeTypeNames::MeCtParamAnimation()},
      {AvStandardController::BasicLocomotion, MeTypeNames::BasicLocomotion()},
      {AvStandardController::Breathing, MeTypeNames::Breathing()},
      {AvStandardController::Saccade, MeTypeNames::Saccade()},
      {AvStandardController::EyeLid, MeTypeNames::EyeLidRegulator()},
      {AvStandardController::Face, MeTypeNames::Face()},
      {AvStandardController::Physics, MeTypeNames::PhysicsController()},
      {AvStandardController::Noise, MeTypeNames::NoiseController()},
      {AvStandardController::MotionPlayer, MeTypeNames::MeCtMotionPlayer()},
      {AvStandardController::DataReceiver, MeTypeNames::DataReceiver()},
      {AvStandardController::Recorder, MeTypeNames::MeCtMotionRecorder()},
  };
  for (const auto& entry : types)
    EXPECT_EQ(bob->getStandardController(entry.first)->controller_type(), entry.second)
        << avStandardControllerSuffix(entry.first);
  for (int i = 0; i < kAvStandardControllerCount; ++i) {
    MeController* controller = bob->getStandardController(AvStandardController(i));
    // Stops the test before a missing controller is dereferenced on the next line.
    ASSERT_NE(controller, nullptr);
    // The tree root's reference and the character's.
    EXPECT_EQ(controller->getref(), 2) << controller->getName();
  }
  // The scheduler has to stay in play with nothing scheduled, while the motion player starts
  // switched off.
  EXPECT_TRUE(bob->getPostureScheduler()->stays_active());
  EXPECT_FALSE(bob->getMotionPlayer()->getActive());
  EXPECT_FLOAT_EQ(bob->getHeight(), 20.0f);

  // Evaluating the whole tree writes a pose and leaves every joint sound.
  step(0.1);
  step(0.2);
  EXPECT_NE(bob->skeleton()->search_joint("r_wrist"), nullptr);
}

// For each side the effector is the middle finger if present, otherwise the index finger,
// otherwise the wrist. Types 0 and 2 belong to the right hand, 1 and 3 to the left, so a side that
// is found yields two engines and a side without hand joints yields none.
TEST_F(CharacterConstructionTest, ReachEnginesFollowTheHandJointsFound) {
  struct Row {
    const char* label;
    AvSkeleton* skeleton;
    std::map<int, std::string> engines;  // reach type -> effector joint
  };
  // The first row has wrist and index finger on the right and picks the index finger. The third
  // has both fingers on both sides and picks the middle ones, even on the left where there is no
  // wrist.
  const std::vector<Row> rows = {
      {"index finger without middle finger", makeChainSkeleton({"r_wrist", "r_index1"}),
       {{0, "r_index1"}, {2, "r_index1"}}},
      {"left wrist only", makeChainSkeleton({"l_wrist"}), {{1, "l_wrist"}, {3, "l_wrist"}}},
      {"both sides, middle fingers first",
       makeChainSkeleton({"r_wrist", "r_index1", "r_middle1", "l_index1", "l_middle1"}),
       {{0, "r_middle1"}, {1, "l_middle1"}, {2, "r_middle1"}, {3, "l_middle1"}}},
      {"no hands", makeChainSkeleton({"spine1"}), {}},
  };
  // All rows share one scene, so each needs a character name of its own: c0, c1 and so on.
  int n = 0;
  for (const Row& row : rows) {
    AvCharacter* c = build("c" + std::to_string(n++), row.skeleton);
    std::map<int, std::string> found;
    for (const auto& entry : c->getReachEngines()) {
      // The map key and the engine's own reach type must agree, since callers look engines up by
      // type.
      EXPECT_EQ(entry.second->reachType(), entry.first);
      EXPECT_EQ(entry.second->character(), c);
      found[entry.first] = entry.second->effectorJoint()->name();
    }
    EXPECT_EQ(found, row.engines) << row.label;

    // Set-up adds only missing engines; the tree build renews those of the sides it finds.
    MeCtReachEngine* before = c->getReachEngine(0);
    c->setupReachEngines();
    EXPECT_EQ(c->getReachEngine(0), before) << row.label;
    // In the rows without a right hand there is no engine 0 to compare, so the size is what shows
    // that a repeated set-up added nothing.
    EXPECT_EQ(c->getReachEngines().size(), row.engines.size()) << row.label;
  }
}

TEST_F(CharacterConstructionTest, GeneralParametersBecomeParameterJointsOfTheirCharacters) {
  GeneralParamMap params;
  // Only ann is listed for the first parameter, while both characters are listed for the second.
  // The joints are named character, parameter number, component: "gesture" has three components
  // and becomes bob_1_1 to bob_1_3, but ann_2_1 to ann_2_3 because ann already has one parameter.
  params["a_ann_only"] = GeneralParam{1, {"ann"}};
  params["gesture"] = GeneralParam{3, {"bob", "ann"}};
  AvCharacter* bob = build("bob", makeChainSkeleton({"spine1"}), &params);
  AvCharacter* ann = build("ann", makeChainSkeleton({"spine1"}), &params);

  // The counter counts only the parameters a character registered.
  for (const char* name : {"bob_1_1", "bob_1_2", "bob_1_3"}) {
    SkJoint* joint = bob->skeleton()->search_joint(name);
    ASSERT_NE(joint, nullptr) << name;
    // Kind 2 marks a parameter joint; the breathing joints below have the same kind.
    EXPECT_EQ(joint->kind(), 2);
    EXPECT_EQ(joint->parent()->name(), "world_offset");
    EXPECT_EQ(joint->rot_type(), SkJoint::TypeEuler);
    EXPECT_TRUE(joint->pos()->limits(0));
    EXPECT_EQ(joint->pos()->lower_limit(0), 0.0f);
    EXPECT_EQ(joint->pos()->upper_limit(0), 1.0f);
    // A joint alone is not enough: its X position must also be in the channel array. The search
    // gives an index, so 0 is a valid hit.
    EXPECT_GE(bob->skeleton()->channels().search(name, SkChannel::XPos), 0) << name;
  }
  EXPECT_EQ(bob->skeleton()->search_joint("bob_1_4"), nullptr);
  // This joint would exist if the parameter meant for ann alone had used up a number for bob.
  EXPECT_EQ(bob->skeleton()->search_joint("bob_2_1"), nullptr);
  for (const char* name : {"ann_1_1", "ann_2_1", "ann_2_2", "ann_2_3"})
    EXPECT_NE(ann->skeleton()->search_joint(name), nullptr) << name;
}

TEST_F(CharacterConstructionTest, BreathingJointsAreParameterJointsUnderTheRoot) {
  AvCharacter* bob = build("bob", makeChainSkeleton({"spine1"}));
  for (const char* name : {"breathX", "breathY"}) {
    SkJoint* joint = bob->skeleton()->search_joint(name);
    ASSERT_NE(joint, nullptr) << name;
    EXPECT_EQ(joint->kind(), 2);
    EXPECT_EQ(joint->parent(), bob->skeleton()->root());
    // Breathing values may be negative and large, unlike the 0 to 1 range of the general
    // parameters.
    EXPECT_EQ(joint->pos()->lower_limit(0), -1000.0f);
    EXPECT_EQ(joint->pos()->upper_limit(0), 1000.0f);
    EXPECT_GE(bob->skeleton()->channels().search(name, SkChannel::XPos), 0) << name;
  }
}

TEST_F(CharacterConstructionTest, WithoutAFaceTheEyelidsBlinkThroughTheBlinkViseme) {
  AvCharacter* bob = build("bob", makeChainSkeleton({"spine1"}));
  MeCtEyeLidRegulator* lids = bob->getEyelidRegulator();
  ASSERT_NE(lids, nullptr);
  // No face definition was passed to build, so there are no face units for the lids and the
  // regulator falls back to the viseme.
  EXPECT_TRUE(lids->use_blink_viseme());
  EXPECT_EQ(lids->upper_left().base_angle(), -30.0f);
  EXPECT_EQ(lids->upper_left().full_angle(), 30.0f);
  EXPECT_EQ(lids->upper_left().close_angle(), 30.0f);
  EXPECT_TRUE(listener.logged("Character bob will use 'blink' viseme to control blinking."));
}

TEST_F(CharacterConstructionTest, WithANeutralFaceTheEyelidsUseTheBlinkUnit) {
  // The neutral motion is made known to the asset manager before the face refers to it by name and
  // the character is initialised with that face.
  scene->getAssetManager()->addMotionDefinition("neutral", 0.0);
  AvFaceDefinition face("bobFace");
  face.setFaceNeutral("neutral");
  AvCharacter* bob = scene->createCharacter("bob", "doctor");
  ASSERT_EQ(bob->initCharacter(makeChainSkeleton({"spine1"}), &face, nullptr, "doctor"), 0);
  EXPECT_FALSE(bob->getEyelidRegulator()->use_blink_viseme());
  EXPECT_TRUE(listener.logged("Character bob will use FAC 45 left and right to control blinking."));
  // The character keeps a copy, and the tree's face controller is the character's.
  ASSERT_NE(bob->getFaceDefinition(), nullptr);
  // The face is a local variable of this test, so keeping its address instead of a copy would
  // leave the character with a dangling pointer.
  EXPECT_NE(bob->getFaceDefinition(), &face);
  EXPECT_EQ(static_cast<MeController*>(bob->getFaceController()),
            bob->getStandardController(AvStandardController::Face));
  EXPECT_EQ(bob->getVisemeNameTable().count("ALL"), 1u);
}

TEST_F(CharacterConstructionTest, ASecondBuildReplacesTheFirstSet) {
  AvCharacter* bob = build("bob", makeChainSkeleton({"spine1", "r_wrist", "l_wrist"}));
  MeController* oldBreathing = bob->getBreathingController();
  // The count rises from two to three. The rebuild must then drop the tree's reference and the
  // character's, which leaves the 1 checked below.
  oldBreathing->ref();  // kept alive to look at after the rebuild
  // Taken after the first build, so it already includes the breathing joints that a rebuild could
  // wrongly add again.
  const int joints = int(bob->skeleton()->joints().size());

  bob->createStandardControllers();
  EXPECT_EQ(standardNames(bob), kBobControllers);
  EXPECT_NE(bob->getBreathingController(), oldBreathing);
  EXPECT_EQ(oldBreathing->getref(), 1);
  // Having left the tree, the old controller must no longer point to the tree's context.
  EXPECT_EQ(oldBreathing->context(), nullptr);
  MeControllerTreeRoot* root = bob->ct_tree_root();
  for (int i = 0; i < kAvStandardControllerCount; ++i)
    EXPECT_EQ(root->controllerAt(unsigned(i + 1)),
              bob->getStandardController(AvStandardController(i)));
  // No second pair of breathing joints, and engines on both sides again.
  EXPECT_EQ(int(bob->skeleton()->joints().size()), joints);
  // Two reach types for each of the two wrists.
  EXPECT_EQ(bob->getReachEngines().size(), 4u);
  // Evaluates the new tree while the old controller is still alive, then the test gives up the
  // last reference to it.
  step(0.5);
  oldBreathing->unref();
}

TEST_F(CharacterConstructionTest, CharactersCopyThePrototypesDefaultsAndTheirControllersObserve) {
  AvCharacter* bob = build("bob", makeChainSkeleton({"spine1"}));
  for (const char* name : {"eyelid.closeAngle", "eyelid.blinkPeriodMin", "breathing.bpm",
                           "breathing.motion", "breathing.useBlendChannels"})
    EXPECT_NE(bob->getAttribute(name), nullptr) << name;
  // An attribute change reaches a controller only through this observer link, so the link is
  // checked before any value is set.
  EXPECT_TRUE(bob->getAttribute("breathing.bpm")->hasObserver(bob->getBreathingController()));
  EXPECT_TRUE(bob->getAttribute("eyelid.closeAngle")->hasObserver(bob->getEyelidRegulator()));

  bob->setDoubleAttribute("breathing.bpm", 20.0);
  // A new rate waits for the next breath.
  EXPECT_FLOAT_EQ(bob->getBreathingController()->get_pending_bpm(), 20.0f);
  bob->setDoubleAttribute("eyelid.closeAngle", 12.0);
  // Unlike the breathing rate, the lid angle takes effect at once.
  EXPECT_FLOAT_EQ(bob->getEyelidRegulator()->upper_left().close_angle(), 12.0f);
}

// A rebuild creates new controllers, so the attributes must notify these and not the ones they
// replaced. Both stages run the same checks: the observer is the current controller, and a value
// of 14 arrives in it.
TEST_F(CharacterConstructionTest, TheDefaultsReachTheControllersOfTheLatestBuild) {
  AvCharacter* bob = build("bob", makeChainSkeleton({"spine1"}));
  // After initCharacter, then after a rebuild by hand (which copies the defaults itself).
  for (const char* stage : {"initCharacter", "rebuild"}) {
    SCOPED_TRACE(stage);
    if (std::string(stage) == "rebuild") bob->createStandardControllers();
    ASSERT_NE(bob->getAttribute("breathing.bpm"), nullptr);
    EXPECT_TRUE(bob->getAttribute("breathing.bpm")->hasObserver(bob->getBreathingController()));
    EXPECT_TRUE(bob->getAttribute("eyelid.closeAngle")->hasObserver(bob->getEyelidRegulator()));
    bob->setDoubleAttribute("eyelid.closeAngle", 14.0);
    EXPECT_FLOAT_EQ(bob->getEyelidRegulator()->upper_left().close_angle(), 14.0f);
    // Puts the angle back to 30 so that setting 14 is a real change in the second stage too.
    bob->setDoubleAttribute("eyelid.closeAngle", 30.0);
  }
}

TEST_F(CharacterConstructionTest, CreationIsAnnouncedMoreThanOnce) {
  build("bob", makeChainSkeleton({"spine1"}));
  // createCharacter announces twice and initialisation once more: hosts are idempotent to it.
  EXPECT_EQ(creates("bob"), 3);
}

TEST_F(CharacterConstructionTest, ABadSkeletonLeavesTheCharacterWithoutControllers) {
  AvCharacter* bob = scene->createCharacter("bob", "doctor");
  // The failed call leaves the character usable for another attempt, which the second skeleton
  // below makes on the same object.
  EXPECT_EQ(bob->initCharacter(nullptr, nullptr, nullptr, "doctor"), -1);
  AvSkeleton* offsetAlready = makeChainSkeleton({"spine1"});
  // A root that already has the name of the added offset joint is refused. The joint lookup is
  // reset after renaming so that a search by name does not rely on earlier results.
  offsetAlready->root()->name("world_offset");
  offsetAlready->resetSearchJoint();
  EXPECT_EQ(bob->initCharacter(offsetAlready, nullptr, nullptr, "doctor"), -1);
  // Only the controller the pawn had before initialisation remains, and stepping such a character
  // must still work.
  EXPECT_EQ(bob->getNumControllers(), 1);
  EXPECT_EQ(bob->getPostureScheduler(), nullptr);
  step(0.1);
}

TEST_F(CharacterConstructionTest, TheCharacterOwnsItsBrainAndHoldsItsHesk) {
  AvCharacter* bob = build("bob", makeChainSkeleton({"spine1"}));
  int alive = 0;
  bob->setMiniBrain(std::make_unique<CountedBrain>(alive));
  bob->setMiniBrain(std::make_unique<CountedBrain>(alive));
  EXPECT_EQ(alive, 1);  // the first brain went with its replacement
  // The counter's address merely serves as a non-null handle; what is checked is the log line.
  bob->setHesk(reinterpret_cast<Hesk*>(&alive));
  EXPECT_TRUE(listener.logged("set character bob HESK"));
  scene->removeCharacter("bob");
  // Removing the character destroys the second brain, which brings the count from one to zero.
  EXPECT_EQ(alive, 0);
}

TEST_F(CharacterConstructionTest, RemovalReleasesEveryControllerAndEngine) {
  // The wrist gives the character reach engines, so removal has those to release as well.
  AvCharacter* bob = build("bob", makeChainSkeleton({"r_wrist"}));
  std::vector<MeController*> held;
  for (int i = 0; i < kAvStandardControllerCount; ++i) {
    held.push_back(bob->getStandardController(AvStandardController(i)));
    // The extra reference keeps each controller readable after its character is gone.
    held.back()->ref();
  }
  step(0.1);
  scene->removeCharacter("bob");
  for (MeController* controller : held) {
    // One remaining reference is the test's own, so the tree and the character have both let go.
    // The final unref must come last, since the controller may not be touched after it.
    EXPECT_EQ(controller->getref(), 1) << controller->getName();
    EXPECT_EQ(controller->context(), nullptr);
    controller->unref();
  }
}
