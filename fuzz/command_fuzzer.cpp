// Text commands, one per line, run in a fresh scene, then a few frames for what they deferred.
#include <string>

#include "fuzz_support.h"
#include "scene_fuzz_support.h"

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
    AvScene::getScene()->command(text.substr(begin, end - begin));
    begin = end + 1;
  }
  runFrames({0.0, 0.5, 2.0, 60.0});
  AvScene::destroyScene();
  return 0;
}
