#pragma once

#include <string>

#include "avatera_export.h"

// What the scene sends through the message-bus service, which lives in a layer above it.
class AVATERA_API AvMessageSender {
 public:
  virtual ~AvMessageSender() = default;

  // The message kind, a blank and the arguments in one text.
  virtual void send(const std::string& text) = 0;
  virtual void send(const std::string& kind, const std::string& arguments) = 0;
};
