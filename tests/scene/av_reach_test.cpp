/*
 * Checks a character's reach set-up: motions filed by side, hand motions, the manager that keeps
 * the set-ups, the script that recreates one, and which pawns the arms hold. The motions are kept
 * in the character's sets, so tests write through the reach and then look at the character. A
 * reach without a character answers with empty results. The character must exist before
 * createReach is called for it, since an unknown name yields null.
 */
#include "scene/av_reach.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pawn_test_support.h"
#include "scene/av_character.h"
#include "scene/av_reach_manager.h"
#include "scene/av_scene_writer.h"
#include "skeleton/av_motion.h"
#include "synthesis/me_ct_reach_engine.h"
#include "synthesis/reach_context.h"
#include "synthesis/reach_test_support.h"

namespace {

class ReachTest : public PawnSceneTest {
 protected:
  void SetUp() override {
    PawnSceneTest::SetUp();
    // Comes before createReach, which looks the character up by name.
    bob = scene->createCharacter("bob", "");
    reaches = scene->getReachManager();
    reach = reaches->createReach("bob");
    m1.setName("reach1");
    m2.setName("reach2");
    m3.setName("reach3");
  }

  AvCharacter* bob = nullptr;
  AvReachManager* reaches = nullptr;
  AvReach* reach = nullptr;
  AvMotion m1, m2, m3;
};

// Global because recordRelease is a plain function with no test object to write to. Whoever
// installs the hook clears the list first.
std::vector<const AvReferable*> g_released;
void recordRelease(const AvReferable* object) { g_released.push_back(object); }

}  // namespace

TEST_F(ReachTest, SidesAreReachTypeNamesInAnyCase) {
  struct Row {
    const char* side;
    int type;
  };
  for (const Row& row : {Row{"right", 0}, Row{"RIGHT", 0}, Row{"Left", 1}, Row{"rightjump", 2},
                         Row{"LEFTJUMP", 3}}) {
    // A new motion for each row, removed again before it goes out of scope, because the
    // character's set holds its address.
    AvMotion motion;
    reach->addMotion(row.side, &motion);
    // An entry is a pair of type number and motion, so finding {0, motion} after adding under
    // "RIGHT" proves the name was mapped without regard to case.
    EXPECT_EQ(bob->getReachMotionSet().count({row.type, &motion}), 1u) << row.side;
    reach->removeMotion(row.side, &motion);
  }

  reach->addMotion("right", &m1);
  // Both spellings give the pair {0, motion}, and a set keeps equal pairs once, so the count stays
  // at 1.
  reach->addMotion("RIGHT", &m1);
  EXPECT_EQ(reach->getNumMotions(), 1);
  EXPECT_EQ(bob->getReachMotionSet().count({0, &m1}), 1u);

  listener.lines.clear();
  // An unknown side is answered with a message and changes neither the reach motions nor the grab
  // motions.
  reach->addMotion("middle", &m2);
  EXPECT_TRUE(listener.logged("Please use 'LEFT' or 'RIGHT'"));
  reach->setGrabHandMotion("middle", &m2);
  EXPECT_EQ(reach->getNumMotions(), 1);
  EXPECT_TRUE(bob->getGrabHandMotions().empty());
  EXPECT_EQ(reach->getGrabHandMotion("middle"), nullptr);

  reach->removeMotion("Right", &m1);
  EXPECT_EQ(reach->getNumMotions(), 0);
}

TEST_F(ReachTest, MotionNamesAreThoseOfTheSide) {
  reach->addMotion("left", &m1);
  reach->addMotion("right", &m2);
  reach->addMotion("LeftJump", &m3);
  // All three motions lie in the same set, counted as 3 below; the type in each entry is what
  // separates the sides. An unknown side gives an empty list rather than an error.
  EXPECT_EQ(reach->getMotionNames("left"), std::vector<std::string>{"reach1"});
  EXPECT_EQ(reach->getMotionNames("right"), std::vector<std::string>{"reach2"});
  EXPECT_EQ(reach->getMotionNames("leftjump"), std::vector<std::string>{"reach3"});
  EXPECT_TRUE(reach->getMotionNames("middle").empty());
  EXPECT_EQ(reach->getNumMotions(), 3);
}

TEST_F(ReachTest, HandMotionGettersGiveTheFirstOfTheSideInSetOrder) {
  // Set order is the motions' identity order, not the order they were set in.
  AvMotion* first = &m1 < &m2 ? &m1 : &m2;
  AvMotion* second = first == &m1 ? &m2 : &m1;
  // One check for all four kinds of hand motion. The setter and getter are passed in as lambdas,
  // and the character's own set is passed by reference to confirm where the entries went.
  auto check = [&](const char* kind, auto set, auto get, AvmCharacter::HandMotionSet& motions) {
    set("left", second);
    set("left", first);
    set("RIGHT", &m3);
    EXPECT_EQ(get("LEFT"), first) << kind;
    EXPECT_EQ(get("right"), &m3) << kind;
    // The jump sides are separate: a left motion is not offered for "leftjump".
    EXPECT_EQ(get("leftjump"), nullptr) << kind;
    // Two left entries and one right. Setting a second motion for a side adds to the set and does
    // not replace the first.
    EXPECT_EQ(motions.size(), 3u) << kind;
  };
  check(
      "point", [&](const char* side, AvMotion* m) { reach->setPointHandMotion(side, m); },
      [&](const char* side) { return reach->getPointHandMotion(side); },
      bob->getPointHandMotions());
  check(
      "grab", [&](const char* side, AvMotion* m) { reach->setGrabHandMotion(side, m); },
      [&](const char* side) { return reach->getGrabHandMotion(side); },
      bob->getGrabHandMotions());
  check(
      "release", [&](const char* side, AvMotion* m) { reach->setReleaseHandMotion(side, m); },
      [&](const char* side) { return reach->getReleaseHandMotion(side); },
      bob->getReleaseHandMotions());
  check(
      "reach", [&](const char* side, AvMotion* m) { reach->setReachHandMotion(side, m); },
      [&](const char* side) { return reach->getReachHandMotion(side); },
      bob->getReachHandMotions());
}

TEST_F(ReachTest, WithoutACharacterNothingChanges) {
  AvReach lone;
  EXPECT_EQ(lone.getCharacter(), nullptr);
  EXPECT_EQ(lone.getInterpolatorType(), "KNN");
  lone.addMotion("right", &m1);
  EXPECT_TRUE(listener.logged("No character present, motion reach1 was not added to reach."));
  lone.removeMotion("right", &m1);
  EXPECT_TRUE(listener.logged("No character present, motion reach1 was not removed from reach."));
  lone.setGrabHandMotion("right", &m1);
  EXPECT_EQ(lone.getGrabHandMotion("right"), nullptr);
  EXPECT_EQ(lone.getNumMotions(), 0);
  EXPECT_TRUE(lone.getMotionNames("right").empty());
  // A copy has no character to be made for, so the result is null.
  EXPECT_EQ(lone.copy(), nullptr);

  // A set-up whose character left the scene no longer reaches it.
  reach->addMotion("right", &m1);
  // The reach object itself stays with the manager and remains usable; it then answers like the
  // lone one above.
  scene->removeCharacter("bob");
  EXPECT_EQ(reach->getCharacter(), nullptr);
  EXPECT_EQ(reach->getNumMotions(), 0);
}

TEST_F(ReachTest, TheManagerKeepsOneSetUpPerCharacterAndFreesReplacedOnes) {
  EXPECT_EQ(reaches->createReach("nobody"), nullptr);
  EXPECT_TRUE(listener.logged("Character named nobody does not exist."));
  EXPECT_EQ(reaches->getNumReaches(), 1);
  EXPECT_EQ(reaches->getReach("bob"), reach);
  EXPECT_EQ(reach->getCharacter(), bob);

  // The hook is shared by the whole process, so the previous one is kept here and put back at the
  // end for the tests that follow.
  const AvReferable::ReleaseHook previous = AvReferable::releaseHook();
  AvReferable::setReleaseHook(&recordRelease);
  g_released.clear();
  // Marked as referenced, the set-up is passed to the release hook when it is replaced, which lets
  // the test observe that the manager has let go of it.
  reach->markReferenced();
  AvReach* replacement = reaches->createReach("bob");
  EXPECT_EQ(g_released, std::vector<const AvReferable*>{reach});
  EXPECT_EQ(reaches->getReach("bob"), replacement);
  EXPECT_EQ(reaches->getNumReaches(), 1);

  replacement->markReferenced();
  // Null is accepted and removes nothing.
  reaches->removeReach(nullptr);
  EXPECT_EQ(reaches->getNumReaches(), 1);
  reaches->removeReach(replacement);
  // One release from the replacement and one from the removal.
  EXPECT_EQ(g_released.size(), 2u);
  EXPECT_EQ(reaches->getReach("bob"), nullptr);
  AvReferable::setReleaseHook(previous);
}

TEST_F(ReachTest, TheSceneScriptRecreatesTheSetUp) {
  reach->setInterpolatorType("RBF");
  reach->addMotion("right", &m1);
  reach->addMotion("left", &m2);
  reach->setGrabHandMotion("right", &m3);
  reach->setPointHandMotion("left", &m1);
  std::string script;
  ASSERT_TRUE(AvReachManager::writeScript(*scene, "bob", script));
  // The order written is not the order of the calls: the left motion precedes the right one though
  // right was added first, and the point line precedes the grab line though grab was set first.
  // The build line comes last, once all motions are in place.
  EXPECT_EQ(script,
            "reach = scene.getReachManager().createReach(\"bob\")\n"
            "reach.setInterpolatorType(\"RBF\")\n"
            "reach.addMotion(\"left\", scene.getMotion(\"reach2\"))\n"
            "reach.addMotion(\"right\", scene.getMotion(\"reach1\"))\n"
            "reach.setPointHandMotion(\"left\", scene.getMotion(\"reach1\"))\n"
            "reach.setGrabHandMotion(\"right\", scene.getMotion(\"reach3\"))\n"
            "reach.build(scene.getCharacter(\"bob\"))\n");
  // No set-up exists for this name, so there is nothing to write and the result is false.
  EXPECT_FALSE(AvReachManager::writeScript(*scene, "alice", script));

  // The scene export must contain the same block under a heading of its own when characters are
  // written.
  const std::string saved = AvSceneWriter(*scene).exportScene({"characters"}, false);
  EXPECT_NE(saved.find("# -------------------- reaching for character bob\n"
                       "reach = scene.getReachManager().createReach(\"bob\")\n"),
            std::string::npos);
}

TEST_F(ReachTest, HeldPawnsAreAskedOfTheArmsThatHoldThem) {
  AvCharacter* ann = scene->createCharacter("ann", "");
  // This skeleton gives ann four reach engines, one for each reach type; bob has no skeleton of
  // this kind and therefore none.
  ASSERT_EQ(ann->initCharacter(reachTestSkeleton(), nullptr, nullptr, ""), 0);
  ASSERT_EQ(ann->getReachEngines().size(), 4u);
  AvReach* annReach = reaches->createReach("ann");
  scene->createPawn("cup");
  EXPECT_FALSE(annReach->isPawnAttached("cup"));
  // Writes the held pawn's name straight into the left arm's context, so that holding can be
  // tested without running a grasp.
  ann->getReachEngine(MeCtReachEngine::Left)->getContext()->effector.attachedPawnName = "cup";
  EXPECT_TRUE(annReach->isPawnAttached("cup"));
  // The name of something that is in the scene but not held gives false, as does an empty name.
  EXPECT_FALSE(annReach->isPawnAttached("ann"));
  EXPECT_FALSE(annReach->isPawnAttached(""));
  // Gone from the scene: no longer held.
  scene->removePawn("cup");
  EXPECT_FALSE(annReach->isPawnAttached("cup"));
  EXPECT_FALSE(AvReach().isPawnAttached("cup"));

  // Building keeps the engines there are and trains them; without a character nothing happens.
  MeCtReachEngine* right = ann->getReachEngine(MeCtReachEngine::Right);
  annReach->build(nullptr);
  // The same pointer as before means the engine was kept and not created anew.
  EXPECT_EQ(ann->getReachEngine(MeCtReachEngine::Right), right);
  AvReach().build(ann);
  EXPECT_EQ(ann->getReachEngines().size(), 4u);
  EXPECT_TRUE(bob->getReachEngines().empty());
  reach->build(bob);
  EXPECT_TRUE(bob->getReachEngines().empty()) << "bob has no hands";
}
