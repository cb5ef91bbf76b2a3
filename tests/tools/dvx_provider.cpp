// A world-state provider in a process of its own, for the tests over the real broker:
// dvx_provider <port> <scope> provides "brad health" (42) and raycasts ("hit"), answering
// every 5 ms until it is killed. It prints "ready" once its subscription is in place.
#include <cstdio>
#include <memory>
#include <string>

#include "net/dvx_impl.h"
#include "net/parlo_qxu.h"

namespace {

std::optional<DVX::Error> health(const std::string&, const std::string&, int* value, void*) {
  *value = 42;
  return std::nullopt;
}

std::optional<DVX::Error> raycast(const DVX::Vector&, const DVX::Vector&, std::string* answer,
                                  void*) {
  *answer = "hit";
  return std::nullopt;
}

void deliver(const char* kind, const char* args, void* manager) {
  if (std::string(kind) == "dvx") static_cast<DVX::Manager*>(manager)->processMessage(args);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dvx_provider <port> <scope>\n");
    return 2;
  }
  if (qxu_open("127.0.0.1", argv[2], argv[1]) != 0 || qxu_register("dvx") != 0) {
    std::fprintf(stderr, "dvx_provider: no broker at port %s\n", argv[1]);
    return 1;
  }
  std::unique_ptr<DVX::Manager> manager(DVX::createManager());
  manager->init("PROVIDER");
  manager->registerIntAttribute("brad", "health", &health, nullptr);
  manager->registerRaycast(&raycast, nullptr);
  qxu_set_callback(&deliver, manager.get());
  std::printf("ready\n");
  std::fflush(stdout);
  while (qxu_is_open()) {
    qxu_wait(0.005);
    manager->broadcastUpdate();
  }
  return 0;
}
