#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/parlo_qxu.h"

// What reached the qxu callbacks, with the thread each ran on.
struct ParloReceived {
  std::string kind;
  std::string args;
  std::thread::id thread;
};

struct ParloRecorder {
  std::vector<ParloReceived> messages;

  static void onMessage(const char* kind, const char* args, void* self) {
    static_cast<ParloRecorder*>(self)->messages.push_back({kind, args, std::this_thread::get_id()});
  }
  void install() { qxu_set_callback(&ParloRecorder::onMessage, this); }
};

// Sets an environment key for the life of the object and puts the old value back after.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* key, const char* value) : _key(key) {
    if (const char* old = std::getenv(key)) _old = old;
    if (value) {
      ::setenv(key, value, 1);
    } else {
      ::unsetenv(key);
    }
  }
  ~ScopedEnvironment() {
    if (_old) {
      ::setenv(_key.c_str(), _old->c_str(), 1);
    } else {
      ::unsetenv(_key.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string _key;
  std::optional<std::string> _old;
};
