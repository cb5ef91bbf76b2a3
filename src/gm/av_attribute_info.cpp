/*
 * Stores an attribute's metadata and, after a flag or priority change, notifies through the
 * attribute itself, so its observers hear of metadata as they do of values. The text form lists
 * keys and values in one flat sequence.
 */
#include "gm/av_attribute_info.h"

#include <sstream>

#include "gm/av_attribute.h"
#include "gm/av_attribute_script.h"

void AvAttributeInfo::notifyAttribute() {
  if (_attribute != nullptr) _attribute->notifyObservers();
}

void AvAttributeInfo::setPriority(int priority) {
  _priority = priority;
  notifyAttribute();
}

void AvAttributeInfo::setReadOnly(bool readOnly) {
  _readOnly = readOnly;
  notifyAttribute();
}

void AvAttributeInfo::setLocked(bool locked) {
  _locked = locked;
  notifyAttribute();
}

void AvAttributeInfo::setHidden(bool hidden) {
  _hidden = hidden;
  notifyAttribute();
}

void AvAttributeInfo::setGroup(const std::string&) {}

std::string AvAttributeInfo::write() const {
  std::ostringstream stream;
  stream << "\"attrinfo\", "
         << avScriptString(_attribute != nullptr ? _attribute->getName() : std::string())
         << ", ";
  // The name is already followed by a comma, so the first item adds none. An attribute named a
  // that is read-only with priority 3 gives "attrinfo", "a", "readonly", "true", "priority", 3.
  bool first = true;
  auto item = [&](const char* key, const std::string& value) {
    if (!first) stream << ", ";
    first = false;
    stream << '"' << key << "\", " << value;
  };
  if (_readOnly) item("readonly", "\"true\"");
  if (_hidden) item("hidden", "\"true\"");
  if (_locked) item("locked", "\"true\"");
  if (_priority != 0) item("priority", std::to_string(_priority));
  return stream.str();
}
