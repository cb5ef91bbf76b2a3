// The XML utilities on a message text: every typed attribute reader on every element, the
// element walks and transcoders, then the serialiser, whose text must parse back to the same
// data (element names, attributes, and text with entity references expanded; comments and
// processing instructions carry no data).
#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "gm/xml_utils.h"

XERCES_CPP_NAMESPACE_USE

namespace {

void exerciseAttributes(const DOMElement* element) {
  const DOMNamedNodeMap* attributes = element->getAttributes();
  for (XMLSize_t i = 0; attributes && i < attributes->getLength(); ++i) {
    const DOMNode* attribute = attributes->item(i);
    const XMLCh* name = attribute->getNodeName();
    std::string text;
    double number = 0.0;
    int whole = 0;
    float three[3];
    xml_utils::xml_parse_string(&text, name, element);
    xml_utils::xml_parse_double(&number, name, element);
    xml_utils::xml_parse_int(&whole, name, element);
    xml_utils::xml_parse_float(three, name, element);
    xml_utils::xml_parse_float_default(name, element, 1.0f);
    xml_utils::xml_translate_wide(attribute->getNodeValue());
    std::unique_ptr<char[]> ascii(xml_utils::xml_to_ascii(attribute->getNodeValue()));
    const std::string value = xml_utils::xml_translate_string(attribute->getNodeValue());
    xml_utils::narrow_string(xml_utils::wide_string(value));
    // Text that came out of the parser is valid UTF-8 and must transcode back unchanged.
    XMLCh* back = xml_utils::xml_translate_to_xmlch(value);
    if (!back || XMLString::compareString(back, attribute->getNodeValue()) != 0)
      fuzzFail("attribute text does not transcode back", value);
    XMLString::release(&back);
  }
}

// Walks the elements without recursion: documents may nest deeper than a stack frame allows.
void exerciseElements(const DOMElement* root) {
  std::vector<const DOMNode*> pending = {root};
  while (!pending.empty()) {
    const DOMNode* node = pending.back();
    pending.pop_back();
    exerciseAttributes(static_cast<const DOMElement*>(node));
    for (const DOMNode* child = xml_utils::getFirstChildElement(node); child;
         child = xml_utils::getNextElement(child))
      pending.push_back(child);
  }
}

void appendField(std::string& out, char kind, const std::string& text) {
  out += kind;
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

// The data of a tree as text: elements with their attributes sorted by name, and runs of text
// (text, CDATA and the content of entity references) merged, so two trees with the same data
// give the same text. Without recursion, like the walk above.
std::string dataOf(const DOMNode* root) {
  std::string out;
  std::string text;
  auto flushText = [&] {
    if (!text.empty()) appendField(out, 't', text);
    text.clear();
  };
  // A null entry closes the element below it.
  std::vector<const DOMNode*> pending = {root};
  while (!pending.empty()) {
    const DOMNode* node = pending.back();
    pending.pop_back();
    if (!node) {
      flushText();
      out += ')';
      continue;
    }
    switch (node->getNodeType()) {
      case DOMNode::TEXT_NODE:
      case DOMNode::CDATA_SECTION_NODE:
        text += xml_utils::xml_translate_string(node->getNodeValue());
        continue;
      case DOMNode::ELEMENT_NODE: {
        flushText();
        appendField(out, 'e', xml_utils::xml_translate_string(node->getNodeName()));
        std::vector<std::pair<std::string, std::string>> attributes;
        const DOMNamedNodeMap* map = node->getAttributes();
        for (XMLSize_t i = 0; map && i < map->getLength(); ++i)
          attributes.emplace_back(xml_utils::xml_translate_string(map->item(i)->getNodeName()),
                                  xml_utils::xml_translate_string(map->item(i)->getNodeValue()));
        std::sort(attributes.begin(), attributes.end());
        for (const auto& attribute : attributes) {
          appendField(out, 'a', attribute.first);
          appendField(out, 'v', attribute.second);
        }
        out += '(';
        pending.push_back(nullptr);
        break;
      }
      case DOMNode::ENTITY_REFERENCE_NODE:
        break;
      default:
        continue;
    }
    std::vector<const DOMNode*> children;
    for (const DOMNode* child = node->getFirstChild(); child; child = child->getNextSibling())
      children.push_back(child);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  flushText();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  XMLPlatformUtils::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzText(data, size);
  XercesDOMParser parser;
  DOMDocument* document = xml_utils::parseMessageXmlText(&parser, text.c_str());
  const DOMElement* root = document ? document->getDocumentElement() : nullptr;
  if (!root) return 0;
  exerciseElements(root);

  std::string written;
  xml_utils::xml_node_to_string(root, written);
  XercesDOMParser reparser;
  DOMDocument* again = xml_utils::parseMessageXmlText(&reparser, written.c_str());
  const DOMElement* againRoot = again ? again->getDocumentElement() : nullptr;
  if (!againRoot) fuzzFail("the serialised text does not parse", written);
  if (dataOf(againRoot) != dataOf(root))
    fuzzFail("the serialised text parses to other data", written);
  return 0;
}
