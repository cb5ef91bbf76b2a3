/*
 * Checks the forms a viseme record can take and how its curve data is read. The constructors are
 * told apart by the mode flags they set. One table covers the duration taken from curve text,
 * another the copying of float curves, and both compare the log output as well as the values.
 */
#include "speech/viseme_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"

namespace {

enum class Form { Plain, Trapezoid, CurveText, FloatCurve };

// Turns the three mode flags into one form. They must exclude each other, so more than one set
// flag is reported as a failure; without a flag the viseme is plain.
Form formOf(const VisemeData& v) {
  const int flags = int(v.isTrapezoidMode) + int(v.isCurveMode) + int(v.isFloatCurveMode);
  EXPECT_LE(flags, 1) << v.id;
  if (v.isFloatCurveMode) return Form::FloatCurve;
  if (v.isCurveMode) return Form::CurveText;
  if (v.isTrapezoidMode) return Form::Trapezoid;
  return Form::Plain;
}

TEST(VisemeData, EachConstructorBuildsItsForm) {
  const VisemeData plain("Ih", 0.7f, 1.5f);
  EXPECT_EQ(formOf(plain), Form::Plain);
  EXPECT_EQ(plain.weight, 0.7f);
  EXPECT_EQ(plain.time, 1.5f);
  // A plain viseme has no extent in time. One sum stands for the three fields.
  EXPECT_EQ(plain.duration + plain.rampIn + plain.rampOut, 0.0f);

  const VisemeData trapezoid("Ih", 0.7f, 1.5f, 0.4f, 0.1f, 0.2f);
  EXPECT_EQ(formOf(trapezoid), Form::Trapezoid);
  EXPECT_EQ(trapezoid.duration, 0.4f);
  EXPECT_EQ(trapezoid.rampIn, 0.1f);
  EXPECT_EQ(trapezoid.rampOut, 0.2f);
  EXPECT_EQ(trapezoid.numKeys, 0);

  // Whatever weight the phoneme had, a curve's own is 1: the curve carries the weight.
  const VisemeData curve("Ih", 2.5f);
  EXPECT_EQ(formOf(curve), Form::FloatCurve);
  EXPECT_EQ(curve.weight, 1.0f);
  EXPECT_EQ(curve.time, 2.5f);
  EXPECT_EQ(curve.duration, 0.0f);
  EXPECT_TRUE(curve.floatCurve.empty());
  EXPECT_EQ(curve.floatsPerKey, 0);

  // This constructor takes a key count and a text but no start time, so the time is 0.
  const VisemeData text("Ih", 1, "0 1 0 0");
  EXPECT_EQ(formOf(text), Form::CurveText);
  EXPECT_EQ(text.weight, 1.0f);
  EXPECT_EQ(text.time, 0.0f);
}

TEST(VisemeData, CurveTextDurationIsTheLastKeysTime) {
  struct Row {
    const char* name;
    int numKeys;
    std::string text;
    float duration;
    std::string message;  // empty: none
  };
  // A key is four numbers with its time first, so the last key's time is number 4 x (numKeys - 1),
  // counted from 0. For 3 keys that is number 8, here 0.3.
  const std::string twelve = "0 0 0 0  0.1 1 0 0  0.3 0 0 0";
  // Nine numbers are enough: the duration needs the last key's time but not the three values after
  // it. With eight, the text holds 8 / 4 = 2 keys, and the duration stays 0 with a message.
  const std::string cutAfterNinth = "0 0 0 0 0.1 1 0 0 0.3";
  const std::vector<Row> rows = {
      {"twelve numbers", 3, twelve, 0.3f, ""},
      {"cut after the ninth", 3, cutAfterNinth, 0.3f, ""},
      {"eight numbers", 3, "0 0 0 0 0.1 1 0 0",  0.0f,
       "Curve Ih is not properly created - insufficient number of keys (2) - expected 3."},
      {"tabs and line breaks are blanks too", 2, "\t0 0 0 0\n 0.25\r\n", 0.25f, ""},
      {"one key", 1, "0.5 1 0 0", 0.5f, ""},
      {"no keys asked", 0, twelve, 0.0f, ""},
      {"negative key count", -4, twelve, 0.0f, ""},
      {"empty text", 3, "", 0.0f, ""},
      {"blanks only", 3, "   ", 0.0f, ""},
      {"a word where the time is reads 0", 2, "0 0 0 0 soon 1", 0.0f, ""},
      // 4 x (numKeys - 1) beyond any int: the count must not wrap round to a small index.
      {"key count near the int limit", 2147483647, twelve, 0.0f,
       "insufficient number of keys (3) - expected 2147483647."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new capture for each row, made before the constructor runs, because the message is written
    // during construction.
    AvTestLogCapture log;
    const VisemeData viseme("Ih", row.numKeys, row.text);
    EXPECT_EQ(viseme.duration, row.duration);
    // The count and text are stored as given, even when the text is too short or the count is
    // negative.
    EXPECT_EQ(viseme.numKeys, row.numKeys);
    EXPECT_EQ(viseme.curveInfo, row.text);
    if (row.message.empty()) {
      // The streamed part is evaluated only when the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    } else {
      // This has to be an assert: the next line reads the first entry.
      ASSERT_EQ(log.lines.size(), 1u);
      EXPECT_NE(log.lines[0].find(row.message), std::string::npos) << log.lines[0];
    }
  }
}

TEST(VisemeData, CopyCurveDataKeepsTimeAndValueOfEachKey) {
  struct Row {
    const char* name;
    std::vector<float> source;
    int numKeys;
    int floatsPerKey;
    std::vector<float> curve;
    int keptKeys;
    bool complete;
  };
  // The first two floats of a key are kept and any further one becomes 0, so the 9 in stride 3
  // turns to 0. Five floats at stride 3 hold one complete key; that key is kept, and the result is
  // false.
  const std::vector<Row> rows = {
      {"stride 3", {0, 0.5f, 9, 1, 0.7f, 9}, 2, 3, {0, 0.5f, 0, 1, 0.7f, 0}, 2, true},
      {"stride 2", {0, 0.5f, 1, 0.7f}, 2, 2, {0, 0.5f, 1, 0.7f}, 2, true},
      {"fewer keys than the source holds", {0, 0.5f, 1, 0.7f}, 1, 2, {0, 0.5f}, 1, true},
      {"no keys", {0, 0.5f}, 0, 2, {}, 0, true},
      {"source too short: the complete keys", {0, 0.5f, 9, 1, 0.7f}, 2, 3, {0, 0.5f, 0}, 1,
       false},
      {"stride 1 has no value", {0, 1, 2}, 3, 1, {}, 0, false},
      {"negative count", {0, 1}, -1, 2, {}, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AvTestLogCapture log;
    VisemeData viseme("Ih", 0.0f);
    // Old contents must not survive: even a refused copy leaves the curve empty and not at these
    // values.
    viseme.floatCurve = {42, 42};
    EXPECT_EQ(viseme.copyCurveData(row.source, row.numKeys, row.floatsPerKey), row.complete);
    EXPECT_EQ(viseme.floatCurve, row.curve);
    EXPECT_EQ(viseme.numKeys, row.keptKeys);
    // A message is expected exactly when the copy reports that it is incomplete.
    EXPECT_EQ(log.lines.empty(), row.complete);
  }
}

}  // namespace
