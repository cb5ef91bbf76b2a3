#pragma once

#include <map>
#include <string>

#include "avatera_export.h"

// The process-wide message-bus client behind plain functions. Every function that needs a
// client returns 1 (qxu_is_open false) when none is open. Host thread only: callbacks run inside
// qxu_poll and qxu_wait, on the caller's thread, and may call any of these functions, qxu_close
// included.

extern "C" {

typedef void (*qxu_callback)(const char* kind, const char* args, void* userData);
typedef void (*qxu_callback_w)(const wchar_t* kind, const wchar_t* args, void* userData);
typedef void (*qxu_callback_props)(const char* kind, const char* args,
                                   const std::map<std::string, std::string>& properties,
                                   void* userData);
typedef void (*qxu_callback_wprops)(const wchar_t* kind, const wchar_t* args,
                                    const std::map<std::wstring, std::wstring>& properties,
                                    void* userData);

// Connects a new client (an open one is closed first). Null or empty texts take the
// environment's values (PARLO_SERVER, PARLO_SCOPE, PARLO_PORT) or the defaults; a port without
// a server is ignored. 0 when connected, 1 when not (no client is left then).
AVATERA_API int qxu_open(const char* server, const char* scope, const char* port);
AVATERA_API int qxu_close();
AVATERA_API bool qxu_is_open();

// Each stores its slot's callback; the last one set decides which slot delivers.
AVATERA_API void qxu_set_callback(qxu_callback callback, void* userData);
AVATERA_API void qxu_set_callback_w(qxu_callback_w callback, void* userData);
AVATERA_API void qxu_set_callback_props(qxu_callback_props callback, void* userData);
AVATERA_API bool qxu_set_callback_wprops(qxu_callback_wprops callback, void* userData);

AVATERA_API void qxu_set_unfiltered(bool unfiltered);
// kind "*" takes every kind. 0 when subscribed (or already), 1 otherwise.
AVATERA_API int qxu_register(const char* kind);
AVATERA_API int qxu_unregister(const char* kind);
// 0 when the message was handed to the broker connection, 1 when there is no client or the
// send failed.
AVATERA_API int qxu_notify1(const char* text);
AVATERA_API int qxu_notify2(const char* kind, const char* args);
AVATERA_API int qxu_poll();
AVATERA_API int qxu_wait(double seconds);

// The client's values, or without a client the last ones used.
AVATERA_API const char* qxu_get_server();
AVATERA_API const char* qxu_get_port();
AVATERA_API const char* qxu_get_scope();

// Sends "vrVersion a b c <version>", the version being [version] version= of the file (by
// default "version.ini" beside the running program), "0" when it has none.
AVATERA_API int qxu_send_version(const char* a, const char* b, const char* c, const char* file);

}  // extern "C"
