#pragma once

#include <string>

// A typed event ("reach", "locomotion", "bmlstatus" ...) with its parameter text, dispatched
// to handlers by type.
class AvEvent {
 public:
  AvEvent() = default;
  AvEvent(const std::string& type, const std::string& parameters) : _type(type), _parameters(parameters) {}
  virtual ~AvEvent() = default;

  void setType(const std::string& type) { _type = type; }
  const std::string& getType() const { return _type; }
  void setParameters(const std::string& parameters) { _parameters = parameters; }
  const std::string& getParameters() const { return _parameters; }

 private:
  std::string _type;
  std::string _parameters;
};
