/*
 * Matches each incoming answer to the oldest pending request with its id and passes it on through
 * that request's callback.
 */
#include "net/net_request.h"

#include <algorithm>
#include <cstdio>

bool NetRequest::ProcessRequest(const std::vector<std::string>& args) {
  if (!_callback) return false;
  // Stored before the call, so the callback can read the answer through Args or ArgsAsString.
  _args = args;
  return _callback(_userData, this);
}

std::string NetRequest::ArgsAsString() const {
  std::string text;
  for (size_t i = 0; i < _args.size(); ++i) {
    if (i) text += ' ';
    text += _args[i];
  }
  return text;
}

void NetRequestManager::AddRequest(std::unique_ptr<NetRequest> request) {
  if (request) _requests.push_back(std::move(request));
}

void NetRequestManager::ProcessRequest(int id, const std::vector<std::string>& args) {
  auto found = std::find_if(_requests.begin(), _requests.end(),
                            [id](const std::unique_ptr<NetRequest>& r) { return r->Rid() == id; });
  if (found == _requests.end()) {
    std::printf("Can't Process NetRequest '%d' because it doesn't exist\n", id);
    return;
  }
  // Ownership moves to a local before the erase, which would otherwise destroy the request; it
  // then lives until this method returns, whatever the callback's result.
  std::unique_ptr<NetRequest> request = std::move(*found);
  _requests.erase(found);
  request->ProcessRequest(args);
}

void NetRequestManager::RemoveRequest(int id) {
  auto found = std::find_if(_requests.begin(), _requests.end(),
                            [id](const std::unique_ptr<NetRequest>& r) { return r->Rid() == id; });
  // Drops the first match only, without running its callback; an unknown id changes nothing.
  if (found != _requests.end()) _requests.erase(found);
}

bool NetRequestManager::HasRequest(int id) const {
  return std::any_of(_requests.begin(), _requests.end(),
                     [id](const std::unique_ptr<NetRequest>& r) { return r->Rid() == id; });
}
