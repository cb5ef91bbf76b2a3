// A remote viewer in a process of its own, linking only the shared library as a host does:
// debugger_viewer <full id> starts an engine in remote mode on the bus the environment names
// (PARLO_SERVER, PARLO_PORT, PARLO_SCOPE), finds the engine of that id, connects, asks for
// its scene and follows its updates every 0.1 s. It says what it has on standard output, in
// lines starting "viewer:", and takes its orders from standard input:
//   "dump" prints every joint of every character ("viewer: joint <character> <joint> qw qx qy
//          qz px py pz", then "viewer: joints end");
//   "end"  stops the updates, disconnects, shuts the engine down and exits (0).
// Anything that does not come within its time exits 1 with the reason.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "api/avatera_dll.h"
#include "gm/gm_quat.h"
#include "net/av_debugger_client.h"
#include "net/av_parlo_manager.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

namespace {

void say(const std::string& line) {
  std::printf("viewer: %s\n", line.c_str());
  std::fflush(stdout);
}

class Viewer {
 public:
  explicit Viewer(Avatera_dll& engine) : _engine(engine) {}

  // One frame: the bus, then the stream (the frame loop in remote mode).
  void frame() {
    AvScene* scene = AvScene::getScene();
    if (AvParloManager* parlo = scene->getParloManager()) parlo->poll();
    _time += 0.01;
    _engine.Update(_time);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  template <class Done>
  bool frameUntil(Done done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      frame();
    }
    return true;
  }

 private:
  Avatera_dll& _engine;
  double _time = 0;
};

// A line from standard input, if one is there now.
bool readOrder(std::string& pending, std::string& order) {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (::poll(&in, 1, 0) > 0) {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      order = "end";
      return true;
    }
    pending.append(buffer, static_cast<size_t>(n));
  }
  const size_t newline = pending.find('\n');
  if (newline == std::string::npos) return false;
  order = pending.substr(0, newline);
  pending.erase(0, newline + 1);
  return true;
}

void dumpJoints(AvScene* scene) {
  char line[512];
  for (const std::string& name : scene->getCharacterNames()) {
    AvCharacter* character = scene->getCharacter(name);
    AvSkeleton* skeleton = character ? character->getSkeleton() : nullptr;
    if (!skeleton) continue;
    for (SkJoint* joint : skeleton->joints()) {
      if (!joint->quat()) continue;
      const GmQuat& q = joint->quat()->value();
      const SkJointPos* p = joint->pos();
      std::snprintf(line, sizeof line, "joint %s %s %.6f %.6f %.6f %.6f %.6f %.6f %.6f",
                    name.c_str(), joint->name().c_str(), q.w, q.x, q.y, q.z, p->value(0),
                    p->value(1), p->value(2));
      say(line);
    }
  }
  say("joints end");
}

int fail(const std::string& why) {
  say("failed: " + why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: debugger_viewer <full id>\n");
    return 2;
  }
  const std::string target = argv[1];
  Avatera_dll engine;
  if (!engine.Init("", false)) return fail("Init");
  AvScene* scene = AvScene::getScene();
  AvParloManager* parlo = scene->getParloManager();
  if (!parlo || !parlo->isEnable()) return fail("no bus");
  scene->setRemoteMode(true);
  AvDebuggerClient* client = scene->getDebuggerClient();
  if (!client) return fail("no debugger client");
  Viewer viewer(engine);

  auto found = [&] {
    for (const std::string& id : client->GetAvmProcessIds())
      if (id == target) return true;
    return false;
  };
  // The query is repeated: the broker may deliver the first before the engine listens.
  bool seen = false;
  for (int attempt = 0; attempt < 10 && !seen; ++attempt) {
    client->QueryAvmProcessIds();
    seen = viewer.frameUntil(found, 1.0);
  }
  if (!seen) return fail("the engine's id did not come");
  say("found " + target);

  client->Connect(target);
  if (!client->hasStream()) return fail("no stream");
  if (!viewer.frameUntil([&] { return client->GetConnectResult(); }, 10.0))
    return fail("no connect_success");
  client->Init();
  if (!viewer.frameUntil([&] { return client->isReady(); }, 10.0)) return fail("no scene script");
  for (const std::string& name : scene->getCharacterNames()) {
    AvCharacter* character = scene->getCharacter(name);
    AvSkeleton* skeleton = character ? character->getSkeleton() : nullptr;
    say("character " + name + " joints " +
        std::to_string(skeleton ? skeleton->joints().size() : 0));
  }
  // The resource requests sent on connect_success: all answered, none left pending.
  if (!viewer.frameUntil([&] { return client->requests().RequestCount() == 0; }, 10.0))
    return fail("resource requests left unanswered");
  for (const std::string& path : scene->getAssetPaths("motion")) say("motion path " + path);
  for (const std::string& name : scene->getMotionNames()) say("motion name " + name);
  char scale[64];
  std::snprintf(scale, sizeof scale, "scale %.4f", scene->getScale());
  say(scale);

  client->StartUpdates(0.1);
  say("following");
  std::string pending, order;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    viewer.frame();
    if (!readOrder(pending, order)) continue;
    if (order == "dump") {
      dumpJoints(scene);
    } else if (order == "end") {
      client->EndUpdates();
      client->Disconnect();
      viewer.frameUntil([] { return false; }, 0.2);
      engine.Shutdown();
      say("done");
      return 0;
    }
  }
  return fail("no end order");
}
