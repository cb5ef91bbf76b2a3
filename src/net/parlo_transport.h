#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "avatera_export.h"

namespace parlo {

// A text message as the broker carries it: the body and its string properties, in the order
// the broker gave them.
struct AVATERA_API TransportMessage {
  std::string body;
  std::vector<std::pair<std::string, std::string>> properties;
};

// Receives the messages of one subscription, on the transport's own thread.
class AVATERA_API TransportConsumer {
 public:
  virtual ~TransportConsumer() = default;
  virtual void onTransportMessage(const TransportMessage& message) = 0;
};

// What the bus client needs of a broker connection. connect, send, subscribe, unsubscribe and
// close are called from one thread (the host's); the consumers are called from the transport's
// own thread, never after the unsubscribe or close that removed them has returned. Nothing
// here logs: what goes wrong on the transport's thread is kept for takeFaults, which the host
// thread calls and logs.
class AVATERA_API Transport {
 public:
  virtual ~Transport() = default;

  // Blocking, bounded in time. False, with the reason in error, when no connection was made.
  virtual bool connect(const std::string& server, const std::string& port,
                       const std::string& login, const std::string& passcode,
                       std::string& error) = 0;
  // True while the connection is up; false once it was closed or lost.
  virtual bool isOpen() const = 0;
  // Publishes a text message on the topic. True when it was handed to a live connection.
  virtual bool send(const std::string& topic, const std::string& body,
                    const std::vector<std::pair<std::string, std::string>>& properties,
                    std::string& error) = 0;
  // An empty selector takes every message of the topic. Returns the subscription's id (above
  // 0), or 0 with the broker's reason in error. consumer is not owned and stays alive until
  // unsubscribe or close.
  virtual int subscribe(const std::string& topic, const std::string& selector,
                        TransportConsumer* consumer, std::string& error) = 0;
  virtual bool unsubscribe(int id) = 0;
  // Ends the connection and its thread; no consumer is called afterwards. Safe to repeat.
  virtual void close() = 0;
  // Appends what went wrong on the transport's thread since the last call (lost connection,
  // malformed frames) and forgets it.
  virtual void takeFaults(std::vector<std::string>& faults) = 0;
  // True when takeFaults has something; cheap enough for every poll.
  virtual bool hasFaults() const = 0;
};

using TransportFactory = std::function<std::unique_ptr<Transport>()>;

// The transport every new client connection uses: STOMP over TCP unless a test installed
// another. An empty factory restores the default; returns the previous one.
AVATERA_API TransportFactory setTransportFactory(TransportFactory factory);
AVATERA_API std::unique_ptr<Transport> createTransport();

}  // namespace parlo
