#pragma once

#include <string>

#include "avatera_export.h"

namespace xml_utils {

// The text as XML character data that also fits inside an attribute value in either quotes:
// the markup characters and both quotes become entities, and tabs and line breaks character
// references, so a parser gives back exactly the text. False, with escaped untouched, for text
// that XML 1.0 cannot carry at all (the other control characters).
AVATERA_API bool xml_escape(const std::string& text, std::string& escaped);

}  // namespace xml_utils
