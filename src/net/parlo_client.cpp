#include "net/parlo_client.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "gm/kcom_log.h"
#include "gm/kcom_utils.h"
#include "net/parlo_escape.h"
#include "net/parlo_transport.h"

namespace parlo {

namespace {

// Beyond this many waiting messages new ones are dropped and counted, so a host that stops
// polling cannot run the process out of memory.
const size_t kQueueCapacity = 100000;

int g_libraryUseCount = 0;

std::string environmentOr(const char* key, const char* fallback) {
  const char* value = std::getenv(key);
  return value ? std::string(value) : std::string(fallback);
}

// A selector literal: single quotes are doubled, so a kind or scope cannot end the literal.
std::string selectorLiteral(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

bool hasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace

class ClientImpl;

// Delivers, or with its ignore flag set drops, what one subscription receives.
class InternalListener {
 public:
  InternalListener(ClientImpl* impl, bool ignore) : _impl(impl), _ignore(ignore) {}
  void onBrokerMessage(const TransportMessage& message);
  void setTarget(Listener* target) { _target.store(target); }
  Listener* target() const { return _target.load(); }

 private:
  std::atomic<Listener*> _target{nullptr};
  ClientImpl* _impl;
  bool _ignore;
};

// One kind's subscription; the transport calls it on its own thread.
struct Subscription : TransportConsumer {
  std::string kind;
  int id = 0;
  std::atomic<InternalListener*> listener{nullptr};
  void onTransportMessage(const TransportMessage& message) override {
    listener.load()->onBrokerMessage(message);
  }
};

class ClientImpl {
 public:
  ClientImpl() : deliverer(this, false), ignorer(this, true) {}

  void receive(const TransportMessage& in, Listener* target);
  void reportFaults();
  void deliverQueued();

  std::string server, port, scope;
  std::string login, passcode;
  std::unique_ptr<Transport> transport;
  std::string topic;
  std::vector<std::unique_ptr<Subscription>> subscriptions;
  InternalListener deliverer;
  InternalListener ignorer;
  bool connected = false;
  std::atomic<bool> immediate{true};
  bool unfiltered = false;
  bool allKinds = false;
  bool holdsUseCount = false;

  std::deque<Message> queue;
  std::mutex queueMutex;
  std::condition_variable arrived;
  std::mutex arrivedMutex;
  // Counts signals, so a wait ends on a message that arrives during it and not on one queued
  // before it began.
  uint64_t arrivals = 0;
  std::atomic<uint64_t> dropped{0};
  // Set when the queue is full or the transport has faults: the next poll logs them.
  std::atomic<bool> faultPending{false};
};

Message toMessage(const TransportMessage& in) {
  Message m;
  m.wideText = parloUnescape(in.body);
  m.text = kcom::ToString(m.wideText);
  for (const auto& [name, value] : in.properties) {
    if (name == "MARTEN_SCOPE") continue;
    if (name == "MESSAGE_PREFIX") {
      std::wstring wideKind = kcom::Utf8ToWString(value);
      m.properties[value] = value.size() < m.text.size() ? m.text.substr(value.size() + 1) : "";
      m.wideProperties[wideKind] =
          wideKind.size() < m.wideText.size() ? m.wideText.substr(wideKind.size() + 1) : L"";
      continue;
    }
    std::wstring wideValue = parloUnescape(value);
    m.properties[name] = kcom::ToString(wideValue);
    m.wideProperties[kcom::Utf8ToWString(name)] = wideValue;
  }
  return m;
}

// On the transport's thread. Never logs: the log belongs to the host's thread.
void ClientImpl::receive(const TransportMessage& in, Listener* target) {
  Message message = toMessage(in);
  if (immediate.load()) {
    target->onMessage(message);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    if (queue.size() >= kQueueCapacity) {
      dropped.fetch_add(1);
      faultPending.store(true);
      return;
    }
    queue.push_back(std::move(message));
  }
  // The two mutexes are never held together here, so the waiter may poll under its own.
  std::lock_guard<std::mutex> lock(arrivedMutex);
  arrivals++;
  arrived.notify_one();
}

void InternalListener::onBrokerMessage(const TransportMessage& message) {
  Listener* target = _target.load();
  if (_ignore || !target) return;
  _impl->receive(message, target);
}

void ClientImpl::reportFaults() {
  if (transport && transport->hasFaults()) {
    std::vector<std::string> faults;
    transport->takeFaults(faults);
    for (const std::string& fault : faults) LOG("parlo: %s", fault.c_str());
  }
  if (faultPending.exchange(false)) {
    uint64_t count = dropped.exchange(0);
    if (count > 0) {
      LOG("parlo: the incoming queue is full (%zu messages); %llu messages were dropped",
          kQueueCapacity, static_cast<unsigned long long>(count));
    }
  }
}

void ClientImpl::deliverQueued() {
  std::unique_lock<std::mutex> lock(queueMutex);
  while (!queue.empty()) {
    Message message = std::move(queue.front());
    queue.pop_front();
    lock.unlock();
    if (Listener* target = deliverer.target()) target->onMessage(message);
    lock.lock();
  }
}

Client::Client() : _impl(new ClientImpl) {
  setServerFromEnvironment();
  setPortFromEnvironment();
  setScopeFromEnvironment();
  _impl->login = environmentOr("PARLO_USER", "");
  _impl->passcode = environmentOr("PARLO_PASSWORD", "");
}

Client::~Client() {
  disconnect();
  delete _impl;
}

void Client::setServerFromEnvironment() {
  _impl->server = environmentOr("PARLO_SERVER", "localhost");
}
void Client::setPortFromEnvironment() { _impl->port = environmentOr("PARLO_PORT", "61616"); }
void Client::setScopeFromEnvironment() {
  _impl->scope = environmentOr("PARLO_SCOPE", "DEFAULT_SCOPE");
}
void Client::setScope(const std::string& scope) { _impl->scope = scope; }
const std::string& Client::getServer() const { return _impl->server; }
const std::string& Client::getPort() const { return _impl->port; }
const std::string& Client::getScope() const { return _impl->scope; }

bool Client::connect(const std::string& server) {
  _impl->server = server;
  return connect();
}

bool Client::connect(const std::string& server, const std::string& port) {
  _impl->server = server;
  _impl->port = port;
  return connect();
}

bool Client::connect() {
  disconnect();
  // A NUL would end the topic's name inside the frame and publish on another topic.
  if (hasNul(_impl->scope)) return false;
  g_libraryUseCount++;
  std::unique_ptr<Transport> transport = createTransport();
  std::string error;
  if (!transport || !transport->connect(_impl->server, _impl->port, _impl->login,
                                        _impl->passcode, error)) {
    // A failed attempt holds nothing, so it gives its count back at once.
    g_libraryUseCount--;
    return false;
  }
  _impl->transport = std::move(transport);
  _impl->topic = _impl->scope;
  _impl->holdsUseCount = true;
  _impl->connected = true;
  return true;
}

bool Client::isConnected() const {
  return _impl->connected && _impl->transport && _impl->transport->isOpen();
}

bool Client::send(const std::string& kind, const std::string& args) {
  if (!_impl->connected || !_impl->transport) return false;
  if (hasNul(kind)) return false;
  std::string body = kind + " " + kcom::ToString(parloEscape(kcom::Utf8ToWString(args)));
  std::string error;
  return _impl->transport->send(_impl->topic, body,
                                {{"MARTEN_SCOPE", _impl->scope}, {"MESSAGE_PREFIX", kind}}, error);
}

bool Client::send(const std::string& text) {
  size_t blank = text.find(' ');
  if (blank == std::string::npos) return send(text, "");
  return send(text.substr(0, blank), text.substr(blank + 1));
}

bool Client::subscribe(const std::string& kind) {
  for (const auto& entry : _impl->subscriptions) {
    if (entry->kind == kind) return true;
  }
  if (!_impl->connected || !_impl->transport || hasNul(kind)) return false;
  std::string selector = "MARTEN_SCOPE = " + selectorLiteral(_impl->scope) + " AND MESSAGE_PREFIX ";
  selector += kind == "*" ? "LIKE '%'" : "= " + selectorLiteral(kind);
  auto entry = std::make_unique<Subscription>();
  entry->kind = kind;
  // The broker may deliver as soon as it has the subscription: the listener is in place first.
  entry->listener.store(_impl->allKinds && kind != "*" ? &_impl->ignorer : &_impl->deliverer);
  std::string error;
  entry->id = _impl->transport->subscribe(_impl->topic, _impl->unfiltered ? "" : selector,
                                          entry.get(), error);
  if (entry->id == 0) return false;
  if (kind == "*") {
    _impl->allKinds = true;
    for (auto& other : _impl->subscriptions) other->listener.store(&_impl->ignorer);
  }
  _impl->subscriptions.push_back(std::move(entry));
  return true;
}

bool Client::unsubscribe(const std::string& kind) {
  if (kind == "*") {
    for (auto& entry : _impl->subscriptions) entry->listener.store(&_impl->deliverer);
    _impl->allKinds = false;
  }
  for (auto it = _impl->subscriptions.begin(); it != _impl->subscriptions.end(); ++it) {
    if ((*it)->kind != kind) continue;
    if (_impl->transport) _impl->transport->unsubscribe((*it)->id);
    _impl->subscriptions.erase(it);
    return true;
  }
  return false;
}

void Client::disconnect() {
  _impl->connected = false;
  if (_impl->transport) {
    // Joins the transport's thread: nothing is delivered from here on.
    _impl->transport->close();
    // Faults still unreported would be lost with the transport.
    _impl->reportFaults();
    _impl->transport.reset();
  }
  _impl->subscriptions.clear();
  _impl->allKinds = false;
  if (_impl->holdsUseCount) {
    _impl->holdsUseCount = false;
    g_libraryUseCount--;
  }
}

void Client::poll() {
  if (_impl->faultPending.load() || (_impl->transport && _impl->transport->hasFaults())) {
    _impl->reportFaults();
  }
  if (_impl->immediate.load()) return;
  _impl->deliverQueued();
}

void Client::wait(double seconds) {
  std::unique_lock<std::mutex> lock(_impl->arrivedMutex);
  const uint64_t seen = _impl->arrivals;
  if (seconds > 0) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(seconds > 1e6 ? 1e6 : seconds));
    _impl->arrived.wait_until(lock, deadline, [&] { return _impl->arrivals != seen; });
  }
  // Released before delivering, so a listener may wait in its turn.
  lock.unlock();
  poll();
}

void Client::setListener(Listener* listener) {
  _impl->deliverer.setTarget(listener);
  _impl->ignorer.setTarget(listener);
}

void Client::setQueuedDelivery() { _impl->immediate.store(false); }
void Client::setImmediateDelivery() { _impl->immediate.store(true); }
void Client::setUnfiltered(bool unfiltered) { _impl->unfiltered = unfiltered; }
int Client::libraryUseCount() { return g_libraryUseCount; }

}  // namespace parlo
