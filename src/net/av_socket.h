#pragma once

#include <cstddef>
#include <string>

#include "avatera_export.h"

// Thin wrappers over POSIX sockets for IPv4 TCP streams, as the remote debugger uses them: it
// listens, accepts, connects, sends text and polls for incoming data without blocking the
// host's thread. A socket is its descriptor; 0 stands for none (so no socket is ever given
// descriptor 0, which a process started without standard input would otherwise hand out).
// Messages go to standard output, not to the engine's log. Host thread only.
using AvSocket = int;

// Sockets need no start-up on POSIX: these only keep the started flag. True.
AVATERA_API bool SocketStartup();
AVATERA_API bool SocketShutdown();
AVATERA_API bool SocketStarted();

// An IPv4 stream socket (close-on-exec), or 0 after printing why.
AVATERA_API AvSocket SocketOpenTcp();
// Binds to the dotted IPv4 address (null or empty: every interface) and the port, with
// SO_REUSEADDR so that a restarted engine gets its port back. False after printing why; a
// caller searching for a free port can ask for silence about ports in use.
AVATERA_API bool SocketBind(AvSocket socket, int port, const char* address = "127.0.0.1",
                            bool quietWhenInUse = false);
AVATERA_API bool SocketListen(AvSocket socket, int backlog);
// The accepted socket, or -1 when none was pending.
AVATERA_API AvSocket SocketAccept(AvSocket socket);
AVATERA_API bool SocketSetBlocking(AvSocket socket, bool blocking);
// True when data (or a connection to accept, or the peer's close) waits; never waits itself.
AVATERA_API bool SocketIsReadable(AvSocket socket);
// Receives at most size - 1 bytes and terminates them with a NUL. The bytes received, 0 when
// the peer closed, negative on an error (or when nothing waits on a non-blocking socket).
AVATERA_API int SocketReceive(AvSocket socket, char* buffer, int size);
// A host whose first character is a letter is looked up by name (its first IPv4 address);
// anything else is read as a dotted address. Blocking. True after printing "Connect Success".
AVATERA_API bool SocketConnect(AvSocket socket, const char* host, int port);
// One send of the whole text; a partial send is not retried. True unless the send failed.
AVATERA_API bool SocketSend(AvSocket socket, const std::string& text);
// One send of what it can: the bytes taken (0 when a non-blocking socket is full), or -1 when
// the connection failed. Never raises SIGPIPE.
AVATERA_API long SocketSendSome(AvSocket socket, const char* data, size_t size);
AVATERA_API int SocketClose(AvSocket socket);
AVATERA_API std::string SocketGetHostName();
// The number of the port the socket is bound to, 0 when unknown.
AVATERA_API int SocketLocalPort(AvSocket socket);
// Whether the host (a name, or a dotted address as SocketConnect reads it) stands for this
// machine's loopback, 127.0.0.0/8.
AVATERA_API bool SocketIsLoopbackHost(const char* host);
