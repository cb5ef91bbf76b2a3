/*
 * A string attribute in which setValue is the setter that tells observers; the default and the
 * valid values are stored beside the value and do not alter it.
 */
#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/av_attribute.h"

// A text value. The valid values are offered to editors only; setValue does not check them.
class AVATERA_API StringAttribute : public AvAttribute {
 public:
  StringAttribute() = default;
  StringAttribute(const std::string& name, const std::string& value);

  const std::string& getValue() const { return _value; }
  void setValue(const std::string& value);
  // Skips notifyObservers, so observers are not told of the new value.
  void setValueFast(const std::string& value) { _value = value; }
  const std::string& getDefaultValue() const { return _defaultValue; }
  void setDefaultValue(const std::string& value) { _defaultValue = value; }

  // Replaces the whole list; a current value absent from it stays as it is.
  void setValidValues(const std::vector<std::string>& values) { _validValues = values; }
  const std::vector<std::string>& getValidValues() const { return _validValues; }

  std::string write() override;
  void read() override;
  AvAttribute* copy() override;

 private:
  std::string _value;
  std::string _defaultValue;
  std::vector<std::string> _validValues;
};
