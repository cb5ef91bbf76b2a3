#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/kcom_log.h"

// Passes each log line to the process-wide scene's character listener; drops it while there is
// no scene or no listener. A line logged by the listener itself while it handles one is dropped
// too: a listener that logs (a script printing into the log) would otherwise recurse forever.
//
// A stock python3 that imports the module has no host to hear the log: there the forwarder also
// writes warnings and errors to standard error, unless the scene's console logging (which shows
// every line) is on.
class AVATERA_API ForwardLogListener : public kcom::Log::Listener {
 public:
  void OnMessage(const std::string& message) override;

  // Process-wide, so that it holds for every scene a reset makes afresh.
  static void setEchoProblemsToStandardError(bool echo);
  static bool echoesProblemsToStandardError();

 private:
  bool _forwarding = false;
};
