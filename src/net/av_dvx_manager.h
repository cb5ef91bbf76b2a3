#pragma once

#include <string>

#include "avatera_export.h"
#include "scene/av_service.h"

class AvScene;
namespace DVX {
class Manager;
}

// The scene's service "Data View Exchange": while enabled it keeps a world-state protocol
// manager (net/dvx_manager.h) under the process name "AVATERA", for code that registers
// attributes or queries other processes through it. The engine itself registers nothing,
// queries nothing and never calls broadcastUpdate; received "dvx" texts reach processCommand,
// which ignores them. The service owns its manager; each enabling replaces it by a fresh one.
class AVATERA_API AvDVXManager : public AvService {
 public:
  static constexpr const char* kProcessName = "AVATERA";

  AvDVXManager();
  ~AvDVXManager() override;
  AvDVXManager(const AvDVXManager&) = delete;
  AvDVXManager& operator=(const AvDVXManager&) = delete;

  // The scene extension of the world-state slot.
  static void installInScene(AvScene& scene);
  static void uninstallFromScene(AvScene& scene);
  // The "dvx" command's reader: hands the text to the current scene's service, if any.
  static void readCommand(const std::string& text);

  void setEnable(bool enable) override;
  bool isEnable() override { return AvService::isEnable(); }

  // Each forwards to the manager; without one they do nothing (0).
  virtual int init(const std::string& processName);
  virtual int shutdown();
  virtual void broadcastUpdate();
  // The text of a received "dvx" message or command: ignored.
  virtual void processCommand(const std::string& text);

  // The protocol manager, or null while disabled. Owned by the service; gone at the next
  // setEnable.
  DVX::Manager* getManager() const { return _manager; }

 private:
  void dropManager();

  DVX::Manager* _manager = nullptr;
};
