/*
 * Declares a named boolean attribute whose current value and default are kept apart.
 */
#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/av_attribute.h"

class AVATERA_API BoolAttribute : public AvAttribute {
 public:
  BoolAttribute() = default;
  // Only the current value is taken; the default stays false.
  BoolAttribute(const std::string& name, bool value);

  const bool& getValue() const { return _value; }
  void setValue(const bool& value);
  // Stores without notifying anyone.
  void setValueFast(const bool& value) { _value = value; }
  const bool& getDefaultValue() const { return _defaultValue; }
  // Neither changes the current value nor notifies observers.
  void setDefaultValue(const bool& value) { _defaultValue = value; }

  std::string write() override;
  void read() override;
  AvAttribute* copy() override;

 private:
  bool _value = false;
  bool _defaultValue = false;
};
