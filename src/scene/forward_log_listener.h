#pragma once

#include <string>

#include "gm/kcom_log.h"

// Passes each log line to the process-wide scene's character listener; drops it while there is
// no scene or no listener.
class ForwardLogListener : public kcom::Log::Listener {
 public:
  void OnMessage(const std::string& message) override;
};
