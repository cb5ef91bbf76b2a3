/*
 * Offers a C interface over a single process-wide client. Opening replaces that client,
 * registering and notifying pass through to it, and polling or waiting delivers queued messages on
 * the caller's thread through the listener to a C callback. The listener belongs to the process
 * state, so callbacks can be set before opening and survive a reopening. A client closed from
 * inside a callback is set aside until the outermost poll or wait returns.
 */
#include "net/parlo_qxu.h"

#include <memory>
#include <vector>

#include "gm/kcom_log.h"
#include "gm/kcom_utils.h"
#include "net/parlo_client.h"
#include "net/parlo_version_file.h"

namespace parlo {

// Splits each message into kind and arguments for the callback slot the mode flags select.
class QXUListener : public Listener {
 public:
  void onMessage(const Message& message) override;

  // Each signature has its own callback and user data. Setting one leaves the others stored, but
  // only the slot chosen by the two flags below is called.
  qxu_callback callback = nullptr;
  void* callbackData = nullptr;
  qxu_callback_w callbackW = nullptr;
  void* callbackWData = nullptr;
  qxu_callback_props callbackProps = nullptr;
  void* callbackPropsData = nullptr;
  qxu_callback_wprops callbackWProps = nullptr;
  void* callbackWPropsData = nullptr;
  bool withProperties = false;
  bool wide = false;
};

// "move 1 2" gives the kind "move" and the arguments "1 2"; without a blank the whole text is the
// kind and the arguments are empty. The callback must copy what it keeps, as the pointers end with
// the call. If the chosen slot is null the message is dropped.
void QXUListener::onMessage(const Message& message) {
  if (wide) {
    size_t blank = message.wideText.find(L' ');
    std::wstring kind = message.wideText.substr(0, blank);
    std::wstring args = blank == std::wstring::npos ? L"" : message.wideText.substr(blank + 1);
    if (withProperties) {
      if (callbackWProps) {
        callbackWProps(kind.c_str(), args.c_str(), message.wideProperties, callbackWPropsData);
      }
    } else if (callbackW) {
      callbackW(kind.c_str(), args.c_str(), callbackWData);
    }
    return;
  }
  size_t blank = message.text.find(' ');
  std::string kind = message.text.substr(0, blank);
  std::string args = blank == std::string::npos ? "" : message.text.substr(blank + 1);
  if (withProperties) {
    if (callbackProps) {
      callbackProps(kind.c_str(), args.c_str(), message.properties, callbackPropsData);
    }
  } else if (callback) {
    callback(kind.c_str(), args.c_str(), callbackData);
  }
}

}  // namespace parlo

namespace {

// The process-wide client; closing it at exit joins its broker thread before the process
// tears down what that thread uses.
struct ProcessClient {
  std::unique_ptr<parlo::Client> client;
  // Clients closed from inside a callback: deleted when the outermost poll returns.
  std::vector<std::unique_ptr<parlo::Client>> retired;
  // Number of qxu_poll and qxu_wait calls now on the stack; a callback may nest them.
  int pollDepth = 0;
  // Values of the latest qxu_open, failed ones included, which the getters return while no client
  // is open.
  std::string lastServer = "localhost", lastPort = "61616", lastScope = "DEFAULT_SCOPE";
  parlo::QXUListener listener;
  // This body runs before any member is destroyed, so the clients disconnect while the listener
  // they point to still exists.
  ~ProcessClient() {
    if (client) client->disconnect();
    for (auto& old : retired) old->disconnect();
  }
};

ProcessClient& state() {
  static ProcessClient process;
  return process;
}

bool empty(const char* text) { return !text || !*text; }

void retire() {
  ProcessClient& s = state();
  if (!s.client) return;
  s.client->disconnect();
  // A poll on the stack drains the rest of its queue into nothing.
  s.client->setListener(nullptr);
  // With a poll on the stack the client's own method may still be running, so deleting it here
  // would pull the object from under that call.
  if (s.pollDepth > 0) {
    s.retired.push_back(std::move(s.client));
  } else {
    s.client.reset();
  }
}

}  // namespace

extern "C" {

// The old client goes first, so a failed open leaves none. The scope is set before connecting, and
// a port counts only together with a server.
int qxu_open(const char* server, const char* scope, const char* port) {
  ProcessClient& s = state();
  retire();
  auto client = std::make_unique<parlo::Client>();
  if (!empty(scope)) client->setScope(scope);
  bool connected;
  if (empty(server)) {
    connected = client->connect();
  } else if (!empty(port)) {
    connected = client->connect(server, port);
  } else {
    connected = client->connect(server);
  }
  // Read before the result is checked, so that the getters can also tell what a failed attempt
  // used.
  s.lastServer = client->getServer();
  s.lastPort = client->getPort();
  s.lastScope = client->getScope();
  if (!connected) return 1;
  // A new client delivers on the broker thread; queued delivery is chosen before the listener is
  // attached, so callbacks run only within qxu_poll or qxu_wait.
  client->setQueuedDelivery();
  client->setListener(&s.listener);
  s.client = std::move(client);
  return 0;
}

int qxu_close() {
  retire();
  return 0;
}

bool qxu_is_open() { return state().client && state().client->isConnected(); }

// The flags are read at delivery, so a change of callback also applies to messages already queued.
void qxu_set_callback(qxu_callback callback, void* userData) {
  parlo::QXUListener& l = state().listener;
  l.callback = callback;
  l.callbackData = userData;
  l.withProperties = false;
  l.wide = false;
}

void qxu_set_callback_w(qxu_callback_w callback, void* userData) {
  parlo::QXUListener& l = state().listener;
  l.callbackW = callback;
  l.callbackWData = userData;
  l.withProperties = false;
  l.wide = true;
}

void qxu_set_callback_props(qxu_callback_props callback, void* userData) {
  parlo::QXUListener& l = state().listener;
  l.callbackProps = callback;
  l.callbackPropsData = userData;
  l.withProperties = true;
  l.wide = false;
}

bool qxu_set_callback_wprops(qxu_callback_wprops callback, void* userData) {
  parlo::QXUListener& l = state().listener;
  l.callbackWProps = callback;
  l.callbackWPropsData = userData;
  l.withProperties = true;
  l.wide = true;
  return true;
}

// Without a client the setting is lost. Call it after qxu_open and before registering the kinds it
// should affect.
void qxu_set_unfiltered(bool unfiltered) {
  if (state().client) state().client->setUnfiltered(unfiltered);
}

int qxu_register(const char* kind) {
  if (!state().client || !kind) return 1;
  return state().client->subscribe(kind) ? 0 : 1;
}

int qxu_unregister(const char* kind) {
  if (!state().client || !kind) return 1;
  return state().client->unsubscribe(kind) ? 0 : 1;
}

int qxu_notify1(const char* text) {
  if (!state().client || !text) return 1;
  return state().client->send(std::string(text)) ? 0 : 1;
}

// Null arguments are sent as an empty text, while a null kind is refused.
int qxu_notify2(const char* kind, const char* args) {
  if (!state().client || !kind) return 1;
  return state().client->send(kind, args ? args : "") ? 0 : 1;
}

int qxu_poll() {
  ProcessClient& s = state();
  // Returns before the count is raised, so a nested poll after a close in the callback leaves the
  // depth balanced.
  if (!s.client) return 1;
  s.pollDepth++;
  // The callback may close or reopen the client; the one polled stays alive until here.
  parlo::Client* polled = s.client.get();
  polled->poll();
  // Only the outermost call deletes: at depth 2 a closed client may still be in use by the outer
  // poll.
  if (--s.pollDepth == 0) s.retired.clear();
  return 0;
}

int qxu_wait(double seconds) {
  ProcessClient& s = state();
  if (!s.client) return 1;
  // Waiting ends in a poll and so can run callbacks, hence the same counting as in qxu_poll.
  s.pollDepth++;
  s.client->wait(seconds);
  if (--s.pollDepth == 0) s.retired.clear();
  return 0;
}

// The pointer leads into a string of the client or the process state; copy it before the next
// qxu_open or qxu_close.
const char* qxu_get_server() {
  return state().client ? state().client->getServer().c_str() : state().lastServer.c_str();
}

const char* qxu_get_port() {
  return state().client ? state().client->getPort().c_str() : state().lastPort.c_str();
}

const char* qxu_get_scope() {
  return state().client ? state().client->getScope().c_str() : state().lastScope.c_str();
}

// Null parts become empty texts, as %s needs a real string. A result of 0 says only that a client
// was there, not that the message went out.
int qxu_send_version(const char* a, const char* b, const char* c, const char* file) {
  if (!state().client) return 1;
  std::string path = empty(file) ? parlo::defaultVersionFile() : std::string(file);
  std::string version = parlo::readIniValue(path, "version", "version", "0");
  state().client->send("vrVersion", kcom::Format("%s %s %s %s", a ? a : "", b ? b : "",
                                                 c ? c : "", version.c_str()));
  return 0;
}

}  // extern "C"
