/*
 * Checks how the scene's collision manager gives characters and pawns bounding shapes, reports
 * overlaps as events and pushes overlapping characters apart. A typical test places characters or
 * pawns in the fixture's scene, enables the manager, advances it with frame() and then reads back
 * shapes, event texts or positions. Events arrive through a handler registered under the name
 * collision, which collects their texts until a test clears it. The capsule mode and pawn shapes
 * are set before enabling, because enabling builds the capsules, and frame times keep growing
 * within a test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commands/av_command_test_fixture.h"
#include "controllers/av_face_definition.h"
#include "scene/av_character.h"
#include "scene/av_event_handler.h"
#include "scene/av_event_manager.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_event.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint_quat.h"
#include "world/av_collision_manager.h"
#include "world/av_collision_space.h"
#include "world/av_geom_object.h"
#include "world_test_skeleton.h"

namespace {

// Keeps the parameter text of each event in arrival order, so a test can check both how many
// events came and which shapes they name. The list is emptied only by the tests, which clear it
// after a warm-up frame.
class RecordingHandler : public AvEventHandler {
 public:
  void executeAction(AvEvent* event) override { parameters.push_back(event->getParameters()); }
  std::vector<std::string> parameters;
};

using JointSpec = WorldTestJoint;

AvSkeleton* makeSkeleton(const std::vector<JointSpec>& specs) {
  return makeWorldTestSkeleton(specs);
}

// Hips at 1 m, a spine of 0.4 with an eye and a short stub beside it, a head above.
std::vector<JointSpec> body() {
  // The order of spine1's four children matters, since capsules are looked up by child index:
  // spine2 is 0, the eye 1, the stub 2 and r_hip 3. Parents are indices into this list and come
  // before their children.
  return {{"base", -1, GmVec(0, 1, 0)},
          {"spine1", 0, GmVec(0, 0.1f, 0)},
          {"spine2", 1, GmVec(0, 0.4f, 0)},
          {"l_eyeball", 1, GmVec(0.1f, 0.4f, 0)},
          {"stub", 1, GmVec(0.01f, 0, 0)},
          {"r_hip", 1, GmVec(-0.4f, 0, 0)},
          {"skullbase", 2, GmVec(0, 0.3f, 0)}};
}

class CollisionManagerTest : public AvCommandTest {
 protected:
  void SetUp() override {
    AvCommandTest::SetUp();
    collision = scene->getCollisionManager();
    scene->getEventManager()->addEventHandler("collision", &handler);
  }
  void TearDown() override {
    // Done before the base fixture's teardown, while the scene is still in use: the handler was
    // registered by address and is a member of this fixture, so the registration must not outlive
    // it.
    scene->getEventManager()->removeEventHandler("collision");
    AvCommandTest::TearDown();
  }
  // Builds a character on the body() skeleton at the given place. A failed initCharacter is
  // reported with EXPECT, because ASSERT works only in functions returning void. The height is not
  // set here; tests whose capsules depend on it call setHeight before enabling the manager.
  AvCharacter* makeCharacter(const std::string& name, const GmVec& at) {
    faces.emplace_back(new AvFaceDefinition(name));
    AvCharacter* character = scene->createCharacter(name, "");
    EXPECT_EQ(character->initCharacter(makeSkeleton(body()), faces.back().get(),
                                       &scene->getGeneralParameters(), ""),
              0);
    character->setPosition(at);
    return character;
  }

  AvCollisionManager* collision = nullptr;
  RecordingHandler handler;
  // Owns the face definitions that the characters receive as raw pointers. Growing the vector
  // moves the unique_ptrs but not the definitions, so pointers given out earlier stay valid.
  std::vector<std::unique_ptr<AvFaceDefinition>> faces;
};

TEST_F(CollisionManagerTest, IsTheSceneServiceAndEveryPawnGetsANullShape) {
  ASSERT_NE(collision, nullptr);
  EXPECT_EQ(collision->getName(), "collision");
  EXPECT_EQ(scene->getPawnCollision(), collision);
  EXPECT_FALSE(collision->isEnable());
  // The shape is named after its pawn with _BV appended, and it exists before the manager is
  // enabled.
  scene->createPawn("cup");
  ASSERT_NE(collision->getCollisionObject("cup_BV"), nullptr);
  EXPECT_EQ(collision->getCollisionObject("cup_BV")->geomType(), "null");
  EXPECT_EQ(collision->createCollisionObject("x", "sphere", GmVec(1, 1, 1), GmVec(), GmVec())->geomType(),
            "sphere");
  // The first removal finds x and the second does not, so the return value tells whether something
  // was removed.
  EXPECT_TRUE(collision->removeCollisionObject("x"));
  EXPECT_FALSE(collision->removeCollisionObject("x"));
  EXPECT_FALSE(collision->addObjectToCollisionSpace("cup_BV"));  // no space before start
}

TEST_F(CollisionManagerTest, PerJointCapsulesSkipTheFaceShortLinksAndTheirOwnPairs) {
  AvCharacter* bob = makeCharacter("bob", GmVec());
  // The height sets the cut-off for short links: 0.03 * 1.8 = 0.054, so the 0.01 stub gets no
  // capsule while the 0.4 bones do.
  bob->setHeight(1.8f);
  collision->setEnable(true);
  const auto& shapes = collision->getAllCollisionObjects();
  // The first child's capsule carries the joint's name alone and later ones add their index.
  // Skipped children still count, so r_hip stays number 3.
  EXPECT_EQ(shapes.count("bob_BV:spine1"), 1u);
  EXPECT_EQ(shapes.count("bob_BV:spine1:3"), 1u);  // r_hip, the fourth child
  EXPECT_EQ(shapes.count("bob_BV:spine1:1"), 0u);  // the eye
  EXPECT_EQ(shapes.count("bob_BV:spine1:2"), 0u);  // under 0.03 of the height
  EXPECT_EQ(shapes.count("bob_BV:world_offset"), 0u);
  // A 0.4 link at the default ratio 4.
  EXPECT_NEAR(collision->getCollisionObject("bob_BV:spine1")->getGeomSize().y, 0.1f, 1e-6f);
  // Own capsules overlap at every joint but never raise an event.
  frame(0.1);
  EXPECT_TRUE(handler.parameters.empty());

  // The ratio is clamped.
  struct Row {
    double ratio;
    float radius;
  };
  // The radius is the length over the ratio. A ratio of 0 is raised to 0.001, giving 0.4 / 0.001 =
  // 400, and 5000 is lowered to 1000, giving 0.0004. The two radii are a factor of a million
  // apart, so the tolerance scales with the radius.
  for (const Row& row : {Row{0.0, 0.4f / 0.001f}, Row{5000.0, 0.4f / 1000.0f}}) {
    collision->setDoubleAttribute("jointBVLenRadRatio", row.ratio);
    // Removed so that the capsule read below is one that start() built with the ratio just set.
    collision->removeCollisionObject("bob_BV:spine1");
    collision->start();
    EXPECT_NEAR(collision->getCollisionObject("bob_BV:spine1")->getGeomSize().y, row.radius,
                row.radius * 1e-5f);
  }
}

TEST_F(CollisionManagerTest, ACapsuleOnAPawnsBoxRaisesItsNamesOncePerFrame) {
  AvCharacter* bob = makeCharacter("bob", GmVec());
  bob->setHeight(1.8f);
  // Spine1 sits at y 1 + 0.1 = 1.1 and its first child at 1.5, so 1.3 is the middle of that bone.
  // The other capsules stay clear of the box: the one towards r_hip has radius 0.1 and ends at y
  // 1.2, and the one above spine2 starts at 1.5 - 0.075 = 1.425.
  ASSERT_EQ(run("pawn box init loc 0 1.3 0"), 0);
  AvPawn* box = scene->getPawn("box");
  box->setVec3Attribute("collisionShapeScale", 0.05f, 0.05f, 0.05f);
  box->setStringAttribute("collisionShape", "box");
  collision->setEnable(true);
  frame(0.1);
  // Drops what the start-up frame raised, so that only one frame's events are counted.
  handler.parameters.clear();
  frame(0.2);
  ASSERT_FALSE(handler.parameters.empty());
  for (const std::string& text : handler.parameters) {
    EXPECT_NE(text.find("box_BV"), std::string::npos) << text;
    EXPECT_NE(text.find("bob_BV:spine1"), std::string::npos) << text;
  }
  const std::vector<std::string> once = handler.parameters;
  // Sorting brings equal texts together and unique() returns the end only if no two neighbours are
  // equal, so a pair reported twice in the frame fails here.
  std::vector<std::string> sorted = once;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
}

TEST_F(CollisionManagerTest, SingleCapsulesRaiseOnePairEventAndDefaultPushesApart) {
  collision->setDoubleAttribute("jointBVLenRadRatio", 4.0);
  collision->setBoolAttribute("singleChrCapsuleMode", true);
  AvCharacter* ann = makeCharacter("ann", GmVec(0, 0, 0));
  AvCharacter* bob = makeCharacter("bob", GmVec(0.2f, 0, 0));
  collision->setEnable(true);
  ASSERT_NE(collision->getCollisionObject("ann_BV"), nullptr);
  EXPECT_EQ(collision->getCollisionObject("ann_BV")->geomType(), "capsule");
  // "none": one event a frame for the pair, however many passes are allowed.
  frame(0.1);
  handler.parameters.clear();
  frame(0.2);
  EXPECT_EQ(handler.parameters.size(), 1u);

  // "default", both standing still: the second of the pair is moved out along the ground.
  collision->setStringAttribute("collisionResolutionType", "default");
  // Taken after the two frames without resolution, so the comparison covers only what "default"
  // does.
  const float annX = ann->getPosition().x, bobX = bob->getPosition().x;
  frame(0.3);
  frame(0.4);
  const float gap = std::fabs(bob->getPosition().x - ann->getPosition().x);
  EXPECT_GT(gap, std::fabs(bobX - annX));
  // One of them, the second of the pair as the space reports it, moves; the other stays.
  EXPECT_TRUE((ann->getPosition().x == annX) != (bob->getPosition().x == bobX));
  EXPECT_FLOAT_EQ(bob->getPosition().y, 0.0f);
  // Pushed until the capsules just touch: two radii apart.
  const float radius = collision->getCollisionObject("ann_BV")->getGeomSize().y;
  EXPECT_NEAR(gap, 2.0f * radius, 0.02f * radius);
}

// "default": the character that walked into the other is the one moved back out.
TEST_F(CollisionManagerTest, DefaultPushesTheFasterOfTwoCharacters) {
  collision->setBoolAttribute("singleChrCapsuleMode", true);
  collision->setStringAttribute("collisionResolutionType", "default");
  double time = 0.0;
  for (const char* walker : {"ann", "bob"}) {
    SCOPED_TRACE(walker);
    AvCharacter* ann = makeCharacter("ann", GmVec(0, 0, 0));
    // A hundred units apart, so the next two frames pass without contact and leave both standing
    // still before the jump.
    AvCharacter* bob = makeCharacter("bob", GmVec(100, 0, 0));
    collision->setEnable(true);
    frame(time += 0.1);
    frame(time += 0.1);
    AvCharacter* moving = std::string(walker) == "ann" ? ann : bob;
    AvCharacter* standing = moving == ann ? bob : ann;
    const GmVec still = standing->getPosition();
    // The jump makes one of them the faster. Ann goes from 0 to 99.8 while bob stays at 100, or
    // bob goes from 100 to 0.2 while ann stays at 0. Either way they end 0.2 apart and overlap.
    moving->setPosition(still + GmVec(moving == ann ? -0.2f : 0.2f, 0, 0));
    frame(time += 0.1);
    EXPECT_EQ(standing->getPosition().x, still.x);
    EXPECT_GT(std::fabs(moving->getPosition().x - still.x), 0.2f);
    // Frees both names for the next pass, which creates ann and bob again in the same scene.
    scene->removeCharacter("ann");
    scene->removeCharacter("bob");
  }
}

// Two characters on a motion-capture skeleton (joints renamed by the joint-map guess, scaled
// to a person's height): ann walks into bob standing still; every frame's overlap raises their
// pair's event and "default" moves ann back out, so she never passes him.
TEST_F(CollisionManagerTest, MocapCharactersWalkedIntoEachOtherArePushedApart) {
  const std::string directory = "/usr/share/assimp/models/BVH";
  if (!std::ifstream(directory + "/01_01.bvh"))
    GTEST_SKIP() << directory << "/01_01.bvh is absent (Debian's assimp-testmodels)";
  ASSERT_EQ(scene->getAssetManager()->load_skeletons(directory, 0.07), 0);
  // Returns null as soon as a step fails, and the ASSERTs below then stop the test. The return
  // type is spelled out because nullptr and AvCharacter* do not deduce to one type. The mapping is
  // applied before initCharacter, so the character is set up with the renamed joints.
  auto mocap = [&](const std::string& name, const GmVec& at) -> AvCharacter* {
    AvSkeleton* skeleton = scene->getAssetManager()->createSkeleton("01_01.bvh");
    if (!skeleton) return nullptr;
    AvJointMap map;
    if (!map.guessMapping(skeleton, false)) return nullptr;
    map.applySkeleton(skeleton);
    faces.emplace_back(new AvFaceDefinition(name));
    AvCharacter* character = scene->createCharacter(name, "");
    if (character->initCharacter(skeleton, faces.back().get(), &scene->getGeneralParameters(),
                                 "") != 0)
      return nullptr;
    character->setPosition(at);
    return character;
  };
  AvCharacter* ann = mocap("ann", GmVec(-2, 0, 0));
  AvCharacter* bob = mocap("bob", GmVec(0, 0, 0));
  ASSERT_NE(ann, nullptr);
  ASSERT_NE(bob, nullptr);
  collision->setBoolAttribute("singleChrCapsuleMode", true);
  collision->setStringAttribute("collisionResolutionType", "default");
  collision->setEnable(true);
  double time = 0.0;
  frame(time += 0.1);
  ASSERT_NE(collision->getCollisionObject("ann_BV"), nullptr);
  const float radius = collision->getCollisionObject("ann_BV")->getGeomSize().y;
  // With a radius of 0 the distance check at the end would hold for any gap that is not negative.
  ASSERT_GT(radius, 0.0f);
  handler.parameters.clear();
  // One unit per second for four seconds: without resolution ann would end two units past bob.
  for (int k = 0; k < 40; ++k) {
    ann->setPosition(ann->getPosition() + GmVec(0.1f, 0, 0));
    frame(time += 0.1);
    ASSERT_LT(ann->getPosition().x, bob->getPosition().x) << "frame " << k;
  }
  ASSERT_FALSE(handler.parameters.empty());
  // With one capsule per character the text joins the two character names, in either order.
  for (const std::string& text : handler.parameters)
    EXPECT_TRUE(text == "ann/bob" || text == "bob/ann") << text;
  EXPECT_EQ(bob->getPosition().x, 0.0f);
  EXPECT_FLOAT_EQ(ann->getPosition().y, 0.0f);
  EXPECT_GE(bob->getPosition().x - ann->getPosition().x, 2.0f * radius * 0.98f);
}

TEST_F(CollisionManagerTest, ADeletedCharacterTakesItsJointCapsulesAlong) {
  AvCharacter* bob = makeCharacter("bob", GmVec());
  bob->setHeight(1.8f);
  scene->createPawn("cup");
  collision->setEnable(true);
  ASSERT_NE(collision->getCollisionObject("bob_BV:spine1"), nullptr);
  scene->removeCharacter("bob");
  // rfind() starting at 0 can match only at the beginning, so it returns 0 exactly for names with
  // this prefix. The cup stays in the scene for the frames that follow.
  for (const auto& entry : collision->getAllCollisionObjects())
    EXPECT_NE(entry.first.rfind("bob_BV:", 0), 0u) << entry.first;
  // The next frames query nothing freed (ASan would report it).
  frame(0.1);
  frame(0.2);
}

}  // namespace
