// The toolkit's number readers and writers under a host locale whose decimal mark is a comma:
// every text must read and write exactly as in the "C" locale.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "gm/decimal_comma_locale.h"
#include "gm/double_attribute.h"
#include "gm/gm_input.h"
#include "gm/gm_mat.h"
#include "gm/gm_model.h"
#include "gm/gm_number_text.h"
#include "gm/gm_output.h"
#include "gm/gm_quat.h"
#include "gm/gm_string.h"
#include "gm/gm_vec.h"
#include "gm/int_attribute.h"
#include "gm/kcom_utils.h"
#include "gm/av_object.h"
#include "gm/vec3_attribute.h"
#include "gm/xml_utils.h"

namespace {

// Goes from single formatting and parsing calls to a GmOutput text read back by GmInput, then to
// GmString, quaternions and matrices. The locale object has to live through the whole test, since
// its destructor returns the process to "C".
TEST(DecimalCommaLocale, ToolkitNumbersReadAndWriteAsInTheCLocale) {
  DecimalCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << locale.why();
  // The switch took: the C library itself now writes a comma.
  char native[32];
  // Without this check the expectations below could pass simply because no comma was in force.
  std::snprintf(native, sizeof native, "%.1f", 1.5);
  ASSERT_STREQ(native, "1,5");

  char buf[64];
  gm_snprintf(buf, sizeof buf, "%.3f %g %e", 1.5, 0.25, 1e-3);
  EXPECT_STREQ(buf, "1.500 0.25 1.000000e-03");
  double d = 0;
  EXPECT_TRUE(gm_parse_number("-2.5e-3", d));
  EXPECT_EQ(d, -2.5e-3);
  EXPECT_EQ(gm_atof(" 1.75"), 1.75);
  EXPECT_EQ(kcom::Format("%.2f|%g", 1.5, 2.5), "1.50|2.5");
  EXPECT_FLOAT_EQ(kcom::ToFloat("0.5"), 0.5f);
  EXPECT_EQ(kcom::ToDouble("1e-2"), 0.01);

  // Written by GmOutput in each number format, read back by GmInput.
  GmString text;
  {
    GmOutput out(text);
    out << 1.5f << ' ' << 2.25 << ' ' << 1000 << ' ';
    // With "i" the float comes out with six decimals, 0.125000, where the earlier 1.5f was written
    // as 1.5.
    out.fmt_float("i");
    out << 0.125f << ' ';
    // 3.0625 needs exactly four decimals, so this format loses nothing and the value can be
    // compared for equality after reading.
    out.fmt_double("%.4f");
    out << 3.0625 << ' ';
    // The %g gives 1e-07, so the reader also has to take an exponent.
    out.putf("%f %g ", 0.5, 1e-7);
    out << GmVec(1.5f, -2.5f, 0.75f) << ' ';
  }
  EXPECT_STREQ(text, "1.5 2.25 1000 0.125000 3.0625 0.500000 1e-07 1.500000 -2.500000 0.750000 ");
  // The text carries no labels: the reads must follow the order and types of the writes above.
  GmInput in(text, 0);
  float f = 0;
  double x = 0;
  int i = 0;
  in >> f;
  EXPECT_EQ(f, 1.5f);
  in >> x;
  EXPECT_EQ(x, 2.25);
  in >> i;
  EXPECT_EQ(i, 1000);
  in >> f;
  EXPECT_EQ(f, 0.125f);
  in >> x;
  EXPECT_EQ(x, 3.0625);
  in >> x;
  EXPECT_EQ(x, 0.5);
  in >> x;
  EXPECT_EQ(x, 1e-7);
  GmVec v;
  in >> v;
  EXPECT_EQ(v, GmVec(1.5f, -2.5f, 0.75f));

  GmString s;
  s << 2.5;
  // GmString writes a double with six decimals, while GmOutput wrote 2.25 without trailing zeros.
  EXPECT_STREQ(s, "2.500000");
  s.setf("%.1f", 0.5);
  EXPECT_STREQ(s, "0.5");
  EXPECT_EQ(GmString("4.25").atod(), 4.25);
  EXPECT_EQ(GmString("-0.5").atof(), -0.5f);

  // Quaternions and matrices in their text forms.
  GmString shapes;
  const GmQuat q(GmVec(0, 0, 1), 0.5f);
  GmMat m;
  m.setData(3, 0, 2.5f);
  {
    GmOutput out(shapes);
    out << q << ' ' << m;
  }
  GmInput shapesIn(shapes, 0);
  GmQuat q2;
  GmMat m2;
  shapesIn >> q2 >> m2;
  // The quaternion's parts get rounded in the text, hence the tolerance; 2.5 has a short exact
  // form and must come back equal.
  EXPECT_NEAR(q2.w, q.w, 1e-5f);
  EXPECT_NEAR(q2.z, q.z, 1e-5f);
  EXPECT_EQ(m2.getData(3, 0), 2.5f);
}

TEST(DecimalCommaLocale, AttributeScriptsAndXmlNumbers) {
  DecimalCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << locale.why();

  AvObject owner;
  DoubleAttribute* d = owner.createDoubleAttribute("d", 0.5);
  d->setDefaultValue(1.25);
  // The creation call carries the current value 0.5 and a second line the changed default 1.25, so
  // both numbers are checked for a decimal point.
  EXPECT_EQ(d->write(),
            "attr = obj.createDoubleAttribute(\"d\", 0.5, False, \"\", 0, False, False, False, "
            "\"\")\nattr.setDefaultValue(1.25)\n");
  // No digit grouping either: the C++ locale would write 1000000 as "1.000.000".
  IntAttribute* n = owner.createIntAttribute("n", 1000000);
  EXPECT_NE(n->write().find("createIntAttribute(\"n\", 1000000,"), std::string::npos) << n->write();
  Vec3Attribute* v = owner.createVec3Attribute("v", 1.5f, 0, 0);
  EXPECT_NE(v->write().find("(\"v\",  1.5, 0, 0,"), std::string::npos) << v->write();

  // Xerces must be initialized before the parser is made, and the parser must be gone before
  // Terminate; the inner block sees to that.
  xercesc::XMLPlatformUtils::Initialize();
  {
    auto parser = std::make_unique<xercesc::XercesDOMParser>();
    const xercesc::DOMDocument* doc =
        xml_utils::parseMessageXml(parser.get(), "<a d=\"2.75\" v=\"1.5 -0.25 3e2\" i=\"7.9\"/>");
    ASSERT_NE(doc, nullptr);
    const xercesc::DOMElement* root = doc->getDocumentElement();
    double value = 0;
    EXPECT_TRUE(xml_utils::xml_parse_double(&value, u"d", root));
    EXPECT_EQ(value, 2.75);
    float three[3] = {0, 0, 0};
    // The result is the number of values read from the list; the third, 3e2, is 300.
    EXPECT_EQ(xml_utils::xml_parse_float(three, u"v", root), 3);
    EXPECT_EQ(three[0], 1.5f);
    EXPECT_EQ(three[1], -0.25f);
    EXPECT_EQ(three[2], 300.0f);
    int whole = 0;
    EXPECT_TRUE(xml_utils::xml_parse_int(&whole, u"i", root));
    // The fraction is cut off, not rounded: 7.9 gives 7.
    EXPECT_EQ(whole, 7);
    EXPECT_EQ(xml_utils::xml_translate_double(root->getAttribute(u"d"), 0.0), 2.75);
  }
  xercesc::XMLPlatformUtils::Terminate();
}

}  // namespace

TEST(DecimalCommaLocale, MeshFilesReadAndWriteAsInTheCLocale) {
  DecimalCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << locale.why();
  const ScratchDir dir("decimal_comma_mesh");
  const std::string obj = dir.file("m.obj");
  // The numbers sit inside a string literal, so the stream's own comma formatting does not touch
  // them. The temporary stream closes at the end of this statement, which puts the whole file on
  // disk before the import.
  std::ofstream(obj) << "v 0.5 1.25 -2.5e-1\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  GmModel m;
  ASSERT_TRUE(m.import_obj(obj.c_str()));
  EXPECT_EQ(m.vertices[0], GmVec(0.5f, 1.25f, -0.25f));
  GmString text;
  GmOutput out(text);
  m.save(out);
  EXPECT_NE(std::string((const char*)text).find("0.5 1.25 -0.25\n"), std::string::npos) << (const char*)text;
  GmInput in((const char*)text, 0);
  GmModel back;
  ASSERT_TRUE(back.load(in));
  // The coordinates used are exact in binary and short in decimal, so writing and reading them
  // back must give equal vertices, not just close ones.
  EXPECT_EQ(back.vertices, m.vertices);
}
