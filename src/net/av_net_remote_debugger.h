#pragma once

#include <string>

#include "avatera_export.h"
#include "scene/av_remote_debugger.h"

class AvScene;

// The networking layer's remote debugger, as the frame loop and the host interface see it:
// it drives the scene's debugger server (its DebuggerServer slot, looked up at each call, so
// it never holds a server that went), or in remote mode the scene's debugger client.
class AVATERA_API AvNetRemoteDebugger : public AvRemoteDebugger {
 public:
  explicit AvNetRemoteDebugger(AvScene& scene) : _scene(scene) {}

  // The scene extension of the debugger slots: a server that listens from the scene's start,
  // a client for remote mode and its utility.
  static void installInScene(AvScene& scene);
  static void uninstallFromScene(AvScene& scene);

  void updateClient() override;
  void sendActiveCamera() override;
  void updateServer() override;
  void setId(const std::string& id) override;
  void setCameraValues(double x, double y, double z, double rx, double ry, double rz, double rw,
                       double fov, double aspect, double zNear, double zFar) override;
  void setRendererRightHanded(bool rightHanded) override;
  void processMessage(const std::string& kind, const std::string& text) override;

 private:
  AvScene& _scene;
};
