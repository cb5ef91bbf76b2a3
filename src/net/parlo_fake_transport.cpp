/*
 * Runs a message broker inside the process, so that clients can be exercised without a real one. A
 * transport is admitted by server and port, and its selectors are parsed into a scope and a kind.
 * Publishing matches each message against the subscriber table and queues one delivery per match,
 * and the broker's thread then hands these to the consumers one at a time. Locks are taken in a
 * fixed order: _dispatching, then the broker's _mutex, then a transport's own mutex.
 */
#include "net/parlo_fake_transport.h"

#include <algorithm>
#include <chrono>

namespace parlo {

namespace {

// Reads a selector literal at text[at] ("'...'" with doubled quotes); returns the position after
// it, or npos when there is none.
size_t readLiteral(const std::string& text, size_t at, std::string& value) {
  // For "'it''s' AND" the value becomes it's and the result is 7, the position just after the
  // closing quote.
  if (at >= text.size() || text[at] != '\'') return std::string::npos;
  value.clear();
  for (size_t i = at + 1; i < text.size(); i++) {
    if (text[i] != '\'') {
      value += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\'') {
      value += '\'';
      i++;
      continue;
    }
    return i + 1;
  }
  return std::string::npos;
}

// The position must not exceed text.size(), or compare throws; callers pass 0 or what readLiteral
// returned. A rest shorter than word simply compares unequal.
bool startsAt(const std::string& text, size_t at, const std::string& word) {
  return text.compare(at, word.size(), word) == 0;
}

// The bus client's two forms: "MARTEN_SCOPE = 's' AND MESSAGE_PREFIX = 'k'" and
// "MARTEN_SCOPE = 's' AND MESSAGE_PREFIX LIKE '%'" (kind left empty).
bool parseSelector(const std::string& selector, std::string& scope, std::string& kind) {
  const std::string head = "MARTEN_SCOPE = ";
  if (!startsAt(selector, 0, head)) return false;
  size_t at = readLiteral(selector, head.size(), scope);
  if (at == std::string::npos) return false;
  const std::string equalsKind = " AND MESSAGE_PREFIX = ";
  const std::string anyKind = " AND MESSAGE_PREFIX LIKE '%'";
  // The whole rest must match, so text after the LIKE form is refused. The empty kind is what
  // publish reads as every kind.
  if (selector.compare(at, std::string::npos, anyKind) == 0) {
    kind.clear();
    return true;
  }
  if (!startsAt(selector, at, equalsKind)) return false;
  at = readLiteral(selector, at + equalsKind.size(), kind);
  // Fails both for text after the literal and for an unclosed one, since npos never equals the
  // size.
  return at == selector.size();
}

// With duplicate names the first entry wins. The result points into properties and is valid only
// as long as that vector is unchanged.
const std::string* property(const std::vector<std::pair<std::string, std::string>>& properties,
                            const std::string& name) {
  for (const auto& entry : properties) {
    if (entry.first == name) return &entry.second;
  }
  return nullptr;
}

}  // namespace

// _thread is the last member declared, so everything run() touches is already constructed when the
// thread starts.
FakeBroker::FakeBroker(std::string server, std::string port)
    : _server(std::move(server)), _port(std::move(port)), _thread([this] { run(); }) {}

// The flag is set under the mutex so that run() cannot miss it between its check and its sleep.
// Deliveries still queued are carried out before the join returns.
FakeBroker::~FakeBroker() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _stopping = true;
  }
  _work.notify_all();
  _thread.join();
}

TransportFactory FakeBroker::factory() {
  return [this]() -> std::unique_ptr<Transport> { return std::make_unique<FakeTransport>(*this); };
}

// Matching happens at publication, so a later subscriber does not get earlier messages. The
// message is recorded even when nobody matches.
void FakeBroker::publish(const std::string& topic, const std::string& body,
                         const std::vector<std::pair<std::string, std::string>>& properties) {
  std::lock_guard<std::mutex> lock(_mutex);
  _published.push_back({topic, body, properties});
  const std::string* scope = property(properties, "MARTEN_SCOPE");
  const std::string* kind = property(properties, "MESSAGE_PREFIX");
  for (const Subscriber& s : _subscribers) {
    if (s.topic != topic) continue;
    if (s.selective) {
      // A selective subscriber needs both properties present, even when it takes every kind.
      if (!scope || *scope != s.scope || !kind) continue;
      if (!s.kind.empty() && *kind != s.kind) continue;
    }
    // The delivery carries the subscription's id, not its consumer, so run() can notice that the
    // subscription has ended meanwhile.
    _deliveries.push_back({s.transport, s.id, {body, properties}});
  }
  _work.notify_all();
}

// _busy covers the message already off the queue but still with its consumer. Called from inside a
// consumer this waits the full five seconds and returns false, as that delivery cannot finish
// first.
bool FakeBroker::drain() {
  std::unique_lock<std::mutex> lock(_mutex);
  return _idle.wait_for(lock, std::chrono::seconds(5),
                        [this] { return _deliveries.empty() && !_busy; });
}

// Waits for a running consumer first; the recursive mutex lets a consumer make this call itself.
// Deliveries still queued find no subscriber afterwards and are discarded by run().
void FakeBroker::dropConnections() {
  std::lock_guard<std::recursive_mutex> dispatching(_dispatching);
  std::lock_guard<std::mutex> lock(_mutex);
  for (FakeTransport* t : _connections) t->lose();
  _connections.clear();
  _subscribers.clear();
}

std::vector<FakeBroker::Published> FakeBroker::published() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _published;
}

int FakeBroker::subscriptionCount() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return int(_subscribers.size());
}

int FakeBroker::connectionCount() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return int(_connections.size());
}

std::string FakeBroker::lastServer() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _lastServer;
}

std::string FakeBroker::lastPort() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _lastPort;
}

std::string FakeBroker::lastLogin() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _lastLogin;
}

// The last values are recorded for refused attempts too. Only server and port decide, compared as
// text.
bool FakeBroker::accept(FakeTransport* transport, const std::string& server,
                        const std::string& port, const std::string& login) {
  std::lock_guard<std::mutex> lock(_mutex);
  _lastServer = server;
  _lastPort = port;
  _lastLogin = login;
  if (server != _server || port != _port) return false;
  _connections.push_back(transport);
  return true;
}

void FakeBroker::leave(FakeTransport* transport) {
  std::lock_guard<std::recursive_mutex> dispatching(_dispatching);
  std::lock_guard<std::mutex> lock(_mutex);
  _connections.erase(std::remove(_connections.begin(), _connections.end(), transport),
                     _connections.end());
  _subscribers.erase(std::remove_if(_subscribers.begin(), _subscribers.end(),
                                    [&](const Subscriber& s) { return s.transport == transport; }),
                     _subscribers.end());
}

// An empty selector takes every message of the topic. A result of 0 means failure, which is free
// for that use because ids start at 1.
int FakeBroker::subscribe(FakeTransport* transport, const std::string& topic,
                          const std::string& selector, TransportConsumer* consumer,
                          std::string& error) {
  Subscriber s{transport, 0, topic, "", "", !selector.empty(), consumer};
  if (s.selective && !parseSelector(selector, s.scope, s.kind)) {
    error = "invalid selector: " + selector;
    return 0;
  }
  std::lock_guard<std::mutex> lock(_mutex);
  s.id = _nextId++;
  _subscribers.push_back(s);
  return s.id;
}

// Transport and id must both match, so one transport cannot end another's subscription.
void FakeBroker::unsubscribe(FakeTransport* transport, int id) {
  std::lock_guard<std::recursive_mutex> dispatching(_dispatching);
  std::lock_guard<std::mutex> lock(_mutex);
  _subscribers.erase(std::remove_if(_subscribers.begin(), _subscribers.end(),
                                    [&](const Subscriber& s) {
                                      return s.transport == transport && s.id == id;
                                    }),
                     _subscribers.end());
}

void FakeBroker::run() {
  std::unique_lock<std::mutex> lock(_mutex);
  for (;;) {
    _work.wait(lock, [this] { return _stopping || !_deliveries.empty(); });
    // Reached with an empty queue only when stopping.
    if (_deliveries.empty()) break;
    Delivery delivery = std::move(_deliveries.front());
    _deliveries.pop_front();
    // Set under the same lock as the removal from the queue, so drain never sees an empty queue
    // while a message is in hand.
    _busy = true;
    lock.unlock();
    {
      // The lookup and the call share this lock, so another thread cannot remove the subscription
      // between them. _mutex is released before the call, which lets the consumer publish or
      // subscribe from within it.
      std::lock_guard<std::recursive_mutex> dispatching(_dispatching);
      TransportConsumer* consumer = nullptr;
      {
        std::lock_guard<std::mutex> table(_mutex);
        for (const Subscriber& s : _subscribers) {
          if (s.transport == delivery.transport && s.id == delivery.id) consumer = s.consumer;
        }
      }
      if (consumer) consumer->onTransportMessage(delivery.message);
    }
    lock.lock();
    _busy = false;
    if (_deliveries.empty()) _idle.notify_all();
  }
}

FakeTransport::~FakeTransport() { close(); }

// The passcode is ignored. The transport's mutex is taken only after accept has returned, which
// keeps to the lock order.
bool FakeTransport::connect(const std::string& server, const std::string& port,
                            const std::string& login, const std::string&, std::string& error) {
  if (!_broker.accept(this, server, port, login)) {
    error = "connection refused";
    return false;
  }
  std::lock_guard<std::mutex> lock(_mutex);
  _open = true;
  return true;
}

bool FakeTransport::isOpen() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _open;
}

// isOpen releases the transport's mutex before the broker is called; holding it would reverse the
// order dropConnections uses and could deadlock.
bool FakeTransport::send(const std::string& topic, const std::string& body,
                         const std::vector<std::pair<std::string, std::string>>& properties,
                         std::string& error) {
  if (!isOpen()) {
    error = "not connected";
    return false;
  }
  _broker.publish(topic, body, properties);
  return true;
}

int FakeTransport::subscribe(const std::string& topic, const std::string& selector,
                             TransportConsumer* consumer, std::string& error) {
  if (!isOpen()) {
    error = "not connected";
    return 0;
  }
  return _broker.subscribe(this, topic, selector, consumer, error);
}

// True says that the transport was open, not that the id existed.
bool FakeTransport::unsubscribe(int id) {
  if (!isOpen()) return false;
  _broker.unsubscribe(this, id);
  return true;
}

// The flag falls first, so new sends and subscriptions are refused while leave waits for a running
// consumer. Closing twice is harmless, as leave then finds nothing to remove.
void FakeTransport::close() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _open = false;
  }
  // Also after a loss: deliveries for this transport may still be on their way.
  _broker.leave(this);
}

// Appends to what the caller already has and empties the own list, so each fault is reported once.
void FakeTransport::takeFaults(std::vector<std::string>& faults) {
  std::lock_guard<std::mutex> lock(_mutex);
  faults.insert(faults.end(), _faults.begin(), _faults.end());
  _faults.clear();
}

bool FakeTransport::hasFaults() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return !_faults.empty();
}

// Called by dropConnections with the broker's locks held, so it must not call back into the
// broker. A transport already closed records no fault.
void FakeTransport::lose() {
  std::lock_guard<std::mutex> lock(_mutex);
  if (!_open) return;
  _open = false;
  _faults.push_back("connection lost");
}

}  // namespace parlo
