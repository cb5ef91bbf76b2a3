#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/av_attribute.h"

// An int clamped into [min, max]. The default range leaves out -2147483648 so that it is
// symmetric.
class AVATERA_API IntAttribute : public AvAttribute {
 public:
  IntAttribute() = default;
  IntAttribute(const std::string& name, int value, int min, int max);

  const int& getValue() const { return _value; }
  void setValue(const int& value);
  // Clamps and stores without notifying anyone.
  void setValueFast(const int& value);
  const int& getDefaultValue() const { return _defaultValue; }
  // The default is stored as given, outside the range too.
  void setDefaultValue(const int& value) { _defaultValue = value; }

  // Changing the range notifies but does not re-clamp the current value.
  void setMin(int min);
  void setMax(int max);
  int getMin() const { return _min; }
  int getMax() const { return _max; }

  std::string write() override;
  void read() override;
  AvAttribute* copy() override;

 private:
  int clamp(int value) const;

  int _value = 0;
  int _defaultValue = 0;
  int _min = -2147483647;
  int _max = 2147483647;
};
