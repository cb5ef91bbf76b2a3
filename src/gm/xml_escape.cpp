#include "gm/xml_escape.h"

#include <utility>

namespace xml_utils {

bool xml_escape(const std::string& text, std::string& escaped) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // An attribute value's own tabs and line breaks would be read back as blanks.
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) return false;
        out += c;
    }
  }
  escaped = std::move(out);
  return true;
}

}  // namespace xml_utils
