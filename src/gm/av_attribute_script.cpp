#include "gm/av_attribute_script.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "gm/av_attribute.h"
#include "gm/av_attribute_group.h"
#include "gm/av_attribute_info.h"
#include "gm/av_object.h"

std::string avScriptString(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char ch : text) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          char escaped[5];
          std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
          out += escaped;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string avScriptNumber(double value) {
  if (std::isnan(value)) return "float('nan')";
  if (std::isinf(value)) return value > 0 ? "float('inf')" : "float('-inf')";
  std::ostringstream stream;
  stream << value;
  return stream.str();
}

std::string avScriptFlag(bool value) { return value ? ", True" : ", False"; }

bool avScriptIsObserved(const AvAttribute* attribute) {
  const AvObject* owner = attribute->getObject();
  return owner != nullptr && owner->hasDependency(const_cast<AvAttribute*>(attribute));
}

std::string avScriptMetadataTail(const AvAttribute* attribute) {
  const AvAttributeInfo* info = attribute->getAttributeInfo();
  const AvAttributeGroup* group = info->getGroup();
  std::ostringstream stream;
  stream << ", " << avScriptString(group != nullptr ? group->getName() : std::string());
  stream << ", " << info->getPriority();
  stream << avScriptFlag(info->getReadOnly()) << avScriptFlag(info->getLocked())
         << avScriptFlag(info->getHidden());
  stream << ", " << avScriptString(info->getDescription());
  stream << ")\n";
  return stream.str();
}
