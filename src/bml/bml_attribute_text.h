#pragma once

#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

// Attribute readers the behaviour tags share. An attribute is present when it holds text;
// text that is no number reads as 0, and a number beyond a float's range saturates.
namespace BML {

// The words of the text between blanks, tabs, carriage returns, line feeds and form feeds.
AVATERA_API std::vector<std::string> splitBlanks(const std::string& text);
AVATERA_API float saturatedFloat(double value);
AVATERA_API float textToFloat(const std::string& text);
// True, with the value, when the attribute is present.
AVATERA_API bool readFloatAttribute(const XMLCh* name,
                                    const XERCES_CPP_NAMESPACE::DOMElement* element, float& value);
AVATERA_API float floatAttribute(const XMLCh* name,
                                 const XERCES_CPP_NAMESPACE::DOMElement* element, float byDefault);
// Empty when absent.
AVATERA_API std::string stringAttribute(const XMLCh* name,
                                        const XERCES_CPP_NAMESPACE::DOMElement* element);

}  // namespace BML
