#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/av_attribute.h"

// A double clamped into [min, max]; a NaN fails both range tests and is stored as it is.
class AVATERA_API DoubleAttribute : public AvAttribute {
 public:
  DoubleAttribute() = default;
  DoubleAttribute(const std::string& name, double value, double min, double max);

  const double& getValue() const { return _value; }
  void setValue(const double& value);
  // Clamps and stores without notifying anyone.
  void setValueFast(const double& value);
  const double& getDefaultValue() const { return _defaultValue; }
  // The default is stored as given, outside the range too.
  void setDefaultValue(const double& value) { _defaultValue = value; }

  // Changing the range notifies but does not re-clamp the current value.
  void setMin(double min);
  void setMax(double max);
  double getMin() const { return _min; }
  double getMax() const { return _max; }

  std::string write() override;
  void read() override;
  AvAttribute* copy() override;

 private:
  double clamp(double value) const;

  double _value = 0.0;
  double _defaultValue = 0.0;
  double _min = -1.7976931348623157e308;
  double _max = 1.7976931348623157e308;
};
