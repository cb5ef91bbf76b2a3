#include "gm/action_attribute.h"

#include <sstream>

#include "gm/av_attribute_script.h"

ActionAttribute::ActionAttribute(const std::string& name) : AvAttribute(name) {}

void ActionAttribute::setValue() { notifyObservers(); }

std::string ActionAttribute::write() {
  std::ostringstream stream;
  // The observed flag follows the name's separator with a blank of its own, no second comma.
  stream << "attr = obj.createActionAttribute(" << avScriptString(getName()) << ", "
         << (avScriptIsObserved(this) ? " True" : " False") << avScriptMetadataTail(this);
  return stream.str();
}

void ActionAttribute::read() {}

AvAttribute* ActionAttribute::copy() {
  // An action has no value to carry over; the copy starts unnamed.
  return new ActionAttribute();
}
