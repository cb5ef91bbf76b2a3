/*
 * Builds joint maps with setmap and applies them to a skeleton, to one motion, or to all motions
 * whose files lie below a directory. A map pairs old joint names with new ones, and applying it
 * renames joints or channels in the registered object itself, so later users see the new names.
 * The map and its target must both exist first, and a refused line leaves the names alone. The
 * directory form picks motions by their stored file path and passes each name on as a command
 * word, which limits the names it can handle.
 */
#include "commands/av_joint_map_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "av_motion_command_fixture.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_joint_map_manager.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"

namespace {

class JointMapCommandsTest : public AvMotionCommandTest {
 protected:
  // Gives null for a name that setmap has not created, which the tests use to see that a refused
  // line made no map.
  AvJointMap* map(const std::string& name) {
    return scene->getJointMapManager()->getJointMap(name);
  }

  // A motion whose file lies at the path under the scratch directory (its folders made).
  AvMotion* addMotionAt(const std::string& name, const std::string& relativeFile) {
    AvMotion* motion = addMotion(name);
    // The file has to exist at that path, but its content is a dummy: the motion is already built
    // in memory and only its location matters.
    motion->filename(writeFile(relativeFile, "not read\n"));
    return motion;
  }

  static std::vector<std::string> channelNames(AvMotion* motion) {
    std::vector<std::string> names;
    // Names are listed in channel order, and a joint with several channels appears once for each
    // of them.
    for (int i = 0; i < motion->channels().size(); i++) names.push_back(motion->channels().name(i));
    return names;
  }
};

TEST_F(JointMapCommandsTest, SetMapCreatesTheMapAndReplacesATarget) {
  EXPECT_EQ(manager->execute("setmap zebra Hips base"), 0);
  EXPECT_TRUE(logged("Mapping Hips -> base on joint map zebra"));
  EXPECT_EQ(manager->execute("setmap zebra Spine spine1"), 0);
  EXPECT_EQ(manager->execute("setmap zebra Hips pelvis"), 0);
  ASSERT_NE(map("zebra"), nullptr);
  // Three lines were accepted but only two mappings exist, because the second one for Hips
  // replaced base with pelvis.
  EXPECT_EQ(map("zebra")->getNumMappings(), 2);
  EXPECT_EQ(map("zebra")->getMapTarget("Hips"), "pelvis");

  // Too few words are a failure here, unlike in the other map commands, which print their usage
  // and answer 0. Only an explicit help answers 0.
  for (const char* line : {"setmap zebra Hips", "setmap zebra", "setmap other"}) {
    log->lines.clear();
    EXPECT_EQ(manager->execute(line), -1) << line;
    EXPECT_TRUE(logged("Use: setmap <mapname> <from> <to>")) << line;
  }
  EXPECT_EQ(map("other"), nullptr);
  EXPECT_EQ(manager->execute("setmap help"), 0);
}

TEST_F(JointMapCommandsTest, SkeletonMapRenamesTheRegisteredSkeleton) {
  AvSkeleton* registered = makeSkeleton("rig");
  scene->getAssetManager()->addSkeleton(registered);
  ASSERT_EQ(manager->execute("setmap std arm l_shoulder"), 0);

  // The four unsuccessful or usage lines come first, so the arm joint is still there for the last
  // row to rename.
  expectCommands({
      {"skeletonmap nobody std", -1, "Cannot find skeleton named nobody."},
      {"skeletonmap rig", 0, "Use: skeletonmap <skeleton> <mapname>"},
      {"skeletonmap rig nomap", -1, "Cannot find joint map name 'nomap'."},
      {"skeletonmap help", 0, "Use: skeletonmap <skeleton> <mapname>"},
      {"skeletonmap rig std", 0, "Applied joint map std to skeleton rig."},
  });
  // The old name must be gone as well as the new one present: the joint is renamed, not given a
  // second name.
  EXPECT_NE(registered->search_joint("l_shoulder"), nullptr);
  EXPECT_EQ(registered->search_joint("arm"), nullptr);
  // Characters made from the definition afterwards carry the new names.
  AvSkeleton* copy = scene->getAssetManager()->createSkeleton("rig");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->search_joint("l_shoulder"), nullptr);
  // Taking a reference and dropping it again is how the test gives up the copy, which it does not
  // otherwise hold on to.
  copy->ref();
  copy->unref();
}

TEST_F(JointMapCommandsTest, MotionMapRenamesTheMotionsChannels) {
  AvMotion* walk = addMotion("walk");
  ASSERT_EQ(manager->execute("setmap std arm l_shoulder"), 0);
  expectCommands({
      {"motionmap run std", -1, "Cannot find motion name run."},
      {"motionmap walk", 0, "Use: motionmap <motion> <mapname>"},
      {"motionmap walk nomap", -1, "Cannot find bone map name 'nomap'."},
      {"motionmap walk std", 0, "Applied bone map std to motion walk."},
  });
  // The first four channels belong to base, which the map does not mention, so they keep their
  // name. The fifth was arm; this is why the directory tests look at index 4.
  EXPECT_EQ(channelNames(walk),
            (std::vector<std::string>{"base", "base", "base", "base", "l_shoulder"}));
}

TEST_F(JointMapCommandsTest, MotionMapDirReachesSubdirectoriesButNotASibling) {
  // The files are laid out to test the directory match: one directly in d, one two levels below,
  // and one in d2. The name d2 starts with d, so a bare text prefix check would wrongly include
  // the sibling.
  AvMotion* near = addMotionAt("near", "d/near.skm");
  AvMotion* deep = addMotionAt("slow walk", "d/walks/slow/deep.skm");
  AvMotion* sibling = addMotionAt("sibling", "d2/sibling.skm");
  AvMotion* quoted = addMotionAt("say \"hi\"", "d/quoted.skm");
  ASSERT_EQ(manager->execute("setmap std arm l_shoulder"), 0);

  // Relative to the media path; the motion named with a blank is passed as one word, the one
  // with double quotes cannot be and is left alone.
  EXPECT_EQ(manager->execute("motionmapdir d std"), 0);
  EXPECT_EQ(near->channels().name(4), "l_shoulder");
  EXPECT_EQ(deep->channels().name(4), "l_shoulder");
  EXPECT_TRUE(logged("Applied bone map std to motion slow walk."));
  EXPECT_EQ(sibling->channels().name(4), "arm");
  EXPECT_EQ(quoted->channels().name(4), "arm");
  // The skipped motion is named in the log, yet the command as a whole still answered 0 because
  // the others were mapped.
  EXPECT_TRUE(logged("motion name 'say \"hi\"' cannot be passed as one command word"));

  // An absolute spelling of another directory: the sibling alone.
  ASSERT_EQ(manager->execute("setmap right arm r_shoulder"), 0);
  // The detour through ".." names d2 in a roundabout way, so the command has to bring paths to one
  // form before comparing them with the motions' files.
  const std::string absolute = (scratch / "d2" / ".." / "d2").string();
  EXPECT_EQ(manager->execute(("motionmapdir " + absolute + " right").c_str()), 0);
  EXPECT_EQ(sibling->channels().name(4), "r_shoulder");
  EXPECT_EQ(near->channels().name(4), "l_shoulder");
}

TEST_F(JointMapCommandsTest, MotionMapDirRefusesWhatIsNotADirectoryOrAMap) {
  AvMotion* near = addMotionAt("near", "d/near.skm");
  ASSERT_EQ(manager->execute("setmap std arm l_shoulder"), 0);
  // A quote inside a word is accepted by setmap, so this map really exists. Its row below
  // therefore fails because the name cannot be passed on, not because the lookup finds nothing.
  ASSERT_EQ(manager->execute("setmap bad\"name arm hand"), 0);
  // The first row names an existing regular file and the second a path that does not exist; both
  // count as not a directory. Missing words print the usage and answer 0.
  expectCommands({
      {"motionmapdir d/near.skm std", -1,
       "near.skm is not a directory, so motion mapping will not occur."},
      {"motionmapdir missing std", -1, "missing is not a directory"},
      {"motionmapdir d nomap", -1, "Cannot find joint map name 'nomap'."},
      {"motionmapdir d bad\"name", -1, "joint map name 'bad\"name' cannot be passed"},
      {"motionmapdir d", 0, "Use: motionmapdir <directory> <map>"},
      {"motionmapdir", 0, "Use: motionmapdir <directory> <map>"},
      {"motionmapdir help", 0, "Use: motionmapdir <directory> <map>"},
  });
  // One valid map and one matching motion were there all along, so an unchanged name shows that
  // the refusals came before any renaming.
  EXPECT_EQ(near->channels().name(4), "arm");
}

}  // namespace
