/*
 * Exercises AvJointMap as a list of name pairs, as a renamer of skeletons and motions, and as an
 * entry in the AvJointMapManager registry. Small rigs are renamed and partly renamed back, and
 * joint names, channel names and lookups by name are compared, since all of them have to change
 * together. A map also records the names of what it was applied to, and a motion can then find the
 * map it was renamed with. Tests that use AvSceneServices share one global instance, so they
 * destroy it at the end.
 */
#include "skeleton/av_joint_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "skeleton/av_asset_manager_fixture.h"
#include "skeleton/av_joint_map_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/av_test_rig.h"
#include "skeleton/sk_channel_array.h"

namespace {

using SkeletonPtr = std::unique_ptr<AvSkeleton>;
using MotionPtr = std::unique_ptr<AvMotion>;

std::vector<std::string> channelNames(const SkChannelArray& channels) {
  std::vector<std::string> names;
  for (int i = 0; i < channels.size(); i++) names.push_back(channels.name(i));
  return names;
}

SkeletonPtr threeJoints(const std::string& name = "abc") {
  // A, B and D form a single line. The name C is left free, so a pair from B to C brings in a new
  // name instead of clashing with a joint.
  return SkeletonPtr(avTestSkeleton(
      name, {{"A", "", GmVec(0, 1, 0)}, {"B", "A", GmVec(0, 1, 0)}, {"D", "B", GmVec(0, 1, 0)}}));
}

MotionPtr motionOver(AvSkeleton* skeleton, const std::string& name) {
  MotionPtr motion(avTestRigMotion(skeleton, 2));
  motion->setName(name);
  return motion;
}

// A scene stand-in that says every skeleton belongs to a pawn and counts the notices.
class PawnScene : public AvSceneServices {
 public:
  static AvSceneServices* create() { return new PawnScene; }
  AvPawn* findPawnWithSkeleton(SkSkeleton* skeleton) override {
    // Only the skeleton set in owned counts as a pawn's. The pointer returned is this object under
    // another type, good for a null check and nothing else; reading a pawn through it would be
    // undefined.
    return skeleton == owned ? reinterpret_cast<AvPawn*>(this) : nullptr;
  }
  void notifySkeletonChannelsChanged(SkSkeleton* skeleton) override { notified.push_back(skeleton); }
  SkSkeleton* owned = nullptr;
  std::vector<SkSkeleton*> notified;
};

}  // namespace

TEST(AvJointMapTest, PairsKeepSourcesUniqueAndLookUpTheFirstMatch) {
  AvJointMap map;
  map.setMapping("A", "B");
  // A source has one target, so the second call replaces B by C and the count stays 1. Targets may
  // repeat: X to C is added further down as a second pair, and looking up the source of C still
  // gives A.
  map.setMapping("A", "C");
  EXPECT_EQ(map.getNumMappings(), 1);
  EXPECT_EQ(map.getMapTarget("A"), "C");
  EXPECT_EQ(map.getMapSource("B"), "");
  map.setMapping("X", "C");
  EXPECT_EQ(map.getMapSource("C"), "A");
  // Two pairs are held here, so 2 is the first index past the end. An index out of range gives an
  // empty string.
  for (int index : {-1, 2, 100}) {
    EXPECT_EQ(map.getSource(index), "");
    EXPECT_EQ(map.getTarget(index), "");
  }
  EXPECT_EQ(map.getSource(1), "X");
  EXPECT_EQ(map.getTarget(1), "C");

  map.setMapping("Y", "Z");
  // Both A and X point to C and both go, leaving Y at index 0. Later, removing Y moves W down to
  // index 0, so an index is not a lasting handle to a pair.
  map.removeMappingTo("C");
  EXPECT_EQ(map.getNumMappings(), 1);
  EXPECT_EQ(map.getSource(0), "Y");
  map.setMapping("W", "V");
  map.removeMapping("Y");
  EXPECT_EQ(map.getSource(0), "W");
  EXPECT_EQ(map.getMapTarget("Y"), "");
}

TEST(AvJointMapTest, ChainedPairsRenameEachJointOnce) {
  SkeletonPtr skeleton = threeJoints();
  AvJointMap map;
  // Applied one after the other, the two pairs would carry A through B to C and leave two joints
  // with that name. Each joint is looked up once by its old name, so A becomes B and the old B
  // becomes C.
  map.setMapping("A", "B");
  map.setMapping("B", "C");
  map.applySkeleton(skeleton.get());
  EXPECT_EQ(skeleton->getJointNames(), (std::vector<std::string>{"B", "C", "D"}));
  for (const std::string& name : channelNames(skeleton->channels()))
    EXPECT_TRUE(name == "B" || name == "C" || name == "D") << name;
  // The channels and the joint lookup must follow the rename as well: the root's first channel is
  // found under its new name, and the old name A finds no joint.
  EXPECT_EQ(skeleton->channels().search("B", SkChannel::XPos), 0);
  EXPECT_EQ(skeleton->search_joint("C"), skeleton->joints()[1]);
  EXPECT_EQ(skeleton->search_joint("A"), nullptr);
}

TEST(AvJointMapTest, InverseRestoresEveryName) {
  SkeletonPtr skeleton(avTestRig("rig"));
  MotionPtr motion = motionOver(skeleton.get(), "walk");
  const std::vector<std::string> joints = skeleton->getJointNames();
  const std::vector<std::string> skeletonChannels = channelNames(skeleton->channels());
  const std::vector<std::string> motionChannels = channelNames(motion->channels());

  AvJointMap map;
  for (const std::string& name : joints) map.setMapping(name, "Bip01_" + name);
  map.applySkeleton(skeleton.get());
  map.applyMotion(motion.get());
  EXPECT_TRUE(map.isAppliedToSkeleton("rig"));
  EXPECT_TRUE(map.isAppliedToMotion("walk"));
  for (const std::string& name : skeleton->getJointNames()) EXPECT_EQ(name.compare(0, 6, "Bip01_"), 0);
  for (const std::string& name : channelNames(motion->channels())) EXPECT_EQ(name.compare(0, 6, "Bip01_"), 0);
  EXPECT_NE(skeleton->search_joint("Bip01_l_wrist"), nullptr);

  map.applySkeletonInverse(skeleton.get());
  map.applyMotionInverse(motion.get());
  EXPECT_EQ(skeleton->getJointNames(), joints);
  EXPECT_EQ(channelNames(skeleton->channels()), skeletonChannels);
  EXPECT_EQ(channelNames(motion->channels()), motionChannels);
  EXPECT_NE(skeleton->search_joint("l_wrist"), nullptr);
  EXPECT_EQ(skeleton->search_joint("Bip01_l_wrist"), nullptr);
  // The two ways of searching must agree after two renamings; an index left over from the prefixed
  // names would make them differ.
  EXPECT_EQ(motion->channels().search("l_wrist", SkChannel::Quat),
            motion->channels().linear_search("l_wrist", SkChannel::Quat));
  EXPECT_FALSE(map.isAppliedToSkeleton("rig"));
  EXPECT_FALSE(map.isAppliedToMotion("walk"));
}

TEST(AvJointMapTest, AppliedListsCountEachApplication) {
  SkeletonPtr skeleton = threeJoints("sk");
  MotionPtr motion = motionOver(skeleton.get(), "mo");
  AvJointMap map;
  map.setMapping("A", "A1");
  map.applySkeleton(skeleton.get());
  // By now A is called A1 and nothing is left to rename, yet the application is recorded again.
  // One inverse takes back one entry, so "sk" remains once.
  map.applySkeleton(skeleton.get());
  map.applySkeletonInverse(skeleton.get());
  EXPECT_EQ(map.getMappedSkeletons(), std::vector<std::string>{"sk"});
  map.applyMotion(motion.get());
  map.applyMotion(motion.get());
  EXPECT_EQ(map.getMappedMotions().size(), 2u);
  // Clearing drops the pairs but not the record of where the map was applied. The null arguments
  // that follow add nothing to either list.
  map.clearMapping();
  EXPECT_EQ(map.getNumMappings(), 0);
  EXPECT_EQ(map.getMappedMotions().size(), 2u);
  map.applyMotion(nullptr);
  map.applyMotionInverse(nullptr);
  map.applySkeleton(nullptr);
  map.applySkeletonInverse(nullptr);
  EXPECT_EQ(map.getMappedMotions().size(), 2u);
  EXPECT_EQ(map.getMappedSkeletons().size(), 1u);
}

TEST(AvJointMapTest, RenamingTellsTheSceneOnlyForAPawnsSkeleton) {
  AvSceneServices::Factory previous = AvSceneServices::installFactory(&PawnScene::create);
  auto* scene = dynamic_cast<PawnScene*>(AvSceneServices::get());
  ASSERT_NE(scene, nullptr);
  SkeletonPtr owned = threeJoints("owned"), free = threeJoints("free");
  scene->owned = owned.get();
  AvJointMap map;
  map.setMapping("A", "root");
  map.applySkeleton(free.get());
  EXPECT_TRUE(scene->notified.empty());
  map.applySkeleton(owned.get());
  map.applySkeletonInverse(owned.get());
  // One notice came from the rename and one from its inverse; the free skeleton caused none.
  EXPECT_EQ(scene->notified, (std::vector<SkSkeleton*>{owned.get(), owned.get()}));
  AvSceneServices::installFactory(previous);
  AvSceneServices::destroy();
}

TEST(AvJointMapManagerTest, RegistryByName) {
  AvJointMapManager manager;
  AvJointMap* b = manager.createJointMap("b");
  AvJointMap* a = manager.createJointMap("a");
  ASSERT_TRUE(a && b);
  b->setMapping("x", "y");
  AvTestLogCapture log;
  // A name already taken gives null without a log line, and the existing map keeps its address and
  // its pair.
  EXPECT_EQ(manager.createJointMap("b"), nullptr);
  EXPECT_EQ(manager.getJointMap("b"), b);
  EXPECT_EQ(b->getNumMappings(), 1);
  EXPECT_TRUE(log.lines.empty());
  // Names come back sorted, not in the order of creation, which was b and then a.
  EXPECT_EQ(manager.getJointMapNames(), (std::vector<std::string>{"a", "b"}));
  manager.removeJointMap("c");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "Cannot find joint map c, will not be erased.\n");
  EXPECT_EQ(manager.getJointMapNames().size(), 2u);
  manager.removeJointMap("a");
  EXPECT_EQ(manager.getJointMap("a"), nullptr);
  manager.removeAllJointMaps();
  EXPECT_TRUE(manager.getJointMapNames().empty());
}

TEST(AvJointMapManagerTest, SceneServicesProvideItAndMotionsFindTheirMap) {
  // Starts from new services, so maps left by an earlier test cannot be found by the motion.
  AvSceneServices::destroy();
  AvJointMapManager* manager = AvSceneServices::get()->getJointMapManager();
  ASSERT_NE(manager, nullptr);
  // Installing where a manager already exists hands back that one, so pointers to its maps stay
  // valid.
  EXPECT_EQ(AvJointMapManager::install(*AvSceneServices::get()), manager);
  SkeletonPtr skeleton = threeJoints();
  MotionPtr motion = motionOver(skeleton.get(), "run");
  EXPECT_EQ(motion->getJointMap(), nullptr);
  manager->createJointMap("first");
  AvJointMap* second = manager->createJointMap("second");
  second->setMapping("A", "base");
  second->applyMotion(motion.get());
  EXPECT_EQ(motion->getJointMap(), second);
  // After this, the services give out a manager that has no map called "second"; the manager and
  // second pointers should not be used past this line.
  AvJointMapManager::uninstall(*AvSceneServices::get());
  EXPECT_EQ(AvSceneServices::get()->getJointMapManager()->getJointMap("second"), nullptr);
  AvSceneServices::destroy();
}

class AvJointMapRecurseTest : public AvAssetManagerFixture {
 protected:
  AvMotion* addMotion(const std::string& name, const std::string& relativeFile) {
    SkeletonPtr skeleton = threeJoints();
    AvMotion* motion = avTestRigMotion(skeleton.get(), 1);
    motion->setName(name);
    // The file only has to exist at the path the motion names. Its content plays no part, as the
    // motion was built in memory from a skeleton that is dropped on return.
    const std::string path = write(relativeFile, "not read\n");
    motion->filename(path);
    manager->addMotion(motion);
    return motion;
  }
};

TEST_F(AvJointMapRecurseTest, MapsEveryMotionBelowTheDirectory) {
  AvMotion* deep = addMotion("deep", "motions/walks/slow/deep.skm");
  AvMotion* near = addMotion("near", "motions/near.skm");
  AvMotion* other = addMotion("other", "elsewhere/other.skm");
  AvMotion* nowhere = addMotion("nowhere", "x.skm");
  // A motion without a file name belongs to no directory and must not be taken as lying below one.
  nowhere->filename("");
  AvJointMap map;
  map.setMapping("A", "base");
  map.applyMotionRecurse("motions");
  EXPECT_TRUE(map.isAppliedToMotion("deep"));
  EXPECT_TRUE(map.isAppliedToMotion("near"));
  EXPECT_FALSE(map.isAppliedToMotion("other"));
  EXPECT_FALSE(map.isAppliedToMotion("nowhere"));
  EXPECT_EQ(deep->channels().name(0), "base");
  EXPECT_EQ(near->channels().name(0), "base");
  EXPECT_EQ(other->channels().name(0), "A");

  // An absolute path of another spelling names the same directory.
  AvJointMap absolute;
  // The first pass already turned A into base in deep, so nothing is renamed here. The record of
  // the application alone shows that the path with ".." was matched.
  absolute.setMapping("A", "base");
  absolute.applyMotionRecurse((scratch / "motions" / "walks" / ".." / "walks").string());
  EXPECT_EQ(absolute.getMappedMotions(), std::vector<std::string>{"deep"});

  // Backslashes separate directories too.
  AvJointMap windows;
  // This map has no pairs at all, and the motion is still recorded, which is enough to test the
  // path.
  windows.applyMotionRecurse("motions\\walks");
  EXPECT_EQ(windows.getMappedMotions(), std::vector<std::string>{"deep"});
}

TEST_F(AvJointMapRecurseTest, RefusesWhatIsNotADirectory) {
  addMotion("m", "motions/m.skm");
  AvJointMap map;
  map.setMapping("A", "base");
  map.applyMotionRecurse("missing");
  // This path exists but is a regular file, and it is refused like the missing one, even though a
  // motion names exactly that file.
  map.applyMotionRecurse("motions/m.skm");
  EXPECT_TRUE(logged("Path " + (scratch / "missing").string() +
                     " is not a directory, so motion mapping will not occur."));
  EXPECT_TRUE(logged("motions/m.skm is not a directory"));
  EXPECT_TRUE(map.getMappedMotions().empty());
}
