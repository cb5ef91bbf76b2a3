// One BML command line against a scene with one character, then a few frames for the messages
// and sequences it started. The first byte picks the command: 'A' "vrAgentBML", 'S' "vrSpeak",
// 'B' "bp", and for the character's behaviour generator hook 'E' "vrExpress", 'F'
// "vrBCFeedback", 'P' "vrPerception", 'V' "vrSpeech"; any other byte picks one of them by its
// value modulo 7, in that order. The rest is the command's text.
#include <string>

#include "fuzz_support.h"
#include "scene/av_character.h"
#include "scene/hesk.h"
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
    case 'E': return "vrExpress";
    case 'F': return "vrBCFeedback";
    case 'P': return "vrPerception";
    case 'V': return "vrSpeech";
    default: break;
  }
  static const char* const commands[] = {"vrAgentBML", "vrSpeak",      "bp",      "vrExpress",
                                         "vrBCFeedback", "vrPerception", "vrSpeech"};
  return commands[first % 7];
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
  AvCharacter* anna = scene->createCharacter("anna", "");
  anna->setSkeleton(smallSkeleton());
  // The engine's own hook, whose defaults log what reaches them; it outlives the scene.
  static Hesk hesk;
  anna->setHesk(&hesk);
  // A live block for end and interrupt lines to find.
  scene->command("vrAgentBML anna m7 request <act><bml/></act>");
  scene->command(std::string(commandFor(data[0])) + " " + text);
  runFrames({0.0, 0.1, 1.0, 10.0, 100.0});
  AvScene::destroyScene();
  return 0;
}
