#pragma once

#include <string>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"

namespace BML {

// The realizer's wide texts are the XML library's 16-bit strings, as documents give them.
using XmlString = std::basic_string<XMLCh>;

// UTF-8 to XML text and back; text that cannot be transcoded gives the empty string.
AVATERA_API XmlString toXmlString(const std::string& text);
AVATERA_API std::string toNarrow(const XmlString& text);
AVATERA_API std::string toNarrow(const XMLCh* text);

}  // namespace BML

namespace BML {

// A number as a stream reads one: blanks skipped, the longest number at the start taken, the
// rest ignored; false when none starts there or it is not finite. Locale-independent.
AVATERA_API bool readLeadingNumber(const std::string& text, double& value);

// ASCII case-insensitive equality, whatever the locale.
AVATERA_API bool equalsIgnoreCase(const std::string& a, const std::string& b);

}  // namespace BML
