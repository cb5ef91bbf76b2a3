#pragma once

// What the frame loop needs of the remote-debugger server and client (networking layer).
class AvRemoteDebugger {
 public:
  virtual ~AvRemoteDebugger() = default;

  // Remote mode: mirror the remote engine's characters and pawns.
  virtual void updateClient() = 0;
  // Copies the scene's active camera to the server, when there is one and a viewer.
  virtual void sendActiveCamera() = 0;
  // Streams to connected debuggers and accepts new ones.
  virtual void updateServer() = 0;
};
