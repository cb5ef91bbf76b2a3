// Bytes from the renderer, in chunks the input chooses, through the streaming client's receive
// and the service's beforeUpdate, which runs them as commands.
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "net/av_rigcast_manager.h"
#include "net/rigcast_fake_socket.h"
#include "scene/av_scene.h"
#include "scene_fuzz_support.h"

namespace {

// The first byte of each chunk gives its length (0: a read that brings nothing).
std::vector<std::string> chunksOf(const uint8_t* data, size_t size) {
  std::vector<std::string> chunks;
  for (size_t at = 0; at < size;) {
    const size_t length = data[at++];
    const size_t take = length < size - at ? length : size - at;
    chunks.emplace_back(reinterpret_cast<const char*>(data + at), take);
    at += take;
  }
  return chunks;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  installFuzzLayers();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rigcast::FakeRigcastSocket::Shared wire;
  wire.inbound = chunksOf(data, size);
  const size_t reads = wire.inbound.size();
  {
    rigcast::RigcastClient client(std::make_unique<rigcast::FakeRigcastSocket>(wire));
    client.OpenConnection("renderer");
    std::vector<std::string> lines;
    size_t bytes = 0;
    for (size_t i = 0; i <= reads + 1; ++i) {
      client.ReceiveCommands(lines);
      for (const std::string& line : lines) {
        if (line.empty() || line.find('\r') != std::string::npos) fuzzFail("a bad command line");
        bytes += line.size();
      }
    }
    if (bytes > size) fuzzFail("more command bytes than were received");
  }

  // The same bytes as replies the scene runs; the service is not the scene's, so a "reset"
  // among them leaves it in place.
  AvScene::destroyScene();
  AvScene::getScene();
  wire.inbound = chunksOf(data, size);
  AvRigcastManager manager(std::make_unique<rigcast::FakeRigcastSocket>(wire));
  manager.setEnable(true);
  for (size_t i = 0; i <= reads + 1; ++i) {
    if (!AvScene::peekScene()) AvScene::getScene();
    manager.beforeUpdate(0.0);
  }
  AvScene::destroyScene();
  return 0;
}
