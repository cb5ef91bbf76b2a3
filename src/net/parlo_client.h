#pragma once

#include <map>
#include <string>

#include "avatera_export.h"

namespace parlo {

// One received message, copied by value to the listener.
struct AVATERA_API Message {
  // The whole unescaped body: kind, blank, arguments. Narrow text is UTF-8.
  std::string text;
  // The kind (from MESSAGE_PREFIX) mapped to the argument text, and every other string
  // property but MARTEN_SCOPE mapped to its unescaped value.
  std::map<std::string, std::string> properties;
  std::wstring wideText;
  std::map<std::wstring, std::wstring> wideProperties;
};

class AVATERA_API Listener {
 public:
  virtual ~Listener() = default;
  virtual void onMessage(const Message& message) = 0;
};

class ClientImpl;
struct TransportMessage;

// A broker message as listeners get it: body and properties unescaped, the kind's property
// mapped to the argument text, MARTEN_SCOPE left out.
AVATERA_API Message toMessage(const TransportMessage& message);

// A connection to the message broker: publishes "kind args" texts on the topic named by the
// scope, subscribes to kinds through broker-side selectors and hands what arrives to its
// listener. A client starts with immediate delivery (the listener runs on the broker thread);
// with queued delivery messages wait, at most 100,000 of them, for poll or wait on the
// caller's thread. Everything but the delivery runs on one thread, the host's.
//
// The listener is not owned and must outlive its use by the client; it may send, subscribe and
// unsubscribe, but must not destroy the client that called it (qxu_close, which may be called
// from a callback, defers that itself).
class AVATERA_API Client {
 public:
  // Server, port and scope from PARLO_SERVER, PARLO_PORT and PARLO_SCOPE, else "localhost",
  // "61616" and "DEFAULT_SCOPE"; the broker login from PARLO_USER and PARLO_PASSWORD, else
  // empty.
  Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  // Disconnects; messages still queued are dropped with the client.
  virtual ~Client();

  void setServerFromEnvironment();
  void setPortFromEnvironment();
  void setScopeFromEnvironment();
  void setScope(const std::string& scope);
  const std::string& getServer() const;
  // The port is a text: it is only ever put into the broker's address.
  const std::string& getPort() const;
  const std::string& getScope() const;

  // The given values are kept, then the client (re)connects with its values. True when
  // connected. A connected client is disconnected first.
  bool connect();
  bool connect(const std::string& server);
  bool connect(const std::string& server, const std::string& port);
  // True while connected and the connection is up; a connection the broker dropped counts as
  // closed from the poll that reported its loss.
  bool isConnected() const;

  // Body = kind, a blank and the escaped arguments, with the properties MARTEN_SCOPE and
  // MESSAGE_PREFIX. True when the message was handed to a live connection.
  bool send(const std::string& kind, const std::string& args);
  // Splits text at its first blank; without one the whole text is the kind.
  bool send(const std::string& text);

  // "*" subscribes every kind of the scope. Subscribing a kind twice keeps the first
  // subscription. While "*" is subscribed the per-kind subscriptions deliver nothing.
  bool subscribe(const std::string& kind);
  bool unsubscribe(const std::string& kind);
  void disconnect();

  // Logs what the broker connection reported since the last call, then, in queued delivery,
  // delivers the queued messages (those arriving meanwhile too) on this thread.
  void poll();
  // Waits up to seconds for a message to arrive, then polls.
  void wait(double seconds);

  void setListener(Listener* listener);
  void setQueuedDelivery();
  void setImmediateDelivery();
  // Later subscriptions take every message of the topic, without a selector.
  void setUnfiltered(bool unfiltered);

  // Connection attempts and connections held by all clients of the process.
  static int libraryUseCount();

 private:
  ClientImpl* _impl;
};

}  // namespace parlo
