#pragma once

#include <exception>
#include <string>

#include "avatera_export.h"

// The realizer's exceptions. They never leave the processor's command handlers, which report
// them to the requester as type() + ": " + what().
namespace BML {

class AVATERA_API BmlException : public std::exception {
 public:
  explicit BmlException(std::string message) : _message(std::move(message)) {}
  const char* what() const noexcept override { return _message.c_str(); }
  virtual const char* type() const noexcept { return "BML::BmlException"; }

 private:
  std::string _message;
};

class AVATERA_API SchedulingException : public BmlException {
 public:
  using BmlException::BmlException;
  const char* type() const noexcept override { return "BML::SchedulingException"; }
};

class AVATERA_API RealizingException : public BmlException {
 public:
  using BmlException::BmlException;
  const char* type() const noexcept override { return "BML::RealizingException"; }
};

class AVATERA_API ParsingException : public BmlException {
 public:
  using BmlException::BmlException;
  const char* type() const noexcept override { return "BML::ParsingException"; }
};

}  // namespace BML
