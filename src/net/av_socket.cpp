/*
 * Implements IPv4 TCP calls on plain descriptors, reporting setup failures on standard output with
 * errno. A server opens, binds and listens, then polls with SocketIsReadable before it accepts or
 * receives; a client opens and connects. Descriptors 0 to 2 are never handed out, which lets 0
 * mean "no socket". The started flag is only kept for SocketStarted; no other call depends on it.
 */
#include "net/av_socket.h"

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

namespace {

bool g_started = false;

void printError(const char* what) {
  std::printf("%s", what);
  std::printf("socket error: %d\n", errno);
}

// Moves a descriptor off 0, 1 and 2: 0 means "no socket" to the callers, and a socket on a
// standard stream would take the program's output or input.
int awayFromStandardStreams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  // Takes the lowest free descriptor from 3 up: if 0 came in and 3 and 4 are in use, the result is
  // 5. The original is closed even when duplicating fails, so nothing leaks.
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  // close() may overwrite errno, which the caller reports if the duplication failed.
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return moved;
}

// inet_pton returns 1 only for a complete dotted address. It sets no errno for malformed text, so
// callers that print the error set EINVAL themselves.
bool readAddress(const char* text, in_addr& address) {
  return text && ::inet_pton(AF_INET, text, &address) == 1;
}

}  // namespace

bool SocketStartup() {
  g_started = true;
  return true;
}

bool SocketShutdown() {
  g_started = false;
  return true;
}

bool SocketStarted() { return g_started; }

AvSocket SocketOpenTcp() {
  const int fd = awayFromStandardStreams(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
  if (fd < 0) {
    printError("Couldn't create socket tcp.\n");
    return 0;
  }
  return fd;
}

bool SocketBind(AvSocket socket, int port, const char* address, bool quietWhenInUse) {
  const int yes = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<uint16_t>(port));
  if (!address || !*address) {
    where.sin_addr.s_addr = htonl(INADDR_ANY);
  } else if (!readAddress(address, where.sin_addr)) {
    errno = EINVAL;
    printError("bind() failed.\n");
    return false;
  }
  // The range test must run before bind because the cast above wraps: port 70000 would become 4464
  // and bind the wrong port.
  if (port < 0 || port > 65535 ||
      ::bind(socket, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
    if (quietWhenInUse && errno == EADDRINUSE) return false;
    printError("bind() failed.\n");
    return false;
  }
  return true;
}

bool SocketListen(AvSocket socket, int backlog) { return ::listen(socket, backlog) == 0; }

// Failure is -1 here, not the 0 of SocketOpenTcp. On a blocking listener the call waits for a
// peer, so poll with SocketIsReadable first. On Linux the new socket does not inherit the
// listener's non-blocking mode.
AvSocket SocketAccept(AvSocket socket) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  const int fd = ::accept4(socket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
  return fd < 0 ? -1 : awayFromStandardStreams(fd);
}

bool SocketSetBlocking(AvSocket socket, bool blocking) {
  const int flags = ::fcntl(socket, F_GETFL, 0);
  // Changes only O_NONBLOCK and keeps the other status flags.
  if (flags >= 0) ::fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
  return true;
}

bool SocketIsReadable(AvSocket socket) {
  pollfd entry{socket, POLLIN, 0};
  // A hang-up or error counts as readable, so that the caller goes on to receive and learns of it
  // there.
  return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

int SocketReceive(AvSocket socket, char* buffer, int size) {
  // There must be room for one byte and the NUL. With size 1 recv would be asked for 0 bytes and
  // return 0, which reads as the peer having closed.
  if (!buffer || size < 2) return -1;
  const ssize_t n = ::recv(socket, buffer, static_cast<size_t>(size - 1), 0);
  // On 0 or a negative result the buffer is left untouched, so check the result before reading it.
  if (n > 0) buffer[n] = '\0';
  return static_cast<int>(n);
}

bool SocketConnect(AvSocket socket, const char* host, int port) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<uint16_t>(port));
  if (host && std::isalpha(static_cast<unsigned char>(host[0]))) {
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) {
      printError("gethostbyname() failed.\n");
      return false;
    }
    where.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
  } else if (!readAddress(host, where.sin_addr)) {
    errno = EINVAL;
    printError("connect() failed.\n");
    return false;
  }
  if (::connect(socket, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
    printError("connect() failed.\n");
    return false;
  }
  std::printf("Connect Success\n");
  return true;
}

bool SocketSend(AvSocket socket, const std::string& text) {
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the process.
  return ::send(socket, text.data(), text.size(), MSG_NOSIGNAL) >= 0;
}

long SocketSendSome(AvSocket socket, const char* data, size_t size) {
  // MSG_DONTWAIT keeps this call from waiting even on a blocking socket. The caller must send the
  // rest itself, starting after the bytes taken.
  const ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n >= 0) return static_cast<long>(n);
  // A full buffer or an interrupted call is no failure: 0 tells the caller to try again later.
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

// Rejecting 0 keeps a "no socket" value from closing standard input.
int SocketClose(AvSocket socket) { return socket > 0 ? ::close(socket) : -1; }

std::string SocketGetHostName() {
  char name[256] = {};
  // The last byte is held back and stays zero, so even a truncated name is terminated.
  if (::gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

// After binding to port 0 this tells which port the system chose.
int SocketLocalPort(AvSocket socket) {
  sockaddr_in where{};
  socklen_t length = sizeof where;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&where), &length) != 0) return 0;
  return ntohs(where.sin_port);
}

bool SocketIsLoopbackHost(const char* host) {
  if (!host || !*host) return false;
  in_addr address{};
  if (std::isalpha(static_cast<unsigned char>(host[0]))) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
  } else if (!readAddress(host, address)) {
    return false;
  }
  return (ntohl(address.s_addr) >> 24) == 127;
}
