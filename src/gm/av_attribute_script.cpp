#include "gm/av_attribute_script.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "gm/av_attribute.h"
#include "gm/av_attribute_group.h"
#include "gm/av_attribute_info.h"
#include "gm/av_object.h"
#include "gm/gm_number_text.h"

namespace {

// The length of the well-formed UTF-8 sequence at p (at most n bytes), or 0 when p starts none:
// a stray continuation byte, an overlong form, a surrogate, a code point past U+10FFFF or a
// sequence cut short.
size_t utf8SequenceLength(const unsigned char* p, size_t n) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  size_t extra = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the first continuation byte
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (n <= extra || p[1] < low || p[1] > high) return 0;
  for (size_t k = 2; k <= extra; k++)
    if ((p[k] & 0xC0) != 0x80) return 0;
  return extra + 1;
}

// Appends text with its control bytes escaped. Inside a literal, backslashes and quotes are
// escaped too, and a byte that is no part of a UTF-8 character becomes the lone surrogate that
// Python's "surrogateescape" error handler turns back into that byte; in a comment, where the
// text only has to be read, it is written \xNN. Either way the interpreter, which reads its
// source as UTF-8 and refuses anything else, gets only UTF-8.
void appendEscaped(std::string& out, const std::string& text, bool literal) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const unsigned char byte = bytes[i];
    const char ch = text[i];
    char escaped[8];
    if (literal && (ch == '\\' || ch == '"')) {
      out += '\\';
      out += ch;
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (ch == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else if (const size_t length = utf8SequenceLength(bytes + i, text.size() - i)) {
      out.append(text, i, length);
      i += length;
      continue;
    } else {
      std::snprintf(escaped, sizeof escaped, literal ? "\\udc%02x" : "\\x%02x", byte);
      out += escaped;
    }
    i++;
  }
}

}  // namespace

std::string avScriptString(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  appendEscaped(out, text, true);
  out += '"';
  return out;
}

std::string avScriptComment(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(out, text, false);
  return out;
}

std::string avScriptIdentifier(const std::string& text) {
  std::string name = text;
  for (char& c : name) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_';
    if (!word) c = '_';
  }
  if (!name.empty() && name[0] >= '0' && name[0] <= '9') name.insert(0, "_");
  return name;
}

std::string avScriptNumber(double value) {
  if (std::isnan(value)) return "float('nan')";
  if (std::isinf(value)) return value > 0 ? "float('inf')" : "float('-inf')";
  // "-0" would read back as the integer 0, which has no sign.
  if (value == 0.0 && std::signbit(value)) return "-0.0";
  std::ostringstream stream;
  gm_classic_numbers(stream);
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
  gm_classic_numbers(stream);
  stream << ", " << avScriptString(group != nullptr ? group->getName() : std::string());
  stream << ", " << info->getPriority();
  stream << avScriptFlag(info->getReadOnly()) << avScriptFlag(info->getLocked())
         << avScriptFlag(info->getHidden());
  stream << ", " << avScriptString(info->getDescription());
  stream << ")\n";
  return stream.str();
}
