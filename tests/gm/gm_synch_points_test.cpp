/*
 * Checks a set of seven time points, addressed by indexes 0 to 6, in which -1.0 marks a point as
 * undefined. The tests go from name lookup and single points to searches, intervals, the time
 * offset and rescaled copies. An error code runs through them: an index above 6 sets it, index -1
 * does not, and set_all or copy_scaled clears it. Cases that expect ERR_NONE therefore come before
 * the call that sets ERR_BAD_TAG.
 */
#include "gm/gm_synch_points.h"

#include <gtest/gtest.h>

#include <vector>

#include "av_test_log_capture.h"

TEST(GmSynchPointsTest, TagIndexIgnoresCase) {
  struct Row {
    const char* name;
    int index;
  };
  // Whole names must match, so "strokes" gives -1 although "stroke" is a tag. Null is a legal
  // argument and also gives -1.
  const std::vector<Row> rows = {{"start", 0}, {"READY", 1}, {"STROKE_Start", 2}, {"stroke", 3},
                                 {"stroke_stop", 4}, {"Relax", 5}, {"stop", 6}, {"strokes", -1},
                                 {"", -1}, {nullptr, -1}};
  for (const Row& row : rows) EXPECT_EQ(gmSynchPoints::tag_index(row.name), row.index) << (row.name ? row.name : "(null)");
}

TEST(GmSynchPointsTest, NewSetIsUndefined) {
  gmSynchPoints sp;
  for (int i = 0; i < gmSynchPoints::NUM_SYNCH_TAGS; ++i) EXPECT_EQ(sp.get_time(i), -1.0);
  int index = -1;
  EXPECT_EQ(sp.get_next(&index), -1.0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(sp.error(), gmSynchPoints::ERR_NONE);
}

TEST(GmSynchPointsTest, SetTimeReportsWhetherItStored) {
  gmSynchPoints sp;
  EXPECT_TRUE(sp.set_time(3, 0.5));
  EXPECT_EQ(sp.get_time(3), 0.5);
  EXPECT_TRUE(sp.set_time(3, -1.0));  // making a point undefined is a stored value too
  EXPECT_EQ(sp.get_time(3), -1.0);
  // Index -1 is refused quietly, while 7, one past the last tag, is refused and also recorded as
  // an error.
  EXPECT_FALSE(sp.set_time(-1, 0.5));
  EXPECT_EQ(sp.error(), gmSynchPoints::ERR_NONE);
  EXPECT_FALSE(sp.set_time(7, 0.5));
  EXPECT_EQ(sp.error(), gmSynchPoints::ERR_BAD_TAG);
}

TEST(GmSynchPointsTest, OrderedSearchAndIntervals) {
  gmSynchPoints sp;
  sp.set_all(0, 0.2, -1, 0.5, -1, 0.8, 1.0);
  EXPECT_NEAR(sp.relax_interval(), 0.2, 1e-12);
  struct Row {
    bool next;
    int from;
    double time;
    int index;
  };
  // A search starts beside the given index and skips undefined points: next from 1 passes over 2
  // and lands on 3. An index of -1 means before the first point for next and after the last for
  // prev. A failed search returns -1.0 and sets the index to -1.
  const std::vector<Row> rows = {{true, -1, 0.0, 0}, {true, 1, 0.5, 3}, {true, 3, 0.8, 5},
                                 {true, 6, -1.0, -1}, {false, 3, 0.2, 1}, {false, -1, 1.0, 6},
                                 {false, 0, -1.0, -1}, {false, 5, 0.5, 3}};
  for (const Row& row : rows) {
    int index = row.from;
    double t = row.next ? sp.get_next(&index) : sp.get_prev(&index);
    EXPECT_EQ(t, row.time) << (row.next ? "next" : "prev") << " from " << row.from;
    EXPECT_EQ(index, row.index) << (row.next ? "next" : "prev") << " from " << row.from;
  }
  EXPECT_EQ(sp.get_next(nullptr), -1.0);
  EXPECT_EQ(sp.get_prev(nullptr), -1.0);

  // The interval is a distance, so swapping the two indexes gives the same 0.5 - 0.2 = 0.3. An
  // undefined end makes it -1.0 without an error.
  EXPECT_NEAR(sp.get_interval(1, 3), 0.3, 1e-12);
  EXPECT_NEAR(sp.get_interval(3, 1), 0.3, 1e-12);
  EXPECT_EQ(sp.get_interval(2, 3), -1.0);
  EXPECT_EQ(sp.get_interval(-1, 3), -1.0);
  EXPECT_EQ(sp.error(), gmSynchPoints::ERR_NONE);
  EXPECT_EQ(sp.get_interval(3, 7), -1.0);
  EXPECT_EQ(sp.error(), gmSynchPoints::ERR_BAD_TAG);
}

TEST(GmSynchPointsTest, OffsetAndBadTagReport) {
  gmSynchPoints sp;
  sp.set_all(0, 0.2, -1, 0.5, -1, 0.8, 1.0);
  sp.offset(2.0);
  EXPECT_EQ(sp.get_time(3, true), 2.5);
  EXPECT_EQ(sp.get_time(3, false), 0.5);
  EXPECT_EQ(sp.get_time(2, true), -1.0);  // undefined stays undefined

  AvTestLogCapture log;
  sp.print_error();
  EXPECT_EQ(sp.get_time(7, false), -1.0);
  EXPECT_EQ(sp.error(), gmSynchPoints::ERR_BAD_TAG);
  sp.print_error();
  sp.error(42);
  sp.print_error();
  // Stops here if a line is absent, because the checks below index the captured lines directly.
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[0], "gmSynchPoints NOTE: NO_ERROR_DETECTED\n");
  EXPECT_EQ(log.lines[1], "gmSynchPoints ERR: BAD_TAG\n");
  EXPECT_EQ(log.lines[2], "gmSynchPoints ERR: UNKNOWN\n");
  EXPECT_STREQ(gmSynchPoints::error_label(gmSynchPoints::ERR_OVERLAPPED_RAMPS), "OVERLAPPED_RAMPS");

  sp.set_all(0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6);  // resets error and offset
  EXPECT_EQ(sp.error(), gmSynchPoints::ERR_NONE);
  EXPECT_EQ(sp.offset(), 0.0);
  EXPECT_EQ(sp.spare_time(), -1.0);
}

TEST(GmSynchPointsTest, CopyScaledKeepsUndefinedPoints) {
  gmSynchPoints source;
  source.set_all(0, -1, -1, 0.5, -1, 0.8, -1);
  source.offset(9.0);
  gmSynchPoints copy;
  copy.error(gmSynchPoints::ERR_BAD_TAG);
  // Time 0 maps to 1.0 and the stroke at 0.5 maps to 2.0, which doubles the time scale. The point
  // at 0.8 thus lands on 1.0 + 0.8 * 2 = 2.6. The offset of 9.0 in the source plays no part.
  copy.copy_scaled(source, 1.0, 2.0);
  EXPECT_EQ(copy.get_time(0), 1.0);
  EXPECT_EQ(copy.get_time(3), 2.0);
  EXPECT_NEAR(copy.get_time(5), 2.6, 1e-12);
  EXPECT_EQ(copy.get_time(1), -1.0);
  EXPECT_EQ(copy.get_time(6), -1.0);
  EXPECT_EQ(copy.offset(), 0.0);
  EXPECT_EQ(copy.error(), gmSynchPoints::ERR_NONE);
  EXPECT_EQ(copy.relax_interval(), 0.0);  // relax without a defined stop
}
