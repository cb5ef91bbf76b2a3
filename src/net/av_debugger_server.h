#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "net/av_socket.h"

class AvScene;
class SkJoint;

// The engine side of the remote visual debugger. Viewers find the engine over the message bus
// ("avmdebugger queryids"), connect, ask for the scene's description ("send_init", answered
// over the bus) and then get the joints of every character, the camera and the placement of
// every pawn over a TCP stream, at the interval they asked for. The listener binds 127.0.0.1
// unless AVATERA_DEBUGGER_ADDRESS names another address; whoever reaches it can read the
// stream. Host thread only; no socket call waits, except a viewer's send that the kernel
// takes at once.
//
// The scene owns the server (its DebuggerServer slot) and it lives across resets; the scene
// pointer is set by whoever installs it and must outlive it.
class AVATERA_API AvDebuggerServer {
 public:
  static constexpr int kFirstPort = 15104;
  static constexpr int kPortCount = 100;
  // A viewer whose unsent stream grows past this is dropped: it cannot keep up.
  static constexpr size_t kMaxBacklog = 4u << 20;
  // What is read from one viewer in one frame.
  static constexpr size_t kMaxReadPerFrame = 64u << 10;
  // The listener is asked for a waiting viewer at the first update after Init, then once this
  // many updates or this many seconds of the engine clock have passed, whichever comes first,
  // and again at the next update after one was taken: the ask is a system call, which costs
  // about as much as a small scene's whole frame.
  static constexpr int kAcceptEveryUpdates = 16;
  static constexpr double kAcceptInterval = 0.1;

  AvDebuggerServer();
  virtual ~AvDebuggerServer();
  AvDebuggerServer(const AvDebuggerServer&) = delete;
  AvDebuggerServer& operator=(const AvDebuggerServer&) = delete;

  // Opens the listener on the first free port from 15104 and builds the full id.
  void Init();
  void SetID(const std::string& id);
  // "host:port:id".
  const std::string& GetID() const { return _fullId; }
  // Streams when an update is due, accepts viewers and reads (and drops) what they send.
  void Update();
  // Any bus message; the server acts on its "avmdebugger" control messages only.
  void ProcessParlos(const char* kind, const char* args);
  void writeJointHierarchy(SkJoint* joint, std::string& text, int indent);

  void setScene(AvScene* scene) { _scene = scene; }
  AvScene* getScene() const { return _scene; }
  // Eye, point looked at, rotation (x, y, z, w), field of view (degrees), aspect, near, far.
  void setCameraValues(const double values[14]);
  const double* getCameraValues() const { return _camera; }
  void setRendererRightHanded(bool rightHanded) { _rightHanded = rightHanded; }
  bool isRendererRightHanded() const { return _rightHanded; }

  int getPort() const { return _port; }
  double getUpdateInterval() const { return _updateInterval; }
  size_t viewerCount() const { return _viewers.size(); }
  bool isListening() const { return _listener > 0; }
  // The update text as the stream carries it (one block per character, the camera, each pawn).
  const std::string& buildUpdate();
  // The scene description as the bus messages "send_init" sends, in order.
  std::vector<std::string> buildInit();

 private:
  struct Viewer {
    AvSocket socket;
    std::string backlog;  // what the socket did not take yet, from sent on
    size_t sent = 0;
  };

  double timerSeconds() const;
  void send(const std::string& text);
  void closeViewers();
  void dropViewer(size_t index, const char* why);
  // False when the viewer went and was dropped.
  bool flush(Viewer& viewer);

  std::string _id = "avm";
  std::string _hostName;
  int _port = 0;
  std::string _fullId;
  double _updateInterval = 0;
  double _lastUpdateTime = 0;
  int64_t _startTicks = 0;
  AvScene* _scene = nullptr;
  double _camera[14] = {};
  bool _rightHanded = true;
  AvSocket _listener = 0;
  int _updatesSinceAcceptCheck = kAcceptEveryUpdates;
  double _lastAcceptCheck = 0;
  std::vector<Viewer> _viewers;
  std::string _update;
};
