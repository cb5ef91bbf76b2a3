/*
 * Tests the scene's registry of pawns and characters: lookup, counting, name clashes, renaming,
 * removal and the notifications that go with them. Characters are registered as pawns too, so one
 * object is reachable through both lookups, and every change has to keep the two registries in
 * agreement. Host callbacks land in the listener's list and service calls in a list shared by the
 * recording services. A test clears these lists before the step it examines, because creation
 * already writes to them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controllers/me_controller_tree_root_impl.h"
#include "pawn_test_support.h"
#include "scene/av_character.h"
#include "scene/av_message_sender.h"
#include "scene/av_pawn.h"
#include "scene/av_service.h"
#include "scene/av_service_manager.h"

namespace {

using Names = std::vector<std::string>;

// Records the registry's calls on services, prefixed with the service's name.
class RegistryService : public AvService {
 public:
  RegistryService(const std::string& name, Names& calls) : _calls(calls) { setName(name); }
  void onPawnCreate(AvPawn* p) override { _calls.push_back(getName() + " pawn+ " + p->getName()); }
  void onPawnDelete(AvPawn* p) override { _calls.push_back(getName() + " pawn- " + p->getName()); }
  void onCharacterCreate(AvCharacter* c) override {
    _calls.push_back(getName() + " char+ " + c->getName());
  }
  void onCharacterDelete(AvCharacter* c) override {
    _calls.push_back(getName() + " char- " + c->getName());
  }

 private:
  // Shared between services, so the list also shows which of them was called first.
  Names& _calls;
};

// Both forms of send write to one list. The two-part form is joined with a bar, so an expected
// text without a bar also shows that the single-text form was used.
class RecordingSender : public AvMessageSender {
 public:
  void send(const std::string& text) override { sent.push_back(text); }
  void send(const std::string& kind, const std::string& args) override {
    sent.push_back(kind + "|" + args);
  }
  Names sent;
};

using RegistryTest = PawnSceneTest;

TEST_F(RegistryTest, CreationOrderIsKeptAndPlainPawnsAreCountedApart) {
  scene->createPawn("zeta");
  scene->createCharacter("alpha", "doctor");
  scene->createPawn("beta");
  scene->createCharacter("Gamma", "patient");
  // Sorted as strings the names would begin with "Gamma" and end with "zeta", so this list can
  // only come from creation order.
  EXPECT_EQ(scene->getPawnNames(), (Names{"zeta", "alpha", "beta", "Gamma"}));
  EXPECT_EQ(scene->getCharacterNames(), (Names{"alpha", "Gamma"}));
  // Counts just the plain pawns, two of the four names, although the names above include the
  // characters.
  EXPECT_EQ(scene->getNumPawns(), 2);
  EXPECT_EQ(scene->getNumCharacters(), 2);
  EXPECT_EQ(scene->getPawn("alpha"), scene->getCharacter("alpha"));
  EXPECT_EQ(scene->getCharacter("zeta"), nullptr);
  // Lookup distinguishes upper and lower case.
  EXPECT_EQ(scene->getPawn("Zeta"), nullptr);
  EXPECT_EQ(scene->getCharacter("alpha")->getClassType(), "doctor");
  EXPECT_EQ(scene->getPawn("zeta")->getClassType(), "");
}

TEST_F(RegistryTest, ClashingNamesAreRefusedWithTheirMessages) {
  // The rows cover each pairing of pawn and character for the first and the second use of a name,
  // since every pairing has its own message.
  struct Row {
    bool firstIsCharacter;
    bool secondIsCharacter;
    const char* message;
  };
  const std::vector<Row> rows = {
      {true, true, "Character 'a' already exists!"},
      {false, true, "Register character: pawn_map.insert(..) 'a' FAILED"},
      {true, false, "Pawn 'a' is a character."},
      {false, false, "Pawn 'a' already exists!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    // Frees the name "a" again; otherwise the first creation of the next row would itself be
    // refused.
    scene->removeAllCharacters();
    scene->removeAllPawns();
    AvPawn* first =
        row.firstIsCharacter ? scene->createCharacter("a", "t") : scene->createPawn("a");
    ASSERT_NE(first, nullptr);
    // Cleared after the first creation, so the message checked below can only come from the
    // second.
    listener.lines.clear();
    listener.calls.clear();
    AvPawn* second =
        row.secondIsCharacter ? scene->createCharacter("a", "t") : scene->createPawn("a");
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(listener.logged(row.message));
    EXPECT_EQ(scene->getPawn("a"), first);
    EXPECT_EQ(scene->getPawnNames(), Names{"a"});
    // When a pawn holds the name, the refused character must not stay behind in the character
    // registry either, so the count is 0.
    EXPECT_EQ(scene->getNumCharacters(), row.firstIsCharacter ? 1 : 0);
  }
}

TEST_F(RegistryTest, ListenerAndServicesHearCreationAndRemovalInOrder) {
  Names serviceCalls;
  // Added in this order but heard in the other: services are called by name order, and the capital
  // D of "Data View Exchange" sorts before the small p of "physics".
  RegistryService physics("physics", serviceCalls), dvx("Data View Exchange", serviceCalls);
  scene->getServiceManager()->addService(&physics);
  scene->getServiceManager()->addService(&dvx);
  RecordingSender sender;
  scene->setParloManager(nullptr, nullptr, &sender);
  // The name appears at the end of the message expected from the sender further down.
  scene->setName("engine");

  AvCharacter* character = scene->createCharacter("bob", "doctor");
  ASSERT_NE(character, nullptr);
  EXPECT_EQ(listener.calls, (Names{"CharacterCreate bob doctor", "CharacterChanged bob",
                                   "CharacterUpdate bob doctor", "CharacterCreate bob doctor"}));
  EXPECT_NE(character->get_world_offset_joint(), nullptr);
  listener.calls.clear();
  scene->createPawn("cup");
  EXPECT_EQ(listener.calls,
            (Names{"CharacterChanged cup", "CharacterUpdate cup ", "PawnCreate cup"}));
  EXPECT_EQ(serviceCalls, (Names{"Data View Exchange char+ bob", "physics char+ bob",
                                 "Data View Exchange pawn+ cup", "physics pawn+ cup"}));

  listener.calls.clear();
  serviceCalls.clear();
  scene->removePawn("bob");  // a character: left alone
  scene->removePawn("nobody");
  // The reverse case: a plain pawn is not removed as a character.
  scene->removeCharacter("cup");
  EXPECT_TRUE(listener.calls.empty());
  EXPECT_EQ(scene->getPawnNames(), (Names{"bob", "cup"}));

  scene->removeCharacter("bob");
  scene->removePawn("cup");
  // Removal, the character's destructor and the pawn's each tell the host: hosts take the
  // repeats as one.
  EXPECT_EQ(listener.calls, (Names{"CharacterDelete bob", "CharacterDelete bob",
                                   "CharacterDelete bob", "PawnDelete cup", "CharacterDelete cup"}));
  EXPECT_EQ(serviceCalls, (Names{"Data View Exchange char- bob", "physics char- bob",
                                 "Data View Exchange pawn- cup", "physics pawn- cup"}));
  // One message is expected in all, although two objects were removed.
  EXPECT_EQ(sender.sent, Names{"vrProcEnd avm engine"});
  EXPECT_TRUE(scene->getPawnNames().empty());
  EXPECT_TRUE(scene->getCharacterNames().empty());
  // The services are local to this test, so they are taken out of the manager before they go out
  // of scope.
  scene->getServiceManager()->removeService("physics");
  scene->getServiceManager()->removeService("Data View Exchange");
}

TEST_F(RegistryTest, RemoveAllPawnsLeavesTheCharacters) {
  scene->createPawn("p1");
  scene->createCharacter("c1", "");
  scene->createPawn("p2");
  // The character stands between the two pawns, so removal has to pass over an entry in the middle
  // and still reach the one after it.
  scene->removeAllPawns();
  EXPECT_EQ(scene->getPawnNames(), Names{"c1"});
  EXPECT_EQ(scene->getNumPawns(), 0);
  scene->removeAllCharacters();
  EXPECT_TRUE(scene->getPawnNames().empty());
}

TEST_F(RegistryTest, ValidNamesCountOnlyCharacters) {
  EXPECT_EQ(scene->getValidName("object"), "object");
  scene->createPawn("object");
  // A plain pawn of that name does not count as a clash here.
  EXPECT_EQ(scene->getValidName("object"), "object");
  scene->removePawn("object");
  scene->createCharacter("object", "");
  // With "object" taken by a character a number is appended, starting at 0; once "object0" is
  // taken as well, the next result is "object1".
  EXPECT_EQ(scene->getValidName("object"), "object0");
  scene->createCharacter("object0", "");
  EXPECT_EQ(scene->getValidName("object"), "object1");
}

TEST_F(RegistryTest, RenamingKeepsCreationOrderAndBothRegistries) {
  scene->createPawn("m");
  AvCharacter* character = scene->createCharacter("z", "t");
  scene->createPawn("a");
  character->setName("b");
  // The renamed character keeps its second place. Sorted by name, "a" would come first.
  EXPECT_EQ(scene->getPawnNames(), (Names{"m", "b", "a"}));
  EXPECT_EQ(scene->getCharacterNames(), Names{"b"});
  EXPECT_EQ(scene->getCharacter("b"), character);
  EXPECT_EQ(scene->getPawn("b"), character);
  EXPECT_EQ(scene->getPawn("z"), nullptr);
}

TEST_F(RegistryTest, RenamingToATakenNameIsRefusedAndKeepsTheOldName) {
  AvPawn* first = scene->createPawn("first");
  AvPawn* second = scene->createPawn("second");
  AvCharacter* character = scene->createCharacter("hero", "");
  // One name is held by a plain pawn and the other by a character; both must block the renaming.
  for (const char* taken : {"first", "hero"}) {
    SCOPED_TRACE(taken);
    listener.lines.clear();
    second->setName(taken);
    EXPECT_EQ(second->getName(), "second");
    EXPECT_TRUE(listener.logged("cannot be renamed"));
  }
  // The same refusal in the other direction: a character may not take a plain pawn's name.
  character->setName("first");
  EXPECT_EQ(character->getName(), "hero");
  EXPECT_EQ(scene->getPawn("first"), first);
  EXPECT_EQ(scene->getPawn("second"), second);
  EXPECT_EQ(scene->getPawnNames(), (Names{"first", "second", "hero"}));
}

TEST_F(RegistryTest, RenamedPawnsGeometryKeyFollowsItsName) {
  FakePawnCollision collision;
  scene->setPawnCollision(&collision);
  AvPawn* pawn = scene->createPawn("crate");
  pawn->setStringAttribute("collisionShape", "box");
  // The geometry is stored under the pawn's name plus "_BV", so the renaming below has to move it
  // from "crate_BV" to "chest_BV" with its type kept.
  pawn->setName("chest");
  EXPECT_EQ(pawn->getGeomObjectName(), "chest_BV");
  EXPECT_EQ(collision.find("crate_BV"), nullptr);
  ASSERT_NE(collision.find("chest_BV"), nullptr);
  EXPECT_EQ(collision.find("chest_BV")->type, "box");
  EXPECT_NE(pawn->getGeomObject(), nullptr);
  // A later pawn of the old name gets a geometry of its own, and removal takes the right one.
  scene->createPawn("crate");
  scene->removePawn("chest");
  EXPECT_EQ(collision.find("chest_BV"), nullptr);
  EXPECT_NE(collision.find("crate_BV"), nullptr);
  // Removes the second crate while the fake collision that holds its geometry still exists.
  scene->removeAllPawns();
}

TEST_F(RegistryTest, SkeletonQueriesFindTheOwningPawn) {
  AvCharacter* character = scene->createCharacter("c", "kind");
  AvPawn* pawn = scene->createPawn("p");
  EXPECT_EQ(character->getSkeleton()->getPawn(), character);
  EXPECT_EQ(pawn->getSkeleton()->getPawn(), pawn);
  listener.calls.clear();
  pawn->getSkeleton()->update();
  character->getSkeleton()->update();
  // Only the character's update reaches the host; the plain pawn's skeleton update, made first,
  // leaves no line.
  EXPECT_EQ(listener.calls, Names{"CharacterUpdate c kind"});

  // Renamed channels make the owner's tree rebuild its channel map before it next evaluates.
  auto* root = dynamic_cast<MeControllerTreeRootImpl*>(pawn->ct_tree_root());
  ASSERT_NE(root, nullptr);
  // One evaluation builds the channel map. Checking that it is valid here shows that the stale
  // state below comes from the notification.
  root->evaluate(0.0);
  ASSERT_EQ(root->map_state(), MeControllerTreeRootImpl::MapValid);
  scene->notifySkeletonChannelsChanged(pawn->skeleton());
  EXPECT_EQ(root->map_state(), MeControllerTreeRootImpl::MapStale);
}

TEST_F(RegistryTest, CharacterPlacementIsFoundOnlyForCharacters) {
  AvCharacter* character = scene->createCharacter("c", "kind");
  scene->createPawn("p");
  character->getSkeleton()->setName("doctor.sk");
  // The arguments are the position followed by the rotation, heading first: 30 is read back as the
  // heading below.
  character->set_world_offset(4.0f, 0.5f, -2.0f, 30.0f, 0.0f, 0.0f);
  AvSceneServices::CharacterPlacement placement;
  ASSERT_TRUE(scene->findCharacterPlacement("c", placement));
  EXPECT_EQ(placement.skeletonName, "doctor.sk");
  EXPECT_EQ(placement.position, GmVec(4.0f, 0.5f, -2.0f));
  EXPECT_EQ(placement.heading, 30.0f);
  // A plain pawn is refused even though it exists, just like an unknown name.
  EXPECT_FALSE(scene->findCharacterPlacement("p", placement));
  EXPECT_FALSE(scene->findCharacterPlacement("nobody", placement));
}

TEST_F(RegistryTest, ResetRemovesEveryPawnAndCharacter) {
  scene->createCharacter("c", "");
  scene->createPawn("p");
  listener.calls.clear();
  scene->reset();
  EXPECT_TRUE(scene->getPawnNames().empty());
  EXPECT_EQ(scene->getNumCharacters(), 0);
  // The same notifications as when removing one at a time: three lines for the character and two
  // for the pawn.
  EXPECT_EQ(listener.calls,
            (Names{"CharacterDelete c", "CharacterDelete c", "CharacterDelete c", "PawnDelete p",
                   "CharacterDelete p"}));
}

}  // namespace
