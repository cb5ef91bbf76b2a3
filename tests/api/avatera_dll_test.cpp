// The engine object as a C++ host drives it, linking only libavatera.so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "api/avatera_dll.h"
#include "host_api_test_support.h"
#include "scene/av_character_listener.h"
#include "scene/avatera_listener.h"
#include "scene/avm_pawn.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_skeleton.h"

namespace {

// Writes each event as one line of text, so a test can search the list or compare it whole.
class HostEvents : public AvateraListener {
 public:
  void OnCharacterCreate(const std::string& name, const std::string& objectClass) override {
    events.push_back("create " + name + " " + objectClass);
  }
  void OnCharacterDelete(const std::string& name) override { events.push_back("delete " + name); }
  void OnCharacterChanged(const std::string& name) override { events.push_back("change " + name); }
  void OnPawnCreate(const std::string& name) override { events.push_back("pawn " + name); }
  std::vector<std::string> events;
};

class AvateraDllTest : public HostApiTest {
 protected:
  // ASSERT_TRUE returns from this helper only, which is why it is void. The calling test runs on
  // after a failed load and meets it again when it builds a character.
  void initWithSkeleton(Avatera_dll& engine) {
    engine.Init("", false);
    ASSERT_TRUE(engine.LoadSkeleton(kThreeJointSk, int(std::strlen(kThreeJointSk)), "three.sk"));
  }
};

// Both objects work on the one scene behind AvScene::getScene(), so a character built once counts
// as 1 in each of them, and the second can read it although it loaded no skeleton itself.
TEST_F(AvateraDllTest, TwoInstancesShareOneScene) {
  Avatera_dll first, second;
  initWithSkeleton(first);
  second.Init("", false);
  AvCharacter* bob = buildCharacter("bob", "three.sk");
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(first.GetNumberOfCharacters(), 1);
  EXPECT_EQ(second.GetNumberOfCharacters(), 1);
  EXPECT_EQ(second.GetCharacter("bob").joints.size(), bob->skeleton()->joints().size());
  first.Shutdown();
  second.Shutdown();
}

TEST_F(AvateraDllTest, TheBridgeTellsTheHostListenerAndTheLastInitHoldsTheScene) {
  Avatera_dll first, second;
  HostEvents host;
  first.SetListener(&host);
  initWithSkeleton(first);
  AvScene* scene = AvScene::getScene();
  scene->createPawn("box");
  ASSERT_NE(buildCharacter("bob", "three.sk"), nullptr);
  // Looks anywhere in the list, so other events around the expected one, or repeats of it, do not
  // matter.
  auto told = [&host](const std::string& event) {
    return std::find(host.events.begin(), host.events.end(), event) != host.events.end();
  };
  EXPECT_TRUE(told("pawn box"));
  EXPECT_TRUE(told("create bob doctor"));

  // The second Init installs its own bridge; the first instance's Shutdown leaves it there.
  second.Init("", false);
  // If Shutdown cleared the scene's listener without checking whose it is, the second instance
  // would go deaf here.
  first.Shutdown();
  EXPECT_NE(scene->getCharacterListener(), nullptr);
  second.Shutdown();
  EXPECT_EQ(scene->getCharacterListener(), nullptr);
}

TEST_F(AvateraDllTest, AnInstanceDestroyedWithoutShutdownLeavesNoListenerBehind) {
  {
    Avatera_dll engine;
    engine.Init("", false);
    // A second Init replaces the bridge; the first must not stay installed.
    engine.Init("", false);
    EXPECT_NE(AvScene::getScene()->getCharacterListener(), nullptr);
  }
  // The inner block has ended, so the destructor has run. A listener still installed now would be
  // a dangling pointer in the scene.
  EXPECT_EQ(AvScene::getScene()->getCharacterListener(), nullptr);
}

// Follows one record through two stages: moves refresh it in place, while a new skeleton makes the
// engine build another one.
TEST_F(AvateraDllTest, GetCharacterRefreshesOneRecordUntilTheCharacterChanges) {
  Avatera_dll engine;
  HostEvents host;
  engine.SetListener(&host);
  initWithSkeleton(engine);
  AvCharacter* bob = buildCharacter("bob", "three.sk");
  ASSERT_NE(bob, nullptr);
  bob->setPosition(GmVec(1.0f, 2.0f, 3.0f));
  engine.Update(0.1);
  const AvateraCharacter& first = engine.GetCharacter("bob");
  EXPECT_EQ(first.name, "bob");
  EXPECT_FLOAT_EQ(first.x, 1.0f);
  EXPECT_FLOAT_EQ(first.z, 3.0f);

  bob->setPosition(GmVec(4.0f, 2.0f, 3.0f));
  engine.Update(0.2);
  const AvateraCharacter& again = engine.GetCharacter("bob");
  // The same address means that a host may keep the reference between frames; first now shows the
  // new position as well.
  EXPECT_EQ(&again, &first);
  EXPECT_FLOAT_EQ(again.x, 4.0f);

  // A changed character's record is dropped and built afresh from the new skeleton.
  const char* const twoJoints =
      "skeleton\nroot hips { offset 0 90 0 channel Quat joint neck { offset 0 40 0 channel Quat } }\n";
  ASSERT_TRUE(engine.LoadSkeleton(twoJoints, int(std::strlen(twoJoints)), "two.sk"));
  // Drops the creation events, so the comparison below proves that the swap of skeletons sends
  // exactly one event.
  host.events.clear();
  bob->setSkeleton(AvScene::getScene()->createSkeleton("two.sk"));
  EXPECT_EQ(host.events, std::vector<std::string>{"change bob"});
  const AvateraCharacter& rebuilt = engine.GetCharacter("bob");
  // Two joints come from the new skeleton and the third is the world offset. The older references
  // are not read after the change, because their record is gone.
  EXPECT_EQ(rebuilt.joints.size(), 3u);
  engine.Shutdown();
}

TEST_F(AvateraDllTest, JointsAreListedUnderTheirFirstAlternativeName) {
  Avatera_dll engine;
  initWithSkeleton(engine);
  AvCharacter* bob = buildCharacter("bob", "three.sk");
  ASSERT_NE(bob, nullptr);
  SkSkeleton* skeleton = bob->skeleton();
  skeleton->search_joint("head")->alt_name(0, "Head_M");
  // An empty alternative name does not count as one: the record falls back to the joint's own
  // name, leg.
  skeleton->search_joint("leg")->alt_name(0, "");
  const AvateraCharacter& record = engine.GetCharacter("bob");
  ASSERT_EQ(record.joints.size(), skeleton->joints().size());
  // A record lists its joints in skeleton order, so a joint's index() is also its place in the
  // record.
  EXPECT_EQ(record.joints[size_t(skeleton->search_joint("head")->index())].name, "Head_M");
  EXPECT_EQ(record.joints[size_t(skeleton->search_joint("leg")->index())].name, "leg");
  EXPECT_EQ(record.joints[size_t(skeleton->search_joint("spine")->index())].name, "spine");

  // The names' revision holds while no name changes.
  const unsigned long long revision = record.namesRevision;
  EXPECT_NE(revision, 0u);
  engine.GetCharacter("bob");
  EXPECT_EQ(record.namesRevision, revision);
  skeleton->search_joint("spine")->alt_name(0, "Spine_M");
  engine.GetCharacter("bob");
  // Only a growing number is promised, not a step of one, so a host should compare revisions and
  // not count them.
  EXPECT_GT(record.namesRevision, revision);
  engine.Shutdown();
}

TEST_F(AvateraDllTest, ARecordOfNoCharacterOrNoWorldOffsetHoldsZeros) {
  Avatera_dll engine;
  initWithSkeleton(engine);
  // An unknown name gives an empty record instead of an error. Even rw is 0, which a real rotation
  // would not have, so a host can tell the two apart.
  const AvateraCharacter& nobody = engine.GetCharacter("nobody");
  EXPECT_EQ(nobody.name, "");
  EXPECT_EQ(nobody.rw, 0.0f);
  EXPECT_TRUE(nobody.joints.empty());

  // A skeleton set without its world offset joint.
  AvCharacter* bare = AvScene::getScene()->createCharacter("bare", "doctor");
  AvSkeleton* skeleton = AvScene::getScene()->createSkeleton("three.sk");
  // The cast makes the call start from AvmPawn's setSkeleton, which adds no joints of its own. The
  // record below therefore has just the 4 joints of the skeleton, and with no world offset to
  // read, its position and rotation stay zero.
  static_cast<AvmPawn*>(bare)->setSkeleton(skeleton);
  const AvateraCharacter& record = engine.GetCharacter("bare");
  EXPECT_EQ(record.name, "bare");
  EXPECT_EQ(record.x, 0.0f);
  EXPECT_EQ(record.rw, 0.0f);
  EXPECT_EQ(record.joints.size(), 4u);
  engine.Shutdown();
}

}  // namespace
