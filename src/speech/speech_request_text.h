#pragma once

#include <string>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMNode;
XERCES_CPP_NAMESPACE_END

// The encoding named in the XML declaration of a request text: the relays are told the
// document's own; the audio-file and text back-ends read what they are handed as UTF-8.
enum class SpeechTextEncoding { Document, Utf8 };

// '<?xml version="V" encoding="E"?>', the version cut to 6 characters and the encoding to 7;
// a missing value gives an empty one.
AVATERA_API std::string speechXmlHeader(const std::string& version, const std::string& encoding);

// The text form of a speech element that the back-ends' node form hands to their text form:
// the declaration of the node's document (the version and encoding it declares, or the
// encoding chosen), then the node's own XML. Empty for a null node.
AVATERA_API std::string speechRequestText(const XERCES_CPP_NAMESPACE::DOMNode* node,
                                          SpeechTextEncoding encoding);

// The UTF-8 text form the audio-file and text back-ends read: a document that declares no
// version gets "1.0" (an empty version is refused by every XML reader).
AVATERA_API std::string speechRequestUtf8Text(const XERCES_CPP_NAMESPACE::DOMNode* node);
