/*
 * Compares the Python text that attributes write to recreate themselves, first with exact strings
 * and then by running it in an interpreter. An attribute's write() gives a creation call on obj,
 * followed by calls on attr that restore the default and, for strings, the valid values; the
 * info's write() gives a separate list of quoted items. The helpers for comment text and
 * identifiers are checked directly. The round-trip tests send scripts to a Python harness and
 * compare its output lines, in which texts travel as hex.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gm/action_attribute.h"
#include "gm/av_attribute_info.h"
#include "gm/av_attribute_script.h"
#include "gm/av_object.h"
#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/gm_mat.h"
#include "gm/gm_vec.h"
#include "gm/int_attribute.h"
#include "gm/matrix_attribute.h"
#include "gm/string_attribute.h"
#include "gm/vec3_attribute.h"
#include "support/python_harness.h"

namespace {

struct ScriptCase {
  std::string label;
  std::function<AvAttribute*(AvObject&)> make;
  std::string expected;
};

// Builds sixteen setData lines row by row, with 1 on the diagonal and 0 elsewhere. Whole numbers
// are written without a decimal point, as in a written matrix.
std::string identityLines(const std::string& variable) {
  std::string text;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      text += variable + ".setData(" + std::to_string(row) + ", " + std::to_string(column) +
              ", " + (row == column ? "1" : "0") + ")\n";
    }
  }
  return text;
}

TEST(AvAttributeScriptTest, OrdinaryAttributesWriteTheirScriptText) {
  std::string translatedDefault = identityLines("defMat");
  // The searched text is 23 characters long, so the replacement leaves the line end in place. Only
  // row 3, column 0 changes, from 0 to 2.5; another search text would need another length.
  translatedDefault.replace(translatedDefault.find("defMat.setData(3, 0, 0)"), 23,
                            "defMat.setData(3, 0, 2.5)");
  const std::vector<ScriptCase> cases = {
      {"bool observed in a named group",
       [](AvObject& o) { return o.createBoolAttribute("flag", true, true, "Display", 100); },
       "attr = obj.createBoolAttribute(\"flag\", True, True, \"Display\", 100, False, False, "
       "False, \"\")\nattr.setDefaultValue(True)\n"},
      {"int in the empty group",
       [](AvObject& o) {
         IntAttribute* a = o.createIntAttribute("count", 7);
         a->setDefaultValue(-3);
         return a;
       },
       "attr = obj.createIntAttribute(\"count\", 7, False, \"\", 0, False, False, False, "
       "\"\")\nattr.setDefaultValue(-3)\n"},
      {"int with every flag and a description",
       [](AvObject& o) {
         return o.createIntAttribute("steps", 2, false, "Gait", -2, true, true, true,
                                     "Number of steps");
       },
       "attr = obj.createIntAttribute(\"steps\", 2, False, \"Gait\", -2, True, True, True, "
       "\"Number of steps\")\nattr.setDefaultValue(2)\n"},
      {"double in six significant digits",
       [](AvObject& o) {
         // 0.01 is written as it stands, while 1234567 needs seven digits and is rounded to
         // 1.23457e+06, so this script doesn't bring back the exact number.
         DoubleAttribute* a = o.createDoubleAttribute("scale", 0.01, true);
         a->setDefaultValue(1234567.0);
         return a;
       },
       "attr = obj.createDoubleAttribute(\"scale\", 0.01, True, \"\", 0, False, False, False, "
       "\"\")\nattr.setDefaultValue(1.23457e+06)\n"},
      {"string with valid values",
       [](AvObject& o) {
         // The valid values are rebuilt through a StringVec, one append per entry in stored order.
         // The creation call has two spaces after the name, and since the comparison is exact,
         // that spacing counts.
         StringAttribute* a = o.createStringAttribute("mode", "walk", false, "Motion");
         a->setValidValues({"walk", "run"});
         return a;
       },
       "attr = obj.createStringAttribute(\"mode\",  \"walk\", False, \"Motion\", 0, False, "
       "False, False, \"\")\nattr.setDefaultValue(\"walk\")\nvalidValues = StringVec()\n"
       "validValues.append(\"walk\")\nvalidValues.append(\"run\")\n"
       "attr.setValidValues(validValues)\n"},
      {"empty string without valid values",
       [](AvObject& o) { return o.createStringAttribute("empty", ""); },
       "attr = obj.createStringAttribute(\"empty\",  \"\", False, \"\", 0, False, False, False, "
       "\"\")\nattr.setDefaultValue(\"\")\nvalidValues = StringVec()\n"
       "attr.setValidValues(validValues)\n"},
      {"vector",
       [](AvObject& o) {
         Vec3Attribute* a = o.createVec3Attribute("offset", 1, 2.5f, -3);
         a->setDefaultValue(GmVec(0.5f, 0, -0.25f));
         return a;
       },
       "attr = obj.createVec3Attribute(\"offset\",  1, 2.5, -3, False, \"\", 0, False, False, "
       "False, \"\")\nvec = GmVec()\nvec.setData(0, 0.5)\nvec.setData(1, 0)\n"
       "vec.setData(2, -0.25)\nattr.setDefaultValue(vec)\n"},
      {"action",
       [](AvObject& o) { return o.createActionAttribute("reset", true, "Commands", 4); },
       "attr = obj.createActionAttribute(\"reset\",  True, \"Commands\", 4, False, False, "
       "False, \"\")\n"},
      {"matrix",
       [](AvObject& o) {
         // The value is built in mat before the creation call that uses it and is set again by
         // setValue afterwards. The default gets a second matrix, defMat, so its entries don't
         // disturb mat.
         MatrixAttribute* a = o.createMatrixAttribute("pose", GmMat());
         GmMat translated;
         translated.setData(3, 0, 2.5f);
         a->setDefaultValue(translated);
         return a;
       },
       "mat = GmMat()\n" + identityLines("mat") +
           "attr = obj.createMatrixAttribute(\"pose\", mat, False, \"\", 0, False, False, "
           "False, \"\")\nattr.setValue(mat)\ndefMat = GmMat()\n" + translatedDefault +
           "attr.setDefaultValue(defMat)\n"},
  };
  for (const ScriptCase& c : cases) {
    AvObject owner;
    EXPECT_EQ(c.make(owner)->write(), c.expected) << c.label;
  }
}

TEST(AvAttributeScriptTest, BaseAndUnownedAttributes) {
  EXPECT_EQ(AvAttribute("plain").write(), "");
  // Without an owner there is nobody to observe it.
  IntAttribute loose("loose", 1, 0, 9);
  // The constructor's 0 and 9 are the range, which doesn't appear in the text; the default written
  // is 0, not the value 1.
  EXPECT_EQ(loose.write(),
            "attr = obj.createIntAttribute(\"loose\", 1, False, \"\", 0, False, False, False, "
            "\"\")\nattr.setDefaultValue(0)\n");
}

TEST(AvAttributeScriptTest, InfoListsOnlyTheItemsThatApply) {
  struct Row {
    bool readOnly, hidden, locked;
    int priority;
    std::string expected;
  };
  // A false flag and a priority of 0 are left out, while -1 is written, so the test is for
  // non-zero and not for positive. The name is followed by a comma and a space even if nothing
  // comes after it; later items carry the separator between them.
  const std::vector<Row> rows = {
      {false, false, false, 0, "\"attrinfo\", \"speed\", "},
      {false, false, true, 0, "\"attrinfo\", \"speed\", \"locked\", \"true\""},
      {false, false, true, 3, "\"attrinfo\", \"speed\", \"locked\", \"true\", \"priority\", 3"},
      {true, true, true, -1,
       "\"attrinfo\", \"speed\", \"readonly\", \"true\", \"hidden\", \"true\", \"locked\", "
       "\"true\", \"priority\", -1"},
  };
  for (const Row& row : rows) {
    DoubleAttribute attribute("speed", 0, 0, 1);
    AvAttributeInfo* info = attribute.getAttributeInfo();
    info->setReadOnly(row.readOnly);
    info->setHidden(row.hidden);
    info->setLocked(row.locked);
    info->setPriority(row.priority);
    EXPECT_EQ(info->write(), row.expected);
  }
}

TEST(AvAttributeScriptTest, HostileTextIsEscaped) {
  AvObject owner;
  // The text fields carry characters that would end or split the quoted literal if copied raw: a
  // quote, a backslash, a line feed, a carriage return. The control character 0x01 has no short
  // form and comes out as \x01.
  StringAttribute* attribute = owner.createStringAttribute(
      "a\"b\\c\nd", "x\", True)\nPWNED = 1\n#", false, "g\rroup", 0, false, false, false,
      "tab\there\x01");
  EXPECT_EQ(attribute->write(),
            "attr = obj.createStringAttribute(\"a\\\"b\\\\c\\nd\",  "
            "\"x\\\", True)\\nPWNED = 1\\n#\", False, \"g\\rroup\", 0, False, False, False, "
            "\"tab\\there\\x01\")\n"
            "attr.setDefaultValue(\"x\\\", True)\\nPWNED = 1\\n#\")\n"
            "validValues = StringVec()\nattr.setValidValues(validValues)\n");
  EXPECT_EQ(attribute->getAttributeInfo()->write(), "\"attrinfo\", \"a\\\"b\\\\c\\nd\", ");
}

TEST(AvAttributeScriptTest, NonFiniteNumbersAreWrittenSoTheyReadBack) {
  const double inf = std::numeric_limits<double>::infinity();
  AvObject owner;
  DoubleAttribute* d = owner.createDoubleAttribute("d", 0.0);
  // NaN goes through the range check unchanged, so write() meets a real NaN. A bare nan or inf
  // isn't a Python literal, hence the float('...') form.
  d->setValue(std::numeric_limits<double>::quiet_NaN());
  d->setDefaultValue(inf);
  EXPECT_EQ(d->write(),
            "attr = obj.createDoubleAttribute(\"d\", float('nan'), False, \"\", 0, False, "
            "False, False, \"\")\nattr.setDefaultValue(float('inf'))\n");
  Vec3Attribute* v = owner.createVec3Attribute("v", -static_cast<float>(inf), 0, 1);
  EXPECT_NE(v->write().find("createVec3Attribute(\"v\",  float('-inf'), 0, 1, False"),
            std::string::npos);
}

TEST(AvAttributeScriptTest, CommentTextStaysOnItsLine) {
  EXPECT_EQ(avScriptComment("walk"), "walk");
  // An escaped line feed keeps the whole text in the comment; a raw one would make PWNED = 1 a
  // statement of the script.
  EXPECT_EQ(avScriptComment("a\nPWNED = 1\r\tb\x01"), "a\\nPWNED = 1\\r\\tb\\x01");
  // Quotes and backslashes mean nothing in a comment and stay as they are.
  EXPECT_EQ(avScriptComment("say \"hi\" \\"), "say \"hi\" \\");
  // UTF-8 passes; a byte of no character would make the whole script unreadable.
  EXPECT_EQ(avScriptComment("Gr\xc3\xbc\xc3\x9f \xff\xc3"), "Gr\xc3\xbc\xc3\x9f \\xff\\xc3");
}

TEST(AvAttributeScriptTest, IdentifiersHoldOnlyNameCharacters) {
  // Each byte that can't stand in a name turns into one underscore, so the two bytes c3 a9 give
  // two. A leading digit is kept and gets an underscore in front. Empty text stays empty, so a
  // caller that needs a usable name must handle that case.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"walk_State", "walk_State"}, {"a b-c\nd", "a_b_c_d"}, {"2step", "_2step"},
      {"x = 1#", "x___1_"},        {"\xc3\xa9", "__"},     {"", ""},
  };
  for (const auto& [text, name] : rows) EXPECT_EQ(avScriptIdentifier(text), name) << text;
}

// Running the text through the interpreter: every text must come back byte for byte, numbers
// must read back, and no statement of its own may be smuggled in.
class AttributeScriptRoundTripTest : public ::testing::Test {
 protected:
  // Hex keeps line breaks and invalid bytes out of the harness's line-based output, so texts can
  // be compared byte for byte.
  static std::string hex(const std::string& text) { return python_hex(text); }

  // The harness's output lines, or an empty list when the interpreter failed.
  static std::vector<std::string> run(const std::string& script, int* status) {
    return run_python_harness("gm/attribute_script_harness.py", script, status);
  }

  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so a machine without the interpreter
    // reports a skip and not a failure.
    if (!python_available()) GTEST_SKIP() << "no /usr/bin/python3";
  }
};

TEST_F(AttributeScriptRoundTripTest, HostileTextsComeBackUnchanged) {
  const std::vector<std::string> hostile = {
      "x\", True)\nPWNED = 1\n#",
      "ends in a backslash\\",
      "quote\"inside and 'single'",
      "line\r\nbreak",
      "tab\tand\x01\x7f control",
      "\"\"\" triple '''",
      "Gr\xc3\xbc\xc3\x9f" "e \xe2\x98\x83 \xf0\x9f\x98\x80",
      "",
      // Bytes that are no UTF-8: a lone 0xff, a stray continuation, a sequence cut short, an
      // overlong form, an encoded surrogate, past U+10FFFF.
      "name\xff", "\x80x", "cut \xe2\x98", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
  };
  for (const std::string& text : hostile) {
    SCOPED_TRACE(text);
    AvObject owner;
    // The same text fills name, value, group and description, so each place that quotes text is
    // tried in one script. The default gets an added "!" below, so that mixing it up with the
    // value would show.
    StringAttribute* s = owner.createStringAttribute(text, text, true, text, 1, false, true,
                                                     false, text);
    s->setDefaultValue(text + "!");
    s->setValidValues({text, "plain"});
    // The tail of the creation line: group, priority, the three flags, description. Numbers come
    // back as floats, hence 1.0 for priority 1.
    const std::string meta = " " + hex(text) + " n:1.0 b:False b:True b:False " + hex(text);
    int status = 0;
    std::vector<std::string> lines = run(s->write(), &status);
    EXPECT_EQ(status, 0);
    // The lists are compared whole, so an extra call, or a name after "globals ", fails the test.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "createStringAttribute " + hex(text) + " " + hex(text) + " b:True" +
                             meta,
                         "setDefaultValue " + hex(text + "!"),
                         "setValidValues l:" + hex(text) + "," + hex("plain"),
                         "globals ",
                     }));

    // An action has no value or default to restore, so its script yields a single creation line.
    // Its flags are the reverse of the string's.
    ActionAttribute* a = owner.createActionAttribute(text, false, text, 0, true, false, true,
                                                     text);
    lines = run(a->write(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "createActionAttribute " + hex(text) + " b:False " + hex(text) +
                             " n:0.0 b:True b:False b:True " + hex(text),
                         "globals ",
                     }));
  }
}

TEST_F(AttributeScriptRoundTripTest, EveryTypeRecreatesItsValues) {
  const double inf = std::numeric_limits<double>::infinity();
  AvObject owner;
  owner.createBoolAttribute("b", false, true, "g");
  owner.createIntAttribute("i", -42)->setDefaultValue(5);
  DoubleAttribute* d = owner.createDoubleAttribute("d", 0.5);
  // The result is compared as the printed text n:nan, so it doesn't matter that NaN is unequal to
  // itself.
  d->setValue(std::numeric_limits<double>::quiet_NaN());
  d->setDefaultValue(-inf);
  owner.createVec3Attribute("v", 1, static_cast<float>(inf), -2)
      ->setDefaultValue(GmVec(0.25f, 0, 3));
  GmMat value;
  // Entry (3, 1) is number 3 * 4 + 1 = 13, counted from 0, in the row-by-row list the harness
  // prints; the default's entry (0, 2) is number 2.
  value.setData(3, 1, 4);
  GmMat defaultValue;
  defaultValue.setData(0, 2, -1);
  owner.createMatrixAttribute("m", value)->setDefaultValue(defaultValue);

  std::string script;
  // The scripts are joined and run as one, each assigning attr anew before using it. Names come
  // back sorted as b, d, i, m, v, and that, not the order of creation, sets the order of the
  // expected lines.
  for (const std::string& name : owner.getAttributeNames()) {
    script += owner.getAttribute(name)->write();
  }
  const std::string meta = " " + hex("") + " n:0.0 b:False b:False b:False " + hex("");
  int status = 0;
  const std::vector<std::string> lines = run(script, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "createBoolAttribute " + hex("b") + " b:False b:True " + hex("g") +
                           " n:0.0 b:False b:False b:False " + hex(""),
                       "setDefaultValue b:False",
                       "createDoubleAttribute " + hex("d") + " n:nan b:False" + meta,
                       "setDefaultValue n:-inf",
                       "createIntAttribute " + hex("i") + " n:-42.0 b:False" + meta,
                       "setDefaultValue n:5.0",
                       "createMatrixAttribute " + hex("m") +
                           " m:1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,4.0,0.0,1.0"
                           " b:False" + meta,
                       "setValue m:1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,4.0,0.0,"
                       "1.0",
                       "setDefaultValue m:1.0,0.0,-1.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,"
                       "0.0,0.0,1.0",
                       "createVec3Attribute " + hex("v") + " n:1.0 n:inf n:-2.0 b:False" + meta,
                       "setDefaultValue v:0.25,0.0,3.0",
                       "globals ",
                   }));
}

}  // namespace
