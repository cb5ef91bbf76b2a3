#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "avatera_export.h"

namespace rigcast {

// What the streaming client needs of the renderer's host: datagrams to one UDP port and text
// both ways over one TCP connection. Everything is called on the host's thread.
class AVATERA_API RigcastSocket {
 public:
  virtual ~RigcastSocket() = default;

  // Both sockets to the host (a name or a dotted IPv4 address): UDP to udpPort, TCP connected
  // to tcpPort within a bounded wait. False, with the reason printed, when either fails; then
  // nothing stays open.
  virtual bool open(const std::string& host, int udpPort, int tcpPort) = 0;
  // Safe to repeat.
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // Grows with each successful open, so a sender can tell the connection it started on from a
  // later one.
  virtual unsigned long generation() const = 0;
  // One datagram; false when it was not handed to the network.
  virtual bool sendDatagram(const void* data, size_t size) = 0;
  // The whole text over TCP (blocking); false on failure. Never raises SIGPIPE.
  virtual bool sendText(const char* text, size_t size) = 0;
  // Without waiting: the bytes that can be read now, at most max; 0 when none; -1 when the
  // peer closed the connection or it failed.
  virtual long receive(char* buffer, size_t max) = 0;
  // The last socket error number (errno of the failed call).
  virtual int lastError() const = 0;
};

// The POSIX sockets implementation.
AVATERA_API std::unique_ptr<RigcastSocket> createPosixRigcastSocket();

}  // namespace rigcast
