#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/kcom_log.h"
#include "scene/av_message_sender.h"
#include "scene/av_service.h"

class AvParloManager;
class AvScene;

// Sends every log line over the bus as an "avmlog" message. A line logged while one is being
// forwarded (a failed send reports itself) is not forwarded, so an unreachable bus cannot make
// logging loop.
class AVATERA_API ParloLogger : public kcom::Log::Listener {
 public:
  explicit ParloLogger(AvParloManager& manager) : _manager(manager) {}
  void OnMessage(const std::string& message) override;

 private:
  AvParloManager& _manager;
  bool _forwarding = false;
};

// The scene's service "Parlo" for the message bus: it opens the process-wide bus client
// (net/parlo_qxu.h) with its own server, port and scope, subscribes the kinds the engine
// understands, and runs each message the host's poll delivers as a text command on the host's
// thread. Disabled, a message sent to a kind that is a command of the engine runs locally, as a
// deferred command, instead of going out. The bus connection outlives the service: a scene
// reset makes a new service over the same connection.
class AVATERA_API AvParloManager : public AvService, public AvMessageSender {
 public:
  AvParloManager();
  ~AvParloManager() override;
  AvParloManager(const AvParloManager&) = delete;
  AvParloManager& operator=(const AvParloManager&) = delete;

  // The scene extension of the bus slot.
  static void installInScene(AvScene& scene);
  static void uninstallFromScene(AvScene& scene);

  // Enabling connects; a failed connect leaves the service disabled (the "enable" attribute
  // keeps what was set).
  void setEnable(bool enable) override;
  bool isEnable() override { return AvService::isEnable(); }

  // Closes an open bus client, opens it with this service's settings and subscribes the
  // engine's kinds. True when connected; on failure logs it and disables the service.
  bool connect();
  // The connection stays open; "parlodisconnect" closes it.
  void disconnect() {}

  // AvMessageSender: what the rest of the engine sends. Enabled, the message goes out (a
  // failed send is logged and otherwise ignored); disabled, it loops back (see above).
  void send(const std::string& kind, const std::string& arguments) override;
  // The text is the kind, a blank and the arguments.
  void send(const std::string& text) override;
  // The same sends for callers that take a result: always 0.
  int sendMessage(const std::string& kind, const std::string& arguments);
  int sendMessage(const std::string& text);

  // Delivers the queued messages on the calling thread, once per frame from the host.
  // 0; -1 when enabled and no bus client is open.
  int poll();

  void setServer(const std::string& server) { _server = server; }
  void setPort(const std::string& port) { _port = port; }
  void setScope(const std::string& scope) { _scope = scope; }
  const std::string& getServer() const { return _server; }
  const std::string& getPort() const { return _port; }
  const std::string& getScope() const { return _scope; }

  virtual void setEnableLogging(bool enable);
  virtual bool isEnableLogging() { return _logger != nullptr; }

  // The kinds subscribed at connect, in subscription order.
  static const char* const* subscribedKinds(int& count);

 private:
  // From PARLO_SERVER, PARLO_PORT and PARLO_SCOPE when set.
  std::string _port = "61616";
  std::string _server = "localhost";
  std::string _scope = "DEFAULT_SCOPE";
  ParloLogger* _logger = nullptr;
};
