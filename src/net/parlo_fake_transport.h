#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "avatera_export.h"
#include "net/parlo_transport.h"

namespace parlo {

class FakeTransport;

// An in-process broker for tests: it accepts connections at one server and port, takes the
// two selector forms the bus client writes (a scope with one kind, or a scope with every kind),
// and delivers one copy of each published message per matching subscription from a thread of
// its own, as a broker does. Transports made by factory() connect to it; it must outlive them.
class AVATERA_API FakeBroker {
 public:
  struct Published {
    std::string topic;
    std::string body;
    std::vector<std::pair<std::string, std::string>> properties;
  };

  FakeBroker(std::string server = "localhost", std::string port = "61616");
  ~FakeBroker();
  FakeBroker(const FakeBroker&) = delete;
  FakeBroker& operator=(const FakeBroker&) = delete;

  TransportFactory factory();

  // What a peer on the bus publishes; delivered like the client's own messages.
  void publish(const std::string& topic, const std::string& body,
               const std::vector<std::pair<std::string, std::string>>& properties);
  // Waits until everything published so far was delivered (at most a few seconds).
  bool drain();
  // Drops every connection, as a broker that went away.
  void dropConnections();

  std::vector<Published> published() const;
  int subscriptionCount() const;
  int connectionCount() const;
  std::string lastServer() const;
  std::string lastPort() const;
  std::string lastLogin() const;

 private:
  friend class FakeTransport;
  struct Subscriber {
    FakeTransport* transport;
    int id;
    std::string topic;
    std::string scope;  // empty: no selector
    std::string kind;   // empty with a scope: every kind
    bool selective;
    TransportConsumer* consumer;
  };
  struct Delivery {
    FakeTransport* transport;
    int id;
    TransportMessage message;
  };

  bool accept(FakeTransport* transport, const std::string& server, const std::string& port,
              const std::string& login);
  void leave(FakeTransport* transport);
  int subscribe(FakeTransport* transport, const std::string& topic, const std::string& selector,
                TransportConsumer* consumer, std::string& error);
  void unsubscribe(FakeTransport* transport, int id);
  void run();

  std::string _server, _port;
  std::string _lastServer, _lastPort, _lastLogin;
  mutable std::mutex _mutex;
  std::condition_variable _work;
  std::condition_variable _idle;
  std::vector<FakeTransport*> _connections;
  std::vector<Subscriber> _subscribers;
  std::deque<Delivery> _deliveries;
  std::vector<Published> _published;
  // Held while a consumer runs, so unsubscribe returns only after its consumer finished.
  std::recursive_mutex _dispatching;
  bool _busy = false;
  bool _stopping = false;
  int _nextId = 1;
  std::thread _thread;
};

class AVATERA_API FakeTransport : public Transport {
 public:
  explicit FakeTransport(FakeBroker& broker) : _broker(broker) {}
  ~FakeTransport() override;

  bool connect(const std::string& server, const std::string& port, const std::string& login,
               const std::string& passcode, std::string& error) override;
  bool isOpen() const override;
  bool send(const std::string& topic, const std::string& body,
            const std::vector<std::pair<std::string, std::string>>& properties,
            std::string& error) override;
  int subscribe(const std::string& topic, const std::string& selector,
                TransportConsumer* consumer, std::string& error) override;
  bool unsubscribe(int id) override;
  void close() override;
  void takeFaults(std::vector<std::string>& faults) override;
  bool hasFaults() const override;

 private:
  friend class FakeBroker;
  void lose();

  FakeBroker& _broker;
  mutable std::mutex _mutex;
  bool _open = false;
  std::vector<std::string> _faults;
};

}  // namespace parlo
