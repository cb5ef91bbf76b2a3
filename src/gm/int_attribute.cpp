/*
 * Keeps an int inside its range when it is set through the setters, tells observers about changes
 * and writes itself as script text that recreates it.
 */
#include "gm/int_attribute.h"

#include <sstream>

#include "gm/av_attribute_script.h"
#include "gm/gm_number_text.h"

IntAttribute::IntAttribute(const std::string& name, int value, int min, int max)
    : AvAttribute(name), _value(value), _min(min), _max(max) {}

int IntAttribute::clamp(int value) const {
  if (value < _min) return _min;
  if (value > _max) return _max;
  return value;
}

void IntAttribute::setValue(const int& value) {
  _value = clamp(value);
  // Runs after the store, so observers read the clamped value, and also when that value equals the
  // old one.
  notifyObservers();
}

void IntAttribute::setValueFast(const int& value) { _value = clamp(value); }

void IntAttribute::setMin(int min) {
  _min = min;
  notifyObservers();
}

void IntAttribute::setMax(int max) {
  _max = max;
  notifyObservers();
}

std::string IntAttribute::write() {
  std::ostringstream stream;
  gm_classic_numbers(stream);
  stream << "attr = obj.createIntAttribute(" << avScriptString(getName()) << ", " << _value
         << avScriptFlag(avScriptIsObserved(this)) << avScriptMetadataTail(this);
  stream << "attr.setDefaultValue(" << _defaultValue << ")\n";
  return stream.str();
}

void IntAttribute::read() {}

AvAttribute* IntAttribute::copy() {
  IntAttribute* attribute = new IntAttribute();
  attribute->setName(getName());
  // The new object still has the default range here, and setMin and setMax do not clamp, so a
  // value outside this attribute's own range is carried over.
  attribute->setValue(_value);
  attribute->setDefaultValue(_defaultValue);
  attribute->setMin(_min);
  attribute->setMax(_max);
  return attribute;
}
