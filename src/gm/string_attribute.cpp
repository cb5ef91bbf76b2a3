/*
 * Keeps a piece of text and writes it out as script lines that rebuild it: the create call comes
 * first because the lines after it work on the `attr` it assigns.
 */
#include "gm/string_attribute.h"

#include <sstream>

#include "gm/av_attribute_script.h"

StringAttribute::StringAttribute(const std::string& name, const std::string& value)
    : AvAttribute(name), _value(value) {}

void StringAttribute::setValue(const std::string& value) {
  _value = value;
  notifyObservers();
}

std::string StringAttribute::write() {
  std::ostringstream stream;
  // The value keeps a blank of its own after the ", " separator; saved scenes carry it.
  stream << "attr = obj.createStringAttribute(" << avScriptString(getName()) << ", "
         << " " << avScriptString(_value) << avScriptFlag(avScriptIsObserved(this))
         << avScriptMetadataTail(this);
  stream << "attr.setDefaultValue(" << avScriptString(_defaultValue) << ")\n";
  // A fresh list for each attribute keeps out entries of one written earlier; it is written even
  // when there are no valid values.
  stream << "validValues = StringVec()\n";
  for (const std::string& valid : _validValues) {
    stream << "validValues.append(" << avScriptString(valid) << ")\n";
  }
  stream << "attr.setValidValues(validValues)\n";
  return stream.str();
}

void StringAttribute::read() {}

// The caller owns the result; name, value, default and valid values are what is carried over here.
AvAttribute* StringAttribute::copy() {
  StringAttribute* attribute = new StringAttribute();
  attribute->setName(getName());
  attribute->setValue(_value);
  attribute->setDefaultValue(_defaultValue);
  attribute->setValidValues(_validValues);
  return attribute;
}
