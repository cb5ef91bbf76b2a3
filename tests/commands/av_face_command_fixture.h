#pragma once

#include <string>
#include <vector>

#include "../scene/character_test_support.h"
#include "av_command_test_fixture.h"
#include "scene/av_character.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/sk_channel_array.h"

// The command test scene with a registered skeleton "test.sk" (base, spine, head), one-frame
// face poses "open", "wide", "smile", "smile_l", "smile_r", "a_pose" and "grasp_r", and a "bml"
// command that records its lines (recordedTexts).
class AvFaceCommandTest : public AvCommandTest {
 protected:
  void SetUp() override {
    AvCommandTest::SetUp();
    AvSkeleton* skeleton = makeChainSkeleton({"spine", "head"});
    skeleton->setName("test.sk");
    scene->getAssetManager()->addSkeleton(skeleton);
    for (const char* name : {"open", "wide", "smile", "smile_l", "smile_r", "a_pose", "grasp_r"})
      addPose(name);
    manager->insert("bml", recordCommand);
  }

  AvMotion* addPose(const std::string& name) {
    SkChannelArray channels;
    channels.add("lip", SkChannel::XPos);
    auto* motion = new AvMotion;
    motion->setName(name);
    motion->init(channels);
    motion->insert_frame(0, 0.0f);
    motion->posture(0)[0] = 1.0f;
    scene->getAssetManager()->addMotion(motion);
    return motion;
  }

  // A character with the standard controllers, and the face definition of its name when one
  // was set up before.
  AvCharacter* makeCharacter(const std::string& name) {
    EXPECT_EQ(run("char " + name + " init test.sk man"), 0);
    return scene->getCharacter(name);
  }
};
