/*
 * Checks a colour of four 8-bit channels: building it from integers and floats, choosing it by
 * name, blending it and reading it from text. Expected channels are given as integers to
 * expect_color, while whole colours are compared with ==. The conversions differ in rounding, and
 * the expected numbers depend on that.
 */
#include "gm/gm_color.h"

#include <gtest/gtest.h>

#include <vector>

#include "gm/gm_input.h"

namespace {

void expect_color(const GmColor& c, int r, int g, int b, int a) {
  EXPECT_EQ(c.r, r);
  EXPECT_EQ(c.g, g);
  EXPECT_EQ(c.b, b);
  EXPECT_EQ(c.a, a);
}

}  // namespace

TEST(GmColorTest, ConstructionKeepsLowBitsAndTruncatesFloats) {
  expect_color(GmColor(), 127, 127, 127, 255);
  // The low eight bits are kept: 266 is 256 + 10 and gives 10, and -1 gives 255.
  expect_color(GmColor(266, -1, 0, 255), 10, 255, 0, 255);
  expect_color(GmColor(1.0f, 0.5f, 0.0f, 1.0f), 255, 127, 0, 255);
  const float f[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  // Scaled by 255 and cut down: 0.1 gives 25.5 and so 25, 0.3 gives 76.5 and so 76.
  expect_color(GmColor(f), 25, 51, 76, 102);
  float back[4];
  GmColor::white.get(back);
  EXPECT_EQ(back[0], 1.0f);
  int ints[4];
  GmColor::darkgray.get(ints);
  EXPECT_EQ(ints[0], 64);
  EXPECT_EQ(ints[3], 255);
}

TEST(GmColorTest, SetByName) {
  struct Row {
    const char* name;
    GmColor expected;
  };
  const GmColor start(1, 2, 3, 4);
  // Names sharing a first letter are told apart by the third: "grey" has an e there like "green",
  // while "gray" has an a.
  const std::vector<Row> rows = {
      {"black", GmColor::black}, {"blue", GmColor::blue},     {"cyan", GmColor::cyan},
      {"grey", GmColor::green},  {"gray", GmColor::gray},     {"green", GmColor::green},
      {"magenta", GmColor::magenta}, {"red", GmColor::red},   {"white", GmColor::white},
      {"yellow", GmColor::yellow},
      {"darkgray", start},  // only the first letter counts: d is unknown
      {"b", GmColor::blue}, // too short for a third letter: read safely
      {"g", GmColor::gray}, {"", start}, {nullptr, start},
  };
  for (const Row& row : rows) {
    // Starting from a colour outside the named ones shows that an unknown, empty or null name
    // changes nothing.
    GmColor c = start;
    c.set(row.name);
    EXPECT_EQ(c, row.expected) << (row.name ? row.name : "(null)");
  }
}

TEST(GmColorTest, HueRampAndLerp) {
  expect_color(GmColor::interphue(0.0f), 0, 0, 255, 255);
  expect_color(GmColor::interphue(0.5f), 0, 255, 0, 255);
  expect_color(GmColor::interphue(1.0f), 255, 0, 0, 255);
  GmColor quarter = GmColor::interphue(0.25f);
  EXPECT_EQ(quarter.r, 0);
  EXPECT_GT(quarter.g, 0);
  EXPECT_GT(quarter.b, 0);
  // Blending rounds to nearest: halfway is 127.5 and gives 128, where the float constructor gives
  // 127.
  expect_color(GmColor::lerp(GmColor(0, 0, 0, 0), GmColor(255, 255, 255, 255), 0.5f), 128, 128, 128, 128);
  EXPECT_EQ(GmColor::lerp(GmColor::red, GmColor::blue, 0.0f), GmColor::red);
  EXPECT_EQ(GmColor::lerp(GmColor::red, GmColor::blue, 1.0f), GmColor::blue);
}

TEST(GmColorTest, ReadsFourIntegers) {
  GmInput in("10 20 30 40", 0);
  GmColor c;
  in >> c;
  expect_color(c, 10, 20, 30, 40);
}
