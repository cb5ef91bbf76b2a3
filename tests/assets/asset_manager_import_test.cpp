// The readers behind the scene's asset manager and the "adjustmotion" command: motion and
// skeleton folders of real files (linked into a scratch folder, never copied), the
// "colladaTrimFrames" setting, and fitting a registered motion to a character's skeleton.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assets/asset_test_support.h"
#include "commands/av_command_manager.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "support/scratch_dir.h"

namespace {

// Loads two packaged COLLADA files through the scene's asset manager, and checks what gets
// registered and what the adjustmotion command does to a loaded motion. SetUp starts a new scene
// and links the same two files into a motions folder and a skeletons folder, so a test can load
// either kind or both. Each test then calls the loader itself, because settings such as the trim
// count are put in place before the load. The scene is global, so it is destroyed on both sides of
// every test.
class AssetManagerImport : public ::testing::Test {
 protected:
  void SetUp() override {
    // One test sets colladaTrimFrames to 2 while another expects the untrimmed 15 frames, so the
    // tests need a scene that keeps nothing from the one before.
    AvScene::destroyScene();
    scene = AvScene::getScene();
    assets = scene->getAssetManager();
    ASSERT_NE(assets, nullptr);
    for (const char* name : {"library_animation_clips.dae", "box_nested_animation.dae"}) {
      const std::string real = std::string(kAssimpCollada) + name;
      // A skip in SetUp also keeps the test body from running, so the tests need no check of their
      // own for these two files. TearDown still runs.
      if (!std::filesystem::exists(real)) GTEST_SKIP() << real << " is not installed (assimp-testmodels)";
      link(real, "motions/" + std::string(name));
      link(real, "skeletons/" + std::string(name));
    }
  }
  void TearDown() override { AvScene::destroyScene(); }

  // A symbolic link to the packaged file, so that it is read where it is.
  void link(const std::string& target, const std::string& relative) {
    const std::filesystem::path path = scratch.path() / relative;
    // Creating a symlink does not create its folder, so the folder comes first. The call does
    // nothing when the folder exists, as it does for the second file.
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::create_symlink(target, path);
  }

  // Both pointers are borrowed. They are valid from SetUp until TearDown destroys the scene.
  AvScene* scene = nullptr;
  AvAssetManager* assets = nullptr;
  ScratchDir scratch{"asset_import"};
  AvTestLogCapture log;
};

TEST_F(AssetManagerImport, MotionFoldersRegisterEachFileByBaseName) {
  ASSERT_EQ(assets->load_motions((scratch.path() / "motions").string(), true), 0);
  // Motions are looked up without the .dae extension, whereas skeletons keep their full file name.
  AvMotion* clips = assets->getMotion("library_animation_clips");
  AvMotion* nested = assets->getMotion("box_nested_animation");
  ASSERT_NE(clips, nullptr);
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(clips->frames(), 15);
  EXPECT_EQ(nested->frames(), 40);
  EXPECT_EQ(clips->channels().size(), 20);
}

TEST_F(AssetManagerImport, TrimFramesDropsFramesFromTheFront) {
  // Set before the load, since the expected counts come from reading the files: 15 - 2 = 13 and 40
  // - 2 = 38.
  scene->setIntAttribute("colladaTrimFrames", 2);
  ASSERT_EQ(assets->load_motions((scratch.path() / "motions").string(), true), 0);
  AvMotion* clips = assets->getMotion("library_animation_clips");
  ASSERT_NE(clips, nullptr);
  EXPECT_EQ(clips->frames(), 13);
  EXPECT_EQ(assets->getMotion("box_nested_animation")->frames(), 38);
}

TEST_F(AssetManagerImport, SkeletonFoldersLoadCOLLADAAndOgreFiles) {
  // The Ogre file is optional. Without it the test still runs and checks the COLLADA skeletons
  // alone.
  if (std::filesystem::exists(kPonySkeleton)) link(kPonySkeleton, "skeletons/Pony-animated.skeleton.xml");
  ASSERT_EQ(assets->load_skeletons((scratch.path() / "skeletons").string(), 1.0), 0);
  AvSkeleton* clips = assets->getSkeleton("library_animation_clips.dae");
  ASSERT_NE(clips, nullptr);
  EXPECT_EQ(clips->joints().size(), 5u);
  ASSERT_NE(assets->getSkeleton("box_nested_animation.dae"), nullptr);
  if (std::filesystem::exists(kPonySkeleton)) {
    AvSkeleton* pony = assets->getSkeleton("Pony-animated.skeleton.xml");
    ASSERT_NE(pony, nullptr);
    EXPECT_EQ(pony->joints().size(), 32u);
  }
}

TEST_F(AssetManagerImport, AdjustMotionFitsAMotionToACharactersSkeleton) {
  ASSERT_EQ(assets->load_motions((scratch.path() / "motions").string(), true), 0);
  ASSERT_EQ(assets->load_skeletons((scratch.path() / "skeletons").string(), 1.0), 0);
  AvCharacter* character = scene->createCharacter("doctor", "");
  ASSERT_NE(character, nullptr);
  character->setSkeleton(assets->createSkeleton("library_animation_clips.dae"));
  AvSkeleton* skeleton = character->getSkeleton();
  ASSERT_NE(skeleton, nullptr);

  AvMotion* motion = assets->getMotion("library_animation_clips");
  ASSERT_NE(motion, nullptr);
  // The command rewrites the registered motion in place, so every posture is copied first to have
  // something to compare with.
  std::vector<std::vector<float>> before;
  for (int f = 0; f < motion->frames(); f++)
    before.emplace_back(motion->posture(f), motion->posture(f) + motion->posture_size());

  EXPECT_EQ(scene->getCommandManager()->execute("adjustmotion library_animation_clips doctor"), 0);
  SkChannelArray& channels = motion->channels();
  for (int c = 0; c < channels.size(); c++) {
    SkJoint* joint = skeleton->search_joint(channels.name(c));
    ASSERT_NE(joint, nullptr) << channels.name(c);
    // Channels differ in how many floats they take, so the channel index must be turned into a
    // position within the posture.
    const int at = channels.float_position(c);
    for (int f = 0; f < motion->frames(); f++) {
      const float* now = motion->posture(f) + at;
      const float* was = before[size_t(f)].data() + at;
      if (channels.type(c) == SkChannel::Quat) {
        // A rotation loses the joint's pre-rotation on its left side: new = inverse(prerot) * old.
        const GmQuat expected = joint->quat()->prerot().inverse() * GmQuat(was);
        EXPECT_TRUE(sameRotation(GmQuat(now), expected)) << channels.name(c) << " frame " << f;
      } else {
        // A position loses the joint's offset on its own axis, so 12 with an offset of 10 becomes
        // 2. The channel type serves directly as the axis index here.
        EXPECT_NEAR(*now, *was - joint->offset()[channels.type(c)], 1e-5) << channels.name(c);
      }
    }
  }
  // A motion name that is not registered makes the command return -1.
  EXPECT_EQ(scene->getCommandManager()->execute("adjustmotion nothing doctor"), -1);
}

}  // namespace
