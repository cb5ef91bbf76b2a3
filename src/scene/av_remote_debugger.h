#pragma once

#include <string>

#include "avatera_export.h"

// What the frame loop and the host interface need of the remote-debugger server and client
// (networking layer).
class AVATERA_API AvRemoteDebugger {
 public:
  virtual ~AvRemoteDebugger() = default;

  // Remote mode: mirror the remote engine's characters and pawns.
  virtual void updateClient() = 0;
  // Copies the scene's active camera to the server, when there is one and a viewer.
  virtual void sendActiveCamera() = 0;
  // Streams to connected debuggers and accepts new ones.
  virtual void updateServer() = 0;

  // What the host tells the server. The camera is a position, a rotation quaternion (x, y, z,
  // w) and a perspective: vertical field of view in degrees, aspect ratio, near and far clip
  // distances; the frame loop's active camera, when there is one, replaces it every frame.
  virtual void setId(const std::string& /*id*/) {}
  virtual void setCameraValues(double /*x*/, double /*y*/, double /*z*/, double /*rx*/,
                               double /*ry*/, double /*rz*/, double /*rw*/, double /*fov*/,
                               double /*aspect*/, double /*zNear*/, double /*zFar*/) {}
  virtual void setRendererRightHanded(bool /*rightHanded*/) {}
  // A message the host injected; the server acts on its own control messages only.
  virtual void processMessage(const std::string& /*kind*/, const std::string& /*text*/) {}
};
