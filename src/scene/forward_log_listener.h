#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/kcom_log.h"

// Passes each log line to the process-wide scene's character listener; drops it while there is
// no scene or no listener. A line logged by the listener itself while it handles one is dropped
// too: a listener that logs (a script printing into the log) would otherwise recurse forever.
class AVATERA_API ForwardLogListener : public kcom::Log::Listener {
 public:
  void OnMessage(const std::string& message) override;

 private:
  bool _forwarding = false;
};
