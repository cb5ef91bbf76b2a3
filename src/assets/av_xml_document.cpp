/*
 * Reads XML bytes into a Xerces DOM and takes names, numbers and text out of it. Both parse calls
 * end in one private routine, which drops the previous tree, makes a fresh parser and turns the
 * library's exceptions into a status and a message. The free functions then move through the tree
 * by its child, sibling and parent links. The number and token readers first gather an element's
 * text into the caller's scratch buffer, then cut it at spaces and newlines. The library's set-up
 * is shared by all documents of the process.
 */
#include "assets/av_xml_document.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLString.hpp>

#include "gm/gm_number_text.h"

using namespace XERCES_CPP_NAMESPACE;

namespace {

// Every external DTD and entity becomes an empty text: nothing outside the document is read.
class RefusingEntityResolver : public XMLEntityResolver {
 public:
  // The parser deletes the source it is handed, hence the plain new. The empty buffer is static
  // and not adopted (the last argument is false), so it outlives the source and is not freed with
  // it.
  InputSource* resolveEntity(XMLResourceIdentifier* resource) override {
    static const XMLByte kEmpty[] = {0};
    const XMLCh* systemId = resource ? resource->getSystemId() : nullptr;
    return new MemBufInputSource(kEmpty, 0, systemId ? systemId : u"refused", false);
  }
};

// Warnings and errors are ignored (validation is off, so errors only come from it); a fatal
// error ends the parse.
class FatalErrorHandler : public ErrorHandler {
 public:
  void warning(const SAXParseException&) override {}
  void error(const SAXParseException&) override {}
  void fatalError(const SAXParseException& e) override { throw e; }
  void resetErrors() override {}
};

// A document of entity references expanding into each other grows exponentially; far fewer
// expansions than this serve any real file.
constexpr XMLSize_t kEntityExpansionLimit = 10000;

// The library counts its initialisations; the readers keep one for the process, so that a
// read does not pay for the library's whole set-up and tear-down.
bool xmlLibraryReady(std::string& message) {
  static std::string failure;
  // Runs once, at the first parse. A failure is kept as well: later calls report the same message
  // and do not try again.
  static const bool ready = [] {
    try {
      XMLPlatformUtils::Initialize();
      return true;
    } catch (const XMLException& e) {
      // Converted by our own routine, which needs nothing from the library that has just failed to
      // start.
      failure = avXmlToUtf8(e.getMessage());
    } catch (...) {
      failure = "unknown error";
    }
    return false;
  }();
  if (!ready) message = failure;
  return ready;
}

}  // namespace

// Defined here and not in the header, which merely declares the parser class: unique_ptr needs the
// full type to delete it.
AvXmlDocument::AvXmlDocument() = default;

AvXmlDocument::~AvXmlDocument() {
  // The parser owns the document.
  _document = nullptr;
  _parser.reset();
}

AvXmlDocument::Status AvXmlDocument::parseFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    _message = "cannot open the file";
    return Status::NoFile;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    _message = "cannot read the file";
    return Status::NoFile;
  }
  return run(bytes.data(), bytes.size(), path);
}

AvXmlDocument::Status AvXmlDocument::parseMemory(const char* data, size_t size,
                                                 const std::string& systemId) {
  return run(data, size, systemId);
}

AvXmlDocument::Status AvXmlDocument::run(const char* data, size_t size,
                                         const std::string& systemId) {
  // The pointer is cleared before the parser frees the nodes, so that it never dangles. Elements
  // taken from an earlier parse are invalid from here on.
  _document = nullptr;
  _parser.reset();
  _message.clear();
  if (!xmlLibraryReady(_message)) return Status::NoLibrary;

  // The parser keeps bare pointers to these and lives on after this call returns, so they must be
  // static.
  static RefusingEntityResolver resolver;
  static FatalErrorHandler errors;
  try {
    static SecurityManager security;
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    _parser = std::make_unique<XercesDOMParser>();
    _parser->setValidationScheme(XercesDOMParser::Val_Never);
    // Prefix resolution walks every open element: deep nesting would make a parse quadratic.
    _parser->setDoNamespaces(false);
    _parser->setDoSchema(false);
    _parser->setLoadSchema(false);
    _parser->setLoadExternalDTD(false);
    _parser->setSkipDTDValidation(true);
    _parser->setDisableDefaultEntityResolution(true);
    _parser->setXMLEntityResolver(&resolver);
    _parser->setSecurityManager(&security);
    _parser->setErrorHandler(&errors);

    // The source copies the id, so the transcoded string can be released at once. It neither
    // copies nor adopts the bytes: data must stay valid until parse returns, after which the tree
    // has its own storage.
    XMLCh* id = XMLString::transcode(systemId.empty() ? "buffer" : systemId.c_str());
    MemBufInputSource source(reinterpret_cast<const XMLByte*>(data), size, id, false);
    XMLString::release(&id);
    _parser->parse(source);
    _document = _parser->getDocument();
    if (!_document || !_document->getDocumentElement()) {
      _document = nullptr;
      _message = "no document element";
      return Status::Malformed;
    }
    return Status::Ok;
  } catch (const SAXParseException& e) {
    _message = avXmlToUtf8(e.getMessage()) + " (line " + std::to_string(e.getLineNumber()) +
               ", column " + std::to_string(e.getColumnNumber()) + ")";
    _document = nullptr;
    return Status::Malformed;
  } catch (const OutOfMemoryException&) {
    _message = "out of memory";
  } catch (const XMLException& e) {
    _message = avXmlToUtf8(e.getMessage());
  } catch (const DOMException& e) {
    _message = avXmlToUtf8(e.getMessage());
  } catch (const std::bad_alloc&) {
    _message = "out of memory";
    _document = nullptr;
    return Status::Malformed;
  }
  // Handlers that do not return themselves end up here, so that no partial tree is left to be
  // read.
  _document = nullptr;
  return Status::XmlException;
}

bool avXmlIsElement(const DOMNode* node) {
  return node && node->getNodeType() == DOMNode::ELEMENT_NODE;
}

bool avXmlNameIs(const DOMNode* node, const XMLCh* name) {
  return node && XMLString::equals(node->getNodeName(), name);
}

// Goes down to the first child, else climbs until a next sibling exists. For a(b(c), d) the order
// is a, b, c, d, and the first match ends the walk.
DOMElement* avXmlFindElement(const DOMNode* start, const XMLCh* name, int depthLimit) {
  if (!start) return nullptr;
  const DOMNode* node = start;
  int depth = 0;
  while (node) {
    if (avXmlIsElement(node) && avXmlNameIs(node, name))
      return const_cast<DOMElement*>(static_cast<const DOMElement*>(node));
    // At the limit a node is treated as a leaf. With limit 1, start and its children are tested
    // and grandchildren are not.
    const DOMNode* child = (depthLimit < 0 || depth < depthLimit) ? node->getFirstChild() : nullptr;
    if (child) {
      node = child;
      depth++;
      continue;
    }
    // Up until a node with a next sibling, never above start.
    while (node != start && !node->getNextSibling()) {
      node = node->getParentNode();
      depth--;
    }
    // Back at start means its subtree is used up; going on would wander into start's own siblings.
    if (node == start) return nullptr;
    node = node->getNextSibling();
  }
  return nullptr;
}

// Goes on below a match, so elements of the same name nested in each other are all listed. A null
// start adds nothing.
void avXmlCollectElements(const DOMNode* start, const XMLCh* name, std::vector<DOMElement*>& out) {
  const DOMNode* node = start;
  while (node) {
    if (avXmlIsElement(node) && avXmlNameIs(node, name))
      out.push_back(const_cast<DOMElement*>(static_cast<const DOMElement*>(node)));
    if (const DOMNode* child = node->getFirstChild()) {
      node = child;
      continue;
    }
    while (node != start && !node->getNextSibling()) node = node->getParentNode();
    if (node == start) return;
    node = node->getNextSibling();
  }
}

std::vector<XMLCh> avXmlName(const std::string& name) {
  std::vector<XMLCh> wide;
  wide.reserve(name.size() + 1);
  for (unsigned char c : name) wide.push_back(c < 0x80 ? XMLCh(c) : XMLCh(0xFFFF));
  wide.push_back(0);
  return wide;
}

std::string avXmlToUtf8(const XMLCh* text) {
  std::string out;
  if (!text) return out;
  // UTF-16 to UTF-8 by hand: names and ids are short, and the transcoder would allocate twice.
  for (const XMLCh* p = text; *p; ++p) {
    unsigned long c = *p;
    // Looking at p[1] stays inside the string, as it is at worst the closing 0. The pair D83D DE00
    // gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unsigned long)(p[1] - 0xDC00);
      ++p;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (c >> 18)));
      out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string avXmlAttribute(const DOMElement* element, const XMLCh* name) {
  if (!element) return std::string();
  return avXmlToUtf8(element->getAttribute(name));
}

namespace {

// Calls f with the value of every text and CDATA node below start, in document order.
template <class F>
void forEachText(const DOMNode* start, F f) {
  const DOMNode* node = start ? start->getFirstChild() : nullptr;
  while (node) {
    const DOMNode::NodeType type = node->getNodeType();
    if (type == DOMNode::TEXT_NODE || type == DOMNode::CDATA_SECTION_NODE) f(node->getNodeValue());
    if (const DOMNode* child = node->getFirstChild()) {
      node = child;
      continue;
    }
    while (node && node != start && !node->getNextSibling()) node = node->getParentNode();
    if (!node || node == start) return;
    node = node->getNextSibling();
  }
}

}  // namespace

void avXmlAsciiText(const DOMNode* start, std::string& out) {
  out.clear();
  forEachText(start, [&](const XMLCh* text) {
    // A character above 127 is replaced, not dropped, so that it still cuts a number short:
    // dropping it would join the digits on either side. Text nodes are joined with nothing
    // between, so 1 followed by a CDATA 2 reads as 12.
    for (const XMLCh* p = text; p && *p; ++p) out.push_back(*p < 0x80 ? char(*p) : '\x7f');
  });
}

void avXmlUtf8Text(const DOMNode* start, std::string& out) {
  out.clear();
  forEachText(start, [&](const XMLCh* text) { out += avXmlToUtf8(text); });
}

DOMElement* avXmlFirstChildElement(const DOMNode* node) {
  for (DOMNode* c = node ? node->getFirstChild() : nullptr; c; c = c->getNextSibling())
    if (avXmlIsElement(c)) return static_cast<DOMElement*>(c);
  return nullptr;
}

DOMElement* avXmlNextSiblingElement(const DOMNode* node) {
  for (DOMNode* c = node ? node->getNextSibling() : nullptr; c; c = c->getNextSibling())
    if (avXmlIsElement(c)) return static_cast<DOMElement*>(c);
  return nullptr;
}

namespace {

bool isTokenBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The range is tested first because converting a double beyond float's range is undefined in C++;
// 1e39 becomes INFINITY. A NaN fails both tests and is converted as it is.
float toFloat(double value) {
  // A value beyond float's range is an infinity, as atof's result stored in a float would be.
  if (value > double(FLT_MAX)) return INFINITY;
  if (value < -double(FLT_MAX)) return -INFINITY;
  return float(value);
}

}  // namespace

// Only a space or a newline ends a piece, so "1\t2" is one piece and gives 1. A piece without a
// number still adds a 0, which keeps later values at their positions: "1 x 3" gives 1, 0, 3.
void avXmlReadNumbers(const DOMNode* node, std::vector<float>& out, size_t maxCount,
                      std::string& scratch) {
  avXmlAsciiText(node, scratch);
  const char* p = scratch.data();
  const char* end = p + scratch.size();
  // Counts this call's numbers alone: out may already hold others.
  size_t added = 0;
  while (p < end && added < maxCount) {
    while (p < end && (*p == ' ' || *p == '\n')) ++p;
    if (p == end) break;
    const char* tokenEnd = p;
    while (tokenEnd < end && *tokenEnd != ' ' && *tokenEnd != '\n') ++tokenEnd;
    // atof of the token: leading blanks skipped, then the longest number; 0 when none.
    const char* q = p;
    while (q < tokenEnd && isTokenBlank(*q)) ++q;
    double value = 0.0;
    gm_read_number(q, tokenEnd, value);
    out.push_back(toFloat(value));
    ++added;
    p = tokenEnd;
  }
}

namespace {

// Calls f(begin, end) for each piece of text between spaces and newlines, until it returns false.
template <class F>
void forEachToken(const std::string& text, F f) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\n')) ++p;
    if (p == end) return;
    const char* tokenEnd = p;
    while (tokenEnd < end && *tokenEnd != ' ' && *tokenEnd != '\n') ++tokenEnd;
    if (!f(p, tokenEnd)) return;
    p = tokenEnd;
  }
}

// Works on a range with no terminator, so each step checks end first. "-12px" gives -12, and a
// piece with no digits gives 0.
int atoiOf(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  long long value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Tested after each digit, so value never outgrows long long. "-2147483648" exceeds INT_MAX
    // here and returns INT_MIN, its exact value.
    if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
  }
  return int(negative ? -value : value);
}

}  // namespace

void avXmlReadInts(const DOMNode* node, std::vector<int>& out, size_t maxCount, std::string& scratch) {
  avXmlAsciiText(node, scratch);
  size_t added = 0;
  forEachToken(scratch, [&](const char* b, const char* e) {
    if (added >= maxCount) return false;
    out.push_back(atoiOf(b, e));
    ++added;
    return true;
  });
}

void avXmlReadTokens(const DOMNode* start, std::vector<std::string>& out, std::string& scratch) {
  // Names may be any text: gathered as UTF-8, not as number text.
  avXmlUtf8Text(start, scratch);
  forEachToken(scratch, [&](const char* b, const char* e) {
    out.emplace_back(b, e);
    return true;
  });
}

// Reads as atoiOf does, but up to the closing 0, which ends each loop. The two must change
// together, or attributes and lists would read differently.
int avXmlAtoi(const std::string& text) {
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
  }
  return int(negative ? -value : value);
}

float avXmlAtof(const std::string& text) { return toFloat(gm_atof(text.c_str())); }
