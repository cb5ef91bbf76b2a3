#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"

// One request a viewer sent to an engine and whose answer it waits for.
class AVATERA_API NetRequest {
 public:
  enum RequestId : int {
    kScriptPaths = 2,
    kMotionPaths = 3,
    kAudioPaths = 4,
    kMeshPaths = 5,
    kScriptNames = 6,
    kServiceNames = 7,
    kMotionNames = 11,
    kScale = 15
  };
  // Called with the answer; the request is deleted after it returns.
  using Callback = bool (*)(void* userData, NetRequest* request);

  NetRequest(int id, Callback callback, void* userData)
      : _id(id), _callback(callback), _userData(userData) {}
  virtual ~NetRequest() = default;

  RequestId Rid() const { return static_cast<RequestId>(_id); }
  // False without a callback; otherwise keeps the args and returns the callback's result.
  bool ProcessRequest(const std::vector<std::string>& args);
  std::vector<std::string> Args() const { return _args; }
  // The args joined with single blanks.
  std::string ArgsAsString() const;
  bool DataAvailable() const { return false; }

 private:
  int _id;
  Callback _callback;
  void* _userData;
  std::vector<std::string> _args;
};

// The requests sent and not answered yet, in the order they were sent; it owns them.
class AVATERA_API NetRequestManager {
 public:
  virtual ~NetRequestManager() = default;

  void AddRequest(std::unique_ptr<NetRequest> request);
  // The first pending request of the id takes the args; it is removed before its callback
  // runs, so the callback may send new requests. Prints a line when none has the id.
  void ProcessRequest(int id, const std::vector<std::string>& args);
  void RemoveRequest(int id);
  bool HasRequest(int id) const;
  size_t RequestCount() const { return _requests.size(); }

 private:
  std::vector<std::unique_ptr<NetRequest>> _requests;
};
