#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
class DOMNode;
class XercesDOMParser;
XERCES_CPP_NAMESPACE_END

// One XML document read through the Xerces DOM for the asset readers (COLLADA, Ogre XML). The
// parser never reads anything but the bytes it is given: an external DTD or entity resolves to
// nothing, so a document cannot make it open a file or an address, and entity expansion is
// capped. Validation is off (a reader would ignore its verdict anyway), and so is namespace
// processing: the readers match qualified names, which it leaves as they are, and Xerces resolves
// each element's prefix by walking every open element, quadratic in the nesting depth.
// The object owns its parser and document; elements taken from it live as long as it does.
class AVATERA_API AvXmlDocument {
 public:
  enum class Status {
    Ok,
    // The file could not be opened or read.
    NoFile,
    // The XML library raised one of its own exceptions (the message says which).
    XmlException,
    // The text is not well-formed XML, or broke a limit.
    Malformed,
    // The XML library could not be initialised.
    NoLibrary
  };

  AvXmlDocument();
  ~AvXmlDocument();
  AvXmlDocument(const AvXmlDocument&) = delete;
  AvXmlDocument& operator=(const AvXmlDocument&) = delete;

  // Reads the file into memory and parses it; a path is never taken as a URL.
  Status parseFile(const std::string& path);
  // Parses size bytes; systemId names the text in messages.
  Status parseMemory(const char* data, size_t size, const std::string& systemId);

  // Null until a parse succeeded.
  XERCES_CPP_NAMESPACE::DOMDocument* document() const { return _document; }
  // What went wrong in the last parse, for the log.
  const std::string& message() const { return _message; }

 private:
  Status run(const char* data, size_t size, const std::string& systemId);

  std::unique_ptr<XERCES_CPP_NAMESPACE::XercesDOMParser> _parser;
  XERCES_CPP_NAMESPACE::DOMDocument* _document = nullptr;
  std::string _message;
};

// Iterative walks and text helpers over a DOM: no recursion, so nesting of any depth is safe,
// and nothing is allocated in the document's own heap (getTextContent would).

AVATERA_API bool avXmlNameIs(const XERCES_CPP_NAMESPACE::DOMNode* node, const XMLCh* name);
AVATERA_API bool avXmlIsElement(const XERCES_CPP_NAMESPACE::DOMNode* node);

// The first element of that name among start and the nodes at most depthLimit levels below it,
// in document order, each node before its children; a negative limit means no limit.
AVATERA_API XERCES_CPP_NAMESPACE::DOMElement* avXmlFindElement(
    const XERCES_CPP_NAMESPACE::DOMNode* start, const XMLCh* name, int depthLimit = -1);

// Appends every element of that name among start and its descendants, in document order.
AVATERA_API void avXmlCollectElements(const XERCES_CPP_NAMESPACE::DOMNode* start,
                                      const XMLCh* name,
                                      std::vector<XERCES_CPP_NAMESPACE::DOMElement*>& out);

// The first element child of node, and the next element sibling; null when none.
AVATERA_API XERCES_CPP_NAMESPACE::DOMElement* avXmlFirstChildElement(const XERCES_CPP_NAMESPACE::DOMNode* node);
AVATERA_API XERCES_CPP_NAMESPACE::DOMElement* avXmlNextSiblingElement(const XERCES_CPP_NAMESPACE::DOMNode* node);

// An element or attribute name as an XML string (terminated). Names of these formats are
// ASCII; any other byte becomes a character no name holds.
AVATERA_API std::vector<XMLCh> avXmlName(const std::string& name);

// UTF-8 text of an attribute; empty when absent.
AVATERA_API std::string avXmlAttribute(const XERCES_CPP_NAMESPACE::DOMElement* element,
                                       const XMLCh* name);
// UTF-8 text of an XML string; empty for null.
AVATERA_API std::string avXmlToUtf8(const XMLCh* text);

// The text below node (text and CDATA, descendants included), characters above 127 replaced
// by 0x7f: for number texts, which are ASCII. Replaces out's contents.
AVATERA_API void avXmlAsciiText(const XERCES_CPP_NAMESPACE::DOMNode* node, std::string& out);

// The same as UTF-8, for names and file names.
AVATERA_API void avXmlUtf8Text(const XERCES_CPP_NAMESPACE::DOMNode* node, std::string& out);

// Splits node's text at blanks and newlines and reads each piece as C's atof does, in any
// locale; appends at most maxCount numbers to out. scratch is reused between calls.
AVATERA_API void avXmlReadNumbers(const XERCES_CPP_NAMESPACE::DOMNode* node,
                                  std::vector<float>& out, size_t maxCount, std::string& scratch);

// The same for integers: each piece read as avXmlAtoi reads it.
AVATERA_API void avXmlReadInts(const XERCES_CPP_NAMESPACE::DOMNode* node, std::vector<int>& out,
                               size_t maxCount, std::string& scratch);
// The pieces of node's text split at blanks and newlines, appended to out.
AVATERA_API void avXmlReadTokens(const XERCES_CPP_NAMESPACE::DOMNode* node,
                                 std::vector<std::string>& out, std::string& scratch);

// C's atoi, saturating at the int range instead of overflowing.
AVATERA_API int avXmlAtoi(const std::string& text);
// C's atof, in any locale.
AVATERA_API float avXmlAtof(const std::string& text);
