#pragma once

#include <string>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
class DOMNode;
class XercesDOMParser;
XERCES_CPP_NAMESPACE_END

// Small stateless helpers for reading XML through the Xerces DOM parser. The Xerces platform
// must be initialised by the caller. Nothing here throws; failures are logged and returned.
namespace xml_utils {

using XERCES_CPP_NAMESPACE::DOMDocument;
using XERCES_CPP_NAMESPACE::DOMElement;
using XERCES_CPP_NAMESPACE::DOMNode;
using XERCES_CPP_NAMESPACE::XercesDOMParser;

// One byte per wide character, cut to its low 8 bits.
AVATERA_API std::string narrow_string(const std::wstring& text);
// One wide character per byte, the byte read as a signed char.
AVATERA_API std::wstring wide_string(const std::string& text);

// Narrow text is UTF-8 on this platform.
AVATERA_API bool xml_translate(std::string* out, const XMLCh* text);
AVATERA_API std::string xml_translate_string(const XMLCh* text, const std::string& default_value = "");
AVATERA_API std::wstring xml_translate_wide(const XMLCh* text, const std::string& default_value = "");
AVATERA_API double xml_translate_double(const XMLCh* text, double default_value);
AVATERA_API float xml_translate_float(const XMLCh* text, float default_value);
// A new XML string; release it with XMLString::release. Null when the text cannot be transcoded.
AVATERA_API XMLCh* xml_translate_to_xmlch(const std::string& text);
// A new byte string (delete[] it) of the same length, characters above 127 stored as 127.
AVATERA_API char* xml_to_ascii(const XMLCh* text);

// Typed attribute readers: false (or 0) when the attribute is missing or empty.
AVATERA_API bool xml_parse_string(std::string* out, const XMLCh* name, const DOMElement* element,
                      bool verbose = false);
AVATERA_API bool xml_parse_double(double* out, const XMLCh* name, const DOMElement* element,
                      bool verbose = false);
AVATERA_API bool xml_parse_int(int* out, const XMLCh* name, const DOMElement* element, bool verbose = false);
// Up to three blank-separated floats, stopping at the first that is not a number; the count read.
AVATERA_API int xml_parse_float(float* out3, const XMLCh* name, const DOMElement* element);
AVATERA_API std::string xml_parse_string_default(const XMLCh* name, const DOMElement* element,
                                     const std::string& default_value, bool verbose = false);
AVATERA_API float xml_parse_float_default(const XMLCh* name, const DOMElement* element, float default_value);
AVATERA_API void xml_parse_error(const XMLCh* name, const DOMElement* element);

AVATERA_API DOMNode* getFirstChildElement(const DOMNode* node);
AVATERA_API DOMNode* getNextElement(const DOMNode* node);

// Appends the XML text of the node and its subtree: elements, text, CDATA sections and the
// content of entity references (other nodes are left out). Markup characters, and the line breaks and tabs a parser would not keep,
// are escaped, so the result parses back to the same tree; any depth is handled. A node whose
// data holds a control character XML 1.0 cannot carry, or that comes from an XML 1.1 document
// and has names beyond ASCII, is written as an XML 1.1 document of its own: its text starts with
// the 1.1 declaration, and those characters are character references.
AVATERA_API void xml_node_to_string(const DOMNode* node, std::string& out);

// Configures the parser so that it never reads anything but the text or file it is given: no
// external DTD or entity is loaded, no URL is opened, entity expansion is bounded.
AVATERA_API void xml_make_parser_safe(XercesDOMParser* parser);

// Parses the text from memory (system id "XMLBuffer"); the parser's error count, or -1 when the
// parser is null or threw.
AVATERA_API int parse_xml_buffer(XercesDOMParser* parser, const char* text);

// Text starting with "<" is parsed as XML; any other text is the name of a local file (never a
// URL). The document belongs to the parser; null on any error.
AVATERA_API DOMDocument* parseMessageXml(XercesDOMParser* parser, const char* text);
// For text from outside (messages): inline XML only; anything else is refused, no file is opened.
AVATERA_API DOMDocument* parseMessageXmlText(XercesDOMParser* parser, const char* text);

}  // namespace xml_utils
