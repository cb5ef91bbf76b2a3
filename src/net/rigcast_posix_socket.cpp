/*
 * Talks to one IPv4 host over two sockets: datagrams out over UDP, text out and bytes in over TCP.
 * Opening replaces any earlier connection, and a failing step goes through one exit that records
 * errno, prints it and closes what was opened, so an open ends with both sockets or neither. A
 * failed send or read only records the error and reports it; the sockets stay open until the
 * caller closes or reopens. Nothing here locks, so calls belong on one thread.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "net/rigcast_socket.h"

namespace rigcast {
namespace {

// The platform waits minutes for a host that does not answer; the frame loop cannot.
constexpr int kConnectTimeoutMs = 2000;

class PosixRigcastSocket : public RigcastSocket {
 public:
  ~PosixRigcastSocket() override { close(); }

  bool open(const std::string& host, int udpPort, int tcpPort) override {
    close();
    _udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (_udp < 0) return fail("Couldn't create socket.\n");
    if (!resolve(host, udpPort, _udpAddress)) return fail("gethostbyname() failed.\n");
    _tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    if (_tcp < 0) return fail("Couldn't create socket2.\n");
    sockaddr_in tcpAddress{};
    if (!resolve(host, tcpPort, tcpAddress)) return fail("gethostbyname() failed.\n");
    if (!connectWithin(tcpAddress)) return fail("connect() failed.\n");
    // Counted only once both sockets are ready, so a failed open leaves the number unchanged
    // although it has closed the earlier connection.
    ++_generation;
    return true;
  }

  void close() override {
    if (_udp >= 0) ::close(_udp);
    if (_tcp >= 0) ::close(_tcp);
    // With -1 stored, a second close does nothing and cannot hit a descriptor number the process
    // has since given to another file.
    _udp = _tcp = -1;
  }

  bool isOpen() const override { return _udp >= 0 && _tcp >= 0; }
  unsigned long generation() const override { return _generation; }

  bool sendDatagram(const void* data, size_t size) override {
    if (_udp < 0) return false;
    // Unconnected: a connected UDP socket reports an earlier ICMP refusal on a later send.
    const ssize_t sent = ::sendto(
        _udp, data, size, 0, reinterpret_cast<const sockaddr*>(&_udpAddress), sizeof(_udpAddress));
    if (sent == static_cast<ssize_t>(size)) return true;
    _error = errno;
    return false;
  }

  bool sendText(const char* text, size_t size) override {
    if (_tcp < 0) return false;
    while (size > 0) {
      const ssize_t sent = ::send(_tcp, text, size, MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) {
        _error = errno;
        return false;
      }
      // TCP may take part of the text: if 4 of 10 bytes went, the next turn sends the 6 from the
      // fifth on.
      text += sent;
      size -= static_cast<size_t>(sent);
    }
    return true;
  }

  long receive(char* buffer, size_t max) override {
    if (_tcp < 0) return -1;
    pollfd ready{_tcp, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0) return 0;
    const ssize_t got = ::recv(_tcp, buffer, max, MSG_DONTWAIT);
    if (got > 0) return static_cast<long>(got);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    // Zero bytes after a ready poll is the peer's orderly close, which sets no errno, so the error
    // number is cleared to 0.
    _error = got < 0 ? errno : 0;
    return -1;
  }

  int lastError() const override { return _error; }

 private:
  bool fail(const char* message) {
    // Saved first, since printing and closing may change errno.
    _error = errno;
    std::printf("%s", message);
    std::printf("socket error: %d\n", _error);
    std::fflush(stdout);
    close();
    return false;
  }

  static bool resolve(const std::string& host, int port, sockaddr_in& address) {
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // A first letter means a name to look up, of which the first IPv4 result is used; anything
    // else must be dotted IPv4, so an empty host fails.
    if (!host.empty() && std::isalpha(static_cast<unsigned char>(host[0]))) {
      addrinfo hints{};
      hints.ai_family = AF_INET;
      addrinfo* found = nullptr;
      if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
      address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
      ::freeaddrinfo(found);
      return true;
    }
    return ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1;
  }

  bool connectWithin(const sockaddr_in& address) {
    const int flags = ::fcntl(_tcp, F_GETFL, 0);
    ::fcntl(_tcp, F_SETFL, flags | O_NONBLOCK);
    int result = ::connect(_tcp, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    if (result < 0 && errno == EINPROGRESS) {
      pollfd writable{_tcp, POLLOUT, 0};
      result = ::poll(&writable, 1, kConnectTimeoutMs);
      if (result == 0) {
        errno = ETIMEDOUT;
        return false;
      }
      // Writable means only that the attempt has ended; SO_ERROR holds its result, which goes into
      // errno for fail to report.
      int error = 0;
      socklen_t length = sizeof(error);
      if (result < 0 || ::getsockopt(_tcp, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return false;
      if (error != 0) {
        errno = error;
        return false;
      }
      result = 0;
    }
    if (result < 0) return false;
    // Sends block, as the commands expect.
    ::fcntl(_tcp, F_SETFL, flags & ~O_NONBLOCK);
    return true;
  }

  int _udp = -1;
  int _tcp = -1;
  sockaddr_in _udpAddress{};
  unsigned long _generation = 0;
  int _error = 0;
};

}  // namespace

std::unique_ptr<RigcastSocket> createPosixRigcastSocket() {
  return std::make_unique<PosixRigcastSocket>();
}

}  // namespace rigcast
