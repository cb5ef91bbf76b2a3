#pragma once

#include <string>

#include "avatera_export.h"
#include "api/avm_host.h"
#include "gm/kcom_log.h"

// Hands every log line to the host's C log callback, when one is set, with a level read off
// the line (kcom::Log::LevelOf): 2 for a warning, 1 for an error, else 0.
class AVATERA_API LogMessageListener : public kcom::Log::Listener {
 public:
  // The callback is read at each line, so that the host can replace it while this listens.
  explicit LogMessageListener(const AVM_LogMessageCallback& callback) : _callback(callback) {}

  void OnMessage(const std::string& message) override;

  static int levelOf(const std::string& line);

 private:
  const AVM_LogMessageCallback& _callback;
};
