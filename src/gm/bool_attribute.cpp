/*
 * Implements a boolean attribute that tells its observers about each setValue and writes itself as
 * script text that recreates it.
 */
#include "gm/bool_attribute.h"

#include <sstream>

#include "gm/av_attribute_script.h"

BoolAttribute::BoolAttribute(const std::string& name, bool value)
    : AvAttribute(name), _value(value) {}

void BoolAttribute::setValue(const bool& value) {
  // Stored before notifying, so observers read the new value; they are notified even when it is
  // unchanged.
  _value = value;
  notifyObservers();
}

std::string BoolAttribute::write() {
  std::ostringstream stream;
  stream << "attr = obj.createBoolAttribute(" << avScriptString(getName())
         << avScriptFlag(_value) << avScriptFlag(avScriptIsObserved(this))
         << avScriptMetadataTail(this);
  stream << "attr.setDefaultValue(" << (_defaultValue ? "True)\n" : "False)\n");
  return stream.str();
}

void BoolAttribute::read() {}

// Carries over name, value and default, but not the observers. The caller receives a raw heap
// object.
AvAttribute* BoolAttribute::copy() {
  BoolAttribute* attribute = new BoolAttribute();
  attribute->setName(getName());
  attribute->setValue(_value);
  attribute->setDefaultValue(_defaultValue);
  return attribute;
}
