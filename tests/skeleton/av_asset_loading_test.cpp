/*
 * Drives the asset manager through its ways of loading (single files, directory walks, stored
 * asset paths and memory buffers) and checks which skeletons and motions end up registered, under
 * which keys, and what is logged. The fixture's scratch directory is also the media path, so
 * relative names given to the manager resolve to the files that place and write put there. Data
 * files are copied under chosen names, because extension and base name steer the choice of reader
 * and often the registry key. Log texts are matched as substrings of a captured line, so an
 * expected message may be only part of what is written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "av_asset_manager_fixture.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_import_hook.h"
#include "skeleton/av_joint.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"

namespace {

using Strings = std::vector<std::string>;

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class AvAssetLoadingTest : public AvAssetManagerFixture {};

TEST_F(AvAssetLoadingTest, LoadAssetOfBvhRegistersASkeletonAndAMotion) {
  const std::string path = place("walk.bvh", "walk.bvh");
  // A BVH file holds both a joint hierarchy and sampled frames, so this one call has to fill both
  // registries.
  manager->loadAsset(path);
  ASSERT_EQ(manager->getNumSkeletons(), 1);
  ASSERT_EQ(manager->getNumMotions(), 1);
  // The skeleton is named after the path it was read from, the motion after the file.
  AvSkeleton* skeleton = manager->getSkeleton(path);
  // ASSERT rather than EXPECT, because the next lines dereference the pointer and a failed ASSERT
  // leaves the test at once.
  ASSERT_NE(skeleton, nullptr);
  // End sites are no joints.
  EXPECT_EQ(skeleton->getJointNames(), (Strings{"base", "spine1", "skullbase"}));
  AvMotion* motion = manager->getMotion("walk");
  ASSERT_NE(motion, nullptr);
  EXPECT_EQ(motion->getNumFrames(), 5);
  EXPECT_EQ(motion->getMotionFileName(), path);
}

TEST_F(AvAssetLoadingTest, LoadAssetPicksTheReaderByExtensionInAnyCase) {
  place("wave.skm", "WAVE.SKM");
  place("arm_only.sk", "Rig.Sk");
  manager->loadAsset("WAVE.SKM");  // relative: found under the media path
  manager->loadAsset("Rig.Sk");
  // The key is the name written inside the .skm text, so it is lower case although the file is
  // WAVE.SKM.
  EXPECT_NE(manager->getMotion("wave"), nullptr);
  AvSkeleton* rig = manager->getSkeleton("Rig.Sk");
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(rig->getName(), "Rig.Sk");
  // The file name is the string given to loadAsset, not the path resolved against the media path.
  // A directory walk stores the full path instead, as SkeletonWalkTakesExactCaseSkOnly shows.
  EXPECT_EQ(rig->getFileName(), "Rig.Sk");
  EXPECT_EQ(rig->getNumChannels(), 3);
}

TEST_F(AvAssetLoadingTest, LoadAssetIgnoresAsfAmcAndUnknownExtensionsSilently) {
  place("arm.asf", "arm.asf");
  place("reach.amc", "reach.amc");
  write("notes.txt", "nothing");
  // All three files exist, so the empty log below really comes from the extension being passed
  // over; a missing file would have logged that it cannot be read.
  for (const char* name : {"arm.asf", "reach.amc", "notes.txt"}) manager->loadAsset(name);
  EXPECT_EQ(manager->getNumSkeletons(), 0);
  EXPECT_EQ(manager->getNumMotions(), 0);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(AvAssetLoadingTest, LoadAssetOfAMissingFileNamesTheMediaPathForm) {
  manager->loadAsset("ghost.bvh");
  // The name went in relative, but the message carries it joined to the media path.
  EXPECT_TRUE(logged("File " + scratch.string() + "/ghost.bvh cannot be read, asset will not be loaded."));
}

TEST_F(AvAssetLoadingTest, DuplicatesKeepTheFirstAndSayWhy) {
  const std::string path = place("wave.skm", "wave.skm");
  manager->loadAsset(path);
  AvMotion* first = manager->getMotion("wave");
  manager->loadAsset(path);
  // Comparing pointers shows that the first object itself is still registered, not an equal one
  // that took its place.
  EXPECT_EQ(manager->getMotion("wave"), first);
  EXPECT_TRUE(logged("ERROR: Motion by name of \"wave\" already exists."));

  const std::string sk = place("arm_only.sk", "arm_only.sk");
  manager->loadAsset(sk);
  // An .sk file given by absolute path is keyed by its base name, whereas a .bvh file loaded the
  // same way is keyed by the whole path.
  AvSkeleton* skeleton = manager->getSkeleton("arm_only.sk");
  manager->loadAsset(sk);
  EXPECT_EQ(manager->getSkeleton("arm_only.sk"), skeleton);
  EXPECT_TRUE(logged("ERROR: Skeleton by name of \"arm_only.sk\" already exists."));
  EXPECT_EQ(manager->getNumSkeletons(), 1);
}

TEST_F(AvAssetLoadingTest, FormatsWithoutTheirReaderFailCleanly) {
  // The files have to exist to get as far as the reader. None is installed here, since the
  // fixture's TearDown resets both hooks to null after every test.
  write("run.dae", "<COLLADA/>");
  write("rig.xml", "<skeleton/>");
  manager->loadAsset("run.dae");
  manager->loadAsset("rig.xml");
  EXPECT_EQ(manager->getNumSkeletons(), 0);
  EXPECT_TRUE(logged("not available"));
  EXPECT_TRUE(logged("Problem loading skeleton from file '" + scratch.string() + "/run.dae'."));
}

// Stands in for the COLLADA and Ogre readers: a one-joint skeleton and, when asked, a motion of
// ten frames (Ogre: two named motions).
bool fakeCollada(SkSkeleton& skeleton, SkMotion& motion, const std::string&, float, bool readSkeleton,
                 bool readMotion) {
  if (readSkeleton) skeleton.add_joint(SkJoint::TypeQuat)->name("root");
  if (readMotion) {
    SkChannelArray channels;
    channels.add("root", SkChannel::XPos);
    channels.count_floats();
    motion.init(channels);
    // Each frame stores its own index as its value, so a test can tell from posture(0)[0] how many
    // frames were cut from the front.
    for (int f = 0; f < 10; f++) {
      motion.insert_frame(f, float(f));
      motion.posture(f)[0] = float(f);
    }
  }
  // Success is reported whatever was asked for, so a test using this reader never exercises the
  // failure road.
  return true;
}

bool fakeOgre(SkSkeleton& skeleton, std::vector<AvMotion*>& motions, const std::string&, float,
              bool readSkeleton, bool readMotions) {
  if (readSkeleton) skeleton.add_joint(SkJoint::TypeQuat)->name("root");
  if (readMotions) {
    for (const char* name : {"idle", "wave"}) {
      // The motions are handed over through the vector as raw pointers; nothing here deletes them,
      // so that falls to the receiving side.
      auto* motion = new AvMotion;
      motion->setName(name);
      motions.push_back(motion);
    }
  }
  return true;
}

class TrimmingServices : public AvSceneServices {
 public:
  int getColladaTrimFrames() const override { return 3; }
};

TEST_F(AvAssetLoadingTest, InstalledImportReadersServeTheirRoads) {
  avInstallColladaReader(&fakeCollada);
  avInstallOgreSkeletonReader(&fakeOgre);
  write("run.dae", "<COLLADA/>");
  write("rig.xml", "<skeleton/>");
  manager->loadAsset("run.dae");
  manager->loadAsset("rig.xml");
  // The names come back in alphabetical order, not in load order: run.dae was loaded first.
  EXPECT_EQ(manager->getSkeletonNames(), (Strings{"rig.xml", "run.dae"}));
  // Both fakes supply motions on request, yet loadAsset registers none from these formats;
  // load_motions below is the call that brings them in.
  EXPECT_EQ(manager->getNumMotions(), 0);
  AvSkeleton* first = manager->getSkeleton("run.dae");
  EXPECT_EQ(first->getFileName(), scratch.string() + "/run.dae");
  manager->loadAsset("run.dae");
  // The second load must leave the first skeleton in place, so the pointer is compared and not
  // just the name.
  EXPECT_EQ(manager->getSkeleton("run.dae"), first);
  EXPECT_TRUE(logged("ERROR: Skeleton by name of \"run.dae\" already exists. Ignoring file '" +
                     scratch.string() + "/run.dae'."));

  // A file of several animations registers each under its own name.
  EXPECT_EQ(manager->load_motions("rig.xml", false), 0);
  EXPECT_EQ(manager->getMotionNames(), (Strings{"idle", "wave"}));
  // Both animation names are taken by now, so nothing new can be registered and the call reports
  // failure, while the count stays at two.
  EXPECT_EQ(manager->load_motions("rig.xml", false), -1);
  EXPECT_EQ(manager->getNumMotions(), 2);
}

TEST_F(AvAssetLoadingTest, ColladaMotionsLoseTheScenesTrimFramesFromTheFront) {
  avInstallColladaReader(&fakeCollada);
  write("run.dae", "<COLLADA/>");
  manager->load_motions("run.dae", false);
  ASSERT_NE(manager->getMotion("run"), nullptr);
  EXPECT_EQ(manager->getMotion("run")->getNumFrames(), 10);

  AvSceneServices::get()->setAssetManager(nullptr);
  AvSceneServices::installFactory([]() -> AvSceneServices* { return new TrimmingServices; });
  AvSceneServices::get()->setAssetManager(manager);
  AvSceneServices::get()->setMediaPath(scratch.string());
  // A new file name is needed, since "run" is already registered and a second load of it would be
  // refused as a duplicate.
  write("walk.dae", "<COLLADA/>");
  manager->load_motions("walk.dae", false);
  AvMotion* walk = manager->getMotion("walk");
  ASSERT_NE(walk, nullptr);
  // Ten frames less the three trimmed leave seven. The first one left is the old frame 3, whose
  // stored value is 3.0; trimming from the end would have left 0.0 there.
  ASSERT_EQ(walk->getNumFrames(), 7);
  EXPECT_EQ(walk->posture(0)[0], 3.0f);
}

TEST_F(AvAssetLoadingTest, BadFilesRegisterNothing) {
  place("broken.skm", "broken.skm");
  place("truncated.bvh", "truncated.bvh");
  // The text breaks off after the axis, with neither an offset value nor a closing brace.
  write("garbage.sk", "skeleton root { offset x");
  for (const char* name : {"broken.skm", "truncated.bvh", "garbage.sk"}) manager->loadAsset(name);
  EXPECT_EQ(manager->getNumSkeletons(), 0);
  EXPECT_EQ(manager->getNumMotions(), 0);
  // A directory walk returns 0 even when no file in it can be loaded; -1 is seen for a missing
  // path or for a single file that fails.
  EXPECT_EQ(manager->load_motions(".", true), 0);
  EXPECT_EQ(manager->load_skeletons(".", 1.0), 0);
  EXPECT_EQ(manager->getNumSkeletons(), 0);
  EXPECT_EQ(manager->getNumMotions(), 0);
}

TEST_F(AvAssetLoadingTest, MotionWalkSkipsHiddenDirectoriesAndHonoursRecursion) {
  place("wave.skm", ".svn/hidden.skm");
  place("wave.skm", "a/b.skm");
  // The scratch directory itself holds only subdirectories, so without recursion nothing is found.
  manager->addMotions(".", false);
  EXPECT_EQ(manager->getNumMotions(), 0);
  manager->addMotions(".", true);
  ASSERT_EQ(manager->getNumMotions(), 1);
  AvMotion* motion = manager->getMotion("wave");
  ASSERT_NE(motion, nullptr);
  // Both copies carry the motion name "wave", so the count alone would not tell them apart; the
  // file name shows that a/b.skm was the one read. The "/./" stays because "." is joined to the
  // media path without being normalised.
  EXPECT_EQ(motion->getMotionFileName(), scratch.string() + "/./a/b.skm");
  // The .skm text names the motion "wave", not "b".
  EXPECT_TRUE(logged("WARNING: Motion name \"wave\" does not equal base of filename"));
  EXPECT_TRUE(logged("Attempting to load motions from path"));
}

TEST_F(AvAssetLoadingTest, MotionWalkAcceptsOnlyLowerOrUpperCaseExtensions) {
  // Both texts are complete motions of one channel and one frame, so a refusal of m.Skm is due to
  // its extension and not to its contents.
  write("W.SKM", "SkMotion name \"W\" channels 1 base XPos frames 1 kt 0 fr 1\n");
  write("m.Skm", "SkMotion name \"m\" channels 1 base XPos frames 1 kt 0 fr 1\n");
  // Named directly, the mixed-case file is an error; the walk below just passes over it and
  // returns 0.
  EXPECT_EQ(manager->load_motion_path(scratch.string() + "/m.Skm", false, "ERROR: ", 1.0), -1);
  EXPECT_EQ(manager->load_motions(".", false), 0);
  EXPECT_EQ(manager->getMotionNames(), (Strings{"W"}));
}

TEST_F(AvAssetLoadingTest, MissingPathsLogWithTheirPrefix) {
  EXPECT_EQ(manager->load_motions("nowhere", true), -1);
  // A relative path is reported joined to the media path, while the absolute one further down
  // appears as given. The two spaces after the colon are part of the matched text.
  EXPECT_TRUE(logged("ERROR:  Motion path \"" + scratch.string() + "/nowhere\" not found."));
  EXPECT_EQ(manager->load_skeletons("/nowhere/at/all", 1.0), -1);
  EXPECT_TRUE(logged("ERROR:  Skeleton path \"/nowhere/at/all\" not found."));
}

TEST_F(AvAssetLoadingTest, BvhMotionsOfADirectoryAreRegisteredUnderTheirFileNames) {
  place("walk.bvh", "clips/walk.bvh");
  place("walk.bvh", "clips/run.bvh");
  // Shares its base name with the first file, so the duplicate errors checked below can only arise
  // if the walk enters subdirectories.
  place("walk.bvh", "clips/sub/walk.bvh");
  manager->loadAssetsFromPath("clips");
  // Three files leave two names. The test does not fix which of the two walk.bvh files is kept.
  EXPECT_EQ(manager->getMotionNames(), (Strings{"run", "walk"}));
  // Skeletons are registered by file name: the second walk.bvh is a duplicate.
  EXPECT_EQ(manager->getSkeletonNames(), (Strings{"run.bvh", "walk.bvh"}));
  EXPECT_TRUE(logged("ERROR: Motion by name of \"walk\" already exists."));
  EXPECT_TRUE(logged("ERROR: Skeleton by name of \"walk.bvh\" already exists."));
}

TEST_F(AvAssetLoadingTest, WalksUseTheGlobalScales) {
  place("walk.bvh", "walk.bvh");
  // The scales have to be set before the walk, which applies them while loading. They differ on
  // purpose of the checks: had they been swapped, the motion value below would be 2 instead of 8.
  manager->setGlobalSkeletonScale(0.5);
  manager->setGlobalMotionScale(2.0);
  manager->loadAssetsFromPath(".");
  AvSkeleton* skeleton = manager->getSkeleton("walk.bvh");
  ASSERT_NE(skeleton, nullptr);
  // An offset of 10 in the file, times 0.5, gives 5.
  EXPECT_FLOAT_EQ(skeleton->getJoint(1)->offset().y, 5.0f);
  AvMotion* motion = manager->getMotion("walk");
  ASSERT_NE(motion, nullptr);
  // The root's XPos of the last frame, 4 in the file.
  EXPECT_FLOAT_EQ(motion->posture(4)[0], 8.0f);
}

TEST_F(AvAssetLoadingTest, AmcFindsTheFirstAsfOfItsDirectory) {
  place("arm.asf", "mocap/arm.asf");
  place("reach.amc", "mocap/reach.amc");
  // This directory gets no .asf file, which makes it the counterpart to mocap.
  place("reach.amc", "lonely/reach2.amc");
  manager->loadAssetsFromPath("mocap");
  AvMotion* motion = manager->getMotion("reach");
  ASSERT_NE(motion, nullptr);
  EXPECT_EQ(motion->getNumFrames(), 3);
  // The walk registers the .asf as a skeleton as well, although loadAsset ignores that extension.
  // On failure the captured log is printed.
  EXPECT_NE(manager->getSkeleton("arm.asf"), nullptr) << ::testing::PrintToString(log.lines);

  // An .amc file holds only joint values and needs the hierarchy of an .asf. Without one beside it
  // the file is skipped, and the walk still returns 0.
  EXPECT_EQ(manager->load_motions("lonely", true), 0);
  EXPECT_EQ(manager->getMotion("reach2"), nullptr);
}

TEST_F(AvAssetLoadingTest, SkeletonWalkTakesExactCaseSkOnly) {
  place("arm_only.sk", "rigs/a.Sk");
  place("arm_only.sk", "rigs/b.sk");
  // The walk is stricter than loadAsset, which accepts "Rig.Sk": here a.Sk is passed over without
  // making the call fail.
  EXPECT_EQ(manager->load_skeletons("rigs", 1.0), 0);
  EXPECT_EQ(manager->getSkeletonNames(), (Strings{"b.sk"}));
  AvSkeleton* skeleton = manager->getSkeleton("b.sk");
  EXPECT_EQ(skeleton->getName(), "b.sk");
  EXPECT_EQ(skeleton->getFileName(), scratch.string() + "/rigs/b.sk");
}

TEST_F(AvAssetLoadingTest, LoadAssetsWalksEveryMotionPath) {
  place("wave.skm", "one/wave.skm");
  place("walk.bvh", "two/walk.bvh");
  // The paths are stored relative and resolved against the media path when loadAssets walks them.
  manager->addAssetPath("motion", "one");
  manager->addAssetPath("motion", "two");
  manager->loadAssets();
  EXPECT_EQ(manager->getMotionNames(), (Strings{"walk", "wave"}));
  // Only motion paths were added, yet a skeleton appears, because walk.bvh supplies both kinds of
  // asset.
  EXPECT_EQ(manager->getSkeletonNames(), (Strings{"walk.bvh"}));
}

TEST_F(AvAssetLoadingTest, LoadMotionFromMemoryRenamesAndRefusesDuplicates) {
  const std::string text = readData("wave.skm");
  // The key is the given name without directory and extension: "clips/hello.skm" becomes "hello".
  // The name in the text, "wave", is overwritten, whereas the directory walk keeps it and only
  // warns.
  EXPECT_EQ(manager->load_motion(text.data(), int(text.size()), "clips/hello.skm"), 0);
  AvMotion* motion = manager->getMotion("hello");
  ASSERT_NE(motion, nullptr);
  EXPECT_EQ(motion->getName(), "hello");
  EXPECT_EQ(motion->getMotionFileName(), "clips/hello.skm");
  EXPECT_TRUE(logged("WARNING: Motion name \"wave\" does not equal base of filename 'clips/hello.skm'. Using 'hello' in posture map."));

  // Without its directory the name still reduces to "hello", so it collides with the motion
  // already registered.
  EXPECT_EQ(manager->load_motion(text.data(), int(text.size()), "hello.skm"), -1);
  EXPECT_TRUE(logged("ERROR: Motion by name of \"hello\" already exists. Ignoring file 'hello.skm'."));
  EXPECT_EQ(manager->getMotion("hello"), motion);
}

TEST_F(AvAssetLoadingTest, LoadMotionFromMemoryRefusesTextThatFailsToParse) {
  const std::string text = readData("broken.skm");
  EXPECT_EQ(manager->load_motion(text.data(), int(text.size()), "broken.skm"), -1);
  EXPECT_EQ(manager->getNumMotions(), 0);
  // A null buffer of length zero has to be refused like text that does not parse.
  EXPECT_EQ(manager->load_motion(nullptr, 0, "empty.skm"), -1);
  EXPECT_EQ(manager->getNumMotions(), 0);
}

TEST_F(AvAssetLoadingTest, LoadSkeletonFromMemory) {
  const std::string text = readData("arm_only.sk");
  EXPECT_EQ(manager->load_skeleton(text.data(), int(text.size()), "rigs/arm.sk"), 0);
  // The key is the full name as given, while the skeleton's own name is just the last path
  // component.
  AvSkeleton* skeleton = manager->getSkeleton("rigs/arm.sk");
  ASSERT_NE(skeleton, nullptr);
  EXPECT_EQ(skeleton->getName(), "arm.sk");
  EXPECT_EQ(skeleton->getFileName(), "rigs/arm.sk");
  EXPECT_EQ(manager->load_skeleton(text.data(), int(text.size()), "rigs/arm.sk"), -1);
  EXPECT_EQ(manager->getSkeleton("rigs/arm.sk"), skeleton);

  const std::string junk = "this is no skeleton";
  // Unparsable text must leave the registry as it was, hence the count of one at the end.
  EXPECT_EQ(manager->load_skeleton(junk.data(), int(junk.size()), "junk.sk"), -1);
  EXPECT_TRUE(logged("Problem loading skeleton 'junk.sk' from memory."));
  EXPECT_EQ(manager->getNumSkeletons(), 1);
}

TEST_F(AvAssetLoadingTest, PackagedBvhFilesLoadUnderTheirBaseNames) {
  const std::string directory = "/usr/share/assimp/models/BVH";
  // These files come from a system package, so the test skips itself where the directory is absent
  // instead of failing.
  if (!std::filesystem::is_directory(directory))
    GTEST_SKIP() << "assimp-testmodels is not installed: " << directory << " is missing";
  EXPECT_EQ(manager->load_motions(directory, false), 0);
  for (const char* name : {"01_01", "01_03", "Boxing_Toes"}) {
    AvMotion* motion = manager->getMotion(name);
    ASSERT_NE(motion, nullptr) << name;
    EXPECT_EQ(motion->getName(), name);
    // Only lower bounds are checked, which shows that real data was read without tying the test to
    // exact sizes.
    EXPECT_GT(motion->getNumFrames(), 100) << name;
    EXPECT_GT(motion->getNumChannels(), 10) << name;
    EXPECT_EQ(motion->getMotionFileName(), directory + "/" + name + ".bvh");
  }
  // The same files are read a second time for their skeletons, which are keyed with the extension
  // ("01_01.bvh") where motions are keyed without it ("01_01").
  EXPECT_EQ(manager->load_skeletons(directory, 1.0), 0);
  for (const char* name : {"01_01.bvh", "01_03.bvh", "Boxing_Toes.bvh"})
    EXPECT_NE(manager->getSkeleton(name), nullptr) << name;
}

}  // namespace
