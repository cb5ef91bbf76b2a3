#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "net/av_socket.h"
#include "net/net_request.h"

class AvScene;

// The viewer side of the remote debugger: an engine in remote mode finds other engines on the
// bus, connects to one (bus message and TCP stream), runs the scene script it sends back, asks
// for its asset paths, motion names and scale, and applies the joint and pawn updates of the
// stream to its own copies. The scene owns the client (its DebuggerClient slot); the scene
// pointer must outlive it. Host thread only; the stream is polled without waiting.
class AVATERA_API AvDebuggerClient {
 public:
  // The receive buffer's bound: past it, reading stops for the frame.
  static constexpr size_t kMaxBuffer = 500000;

  explicit AvDebuggerClient(AvScene* scene = nullptr) : _scene(scene) {}
  virtual ~AvDebuggerClient();
  AvDebuggerClient(const AvDebuggerClient&) = delete;
  AvDebuggerClient& operator=(const AvDebuggerClient&) = delete;

  void setScene(AvScene* scene) { _scene = scene; }

  void QueryAvmProcessIds();
  const std::vector<std::string>& GetAvmProcessIds() const { return _processIds; }
  // Sends "connect" and opens the stream to the id's host and port. A host that resolves to
  // this machine is reached at 127.0.0.1, where the engine's listener is.
  void Connect(const std::string& fullId);
  void Disconnect();
  // Asks for the scene description; its scene script runs once when it comes.
  void Init();
  void StartUpdates(double interval);
  void EndUpdates();
  // A "void" request: never answered, it stays pending.
  void SendAVMCommand(int id, const std::string& code);
  void SendAVMCommand(int id, const std::string& type, const std::string& code,
                      NetRequest::Callback callback, void* userData);
  bool GetConnectResult() const { return _connectResult; }
  bool isReady() const { return _ready; }
  const std::string& getFullId() const { return _fullId; }
  NetRequestManager& requests() { return _requests; }
  bool hasStream() const { return _socket > 0; }

  // Reads the stream and applies every complete message.
  void Update();
  // Any bus message, in remote mode.
  void ProcessParlos(const char* kind, const char* args);
  // Applies the complete messages of the text as if they had come over the stream.
  void receive(const std::string& bytes);

 private:
  void applyBuffer();
  void applyMessage(const char* begin, const char* end);
  void send(const std::string& text);

  AvScene* _scene;
  std::vector<std::string> _processIds;
  std::string _fullId;
  bool _connectResult = false;
  bool _ready = false;
  // Set by Init, spent by the scene script it asked for.
  bool _initPending = false;
  NetRequestManager _requests;
  AvSocket _socket = 0;
  std::string _buffer;
  int _overflowCount = 0;
  std::vector<const char*> _tokenStarts;
  std::vector<size_t> _tokenLengths;
};
