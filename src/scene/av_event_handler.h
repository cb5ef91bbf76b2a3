#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/av_referable.h"

class AvEvent;

// Acts on the events of the type it is registered for. The base does nothing; handlers written
// in the interpreter override executeAction.
class AVATERA_API AvEventHandler : public AvReferable {
 public:
  AvEventHandler() = default;
  // Virtual so that a handler deleted through this base is destroyed completely.
  virtual ~AvEventHandler() = default;

  virtual void executeAction(AvEvent* /*event*/) {}

  void setType(const std::string& type) { _type = type; }
  const std::string& getType() const { return _type; }

 protected:
  std::string _type;
  std::string _action;
};
