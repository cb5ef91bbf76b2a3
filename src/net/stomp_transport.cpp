/*
 * Speaks STOMP 1.2 to a broker over one TCP connection: publishing to topics, subscribing
 * consumers and collecting faults. connect performs the handshake on the calling thread, then
 * starts a reader thread that parses later input and calls the consumers. Writers share the socket
 * under one lock, and a request that needs an answer registers a receipt, writes its frame and
 * waits until the reader marks it done. The side that meets a failure marks the connection lost
 * and shuts the socket down; close then joins the reader and releases the descriptor.
 */
#include "net/stomp_transport.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace parlo {

namespace {

// Covers connecting and the wait for CONNECTED together; the message in connect spells out 3 s and
// has to change with it.
const int kConnectMilliseconds = 3000;
const int kSendSeconds = 2;
const int kReceiptMilliseconds = 5000;
const int kDisconnectMilliseconds = 1000;
// Beyond this many unreported faults only their number is kept.
const size_t kMaxFaults = 100;

using SteadyClock = std::chrono::steady_clock;

int millisecondsLeft(SteadyClock::time_point deadline) {
  // Never negative, because poll would take that as waiting without end; a remainder under 1 ms
  // counts as 0.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

std::string errorText(int code) { return std::strerror(code); }

// Descriptors 0 to 2 belong to standard input and output even when closed: a socket there
// would take what the program prints or reads.
int awayFromStandardStreams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

// Connects to one address within the deadline; the socket is left blocking.
int connectTo(const addrinfo* address, SteadyClock::time_point deadline, std::string& error) {
  int fd = awayFromStandardStreams(
      ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
               address->ai_protocol));
  if (fd < 0) {
    error = "socket: " + errorText(errno);
    return -1;
  }
  int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  if (::connect(fd, address->ai_addr, address->ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      error = errorText(errno);
      ::close(fd);
      return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, millisecondsLeft(deadline));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
      error = ready == 0 ? "timed out" : errorText(errno);
      ::close(fd);
      return -1;
    }
    int code = 0;
    socklen_t length = sizeof(code);
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &length);
    if (code != 0) {
      error = errorText(code);
      ::close(fd);
      return -1;
    }
  }
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  timeval sendTimeout{kSendSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout));
  return fd;
}

bool parseId(const std::string& text, int& id) {
  // Nine digits reach 999999999, which fits a 32-bit int; empty text, signs and spaces are
  // refused.
  if (text.empty() || text.size() > 9) return false;
  id = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    id = id * 10 + (c - '0');
  }
  return true;
}

std::string brokerErrorText(const StompFrame& frame) {
  const std::string* message = frame.header("message");
  std::string text = message ? *message : "ERROR frame";
  // The body of an ActiveMQ error holds a stack trace; its first line is enough.
  std::string firstLine = frame.body.substr(0, frame.body.find('\n'));
  if (!firstLine.empty() && firstLine != text) text += ": " + firstLine.substr(0, 200);
  return text;
}

}  // namespace

StompTransport::~StompTransport() { close(); }

bool StompTransport::isStandardHeader(const std::string& name) {
  // Names match exactly, case included. Those listed are left out of a received message's
  // properties, so an application property under such a name would not reach the consumer.
  static const char* const kStandard[] = {
      "destination", "message-id", "subscription", "ack", "content-type", "content-length",
      "receipt", "timestamp", "expires", "priority", "persistent", "redelivered", "type",
      "correlation-id", "reply-to", "JMSXUserID", "original-destination"};
  for (const char* standard : kStandard) {
    if (name == standard) return true;
  }
  return false;
}

TransportMessage StompTransport::toMessage(const StompFrame& frame) {
  TransportMessage message;
  message.body = frame.body;
  for (const auto& header : frame.headers) {
    if (!isStandardHeader(header.first)) message.properties.push_back(header);
  }
  return message;
}

bool StompTransport::connect(const std::string& server, const std::string& port,
                             const std::string& login, const std::string& passcode,
                             std::string& error) {
  close();
  _parser = StompFrameParser();
  _early.clear();
  _peer = server + ":" + port;
  // The CONNECT frame's headers take no escapes: a line end would start a header of its own.
  for (const std::string* text : {&server, &login, &passcode}) {
    if (text->find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
      error = "server, login and password may not hold line ends or NUL";
      return false;
    }
  }
  // One deadline from before the lookup: if lookup and connecting took 1200 ms, 1800 ms remain for
  // the answer.
  const SteadyClock::time_point deadline =
      SteadyClock::now() + std::chrono::milliseconds(kConnectMilliseconds);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  int resolved = ::getaddrinfo(server.c_str(), port.c_str(), &hints, &addresses);
  if (resolved != 0) {
    error = std::string("cannot resolve: ") + ::gai_strerror(resolved);
    return false;
  }
  for (const addrinfo* a = addresses; a && _fd < 0; a = a->ai_next) {
    _fd = connectTo(a, deadline, error);
  }
  ::freeaddrinfo(addresses);
  if (_fd < 0) return false;

  std::string frame = "CONNECT\naccept-version:1.2\nhost:" + server + "\nheart-beat:0,0\n";
  if (!login.empty()) frame += "login:" + login + "\n";
  if (!passcode.empty()) frame += "passcode:" + passcode + "\n";
  frame += "\n";
  frame += '\0';
  // Until CONNECTED the attempt reports through error alone, not as a lost connection.
  _closing.store(true);
  // writeFrame refuses to write unless open, so the flag is raised for this one frame and lowered
  // until the broker has answered.
  _open.store(true);
  bool written = writeFrame(frame, error);
  _open.store(false);
  bool connected = false;
  std::vector<StompFrame> frames;
  std::vector<std::string> faults;
  char buffer[4096];
  while (written && !connected && error.empty()) {
    pollfd p{_fd, POLLIN, 0};
    int ready = ::poll(&p, 1, millisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      error = ready == 0 ? "no CONNECTED answer within 3 s" : errorText(errno);
      break;
    }
    ssize_t n = ::recv(_fd, buffer, sizeof(buffer), 0);
    if (n <= 0) {
      error = n == 0 ? "closed by the broker" : errorText(errno);
      break;
    }
    // The member parser is used, so a frame only partly received with the answer is completed by
    // the reader.
    _parser.feed(buffer, size_t(n), frames, faults);
    for (StompFrame& f : frames) {
      if (connected) {
        _early.push_back(std::move(f));
      } else if (f.command == "CONNECTED") {
        connected = true;
      } else if (f.command == "ERROR") {
        error = "refused: " + brokerErrorText(f);
        break;
      }
    }
    frames.clear();
  }
  if (!connected) {
    if (error.empty()) error = "no CONNECTED answer";
    ::close(_fd);
    _fd = -1;
    return false;
  }
  // Bytes that came with the answer are the reader's first: their faults are its too.
  for (const std::string& fault : faults) addFault(fault);
  // Both flags are set before the thread starts: a loss the reader meets at once is then reported,
  // and its closed state is not overwritten here.
  _closing.store(false);
  _open.store(true);
  _reader = std::thread([this] { readLoop(); });
  return true;
}

bool StompTransport::writeFrame(const std::string& frame, std::string& error) {
  // Held for the whole frame, so frames of several threads cannot mix on the wire.
  std::lock_guard<std::mutex> lock(_writeMutex);
  if (!_open.load()) {
    error = "not connected";
    return false;
  }
  const char* data = frame.data();
  size_t left = frame.size();
  // The socket's send time-out bounds each call; after a partial write the calls that follow
  // get what is left of the frame's 2 s.
  const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::seconds(kSendSeconds);
  bool shortened = false;
  while (left > 0) {
    ssize_t n = ::send(_fd, data, left, MSG_NOSIGNAL);
    if (n >= 0) {
      data += n;
      left -= size_t(n);
      if (left == 0) break;
      // After a partial write the next call gets the rest of the time: with 1500 ms left, the
      // time-out becomes 1 s and 500000 microseconds. With none left, EAGAIN leads into the
      // time-out branch below.
      int ms = millisecondsLeft(deadline);
      if (ms == 0) {
        errno = EAGAIN;
      } else {
        timeval rest{ms / 1000, (ms % 1000) * 1000};
        ::setsockopt(_fd, SOL_SOCKET, SO_SNDTIMEO, &rest, sizeof(rest));
        shortened = true;
        continue;
      }
    }
    if (n < 0 && errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      error = "send timed out; connection closed";
    } else {
      error = errorText(errno);
    }
    // Part of the frame may be out, and the broker would read a next frame as its continuation, so
    // the connection cannot be used again.
    lost(error);
    return false;
  }
  if (shortened) {
    timeval full{kSendSeconds, 0};
    ::setsockopt(_fd, SOL_SOCKET, SO_SNDTIMEO, &full, sizeof(full));
  }
  return true;
}

bool StompTransport::send(const std::string& topic, const std::string& body,
                          const std::vector<std::pair<std::string, std::string>>& properties,
                          std::string& error) {
  // A NUL ends a frame: the rest would arrive as a frame of its own.
  if (body.find('\0') != std::string::npos) {
    error = "a message body may not hold NUL";
    return false;
  }
  std::string frame;
  frame.reserve(body.size() + 128);
  // No content-length is sent, so the final NUL alone marks the end of the body. No receipt is
  // asked for either: success means the system took the bytes, not that the broker accepted the
  // message.
  frame += "SEND\ndestination:";
  frame += stompEscapeHeader("/topic/" + topic);
  frame += "\npersistent:false\n";
  for (const auto& [name, value] : properties) {
    frame += stompEscapeHeader(name);
    frame += ':';
    frame += stompEscapeHeader(value);
    frame += '\n';
  }
  frame += '\n';
  frame += body;
  frame += '\0';
  return writeFrame(frame, error);
}

// The entry must be registered before the request is written. Do not call this on the reader
// thread, which alone can mark it done.
bool StompTransport::waitReceipt(const std::string& id, int milliseconds, std::string& error) {
  std::unique_lock<std::mutex> lock(_receiptMutex);
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(milliseconds);
  bool answered = _receiptArrived.wait_until(lock, deadline, [&] {
    return _receipts[id].done || !_open.load();
  });
  Receipt receipt = _receipts[id];
  _receipts.erase(id);
  if (receipt.done) {
    if (receipt.failed) error = receipt.error;
    return !receipt.failed;
  }
  // The wait ended without a receipt: true means the open flag fell, false that the time ran out.
  error = answered ? "connection lost" : "no answer from the broker";
  return false;
}

// Returns the subscription's id, or 0 on failure. The consumer is kept as a plain pointer and
// called on the reader thread, so it must live until unsubscribe or close returns; calling this
// from a consumer would block the reader that has to deliver the receipt.
int StompTransport::subscribe(const std::string& topic, const std::string& selector,
                              TransportConsumer* consumer, std::string& error) {
  if (!_open.load()) {
    error = "not connected";
    return 0;
  }
  int id = _nextId++;
  {
    // Registered before the frame is written, since messages may come ahead of the receipt.
    std::lock_guard<std::recursive_mutex> lock(_consumersMutex);
    _consumers[id] = consumer;
  }
  std::string receipt = "subscribe-" + std::to_string(id);
  {
    std::lock_guard<std::mutex> lock(_receiptMutex);
    // Likewise in place first, for the reader drops a receipt it finds no entry for.
    _receipts[receipt] = Receipt();
  }
  std::string frame = "SUBSCRIBE\nid:" + std::to_string(id) + "\ndestination:" +
                      stompEscapeHeader("/topic/" + topic) + "\nack:auto\n";
  if (!selector.empty()) frame += "selector:" + stompEscapeHeader(selector) + "\n";
  frame += "receipt:" + receipt + "\n\n";
  frame += '\0';
  bool done = writeFrame(frame, error) && waitReceipt(receipt, kReceiptMilliseconds, error);
  if (!done) {
    {
      std::lock_guard<std::mutex> lock(_receiptMutex);
      _receipts.erase(receipt);
    }
    std::lock_guard<std::recursive_mutex> lock(_consumersMutex);
    _consumers.erase(id);
    return 0;
  }
  return id;
}

bool StompTransport::unsubscribe(int id) {
  {
    // The reader holds this lock during a callback, so once it is taken here no other thread is
    // still in the consumer, and none enters it later for this id. Being recursive, it lets a
    // consumer unsubscribe from within its own callback.
    std::lock_guard<std::recursive_mutex> lock(_consumersMutex);
    if (_consumers.erase(id) == 0) return false;
  }
  std::string frame = "UNSUBSCRIBE\nid:" + std::to_string(id) + "\n\n";
  frame += '\0';
  std::string error;
  writeFrame(frame, error);
  return true;
}

// Must run on a thread other than the reader, which it joins. After a loss the descriptor is still
// held, so this is needed then too.
void StompTransport::close() {
  if (_fd < 0) return;
  // Raised before anything is sent, so the end of the connection brought about here is not
  // reported as a fault.
  _closing.store(true);
  if (_open.load()) {
    // With its receipt the broker has taken every frame sent before.
    std::string frame = "DISCONNECT\nreceipt:disconnect\n\n";
    frame += '\0';
    {
      std::lock_guard<std::mutex> lock(_receiptMutex);
      _receipts["disconnect"] = Receipt();
    }
    std::string error;
    if (writeFrame(frame, error)) waitReceipt("disconnect", kDisconnectMilliseconds, error);
  }
  _open.store(false);
  ::shutdown(_fd, SHUT_RDWR);
  // The shutdown ends the reader's blocking recv; the descriptor is closed only after the join, so
  // the reader cannot receive from a reused number.
  if (_reader.joinable()) _reader.join();
  ::close(_fd);
  _fd = -1;
  std::lock_guard<std::recursive_mutex> lock(_consumersMutex);
  _consumers.clear();
}

void StompTransport::addFault(const std::string& fault) {
  std::lock_guard<std::mutex> lock(_faultMutex);
  if (_faults.size() < kMaxFaults) {
    _faults.push_back(fault);
  } else {
    // 130 faults between two calls of takeFaults leave 100 texts and a line for the other 30.
    _faultsDropped++;
  }
  _hasFaults.store(true);
}

void StompTransport::takeFaults(std::vector<std::string>& faults) {
  std::lock_guard<std::mutex> lock(_faultMutex);
  faults.insert(faults.end(), _faults.begin(), _faults.end());
  if (_faultsDropped > 0) {
    faults.push_back(std::to_string(_faultsDropped) + " more faults of the broker connection");
  }
  _faults.clear();
  _faultsDropped = 0;
  _hasFaults.store(false);
}

void StompTransport::lost(const std::string& reason) {
  // Writer and reader may both get here for one failure; the exchange lets only the first report
  // it.
  if (_open.exchange(false) && !_closing.load()) {
    addFault("connection lost to " + _peer + " (" + reason + ")");
  }
  ::shutdown(_fd, SHUT_RDWR);
  // The open flag fell before this lock is taken, so a waiter either sees it or is already waiting
  // and gets the notification.
  std::lock_guard<std::mutex> lock(_receiptMutex);
  _receiptArrived.notify_all();
}

void StompTransport::handleFrame(const StompFrame& frame) {
  if (frame.command == "MESSAGE") {
    const std::string* subscription = frame.header("subscription");
    int id = 0;
    if (!subscription || !parseId(*subscription, id)) {
      addFault("STOMP MESSAGE frame without a subscription of ours ignored");
      return;
    }
    std::lock_guard<std::recursive_mutex> lock(_consumersMutex);
    auto it = _consumers.find(id);
    // Messages already on their way when a subscription ended find no consumer.
    if (it != _consumers.end()) it->second->onTransportMessage(toMessage(frame));
    return;
  }
  if (frame.command == "RECEIPT" || frame.command == "ERROR") {
    const std::string* id = frame.header("receipt-id");
    std::lock_guard<std::mutex> lock(_receiptMutex);
    // An ERROR with the receipt-id of a waiting request fails that request; another ERROR becomes
    // a fault, and a receipt that comes after its wait timed out is dropped.
    auto it = id ? _receipts.find(*id) : _receipts.end();
    if (it != _receipts.end()) {
      it->second.done = true;
      it->second.failed = frame.command == "ERROR";
      if (it->second.failed) it->second.error = brokerErrorText(frame);
      _receiptArrived.notify_all();
      return;
    }
    if (frame.command == "ERROR") addFault("broker error: " + brokerErrorText(frame));
    return;
  }
  addFault("unexpected STOMP " + frame.command.substr(0, 40) + " frame ignored");
}

void StompTransport::readLoop() {
  for (const StompFrame& frame : _early) handleFrame(frame);
  _early.clear();
  std::vector<char> buffer(64 * 1024);
  std::vector<StompFrame> frames;
  std::vector<std::string> faults;
  for (;;) {
    ssize_t n = ::recv(_fd, buffer.data(), buffer.size(), 0);
    if (n > 0) {
      _parser.feed(buffer.data(), size_t(n), frames, faults);
      for (const std::string& fault : faults) addFault(fault);
      for (const StompFrame& frame : frames) handleFrame(frame);
      frames.clear();
      faults.clear();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Also reached when close shuts the socket down; the open flag is down by then, so nothing is
    // reported.
    lost(n == 0 ? "closed by the broker" : errorText(errno));
    return;
  }
}

}  // namespace parlo
