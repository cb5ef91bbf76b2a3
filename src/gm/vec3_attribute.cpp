/*
 * Stores a vector value, notifies observers when it is set, and writes itself as script text that
 * recreates the attribute.
 */
#include "gm/vec3_attribute.h"

#include <sstream>

#include "gm/av_attribute_script.h"
#include "gm/gm_number_text.h"

Vec3Attribute::Vec3Attribute(const std::string& name) : AvAttribute(name) {}

// The value is stored before the notification, so an observer that reads it back gets the new one.
void Vec3Attribute::setValue(const GmVec& value) {
  _value = value;
  notifyObservers();
}

std::string Vec3Attribute::write() {
  std::ostringstream stream;
  gm_classic_numbers(stream);
  stream << "attr = obj.createVec3Attribute(" << avScriptString(getName()) << ", "
         << " " << avScriptNumber(_value.x) << ", " << avScriptNumber(_value.y) << ", "
         << avScriptNumber(_value.z) << avScriptFlag(avScriptIsObserved(this))
         << avScriptMetadataTail(this);
  // The creation call carries only the current value, so the default follows through a script
  // variable, filled one component per line.
  stream << "vec = GmVec()\n";
  for (int i = 0; i < 3; ++i) {
    stream << "vec.setData(" << i << ", " << avScriptNumber(_defaultValue[i]) << ")\n";
  }
  stream << "attr.setDefaultValue(vec)\n";
  return stream.str();
}

void Vec3Attribute::read() {}

// Returns a new heap object given just the name, value and default.
AvAttribute* Vec3Attribute::copy() {
  Vec3Attribute* attribute = new Vec3Attribute();
  attribute->setName(getName());
  attribute->setValue(_value);
  attribute->setDefaultValue(_defaultValue);
  return attribute;
}
