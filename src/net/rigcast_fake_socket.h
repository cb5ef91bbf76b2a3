#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "net/rigcast_socket.h"

namespace rigcast {

// The renderer's side in memory, for tests and fuzzers: what was sent, in order, and the bytes
// it has for the engine. The shared record belongs to the caller and outlives the socket.
class AVATERA_API FakeRigcastSocket : public RigcastSocket {
 public:
  struct Shared {
    std::vector<std::string> datagrams;
    std::string text;                  // every command, in order
    std::vector<std::string> inbound;  // one receive each
    std::vector<std::string> hosts;
    bool refuseOpen = false;
    bool failSends = false;
    bool peerClosed = false;
    unsigned long generation = 0;
    bool open = false;
  };
  explicit FakeRigcastSocket(Shared& shared) : _shared(shared) {}

  bool open(const std::string& host, int, int) override {
    _shared.hosts.push_back(host);
    if (_shared.refuseOpen) return false;
    _shared.open = true;
    ++_shared.generation;
    return true;
  }
  void close() override { _shared.open = false; }
  bool isOpen() const override { return _shared.open; }
  unsigned long generation() const override { return _shared.generation; }
  bool sendDatagram(const void* data, size_t size) override {
    if (_shared.failSends) return false;
    _shared.datagrams.emplace_back(static_cast<const char*>(data), size);
    return true;
  }
  bool sendText(const char* text, size_t size) override {
    if (_shared.failSends) return false;
    _shared.text.append(text, size);
    return true;
  }
  long receive(char* buffer, size_t max) override {
    if (_shared.peerClosed) return -1;
    if (_shared.inbound.empty()) return 0;
    std::string& next = _shared.inbound.front();
    const size_t n = next.size() < max ? next.size() : max;
    next.copy(buffer, n);
    next.erase(0, n);
    if (next.empty()) _shared.inbound.erase(_shared.inbound.begin());
    return static_cast<long>(n);
  }
  int lastError() const override { return 32; }

 private:
  Shared& _shared;
};

}  // namespace rigcast
