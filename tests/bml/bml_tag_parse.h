#pragma once

#include <gtest/gtest.h>

#include <string>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include "bml/bml_processor.h"
#include "bml/bml_request.h"
#include "gm/xml_utils.h"
#include "scene/av_character.h"

// Runs one tag parser on the element of the text, as a block of the character would: a fresh
// request of the processor with the id, sync points read from the element. The clean-up step
// runs just before the parse (to clear a log, say).
template <class Parse, class BeforeParse>
auto parseTagOf(BML::Processor& processor, AvCharacter* who, const std::string& id,
                const std::string& xml, Parse parse, BeforeParse beforeParse)
    -> decltype(parse(nullptr, std::string(), BML::BehaviorSyncPoints(), false,
                      BML::BmlRequestPtr())) {
  BML::BmlRequestPtr block = processor.createBmlRequest(
      who, who->getName(), BML::Processor::buildRequestKey(who, id), id, nullptr);
  xercesc::XercesDOMParser* parser = processor.getXMLParser();
  xercesc::DOMDocument* doc = xml_utils::parseMessageXmlText(parser, xml.c_str());
  EXPECT_NE(doc, nullptr) << xml;
  if (!doc) return nullptr;
  BML::BehaviorSyncPoints points;
  points.parseStandardSyncPoints(doc->getDocumentElement(), "tag", block);
  beforeParse();
  auto result = parse(doc->getDocumentElement(), "tag", points, false, block);
  parser->resetDocumentPool();
  return result;
}
