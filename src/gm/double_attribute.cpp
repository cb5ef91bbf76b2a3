/*
 * Implements a double attribute whose two value setters share one clamp, and which writes itself
 * as script text.
 */
#include "gm/double_attribute.h"

#include <sstream>

#include "gm/av_attribute_script.h"
#include "gm/gm_number_text.h"

// The value is stored unclamped: 5 with a range of 0 to 1 stays 5 until a setter runs.
DoubleAttribute::DoubleAttribute(const std::string& name, double value, double min, double max)
    : AvAttribute(name), _value(value), _min(min), _max(max) {}

// The lower bound is tested first, which matters if min exceeds max: with min 5 and max 1, 3
// becomes 5 and 7 becomes 1.
double DoubleAttribute::clamp(double value) const {
  if (_min > value) return _min;
  if (value > _max) return _max;
  return value;
}

void DoubleAttribute::setValue(const double& value) {
  _value = clamp(value);
  notifyObservers();
}

void DoubleAttribute::setValueFast(const double& value) { _value = clamp(value); }

void DoubleAttribute::setMin(double min) {
  _min = min;
  notifyObservers();
}

void DoubleAttribute::setMax(double max) {
  _max = max;
  notifyObservers();
}

std::string DoubleAttribute::write() {
  std::ostringstream stream;
  gm_classic_numbers(stream);
  stream << "attr = obj.createDoubleAttribute(" << avScriptString(getName()) << ", "
         << avScriptNumber(_value) << avScriptFlag(avScriptIsObserved(this))
         << avScriptMetadataTail(this);
  stream << "attr.setDefaultValue(" << avScriptNumber(_defaultValue) << ")\n";
  return stream.str();
}

void DoubleAttribute::read() {}

AvAttribute* DoubleAttribute::copy() {
  DoubleAttribute* attribute = new DoubleAttribute();
  attribute->setName(getName());
  // Set while the new attribute still has its full default range, so a value that setMin or setMax
  // left outside the range is copied intact. Setting the range first would clamp it.
  attribute->setValue(_value);
  attribute->setDefaultValue(_defaultValue);
  attribute->setMin(_min);
  attribute->setMax(_max);
  return attribute;
}
