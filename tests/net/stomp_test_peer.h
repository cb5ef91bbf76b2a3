#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/stomp_frame.h"

// A raw STOMP connection for tests: what another program on the bus would send and see.
class StompTestSocket {
 public:
  StompTestSocket() = default;
  explicit StompTestSocket(int fd) : _fd(fd) {}
  ~StompTestSocket() { closeSocket(); }
  StompTestSocket(const StompTestSocket&) = delete;
  StompTestSocket& operator=(const StompTestSocket&) = delete;

  bool connectTo(int port) {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  bool write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }
  // The next frame, or one with an empty command when none came within the time.
  parlo::StompFrame readFrame(int milliseconds = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::vector<std::string> faults;
    while (_frames.empty()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return {};
      pollfd p{_fd, POLLIN, 0};
      if (::poll(&p, 1, int(left)) <= 0) return {};
      char buffer[65536];
      ssize_t n = ::recv(_fd, buffer, sizeof(buffer), 0);
      if (n <= 0) {
        _closed = true;
        return {};
      }
      _parser.feed(buffer, size_t(n), _frames, faults);
    }
    parlo::StompFrame frame = std::move(_frames.front());
    _frames.erase(_frames.begin());
    return frame;
  }
  // CONNECT and its CONNECTED answer.
  bool login() {
    return write(std::string("CONNECT\naccept-version:1.2\nhost:localhost\n\n", 44) + '\0') &&
           readFrame().command == "CONNECTED";
  }
  void closeSocket() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
  }
  int fd() const { return _fd; }
  bool closed() const { return _closed; }

 private:
  int _fd = -1;
  bool _closed = false;
  parlo::StompFrameParser _parser;
  std::vector<parlo::StompFrame> _frames;
};

// A broker stand-in on a loopback port: answers the first CONNECT with CONNECTED (unless told
// to stay silent), then sends the scripted bytes and holds the connection until it goes; with
// stall set it reads nothing more.
class ScriptedBroker {
 public:
  ScriptedBroker(std::string script, bool answer = true, bool hangUp = false, bool stall = false)
      : _script(std::move(script)), _answer(answer), _hangUp(hangUp), _stall(stall) {
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    ::listen(_listener, 4);
    _thread = std::thread([this] { run(); });
  }
  ~ScriptedBroker() {
    _stop = true;
    ::shutdown(_listener, SHUT_RDWR);
    _thread.join();
    ::close(_listener);
  }
  int port() const { return _port; }
  std::string portText() const { return std::to_string(_port); }

 private:
  void run() {
    pollfd p{_listener, POLLIN, 0};
    while (!_stop && ::poll(&p, 1, 50) == 0) {
    }
    if (_stop) return;
    int fd = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    StompTestSocket peer(fd);
    if (peer.readFrame().command != "CONNECT") return;
    if (_answer) {
      peer.write(std::string("CONNECTED\nversion:1.2\n\n", 23) + '\0');
      peer.write(_script);
    }
    if (_hangUp) return;
    while (_stall && !_stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Answers receipts, so the client can subscribe, until the client or the test goes.
    while (!_stop && !peer.closed()) {
      parlo::StompFrame frame = peer.readFrame(50);
      if (const std::string* receipt = frame.header("receipt")) {
        peer.write("RECEIPT\nreceipt-id:" + *receipt + "\n\n" + '\0');
      }
    }
  }

  std::string _script;
  bool _answer, _hangUp, _stall;
  int _listener;
  int _port = 0;
  std::atomic<bool> _stop{false};
  std::thread _thread;
};
