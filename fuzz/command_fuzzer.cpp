// Text commands, one per line, run in a fresh scene, then a few frames for what they deferred.
// The scene holds a skeleton and a motion from memory ("walker.sk", "wave"), so that commands
// can build characters whatever folder the fuzzer runs in, and reach their controllers, faces
// and parameterized states.
#include <string>

#include "fuzz_scene_assets.h"
#include "fuzz_support.h"
#include "scene_fuzz_support.h"

namespace {

// The scene of the next command, with the assets: a "reset" makes a scene without them.
AvScene* sceneWithAssets() {
  AvScene* scene = AvScene::getScene();
  if (!fuzz_assets::addTo(*scene)) fuzzFail("the fuzz assets no longer load");
  return scene;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  installFuzzLayers();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzText(data, size);
  AvScene::destroyScene();
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    // A "reset" destroys the scene when its command is over: reach it afresh for each line.
    sceneWithAssets()->command(text.substr(begin, end - begin));
    begin = end + 1;
  }
  runFrames({0.0, 0.5, 2.0, 60.0});
  AvScene::destroyScene();
  return 0;
}
