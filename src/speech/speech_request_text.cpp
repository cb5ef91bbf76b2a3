/*
 * Builds the text form of a speech node by putting an XML declaration, made from its document's
 * version and encoding, in front of the node's own XML; the UTF-8 form then patches an empty
 * version in that result.
 */
#include "speech/speech_request_text.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include "gm/xml_utils.h"

XERCES_CPP_NAMESPACE_USE

std::string speechXmlHeader(const std::string& version, const std::string& encoding) {
  // The relays read fixed-width fields.
  return "<?xml version=\"" + version.substr(0, 6) + "\" encoding=\"" + encoding.substr(0, 7) +
         "\"?>";
}

std::string speechRequestText(const DOMNode* node, SpeechTextEncoding encoding) {
  if (!node) return std::string();
  // A document node has a null owner document, so it stands for itself.
  const DOMDocument* document = node->getNodeType() == DOMNode::DOCUMENT_NODE
                                    ? static_cast<const DOMDocument*>(node)
                                    : node->getOwnerDocument();
  std::string version;
  std::string declared;
  if (document) {
    version = xml_utils::xml_translate_string(document->getXmlVersion());
    declared = xml_utils::xml_translate_string(document->getXmlEncoding());
  }
  std::string text =
      speechXmlHeader(version, encoding == SpeechTextEncoding::Utf8 ? "UTF-8" : declared);
  xml_utils::xml_node_to_string(node, text);
  return text;
}

std::string speechRequestUtf8Text(const DOMNode* node) {
  std::string text = speechRequestText(node, SpeechTextEncoding::Utf8);
  // The closing quote is part of the pattern, so only an empty version matches: "1.1" stays, and
  // the encoding after the match is kept.
  static const std::string kNoVersion = "<?xml version=\"\"";
  if (text.compare(0, kNoVersion.size(), kNoVersion) == 0)
    text.replace(0, kNoVersion.size(), "<?xml version=\"1.0\"");
  return text;
}
