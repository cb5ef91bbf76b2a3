// A .seq command-sequence file read and played through the frame loop of a fresh scene.
#include "commands/av_command_manager.h"
#include "commands/gm_cmd_seq.h"
#include "fuzz_support.h"
#include "scene_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  installFuzzLayers();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* sequence = new gmCmdSeq;
  {
    FuzzStream stream(fuzzText(data, size));
    sequence->read_file(stream.get());
  }
  const double last = sequence->last_time();
  AvScene::destroyScene();
  AvCommandManager* commands = AvScene::getScene()->getCommandManager();
  if (!commands || commands->execute_seq(sequence, "fuzz") != 0) delete sequence;
  runFrames({0.0, last * 0.25, last * 0.5, last, last + 1.0});
  AvScene::destroyScene();
  return 0;
}
