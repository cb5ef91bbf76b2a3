/*
 * Checks reading XML into a Xerces DOM tree, taking typed values out of attributes, and writing a
 * tree back as text. Tests work on a parser made afresh by the fixture, and the nodes they look at
 * belong to the document that parser holds. parse_root passes its text to parseMessageXml, which
 * accepts either inline XML or a file name, and gives the root element or null. The writer tests
 * read their output back, mostly with a second parser so that both trees exist for the comparison.
 * Failures are expected as null, false or a count, usually together with a log line.
 */
#include "gm/xml_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include "gm/av_test_log_capture.h"
#include "gm/xml_escape.h"

XERCES_CPP_NAMESPACE_USE

namespace {

// Ends in a slash because file names are appended directly.
const std::string kXmlDir = std::string(AVATERA_TEST_DATA_DIR) + "/gm/xml/";

class XmlUtilsTest : public ::testing::Test {
 protected:
  // Xerces must be initialized before a parser is created and terminated after the last one is
  // gone, hence once around the whole suite.
  static void SetUpTestSuite() { XMLPlatformUtils::Initialize(); }
  static void TearDownTestSuite() { XMLPlatformUtils::Terminate(); }

  void SetUp() override { parser = std::make_unique<XercesDOMParser>(); }
  // Destroys the parser, and with it the documents it owns, while Xerces is still running.
  void TearDown() override { parser.reset(); }

  // Null means that parsing failed, so callers check the result before using it.
  DOMElement* parse_root(const std::string& text) {
    DOMDocument* doc = xml_utils::parseMessageXml(parser.get(), text.c_str());
    return doc ? doc->getDocumentElement() : nullptr;
  }

  static bool logged(const AvTestLogCapture& log, const std::string& text) {
    return std::any_of(log.lines.begin(), log.lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  std::unique_ptr<XercesDOMParser> parser;
};

TEST_F(XmlUtilsTest, EscapedTextReadsBackExactlyFromAttributesInEitherQuotesAndFromText) {
  // Raw tabs and line breaks in an attribute would be read back as spaces, and a raw carriage
  // return in text as a line feed. The samples therefore come back unchanged only if the escaper
  // writes such characters as references. Trying both quotes shows that one escaped form suits
  // either kind.
  for (const std::string& text : {std::string("plain"), std::string("a\"b'c"),
                                 std::string("<tag attr=\"x\"/>&amp;"), std::string("tab\there"),
                                 std::string("two\nlines\r\n"), std::string(" \xC3\xA9 ")}) {
    SCOPED_TRACE(text);
    std::string escaped;
    ASSERT_TRUE(xml_utils::xml_escape(text, escaped));
    for (const char quote : {'"', '\''}) {
      DOMElement* root = parse_root(std::string("<body posture=") + quote + escaped + quote +
                                    ">" + escaped + "</body>");
      ASSERT_NE(root, nullptr);
      std::string attribute;
      ASSERT_TRUE(xml_utils::xml_parse_string(&attribute, u"posture", root));
      EXPECT_EQ(attribute, text);
      EXPECT_EQ(xml_utils::xml_translate_string(root->getTextContent()), text);
    }
  }
  std::string escaped = "kept";
  // XML 1.0 has no way to write these control characters, even as references, so escaping fails
  // and leaves the output string as it was.
  EXPECT_FALSE(xml_utils::xml_escape(std::string("bell\x07"), escaped));
  // The explicit length of 4 keeps the NUL in the string; without it the string would end before
  // it.
  EXPECT_FALSE(xml_utils::xml_escape(std::string("nul\0", 4), escaped));
  EXPECT_EQ(escaped, "kept");
}

TEST_F(XmlUtilsTest, NarrowAndWideStrings) {
  // Narrowing keeps the low byte: 0x141 becomes 0x41, which is 'A'.
  EXPECT_EQ(xml_utils::narrow_string(std::wstring{L'a', static_cast<wchar_t>(0x141), L'z'}),
            std::string("aAz"));
  const std::wstring wide = xml_utils::wide_string(std::string("a\xE9"));
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_EQ(wide[0], L'a');
  // 0xE9 as a signed byte is -23, and -23 in 16 bits is 0xFFE9.
  EXPECT_EQ(static_cast<unsigned int>(wide[1]), 0xFFE9u);  // the byte taken as signed
}

TEST_F(XmlUtilsTest, TranslateAndDefaults) {
  std::string out = "keep";
  // A null source or a null target gives false, and the target keeps its value.
  EXPECT_FALSE(xml_utils::xml_translate(&out, nullptr));
  EXPECT_FALSE(xml_utils::xml_translate(nullptr, u"x"));
  EXPECT_EQ(out, "keep");
  EXPECT_TRUE(xml_utils::xml_translate(&out, u"h\u00e9llo"));
  EXPECT_EQ(out, "h\xC3\xA9llo");
  EXPECT_EQ(xml_utils::xml_translate_string(nullptr, "dflt"), "dflt");
  // The default replaces a null pointer but not an empty string.
  EXPECT_EQ(xml_utils::xml_translate_string(u"", "dflt"), "");
  EXPECT_EQ(xml_utils::xml_translate_wide(u"ab", ""), L"ab");
  EXPECT_DOUBLE_EQ(xml_utils::xml_translate_double(u"2.5e1", 0.0), 25.0);
  EXPECT_DOUBLE_EQ(xml_utils::xml_translate_double(nullptr, -1.0), -1.0);
  EXPECT_FLOAT_EQ(xml_utils::xml_translate_float(u"0.25", 0.0f), 0.25f);

  XMLCh* round = xml_utils::xml_translate_to_xmlch("h\xC3\xA9llo");
  ASSERT_NE(round, nullptr);
  EXPECT_EQ(xml_utils::xml_translate_string(round), "h\xC3\xA9llo");
  // The caller owns the converted string and must hand it back through Xerces.
  XMLString::release(&round);

  std::unique_ptr<char[]> ascii(xml_utils::xml_to_ascii(u"a\u00e9b"));
  // A character outside ASCII becomes 0x7F. The literal is split because "\x7Fb" would be read as
  // one longer hex escape.
  EXPECT_EQ(std::string(ascii.get()), "a\x7F" "b");
  // Null input still gives an allocated, empty string, which the caller frees with delete[].
  std::unique_ptr<char[]> empty(xml_utils::xml_to_ascii(nullptr));
  EXPECT_EQ(std::string(empty.get()), "");
}

TEST_F(XmlUtilsTest, TypedAttributeReaders) {
  const DOMElement* root = parse_root(kXmlDir + "attributes.xml");
  ASSERT_NE(root, nullptr);

  std::string name;
  EXPECT_TRUE(xml_utils::xml_parse_string(&name, u"name", root));
  EXPECT_EQ(name, "brad");
  double height = 0.0;
  EXPECT_TRUE(xml_utils::xml_parse_double(&height, u"height", root));
  EXPECT_DOUBLE_EQ(height, 1.85);

  struct IntRow {
    const char16_t* text;
    int expected;
  };
  // Belongs to the document but is not attached to the tree, so its attribute can be changed
  // without touching the parsed elements.
  DOMElement* scratch = root->getOwnerDocument()->createElement(u"scratch");
  // Numbers are cut towards zero, so -2.9 gives -2, and values beyond the int range stop at its
  // ends. Text that is no number still succeeds and gives 0.
  for (const IntRow& row : std::vector<IntRow>{{u"2.9", 2}, {u"-2.9", -2}, {u"7", 7},
                                               {u"1e12", 2147483647}, {u"-1e12", -2147483647 - 1},
                                               {u"abc", 0}}) {
    scratch->setAttribute(u"v", row.text);
    // Starts at 99 so that the 0 expected for "abc" must have been written by the reader.
    int value = 99;
    EXPECT_TRUE(xml_utils::xml_parse_int(&value, u"v", scratch));
    EXPECT_EQ(value, row.expected) << xml_utils::xml_translate_string(row.text);
  }

  struct FloatRow {
    const char16_t* attribute;
    int count;
    std::vector<float> values;
  };
  for (const FloatRow& row : std::vector<FloatRow>{{u"position", 3, {1.5f, -2.0f, 3.25f}},
                                                   {u"pair", 1, {4.0f}},
                                                   {u"name", 0, {}},
                                                   {u"missing", 0, {}}}) {
    // The reader is given no array size, so there is room for three floats. The -9 filling shows
    // that entries past the returned count are left alone.
    float f[3] = {-9.0f, -9.0f, -9.0f};
    ASSERT_EQ(xml_utils::xml_parse_float(f, row.attribute, root), row.count);
    for (int k = 0; k < row.count; k++) EXPECT_FLOAT_EQ(f[k], row.values[k]);
    for (int k = row.count; k < 3; k++) EXPECT_FLOAT_EQ(f[k], -9.0f);
  }
  scratch->setAttribute(u"v", u"1 2");
  float two[3] = {};
  EXPECT_EQ(xml_utils::xml_parse_float(two, u"v", scratch), 2);

  EXPECT_EQ(xml_utils::xml_parse_string_default(u"missing", root, "dflt"), "dflt");
  EXPECT_EQ(xml_utils::xml_parse_string_default(u"name", root, "dflt"), "brad");
  // A missing attribute gives the default, while a present one wins over it.
  EXPECT_FLOAT_EQ(xml_utils::xml_parse_float_default(u"missing", root, 0.5f), 0.5f);
  EXPECT_FLOAT_EQ(xml_utils::xml_parse_float_default(u"height", root, 0.5f), 1.85f);
}

TEST_F(XmlUtilsTest, EmptyAttributeFailsAndLogsOnlyWhenVerbose) {
  const DOMElement* root = parse_root(kXmlDir + "attributes.xml");
  ASSERT_NE(root, nullptr);
  std::string value = "keep";
  {
    // The inner scope ends this capture before the next one begins. Without the verbose flag an
    // empty attribute fails as quietly as a missing one.
    AvTestLogCapture log;
    EXPECT_FALSE(xml_utils::xml_parse_string(&value, u"empty", root, false));
    EXPECT_FALSE(xml_utils::xml_parse_string(&value, u"missing", root, false));
    EXPECT_TRUE(log.lines.empty());
  }
  AvTestLogCapture log;
  EXPECT_FALSE(xml_utils::xml_parse_string(&value, u"empty", root, true));
  EXPECT_EQ(value, "keep");
  // The message names both the attribute and the tag it was looked for on.
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "XML-ERR: att:'empty'; val:\"\"; tag:<character .../>\n"}));
}

TEST_F(XmlUtilsTest, NullArgumentsAreLoggedFailures) {
  AvTestLogCapture log;
  const DOMElement* root = parse_root("<a x=\"1\"/>");
  std::string s;
  double d = 0.0;
  int i = 0;
  EXPECT_FALSE(xml_utils::xml_parse_string(nullptr, u"x", root));
  EXPECT_FALSE(xml_utils::xml_parse_string(&s, nullptr, root));
  EXPECT_FALSE(xml_utils::xml_parse_string(&s, u"x", nullptr));
  EXPECT_FALSE(xml_utils::xml_parse_double(nullptr, u"x", root));
  EXPECT_FALSE(xml_utils::xml_parse_int(nullptr, u"x", root));
  EXPECT_EQ(xml_utils::xml_parse_float(nullptr, u"x", root), 0);
  // Valid calls add no log line, which the exact comparison below confirms.
  EXPECT_TRUE(xml_utils::xml_parse_double(&d, u"x", root));
  EXPECT_TRUE(xml_utils::xml_parse_int(&i, u"x", root));
  const std::vector<std::string> expected = {
      "xml_parse_string ERR: NULL str_p\n",
      "xml_parse_string ERR: NULL XMLCh attribute ptr\n",
      "xml_parse_string ERR: NULL DOMElement ptr\n",
      "xml_parse_double ERR: NULL d_p\n",
      "xml_parse_int ERR: NULL i_p\n",
      "xml_parse_float ERR: NULL f_arr\n",
  };
  EXPECT_EQ(log.lines, expected);
}

TEST_F(XmlUtilsTest, ChildElementWalkSkipsTextAndComments) {
  const DOMElement* root = parse_root(kXmlDir + "attributes.xml");
  ASSERT_NE(root, nullptr);
  std::vector<std::string> names;
  for (DOMNode* n = xml_utils::getFirstChildElement(root); n; n = xml_utils::getNextElement(n)) {
    // The cast is valid because the walk stops at elements and passes over the text and comments
    // between them.
    names.push_back(xml_utils::xml_parse_string_default(u"name", static_cast<DOMElement*>(n), ""));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"base", "spine"}));
  // "base" has no child elements, so the result is null, as it is for a null parent.
  EXPECT_EQ(xml_utils::getFirstChildElement(xml_utils::getFirstChildElement(root)), nullptr);
  EXPECT_EQ(xml_utils::getFirstChildElement(nullptr), nullptr);
}

TEST_F(XmlUtilsTest, NodeToStringWritesTreeAndEscapesMarkup) {
  struct Row {
    const char* xml;
    const char* expected;
    bool same_tree;  // comments and processing instructions are not written
  };
  // Quotes and apostrophes are escaped in attribute values but stay raw in text. CDATA sections
  // stay separate nodes, even empty ones, since merging them into text would change the tree.
  const std::vector<Row> rows = {
      {"<a/>", "<a />", true},
      {"<a x=\"1\"/>", "<a x=\"1\" />", true},
      {"<a>hi</a>", "<a>hi</a>", true},
      {"<a><b c=\"d\"/>t<e>f</e></a>", "<a><b c=\"d\" />t<e>f</e></a>", true},
      {"<a><!-- note --><?pi x?>t</a>", "<a>t</a>", false},
      {"<a v=\"&amp;&lt;&gt;&quot;&apos;\">&amp;&lt;&gt;\"'</a>",
       "<a v=\"&amp;&lt;&gt;&quot;&apos;\">&amp;&lt;&gt;\"'</a>", true},
      // Line breaks and tabs in values, and carriage returns anywhere, would not read back.
      {"<a v=\"x&#10;y&#9;z&#13;\">l1&#13;\nl2\tt</a>",
       "<a v=\"x&#10;y&#9;z&#13;\">l1&#13;\nl2\tt</a>", true},
      {"<a><![CDATA[x < y && z]]></a>", "<a><![CDATA[x < y && z]]></a>", true},
      {"<a>t<![CDATA[]]><b/><![CDATA[\"q\"]]></a>", "<a>t<![CDATA[]]><b /><![CDATA[\"q\"]]></a>",
       true},
      // An entity the document declares is written as its replacement (the tree read back has
      // its nodes in place of the reference).
      {"<!DOCTYPE a [<!ENTITY e \"x<b/>y\">]><a>1&e;2</a>", "<a>1x<b />y2</a>", false},
  };
  for (const Row& row : rows) {
    const DOMElement* root = parse_root(row.xml);
    ASSERT_NE(root, nullptr) << row.xml;
    // Text already in the string shows that the writer appends and does not overwrite.
    std::string out = "prefix:";
    xml_utils::xml_node_to_string(root, out);
    EXPECT_EQ(out, std::string("prefix:") + row.expected);
    if (!row.same_tree) continue;
    // The text parses back to an equal tree.
    XercesDOMParser reparser;
    // The offset of 7 skips "prefix:". The second parser leaves the first tree in place for the
    // comparison.
    const DOMElement* again = xml_utils::parseMessageXml(&reparser, out.c_str() + 7)
                                  ? reparser.getDocument()->getDocumentElement()
                                  : nullptr;
    ASSERT_NE(again, nullptr) << out;
    EXPECT_TRUE(again->isEqualNode(root)) << out;
  }
}

// A document read as XML 1.1 may hold control characters XML 1.0 cannot carry: a node holding
// one is written as a 1.1 document, with the characters (and NEL and U+2028, which 1.1 would
// read as line breaks) as references. Without one it stays 1.0, raw characters and all.
TEST_F(XmlUtilsTest, NodeToStringWritesXml11WhereTheTextNeedsIt) {
  struct Row {
    std::string xml;
    std::string expected;
  };
  const std::string declaration = "<?xml version=\"1.1\"?>";
  // References are not expanded inside CDATA, so the one in the third row is plain characters and
  // is written unchanged. The last row has nothing that 1.0 cannot hold, so the declaration is
  // dropped and both characters are written as raw UTF-8 bytes.
  const std::vector<Row> rows = {
      {declaration + "<character><a>x&#26;y</a></character>",
       declaration + "<character><a>x&#x1A;y</a></character>"},
      {declaration + "<m v=\"a&#1;b&#x85;c\"/>", declaration + "<m v=\"a&#x1;b&#x85;c\" />"},
      {declaration + "<a><![CDATA[x]]>&#7;<![CDATA[y&#x2028;]]></a>",
       declaration + "<a><![CDATA[x]]>&#x7;<![CDATA[y&#x2028;]]></a>"},
      {declaration + "<a>&#x85;&#x2028;t</a>", "<a>\xC2\x85\xE2\x80\xA8t</a>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.xml);
    const DOMElement* root = parse_root(row.xml);
    ASSERT_NE(root, nullptr);
    std::string out;
    xml_utils::xml_node_to_string(root, out);
    EXPECT_EQ(out, row.expected);
    XercesDOMParser reparser;
    DOMDocument* again = xml_utils::parseMessageXml(&reparser, out.c_str());
    ASSERT_NE(again, nullptr) << out;
    // Reading the output back shows that the chosen version and the references suit each other: a
    // raw NEL in a 1.1 document would come back as a line feed.
    EXPECT_TRUE(again->getDocumentElement()->isEqualNode(root)) << out;
  }
}

// CDATA text that a section cannot hold is written as escaped text, keeping every character.
TEST_F(XmlUtilsTest, NodeToStringKeepsCdataThatNoSectionHolds) {
  DOMElement* root = parse_root("<a/>");
  ASSERT_NE(root, nullptr);
  // "]]>" would end a section early, and a raw carriage return would be read back as a line feed.
  // Parsed input cannot easily produce such a node, so it is built by hand.
  const char16_t* text = u"x]]>y\rz";
  root->appendChild(root->getOwnerDocument()->createCDATASection(text));
  std::string out;
  xml_utils::xml_node_to_string(root, out);
  EXPECT_EQ(out, "<a>x]]&gt;y&#13;z</a>");
  const DOMElement* again = parse_root(out);
  ASSERT_NE(again, nullptr);
  // Compares with the local literal and not with the first tree, because parse_root has used the
  // same parser again. Zero means equal.
  EXPECT_EQ(XMLString::compareString(again->getTextContent(), text), 0);
}

// Nesting far deeper than a recursive writer's stack holds.
TEST_F(XmlUtilsTest, NodeToStringOfADeeplyNestedDocument) {
  const int depth = 100000;
  std::string xml;
  // A level takes 7 characters, 3 to open and 4 to close, so 8 per level leaves room for the text
  // in the middle.
  xml.reserve(size_t(depth) * 8);
  for (int i = 0; i < depth; i++) xml += "<a>";
  xml += "t";
  for (int i = 0; i < depth; i++) xml += "</a>";
  // Reading the text and writing it must both cope with the 100000 levels.
  const DOMElement* root = parse_root(xml);
  ASSERT_NE(root, nullptr);
  std::string out;
  xml_utils::xml_node_to_string(root, out);
  EXPECT_EQ(out, xml);
}

TEST_F(XmlUtilsTest, InlineAndFileMessages) {
  const DOMElement* inline_root = parse_root("<act><bml/></act>");
  ASSERT_NE(inline_root, nullptr);
  // Checked before the next parse, which uses the same parser.
  EXPECT_EQ(xml_utils::xml_translate_string(inline_root->getTagName()), "act");

  const DOMElement* file_root = parse_root(kXmlDir + "attributes.xml");
  ASSERT_NE(file_root, nullptr);
  EXPECT_EQ(xml_utils::xml_translate_string(file_root->getTagName()), "character");

  // Leading blanks make it a file name, and no such file exists.
  AvTestLogCapture log;
  EXPECT_EQ(xml_utils::parseMessageXml(parser.get(), "  <act/>"), nullptr);
  EXPECT_FALSE(log.lines.empty());
  // A null message or a null parser gives null and does not crash.
  EXPECT_EQ(xml_utils::parseMessageXml(parser.get(), nullptr), nullptr);
  EXPECT_EQ(xml_utils::parseMessageXml(nullptr, "<a/>"), nullptr);
}

TEST_F(XmlUtilsTest, MessageTextOnlyNeverOpensFiles) {
  AvTestLogCapture log;
  // This file exists and parseMessageXml can read it, so the refusal comes from the text-only
  // function and not from a missing file.
  EXPECT_EQ(xml_utils::parseMessageXmlText(parser.get(), (kXmlDir + "attributes.xml").c_str()),
            nullptr);
  EXPECT_TRUE(logged(log, "not XML text"));
  EXPECT_NE(xml_utils::parseMessageXmlText(parser.get(), "<a/>"), nullptr);
}

TEST_F(XmlUtilsTest, UrlIsNotFetched) {
  AvTestLogCapture log;
  // The address is the local machine, so even an attempted fetch would not leave it. The parse
  // ends like that of a file that cannot be opened.
  EXPECT_EQ(xml_utils::parseMessageXml(parser.get(), "http://127.0.0.1:9/remote.xml"), nullptr);
  EXPECT_TRUE(logged(log, "unable to open primary document entity"));
}

TEST_F(XmlUtilsTest, MalformedXmlGivesNullAndLogs) {
  // In order: a wrong closing tag, an unfinished tag, an unquoted value, a missing name and an
  // undeclared entity.
  for (const char* text : {"<a><b></a>", "<a", "<a x=1/>", "<>", "<a>&undefined;</a>"}) {
    // A new capture for each text, so that a message from an earlier one cannot satisfy the check.
    AvTestLogCapture log;
    EXPECT_EQ(xml_utils::parseMessageXml(parser.get(), text), nullptr) << text;
    EXPECT_TRUE(logged(log, "xml_utils::parseMessageXml(): ")) << text;
  }
  AvTestLogCapture log;
  EXPECT_EQ(xml_utils::parseMessageXml(parser.get(), "<a><b></a>"), nullptr);
  EXPECT_TRUE(logged(log, "Found 1 errors when parsing <a><b></a>."));
  EXPECT_TRUE(logged(log, "xml_utils::parseMessageXml(): 1 errors while parsing xml: "));
  // The return value is the number of errors. The parser has failed several times by now and still
  // reads good input.
  EXPECT_EQ(xml_utils::parse_xml_buffer(parser.get(), "<ok/>"), 0);
  EXPECT_EQ(xml_utils::parse_xml_buffer(parser.get(), "<bad"), 1);
}

// The written element tree followed by all character data, entity contents included.
std::string document_text(const DOMDocument* doc) {
  std::string out;
  if (!doc) return out;
  xml_utils::xml_node_to_string(doc->getDocumentElement(), out);
  // The two halves show different things: attribute defaults from a DTD would appear in the tags,
  // entity text in the character data.
  return out + "|" + xml_utils::xml_translate_string(doc->getDocumentElement()->getTextContent());
}

TEST_F(XmlUtilsTest, ExternalEntitiesAndDtdsAreNotLoaded) {
  // From a file: the DTD and the entity sit beside it.
  const DOMDocument* from_file =
      xml_utils::parseMessageXml(parser.get(), (kXmlDir + "external_entity.xml").c_str());
  ASSERT_NE(from_file, nullptr);
  EXPECT_EQ(document_text(from_file).find("LEAKED"), std::string::npos)
      << document_text(from_file);
  // The parse succeeds and the reference adds nothing, which leaves the two blanks that stood
  // around it.
  EXPECT_EQ(document_text(from_file), "<root kind=\"file\">before  after</root>|before  after");

  // Inline, with absolute paths and a URL.
  const std::string inline_text = "<!DOCTYPE root SYSTEM \"file://" + kXmlDir +
                                  "secret_defaults.dtd\" [<!ENTITY ext SYSTEM \"file://" +
                                  kXmlDir + "secret.txt\"><!ENTITY net SYSTEM " +
                                  "\"http://127.0.0.1:9/x\">]><root>&ext;&net;</root>";
  // A parser of its own keeps this parse apart from the document read from the file.
  XercesDOMParser second;
  const DOMDocument* from_text = xml_utils::parseMessageXml(&second, inline_text.c_str());
  ASSERT_NE(from_text, nullptr);
  // Neither the local file nor the URL adds text, and no default attribute appears on the root.
  EXPECT_EQ(document_text(from_text), "<root></root>|");
}

TEST_F(XmlUtilsTest, EntityExpansionIsBounded) {
  // a0 holds 10 characters, and each further entity refers ten times to the one before: a1 stands
  // for 100 characters and a9 for 10,000,000,000. The input itself stays tiny, so a limit on its
  // length would not catch it.
  std::string bomb = "<!DOCTYPE r [<!ENTITY a0 \"xxxxxxxxxx\">";
  for (int k = 1; k <= 9; k++) {
    bomb += "<!ENTITY a" + std::to_string(k) + " \"";
    for (int j = 0; j < 10; j++) bomb += "&a" + std::to_string(k - 1) + ";";
    bomb += "\">";
  }
  bomb += "]><r>&a9;</r>";
  AvTestLogCapture log;
  EXPECT_EQ(xml_utils::parseMessageXml(parser.get(), bomb.c_str()), nullptr);
  // The parse must stop because of the number of expansions and not because of some other error in
  // the text.
  EXPECT_TRUE(logged(log, "entity expansions"));
}

}  // namespace
