#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../skeleton/av_test_rig.h"
#include "av_command_test_fixture.h"
#include "gm/gm_quat.h"
#include "scene/av_character.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/sk_channel.h"
#include "skeleton/sk_channel_array.h"
#include "support/scratch_dir.h"

// The command test scene with a scratch directory as media path, and motions and characters
// built in code: motions over the channels base XPos/YPos/ZPos/Quat and arm Quat (more may be
// added), characters whose skeleton has the joints base, arm and hand.
class AvMotionCommandTest : public AvCommandTest {
 protected:
  void SetUp() override {
    AvCommandTest::SetUp();
    scene->setMediaPath(scratch.string());
  }

  // Frame f: base at (1 + f, 2 + 2f, 3 + 3f) without rotation, the arm turned 10f degrees about
  // z; extra channels hold 0 (position) or identity (rotation). Key times 0.1 apart.
  AvMotion* addMotion(const std::string& name, int frames = 3,
                      const std::vector<std::pair<std::string, SkChannel::Type>>& extra = {}) {
    SkChannelArray layout;
    layout.add("base", SkChannel::XPos);
    layout.add("base", SkChannel::YPos);
    layout.add("base", SkChannel::ZPos);
    layout.add("base", SkChannel::Quat);
    layout.add("arm", SkChannel::Quat);
    for (const auto& channel : extra) layout.add(channel.first, channel.second);
    layout.count_floats();
    auto* motion = new AvMotion;
    motion->setName(name);
    motion->init(layout);
    for (int f = 0; f < frames; f++) {
      motion->insert_frame(f, 0.1f * float(f));
      float* p = motion->posture(f);
      for (int i = 0; i < motion->posture_size(); i++) p[i] = 0.0f;
      p[0] = 1.0f + float(f);
      p[1] = 2.0f + 2.0f * float(f);
      p[2] = 3.0f + 3.0f * float(f);
      p[3] = 1.0f;
      const GmQuat arm(GmVec(0, 0, 1), 10.0f * float(f) * 3.14159265f / 180.0f);
      p[7] = arm.w;
      p[8] = arm.x;
      p[9] = arm.y;
      p[10] = arm.z;
      int position = 11;
      for (const auto& channel : extra) {
        if (channel.second == SkChannel::Quat) p[position] = 1.0f;
        position += SkChannel::size(channel.second);
      }
    }
    scene->getAssetManager()->addMotion(motion);
    return motion;
  }

  static AvSkeleton* makeSkeleton(const std::string& name) {
    static const std::vector<AvTestRigJoint> joints = {
        {"base", "", GmVec(0, 1, 0)}, {"arm", "base", GmVec(0.3f, 0, 0)},
        {"hand", "arm", GmVec(0.2f, 0, 0)}};
    return avTestSkeleton(name, joints);
  }

  AvCharacter* addCharacter(const std::string& name) {
    AvCharacter* character = scene->createCharacter(name, "");
    character->setSkeleton(makeSkeleton(name + "_skeleton"));
    return character;
  }

  // A file under the scratch directory holding the text, its folders made.
  std::string writeFile(const std::string& relative, const std::string& text) {
    const std::filesystem::path path = scratch / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::vector<float> frameValues(AvMotion* motion, int f) const {
    return std::vector<float>(motion->posture(f), motion->posture(f) + motion->posture_size());
  }

  ScratchDir scratchDir{"avatera_motion_commands"};
  const std::filesystem::path& scratch = scratchDir.path();
};
