#include "gm/xml_utils.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"

XERCES_CPP_NAMESPACE_USE

namespace xml_utils {

namespace {

// Every external entity and DTD resolves to nothing, so a document can never make the parser
// read another file or open a connection.
class EmptyEntityResolver : public XMLEntityResolver {
 public:
  InputSource* resolveEntity(XMLResourceIdentifier* resource) override {
    static const XMLByte kEmpty[] = {0};
    const XMLCh* system_id = resource ? resource->getSystemId() : nullptr;
    return new MemBufInputSource(kEmpty, 0, system_id ? system_id : u"", false);
  }
};

// Internal entities can still expand exponentially; bound the expansion.
constexpr XMLSize_t kEntityExpansionLimit = 10000;

std::string transcode_utf8(const XMLCh* text) {
  if (!text || !*text) return std::string();
  // ASCII, nearly every attribute of a request, is its own UTF-8: no transcoder to build.
  const XMLCh* end = text;
  while (*end && *end < 128) end++;
  if (!*end) return std::string(text, end);
  try {
    TranscodeToStr utf8(text, XMLString::stringLen(text), "UTF-8");
    return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
  } catch (...) {
    // A string the transcoder refuses (a lone surrogate) keeps its ASCII part.
    std::string out;
    for (const XMLCh* c = text; *c; c++) out += *c < 128 ? static_cast<char>(*c) : '?';
    return out;
  }
}

// A character XML 1.0 cannot carry: a control character other than the tab and the line
// breaks. Only an XML 1.1 text holds one, as a character reference.
bool needs_xml11(const std::string& text) {
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
  }
  return false;
}

void append_reference(std::string& out, unsigned code) {
  char reference[16];
  gm_snprintf(reference, sizeof reference, "&#x%X;", code);
  out += reference;
}

// Markup characters become entities. A parser turns line breaks and tabs in attribute values
// into blanks and a carriage return anywhere into a line feed, so those are written as
// character references, which it keeps. In XML 1.1 the other control characters must be
// references, and NEL and U+2028 raw would read back as line feeds.
void append_escaped(std::string& out, const std::string& text, bool attribute, bool xml11) {
  for (size_t i = 0; i < text.size(); i++) {
    const char c = text[i];
    const unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += attribute ? "&quot;" : "\""; break;
      case '\'': out += attribute ? "&apos;" : "'"; break;
      case '\r': out += "&#13;"; break;
      case '\n': out += attribute ? "&#10;" : "\n"; break;
      case '\t': out += attribute ? "&#9;" : "\t"; break;
      default:
        if (xml11 && (u < 0x20 || u == 0x7F)) {
          append_reference(out, u);
        } else if (xml11 && u == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
          append_reference(out, static_cast<unsigned char>(text[++i]));
        } else if (xml11 && u == 0xE2 && text.compare(i, 3, "\xE2\x80\xA8") == 0) {
          append_reference(out, 0x2028);
          i += 2;
        } else {
          out += c;
        }
    }
  }
}

// A CDATA section stays one, unless its text cannot stand in one ("]]>" would end it, and a
// carriage return would read back as a line feed; in XML 1.1 neither a control character nor a
// NEL or U+2028 can): then it is written as escaped text, which keeps every character.
void append_cdata(std::string& out, const std::string& text, bool xml11) {
  bool section = text.find("]]>") == std::string::npos && text.find('\r') == std::string::npos;
  if (section && xml11) {
    std::string escaped;
    append_escaped(escaped, text, false, true);
    section = escaped.find("&#x") == std::string::npos;
  }
  if (!section) {
    append_escaped(out, text, false, xml11);
    return;
  }
  out += "<![CDATA[";
  out += text;
  out += "]]>";
}

std::string tag_name(const DOMNode* element) {
  return transcode_utf8(static_cast<const DOMElement*>(element)->getTagName());
}

// The start tag; true when the element has children, whose text and end tag follow.
bool append_start_tag(std::string& out, const DOMNode* element, bool xml11) {
  out += "<";
  out += tag_name(element);
  if (const DOMNamedNodeMap* attributes = element->getAttributes()) {
    for (XMLSize_t k = 0; k < attributes->getLength(); k++) {
      const DOMNode* attr = attributes->item(k);
      out += " ";
      out += transcode_utf8(attr->getNodeName());
      out += "=\"";
      append_escaped(out, transcode_utf8(attr->getNodeValue()), true, xml11);
      out += "\"";
    }
  }
  if (!element->getFirstChild()) {
    out += " />";
    return false;
  }
  out += ">";
  return true;
}

void append_end_tag(std::string& out, const DOMNode* element) {
  out += "</";
  out += tag_name(element);
  out += ">";
}

const XMLCh* attribute_value(const XMLCh* name, const DOMElement* element) {
  if (!name || !element) return nullptr;
  const DOMAttr* attr = element->getAttributeNode(name);
  return attr ? attr->getValue() : nullptr;
}

}  // namespace

std::string narrow_string(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) out += static_cast<char>(static_cast<unsigned int>(c) & 0xFFu);
  return out;
}

std::wstring wide_string(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  for (char c : text) {
    out += static_cast<wchar_t>(static_cast<unsigned short>(static_cast<signed char>(c)));
  }
  return out;
}

bool xml_translate(std::string* out, const XMLCh* text) {
  if (!out || !text) return false;
  *out = transcode_utf8(text);
  return true;
}

std::string xml_translate_string(const XMLCh* text, const std::string& default_value) {
  return text ? transcode_utf8(text) : default_value;
}

std::wstring xml_translate_wide(const XMLCh* text, const std::string& default_value) {
  return wide_string(xml_translate_string(text, default_value));
}

double xml_translate_double(const XMLCh* text, double default_value) {
  return text ? gm_atof(transcode_utf8(text).c_str()) : default_value;
}

float xml_translate_float(const XMLCh* text, float default_value) {
  return static_cast<float>(xml_translate_double(text, default_value));
}

XMLCh* xml_translate_to_xmlch(const std::string& text) {
  bool ascii = true;
  for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 128;
  if (ascii) {
    // Released by XMLString::release, as the transcoder's result is.
    auto* wide = static_cast<XMLCh*>(
        XMLPlatformUtils::fgMemoryManager->allocate((text.size() + 1) * sizeof(XMLCh)));
    for (size_t k = 0; k < text.size(); k++) wide[k] = static_cast<XMLCh>(text[k]);
    wide[text.size()] = 0;
    return wide;
  }
  try {
    TranscodeFromStr wide(reinterpret_cast<const XMLByte*>(text.c_str()), text.size(), "UTF-8");
    return wide.adopt();
  } catch (...) {
    LOG("xml_translate_to_xmlch ERR: cannot transcode '%s'", text.c_str());
    return nullptr;
  }
}

char* xml_to_ascii(const XMLCh* text) {
  const XMLSize_t len = text ? XMLString::stringLen(text) : 0;
  char* out = new char[len + 1];
  for (XMLSize_t k = 0; k < len; k++) out[k] = text[k] > 127 ? 127 : static_cast<char>(text[k]);
  out[len] = '\0';
  return out;
}

bool xml_parse_string(std::string* out, const XMLCh* name, const DOMElement* element,
                      bool verbose) {
  if (!out) {
    LOG("xml_parse_string ERR: NULL str_p");
    return false;
  }
  if (!name) {
    LOG("xml_parse_string ERR: NULL XMLCh attribute ptr");
    return false;
  }
  if (!element) {
    LOG("xml_parse_string ERR: NULL DOMElement ptr");
    return false;
  }
  const XMLCh* value = element->getAttribute(name);
  if (!value) {
    LOG("xml_parse_string ERR: NULL value");
    return false;
  }
  if (!*value) {
    if (verbose) xml_parse_error(name, element);
    return false;
  }
  *out = transcode_utf8(value);
  return true;
}

bool xml_parse_double(double* out, const XMLCh* name, const DOMElement* element, bool verbose) {
  if (!out) {
    LOG("xml_parse_double ERR: NULL d_p");
    return false;
  }
  std::string text;
  if (!xml_parse_string(&text, name, element, verbose)) return false;
  *out = gm_atof(text.c_str());
  return true;
}

bool xml_parse_int(int* out, const XMLCh* name, const DOMElement* element, bool verbose) {
  if (!out) {
    LOG("xml_parse_int ERR: NULL i_p");
    return false;
  }
  double value = 0.0;
  if (!xml_parse_double(&value, name, element, verbose)) return false;
  // Out-of-range values saturate instead of overflowing the conversion.
  const double lo = std::numeric_limits<int>::min();
  const double hi = std::numeric_limits<int>::max();
  if (std::isnan(value)) value = 0.0;
  *out = value <= lo ? std::numeric_limits<int>::min()
                     : (value >= hi ? std::numeric_limits<int>::max() : static_cast<int>(value));
  return true;
}

int xml_parse_float(float* out3, const XMLCh* name, const DOMElement* element) {
  if (!out3) {
    LOG("xml_parse_float ERR: NULL f_arr");
    return 0;
  }
  std::string text;
  if (!xml_parse_string(&text, name, element, false)) return 0;
  const char* p = text.c_str();
  int count = 0;
  while (count < 3) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') p++;
    float value = 0.0f;
    bool out_of_range = false;
    const char* end = gm_read_number(p, value, &out_of_range);
    if (end == p || out_of_range) break;
    out3[count++] = value;
    p = end;
  }
  return count;
}

std::string xml_parse_string_default(const XMLCh* name, const DOMElement* element,
                                     const std::string& default_value, bool verbose) {
  std::string value;
  return xml_parse_string(&value, name, element, verbose) ? value : default_value;
}

float xml_parse_float_default(const XMLCh* name, const DOMElement* element, float default_value) {
  double value = 0.0;
  return xml_parse_double(&value, name, element, false) ? static_cast<float>(value)
                                                          : default_value;
}

void xml_parse_error(const XMLCh* name, const DOMElement* element) {
  const std::string name_text = xml_translate_string(name);
  const std::string value_text = xml_translate_string(attribute_value(name, element));
  const std::string tag_text = xml_translate_string(element ? element->getTagName() : nullptr);
  LOG("XML-ERR: att:'%s'; val:\"%s\"; tag:<%s .../>", name_text.c_str(), value_text.c_str(),
      tag_text.c_str());
}

DOMNode* getFirstChildElement(const DOMNode* node) {
  if (!node) return nullptr;
  for (DOMNode* child = node->getFirstChild(); child; child = child->getNextSibling()) {
    if (child->getNodeType() == DOMNode::ELEMENT_NODE) return child;
  }
  return nullptr;
}

DOMNode* getNextElement(const DOMNode* node) {
  if (!node) return nullptr;
  for (DOMNode* sibling = node->getNextSibling(); sibling; sibling = sibling->getNextSibling()) {
    if (sibling->getNodeType() == DOMNode::ELEMENT_NODE) return sibling;
  }
  return nullptr;
}

namespace {

// Visits the node and its subtree in document order, through the parent links rather than by
// recursion: a document nested a hundred thousand levels deep parses, and must not overflow the
// stack here. visit(node) tells whether to descend; leave(element) follows an element's
// children.
template <class Visit, class Leave>
void walk_subtree(const DOMNode* node, Visit visit, Leave leave) {
  const DOMNode* top = node;
  for (;;) {
    if (visit(node)) {
      node = node->getFirstChild();
      continue;
    }
    while (node != top && !node->getNextSibling()) {
      node = node->getParentNode();
      if (node->getNodeType() == DOMNode::ELEMENT_NODE) leave(node);
    }
    if (node == top) return;
    node = node->getNextSibling();
  }
}

bool has_non_ascii(const XMLCh* name) {
  for (const XMLCh* c = name; c && *c; c++)
    if (*c >= 0x80) return true;
  return false;
}

// Whether the subtree's text can only be written as XML 1.1: its data holds a character 1.0
// cannot carry, or it comes from a 1.1 document whose names may use characters only 1.1 allows.
bool subtree_needs_xml11(const DOMNode* node) {
  const DOMDocument* document = node->getOwnerDocument();
  const bool from_xml11 = document && document->getXmlVersion() &&
                          XMLString::equals(document->getXmlVersion(), u"1.1");
  bool needed = false;
  walk_subtree(
      node,
      [&](const DOMNode* n) {
        if (needed) return false;
        switch (n->getNodeType()) {
          case DOMNode::ELEMENT_NODE: {
            if (from_xml11 && has_non_ascii(n->getNodeName())) needed = true;
            const DOMNamedNodeMap* attributes = n->getAttributes();
            for (XMLSize_t k = 0; attributes && k < attributes->getLength(); k++) {
              const DOMNode* attr = attributes->item(k);
              if ((from_xml11 && has_non_ascii(attr->getNodeName())) ||
                  needs_xml11(transcode_utf8(attr->getNodeValue())))
                needed = true;
            }
            return n->getFirstChild() != nullptr;
          }
          case DOMNode::TEXT_NODE:
          case DOMNode::CDATA_SECTION_NODE:
            if (needs_xml11(transcode_utf8(n->getNodeValue()))) needed = true;
            return false;
          case DOMNode::ENTITY_REFERENCE_NODE: return n->getFirstChild() != nullptr;
          default: return false;
        }
      },
      [](const DOMNode*) {});
  return needed;
}

}  // namespace

void xml_node_to_string(const DOMNode* node, std::string& out) {
  if (!node) return;
  const bool xml11 = subtree_needs_xml11(node);
  if (xml11) out += "<?xml version=\"1.1\"?>";
  walk_subtree(
      node,
      [&](const DOMNode* n) {
        switch (n->getNodeType()) {
          case DOMNode::ELEMENT_NODE: return append_start_tag(out, n, xml11);
          case DOMNode::TEXT_NODE:
            append_escaped(out, transcode_utf8(n->getNodeValue()), false, xml11);
            return false;
          case DOMNode::CDATA_SECTION_NODE:
            append_cdata(out, transcode_utf8(n->getNodeValue()), xml11);
            return false;
          // The replacement text of an entity the document declares is data: written as its
          // nodes.
          case DOMNode::ENTITY_REFERENCE_NODE: return n->getFirstChild() != nullptr;
          default: return false;  // comments, processing instructions and the like are not written
        }
      },
      [&](const DOMNode* element) { append_end_tag(out, element); });
}

void xml_make_parser_safe(XercesDOMParser* parser) {
  if (!parser) return;
  static EmptyEntityResolver resolver;
  static SecurityManager security;
  security.setEntityExpansionLimit(kEntityExpansionLimit);
  parser->setValidationScheme(XercesDOMParser::Val_Never);
  parser->setLoadExternalDTD(false);
  parser->setSkipDTDValidation(true);
  parser->setDoSchema(false);
  parser->setLoadSchema(false);
  parser->setDisableDefaultEntityResolution(true);
  parser->setXMLEntityResolver(&resolver);
  parser->setSecurityManager(&security);
}

namespace {

// Logs what the parser found wrong, for parsers whose owner installed no handler of their own.
class LoggingErrorHandler : public ErrorHandler {
 public:
  void warning(const SAXParseException&) override {}
  void error(const SAXParseException& e) override { report("error", e); }
  void fatalError(const SAXParseException& e) override { report("fatal error", e); }
  void resetErrors() override {}

 private:
  static void report(const char* kind, const SAXParseException& e) {
    LOG("xml_utils: XML %s at line %llu, col %llu: %s", kind,
        static_cast<unsigned long long>(e.getLineNumber()),
        static_cast<unsigned long long>(e.getColumnNumber()),
        transcode_utf8(e.getMessage()).c_str());
  }
};

// Runs one parse, turning every exception into a log line; false when one was raised.
template <class F>
bool guarded_parse(XercesDOMParser* parser, F parse) {
  const char* prefix = "xml_utils::parseMessageXml(): ";
  LoggingErrorHandler handler;
  const bool own_handler = parser->getErrorHandler() == nullptr;
  if (own_handler) parser->setErrorHandler(&handler);
  struct restore {
    XercesDOMParser* parser;
    bool active;
    ~restore() {
      if (active) parser->setErrorHandler(nullptr);
    }
  } restore_handler{parser, own_handler};
  try {
    parse();
    return true;
  } catch (const SAXParseException& e) {
    LOG("%sSAXException while parsing xml: %s (line %llu, col %llu)", prefix,
        transcode_utf8(e.getMessage()).c_str(),
        static_cast<unsigned long long>(e.getLineNumber()),
        static_cast<unsigned long long>(e.getColumnNumber()));
  } catch (const SAXException& e) {
    LOG("%sSAXException while parsing xml: %s", prefix, transcode_utf8(e.getMessage()).c_str());
  } catch (const OutOfMemoryException&) {
    LOG("%sXMLException while parsing xml: out of memory", prefix);
  } catch (const XMLException& e) {
    LOG("%sXMLException while parsing xml: %s", prefix, transcode_utf8(e.getMessage()).c_str());
  } catch (const DOMException& e) {
    LOG("%sDOMException while parsing xml: %s", prefix, transcode_utf8(e.getMessage()).c_str());
  } catch (...) {
    LOG("%sunknown exception while parsing xml", prefix);
  }
  return false;
}

int parse_buffer(XercesDOMParser* parser, const char* text) {
  // The id as the library's own text: the source then builds no transcoder for it.
  static const XMLCh kBufferId[] = u"XMLBuffer";
  MemBufInputSource source(reinterpret_cast<const XMLByte*>(text), std::strlen(text), kBufferId,
                           false);
  parser->parse(source);
  return static_cast<int>(parser->getErrorCount());
}

DOMDocument* finish_parse(XercesDOMParser* parser, bool parsed) {
  if (!parsed) return nullptr;
  const int errors = static_cast<int>(parser->getErrorCount());
  if (errors < 1) return parser->getDocument();
  LOG("xml_utils::parseMessageXml(): %d errors while parsing xml: ", errors);
  return nullptr;
}

}  // namespace

int parse_xml_buffer(XercesDOMParser* parser, const char* text) {
  if (!parser || !text) {
    LOG("xml_utils::parse_xml_buffer ERR: NULL %s", parser ? "text" : "parser");
    return -1;
  }
  xml_make_parser_safe(parser);
  int errors = -1;
  if (!guarded_parse(parser, [&] { errors = parse_buffer(parser, text); })) return -1;
  return errors;
}

DOMDocument* parseMessageXmlText(XercesDOMParser* parser, const char* text) {
  if (!parser || !text) {
    LOG("xml_utils::parseMessageXml(): NULL %s", parser ? "text" : "parser");
    return nullptr;
  }
  if (text[0] != '<') {
    LOG("xml_utils::parseMessageXml(): not XML text: %.64s", text);
    return nullptr;
  }
  xml_make_parser_safe(parser);
  const bool parsed = guarded_parse(parser, [&] {
    const int errors = parse_buffer(parser, text);
    if (errors > 0) LOG("Found %d errors when parsing %s.", errors, text);
  });
  return finish_parse(parser, parsed);
}

DOMDocument* parseMessageXml(XercesDOMParser* parser, const char* text) {
  if (!parser || !text) {
    LOG("xml_utils::parseMessageXml(): NULL %s", parser ? "text" : "parser");
    return nullptr;
  }
  if (text[0] == '<') return parseMessageXmlText(parser, text);
  xml_make_parser_safe(parser);
  XMLCh* path = xml_translate_to_xmlch(text);
  if (!path) return nullptr;
  // Opened as a local path, so a URL in the text is never fetched.
  const bool parsed = guarded_parse(parser, [&] {
    LocalFileInputSource source(path);
    parser->parse(source);
  });
  XMLString::release(&path);
  return finish_parse(parser, parsed);
}

}  // namespace xml_utils
