/*
 * Converts text between UTF-8 strings and the XML library's 16-bit strings, reads a leading number
 * and compares ASCII without case. toXmlString widens pure ASCII itself and hands anything else to
 * xml_utils, while both toNarrow overloads end in the pointer version, which takes null as empty.
 * No state is kept between calls.
 */
#include "bml/bml_text.h"

#include <xercesc/util/XMLString.hpp>

#include <cmath>
#include <cstddef>

#include "gm/gm_number_text.h"
#include "gm/xml_utils.h"

namespace BML {

XmlString toXmlString(const std::string& text) {
  // ASCII, nearly every id and name, widens as it stands; the library's text ends at a NUL.
  for (size_t k = 0; k < text.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    // One byte of 128 or more sends the whole text, not just its tail, to the transcoder.
    if (c >= 128) break;
    if (c == 0) return XmlString(text.begin(), text.begin() + std::ptrdiff_t(k));
    if (k + 1 == text.size()) return XmlString(text.begin(), text.end());
  }
  if (text.empty()) return XmlString();
  XMLCh* converted = xml_utils::xml_translate_to_xmlch(text);
  if (!converted) return XmlString();
  XmlString result(converted);
  // The copy above must come first, since this frees the transcoder's buffer.
  xercesc::XMLString::release(&converted);
  return result;
}

std::string toNarrow(const XmlString& text) { return toNarrow(text.c_str()); }

std::string toNarrow(const XMLCh* text) {
  if (!text || !*text) return std::string();
  return xml_utils::xml_translate_string(text);
}

}  // namespace BML

namespace BML {

bool readLeadingNumber(const std::string& text, double& value) {
  size_t k = 0;
  while (k < text.size() && (text[k] == ' ' || text[k] == '\t' || text[k] == '\n' ||
                             text[k] == '\r' || text[k] == '\f' || text[k] == '\v'))
    ++k;
  const char* begin = text.c_str() + k;
  const char* digits = (*begin == '+' || *begin == '-') ? begin + 1 : begin;
  // Streams read no "inf" or "nan".
  if (!((*digits >= '0' && *digits <= '9') || *digits == '.')) return false;
  double read = 0.0;
  // The result equals begin when nothing was read, which catches a lone "." that passes the test
  // above; value stays untouched on failure.
  if (gm_read_number(begin, read) == begin || !std::isfinite(read)) return false;
  value = read;
  return true;
}

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    char x = a[k], y = b[k];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace BML
