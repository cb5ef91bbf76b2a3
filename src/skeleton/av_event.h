#pragma once

#include <string>
#include <utility>

#include "avatera_export.h"
#include "gm/av_referable.h"

// A typed event ("reach", "locomotion", "bmlstatus" ...) with its parameter text, dispatched
// to handlers by type. The accessors are virtual so that scripts can stand in their own
// events.
class AVATERA_API AvEvent : public AvReferable {
 public:
  AvEvent() = default;
  AvEvent(const std::string& type, const std::string& parameters) : _type(type), _parameters(parameters) {}
  AvEvent(const AvEvent&) = default;
  AvEvent& operator=(const AvEvent&) = default;
  // Virtual so that an event deleted through this base is destroyed completely.
  virtual ~AvEvent() = default;

  virtual void setParameters(std::string parameters) { _parameters = std::move(parameters); }
  virtual std::string getParameters() const { return _parameters; }
  virtual void setType(std::string type) { _type = std::move(type); }
  virtual std::string getType() const { return _type; }

 private:
  std::string _type;
  std::string _parameters;
};
