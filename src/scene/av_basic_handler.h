#pragma once

#include <string>

#include "avatera_export.h"
#include "scene/av_event_handler.h"

// Runs one text command made from its action: every "$1" becomes the event's parameter text.
class AVATERA_API AvBasicHandler : public AvEventHandler {
 public:
  void setAction(const std::string& action) { _action = action; }
  const std::string& getAction() const { return _action; }

  // Parameters holding a line break or another control character are refused with a log line:
  // they could end the command early and start another.
  void executeAction(AvEvent* event) override;

  // The action with every "$1" replaced, left to right, without rescanning the inserted text.
  static std::string expandAction(const std::string& action, const std::string& parameters);
};
