/*
 * Checks the text built for a speech element: an XML declaration followed by the element as the
 * node writer spells it. The fixture parses small documents and hands out the element below the
 * root, which speechRequestText then turns into text. The header builder is also called alone, to
 * show its width limits.
 */
#include "speech/speech_request_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "gm/xml_utils.h"

namespace {

XERCES_CPP_NAMESPACE_USE

class SpeechRequestTextTest : public ::testing::Test {
 protected:
  // Xerces must be initialised before a parser is created.
  void SetUp() override { XMLPlatformUtils::Initialize(); }
  void TearDown() override {
    // The parsers and the documents they own have to be gone before Terminate, because Xerces
    // releases the memory manager they rely on.
    _parsers.clear();
    XMLPlatformUtils::Terminate();
  }

  // The first element below the root of the parsed text.
  const DOMElement* speechOf(const std::string& xml) {
    // The parser is kept because it owns the document: the returned element stays valid until
    // TearDown, even when later rows parse further texts.
    _parsers.push_back(std::make_unique<XercesDOMParser>());
    XercesDOMParser& parser = *_parsers.back();
    // The parser is restricted before it sees any text; doing so after the parse would have no
    // effect on it.
    xml_utils::xml_make_parser_safe(&parser);
    EXPECT_EQ(xml_utils::parse_xml_buffer(&parser, xml.c_str()), 0) << xml;
    DOMDocument* document = parser.getDocument();
    // A failed parse is recorded above without stopping the function, so a missing document or
    // root has to be caught here.
    if (!document || !document->getDocumentElement()) return nullptr;
    return static_cast<const DOMElement*>(
        xml_utils::getFirstChildElement(document->getDocumentElement()));
  }

 private:
  std::vector<std::unique_ptr<XercesDOMParser>> _parsers;
};

TEST_F(SpeechRequestTextTest, TheDeclarationNamesTheDocumentsOrTheChosenEncoding) {
  const std::string source = "<speech id=\"s1\">Hello <mark name=\"m1\"/>world</speech>";
  // As the node writer spells it.
  const std::string body = "<speech id=\"s1\">Hello <mark name=\"m1\" />world</speech>";
  struct Row {
    const char* name;
    std::string document;
    SpeechTextEncoding encoding;
    std::string text;
  };
  // Document takes over the encoding the document declares, while Utf8 overrides it. The version
  // comes from the document in both cases, so 1.1 survives the override. The encoding keeps at
  // most 7 characters: ISO-8859-1 becomes ISO-885.
  const std::vector<Row> rows = {
      {"no encoding declared, relay", "<?xml version=\"1.0\"?><act>" + source + "</act>",
       SpeechTextEncoding::Document, "<?xml version=\"1.0\" encoding=\"\"?>" + body},
      {"no encoding declared, audio file", "<?xml version=\"1.0\"?><act>" + source + "</act>",
       SpeechTextEncoding::Utf8, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body},
      // Nothing declared, nothing told.
      {"no declaration at all", "<act>" + source + "</act>", SpeechTextEncoding::Document,
       "<?xml version=\"\" encoding=\"\"?>" + body},
      {"long encoding cut to 7", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><act>" + source +
       "</act>", SpeechTextEncoding::Document, "<?xml version=\"1.0\" encoding=\"ISO-885\"?>" + body},
      {"chosen over the document's", "<?xml version=\"1.1\" encoding=\"ISO-8859-1\"?><act>" +
       source + "</act>", SpeechTextEncoding::Utf8,
       "<?xml version=\"1.1\" encoding=\"UTF-8\"?>" + body},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const DOMElement* speech = speechOf(row.document);
    // A null element would be accepted by the call below, so the assert makes a failed parse show
    // up as such.
    ASSERT_NE(speech, nullptr);
    EXPECT_EQ(speechRequestText(speech, row.encoding), row.text);
  }
  EXPECT_EQ(speechRequestText(nullptr, SpeechTextEncoding::Utf8), "");
}

TEST_F(SpeechRequestTextTest, VersionAndEncodingAreCutToTheirWidths) {
  // The version keeps 6 characters and the encoding 7: 1.0.12345 becomes 1.0.12, and windows-1252
  // becomes windows.
  EXPECT_EQ(speechXmlHeader("1.0.12345", "windows-1252"),
            "<?xml version=\"1.0.12\" encoding=\"windows\"?>");
  EXPECT_EQ(speechXmlHeader("", ""), "<?xml version=\"\" encoding=\"\"?>");
}

}  // namespace
