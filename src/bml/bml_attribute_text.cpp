/*
 * Turns attribute text into words and numbers. Float reads run from readFloatAttribute through
 * textToFloat to saturatedFloat, which bounds the double before it is narrowed; floatAttribute
 * adds a default on top.
 */
#include "bml/bml_attribute_text.h"

#include <cfloat>
#include <cmath>

#include "gm/gm_number_text.h"
#include "gm/xml_utils.h"

namespace BML {

std::vector<std::string> splitBlanks(const std::string& text) {
  static const char* const kBlanks = " \t\r\n\f";
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = text.find_first_not_of(kBlanks, i);
    // Only blanks are left, as after the b in "a b ", so no empty word is added.
    if (start == std::string::npos) break;
    size_t end = text.find_first_of(kBlanks, start);
    if (end == std::string::npos) end = text.size();
    tokens.push_back(text.substr(start, end - start));
    i = end;
  }
  return tokens;
}

float saturatedFloat(double value) {
  // NaN fails both range comparisons below and would otherwise pass through the cast unchanged.
  if (std::isnan(value)) return 0.0f;
  // A cast of a double beyond the float range is undefined.
  if (value > double(FLT_MAX)) return FLT_MAX;
  if (value < -double(FLT_MAX)) return -FLT_MAX;
  return float(value);
}

float textToFloat(const std::string& text) { return saturatedFloat(gm_atof(text.c_str())); }

bool readFloatAttribute(const XMLCh* name, const xercesc::DOMElement* element, float& value) {
  std::string text;
  if (!xml_utils::xml_parse_string(&text, name, element)) return false;
  value = textToFloat(text);
  return true;
}

// byDefault survives only when readFloatAttribute returns false, since it then leaves value
// untouched.
float floatAttribute(const XMLCh* name, const xercesc::DOMElement* element, float byDefault) {
  float value = byDefault;
  readFloatAttribute(name, element, value);
  return value;
}

std::string stringAttribute(const XMLCh* name, const xercesc::DOMElement* element) {
  return xml_utils::xml_parse_string_default(name, element, "");
}

}  // namespace BML
