// A BML document sent as "vrAgentBML" for a character with the standard controllers, then 30
// frames for its behaviours, sequences and messages. Feedback is on for inputs whose first
// byte is odd, so the progress events are built from the document's ids too.
#include <string>

#include "fuzz_support.h"
#include "scene/av_character.h"
#include "scene_fuzz_support.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

namespace {

AvSkeleton* headSkeleton() {
  auto* skeleton = new AvSkeleton;
  const char* const names[] = {"base", "spine1", "spine2", "spine3", "spine4", "spine5",
                               "skullbase"};
  for (int i = 0; i < 7; i++) {
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, i - 1);
    joint->name(names[i]);
    joint->quat()->active(true);
  }
  skeleton->resetSearchJoint();
  skeleton->make_active_channels();
  return skeleton;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  installFuzzLayers();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzText(data, size);
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  AvSkeleton* skeleton = headSkeleton();
  skeleton->ref();
  scene->createCharacter("anna", "")->initCharacter(skeleton, nullptr, nullptr, "");
  skeleton->unref();
  if (size > 0 && (data[0] & 1)) scene->command("bp feedback on");
  scene->command("vrAgentBML anna m1 request " + text);
  for (int frame = 0; frame < 30; frame++) {
    AvScene* current = AvScene::getScene();
    current->getSimulationManager()->setTime(frame / 10.0);
    current->update();
  }
  AvScene::destroyScene();
  return 0;
}
