// One BML command line against a scene with one character, then a few frames for the messages
// and sequences it started. The first byte picks the command: 'A' (or a byte that is 0 modulo
// 3) "vrAgentBML", 'S' (1) "vrSpeak", 'B' (2) "bp"; the rest is the command's text.
#include <string>

#include "fuzz_support.h"
#include "scene/av_character.h"
#include "scene_fuzz_support.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

namespace {

AvSkeleton* smallSkeleton() {
  auto* skeleton = new AvSkeleton;
  for (int i = 0; i < 3; i++) {
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, i - 1);
    joint->name("j" + std::to_string(i));
    joint->quat()->active(true);
  }
  skeleton->resetSearchJoint();
  skeleton->make_active_channels();
  return skeleton;
}

const char* commandFor(unsigned char first) {
  switch (first) {
    case 'A': return "vrAgentBML";
    case 'S': return "vrSpeak";
    case 'B': return "bp";
    default: break;
  }
  static const char* const commands[] = {"vrAgentBML", "vrSpeak", "bp"};
  return commands[first % 3];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  installFuzzLayers();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text = fuzzText(data + 1, size - 1);
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  scene->createCharacter("anna", "")->setSkeleton(smallSkeleton());
  // A live block for end and interrupt lines to find.
  scene->command("vrAgentBML anna m7 request <act><bml/></act>");
  scene->command(std::string(commandFor(data[0])) + " " + text);
  runFrames({0.0, 0.1, 1.0, 10.0, 100.0});
  AvScene::destroyScene();
  return 0;
}
