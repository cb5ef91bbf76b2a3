#include "skeleton/av_asset_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "av_asset_manager_fixture.h"
#include "skeleton/av_joint.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"

namespace {

using Strings = std::vector<std::string>;

class AvAssetManagerTest : public AvAssetManagerFixture {};

TEST_F(AvAssetManagerTest, GlobalScalesAreAttributesWithTheirDefaults) {
  EXPECT_EQ(manager->getGlobalSkeletonScale(), 1.0);
  EXPECT_EQ(manager->getGlobalMotionScale(), 1.0);
  manager->setGlobalSkeletonScale(0.01);
  manager->setGlobalMotionScale(2.5);
  // The setter writes to the named attribute, so the value can be read back through either
  // interface.
  EXPECT_DOUBLE_EQ(manager->getDoubleAttribute("globalSkeletonScale"), 0.01);
  EXPECT_DOUBLE_EQ(manager->getGlobalMotionScale(), 2.5);

  manager->removeAttribute("globalMotionScale");
  // With the attribute gone the setter has nothing to write to, and it reports that in the log.
  manager->setGlobalMotionScale(3.0);
  EXPECT_TRUE(logged("Warning, Double Attribute globalMotionScale does not exist."));
}

TEST_F(AvAssetManagerTest, KindWordsSelectTheirListsExactly) {
  manager->addAssetPath("me", "m1");
  // "ME" is accepted but "Motion" further down is not: the kind words are compared whole and
  // exactly, without folding case.
  manager->addAssetPath("ME", "m2");
  manager->addAssetPath("motion", "m1");
  manager->addAssetPath("seq", "s1");
  manager->addAssetPath("script", "s2");
  manager->addAssetPath("audio", "a1");
  manager->addAssetPath("mesh", "x1");
  // Three additions give two entries: m1 arrives once through "me" and once through "motion",
  // which share a list, and is kept once.
  EXPECT_EQ(manager->getLocalAssetPaths("motion"), (Strings{"m1", "m2"}));
  EXPECT_EQ(manager->getLocalAssetPaths("seq"), (Strings{"s1", "s2"}));
  EXPECT_EQ(manager->getLocalAssetPaths("audio"), (Strings{"a1"}));
  EXPECT_EQ(manager->getLocalAssetPaths("mesh"), (Strings{"x1"}));

  // An unknown kind yields an empty list and a log line, not a failure; adding under such a kind
  // logs a different message.
  EXPECT_TRUE(manager->getAssetPaths("Motion").empty());
  EXPECT_TRUE(logged("Unknown path type: Motion"));
  manager->addAssetPath("Motion", "m3");
  EXPECT_TRUE(logged("Input type Motion not recognized!"));

  // Removal may use another word for the same list than the one later used to read it.
  manager->removeAssetPath("me", "m1");
  EXPECT_EQ(manager->getLocalAssetPaths("motion"), (Strings{"m2"}));
  manager->removeAllAssetPaths("script");
  EXPECT_TRUE(manager->getLocalAssetPaths("script").empty());
}

TEST_F(AvAssetManagerTest, AssetPathsResolveAgainstTheMediaPath) {
  // Replaces the scratch directory for this test. No file is opened, so the path need not exist.
  AvSceneServices::get()->setMediaPath("/data");
  manager->addAssetPath("script", "scripts");
  manager->addAssetPath("script", "/abs/seq");
  // The relative entry gets the media path in front and the absolute one stays as it is;
  // getLocalAssetPaths returns both as they were entered.
  EXPECT_EQ(manager->getAssetPaths("script"), (Strings{"/data/scripts", "/abs/seq"}));
  EXPECT_EQ(manager->getLocalAssetPaths("script"), (Strings{"scripts", "/abs/seq"}));
}

TEST_F(AvAssetManagerTest, FindFileNameTakesTheFirstReadableCandidate) {
  write("second/init.py", "x");
  write("third/init.py", "y");
  // The directory "first" is never created, so the search has to carry on past a candidate that
  // cannot be read. "third" also holds the file, but comes later in the list and loses to
  // "second".
  manager->addAssetPath("script", "first");
  manager->addAssetPath("script", "second");
  manager->addAssetPath("script", "third");
  EXPECT_EQ(manager->findFileName("script", "init.py"), scratch.string() + "/second/init.py");
  EXPECT_EQ(manager->findFileName("script", "missing.py"), "");

  // "seq" is accepted when adding paths, but the lookup knows this list only as "script"; it logs
  // and returns an empty string.
  EXPECT_EQ(manager->findFileName("seq", "init.py"), "");
  EXPECT_TRUE(logged("findFileName(): type name needs to be 'script', 'motion', 'mesh' or 'audio'"));
}

TEST_F(AvAssetManagerTest, OpenSequenceFileAppendsTheExtensionOnlyWhenMissing) {
  write("seqs/intro.seq", "echo hello\n");
  write("seqs/intro.seq.bak", "echo old\n");
  manager->addAssetPath("seq", "seqs");

  std::string full = "untouched";
  FILE* f = manager->open_sequence_file("intro", full);
  ASSERT_NE(f, nullptr);
  // The open handle passes to the caller, who must close it.
  std::fclose(f);
  EXPECT_EQ(full, scratch.string() + "/seqs/intro.seq");

  // The name contains ".seq" but does not end in it, and is opened as given. Had the extension
  // been appended, the search would be for intro.seq.bak.seq, which does not exist.
  f = manager->open_sequence_file("intro.seq.bak", full);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(full, scratch.string() + "/seqs/intro.seq.bak");

  full = "untouched";
  EXPECT_EQ(manager->open_sequence_file("outro", full), nullptr);
  // On failure the output string keeps its old value, so callers must go by the returned pointer.
  EXPECT_EQ(full, "untouched");
}

TEST_F(AvAssetManagerTest, MotionDefinitionsAndRemoval) {
  AvMotion* empty = manager->addMotionDefinition("idle", 0);
  EXPECT_EQ(empty->getNumFrames(), 0);
  // Reusing the name replaces and frees the first definition, so the pointer "empty" must not be
  // used from here on. A duration of 0 gave no frames; 2.5 gives two, at times 0 and 2.5.
  AvMotion* timed = manager->addMotionDefinition("idle", 2.5);
  ASSERT_EQ(timed->getNumFrames(), 2);
  EXPECT_EQ(timed->keytime(0), 0.0f);
  EXPECT_EQ(timed->keytime(1), 2.5f);
  // The replaced definition is freed by the registry (LeakSanitizer sees it otherwise).
  EXPECT_EQ(manager->getMotion("idle"), timed);

  auto* loose = new AvMotion;
  loose->setName("loose");
  manager->removeMotion(loose);  // never registered: deleted all the same
  EXPECT_EQ(manager->getNumMotions(), 1);
}

TEST_F(AvAssetManagerTest, MotionNamesAreTheMotionsOwnNames) {
  AvMotion* motion = manager->addMotionDefinition("key", 1.0);
  motion->setName("renamed");
  // The list shows each motion's current name, while lookup goes by the key from registration, so
  // renaming makes the two differ.
  EXPECT_EQ(manager->getMotionNames(), (Strings{"renamed"}));
  // Removal finds the motion under the key it was registered with.
  manager->removeMotion(motion);
  EXPECT_EQ(manager->getMotion("key"), nullptr);
  EXPECT_EQ(manager->getNumMotions(), 0);
}

TEST_F(AvAssetManagerTest, AnAssetRegisteredUnderTwoKeysIsDeletedOnce) {
  AvMotion* motion = manager->addMotionDefinition("first", 1.0);
  motion->setName("second");
  // Adding the renamed motion again gives the same object a second key; the first one stays valid.
  manager->addMotion(motion);
  AvSkeleton* skeleton = manager->addSkeletonDefinition("rig");
  skeleton->setName("rig2");
  manager->addSkeleton(skeleton);
  ASSERT_EQ(manager->getMotion("first"), manager->getMotion("second"));
  ASSERT_EQ(manager->getSkeleton("rig"), manager->getSkeleton("rig2"));
  // Two keys lead to each object here, so deleting once per key would free it twice. A new manager
  // is then attached, because TearDown deletes whatever the member points to.
  delete manager;
  manager = new AvAssetManager;
  AvSceneServices::get()->setAssetManager(manager);
}

TEST_F(AvAssetManagerTest, SkeletonDefinitionsAndCopies) {
  AvSkeleton* definition = manager->addSkeletonDefinition("rig");
  EXPECT_EQ(definition->getName(), "rig");
  EXPECT_EQ(definition->getFileName(), "rig");
  EXPECT_EQ(manager->getSkeleton("rig"), definition);
  // Unlike a motion definition, a second skeleton definition does not replace the first. It is
  // returned unregistered, so the test has to delete it.
  AvSkeleton* second = manager->addSkeletonDefinition("rig");
  EXPECT_NE(second, definition);
  EXPECT_EQ(manager->getSkeleton("rig"), definition);
  delete second;

  manager->loadAsset(dataFile("arm_only.sk"));
  AvSkeleton* registered = manager->getSkeleton("arm_only.sk");
  ASSERT_NE(registered, nullptr);
  AvSkeleton* copy = manager->createSkeleton("arm_only.sk");
  ASSERT_NE(copy, registered);
  EXPECT_EQ(copy->getJointNames(), registered->getJointNames());
  // Changing the copy must leave the registered skeleton at its offset of 10, which shows that the
  // joints are not shared.
  copy->getJoint(1)->offset(GmVec(5, 5, 5));
  EXPECT_EQ(registered->getJoint(1)->offset().y, 10.0f);
  delete copy;

  // Not registered: read from the file of that name, empty when there is none.
  AvSkeleton* fromFile = manager->createSkeleton(dataFile("arm_only.sk"));
  EXPECT_EQ(fromFile->getNumJoints(), 2);
  delete fromFile;
  // A name that is neither registered nor a file still gives an object, not null, and the caller
  // has to delete it.
  AvSkeleton* none = manager->createSkeleton("no_such.sk");
  EXPECT_EQ(none->getNumJoints(), 0);
  delete none;
}

TEST_F(AvAssetManagerTest, CopiesOfAnEmptyDefinitionAreEmpty) {
  manager->addSkeletonDefinition("blank");
  // A definition without joints has to survive copying: the result is a named skeleton, not a null
  // pointer.
  AvSkeleton* copy = manager->createSkeleton("blank");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getNumJoints(), 0);
  EXPECT_EQ(copy->getName(), "blank");
  delete copy;
}

}  // namespace
