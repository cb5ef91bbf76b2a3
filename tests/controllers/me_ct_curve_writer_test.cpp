#include "controllers/me_ct_curve_writer.h"

#include <gtest/gtest.h>


#include "controllers/me_ct_test_tree.h"
#include "gm/av_test_log_capture.h"

namespace {

const float kUntouched = -99.0f;

class MeCtCurveWriterTest : public ::testing::Test {
 protected:
  MeCtCurveWriter* add_writer(const SkChannelArray& channels) {
    auto* writer = tree.add(new MeCtCurveWriter);
    writer->init(nullptr, channels);
    return writer;
  }
  // Evaluates with the channel preset to kUntouched and answers what it holds afterwards.
  float evaluate(double t, const std::string& joint, SkChannel::Type type) {
    tree.evaluate(t);  // brings the map up to date before the preset
    *tree.value(joint, type) = kUntouched;
    tree.evaluate(t);
    return *tree.value(joint, type);
  }

  MeCtTestTree tree;
};

// Keys at 1.0 (10) and 2.0 (20); each row is a run of evaluations on a fresh writer.
struct CurveRun {
  const char* name;
  std::vector<std::pair<double, float>> steps;  // time, value expected afterwards
};

TEST_F(MeCtCurveWriterTest, WritesInsideItsKeysAndItsEndValueOnceWhenSteppedOver) {
  const std::vector<CurveRun> runs = {
      {"before, inside, after", {{0.5, kUntouched}, {1.5, 15.0f}, {2.0, 20.0f}, {3.0, kUntouched}}},
      {"first evaluation past the end", {{3.0, 20.0f}, {4.0, kUntouched}}},
      {"negative time", {{-1.0, kUntouched}, {1.25, 12.5f}}},
  };
  for (const CurveRun& run : runs) {
    SCOPED_TRACE(run.name);
    MeCtTestTree fresh;
    auto* writer = fresh.add(new MeCtCurveWriter);
    writer->init(nullptr, me_ct_channels({{"head", SkChannel::YRot}}));
    writer->curve(0).insert(1.0, 10.0);
    writer->curve(0).insert(2.0, 20.0);
    for (const auto& step : run.steps) {
      // The same evaluation twice would clear the write-once flag before the check.
      fresh.root->channels();
      *fresh.value("head", SkChannel::YRot) = kUntouched;
      fresh.evaluate(step.first);
      EXPECT_FLOAT_EQ(*fresh.value("head", SkChannel::YRot), step.second) << "t = " << step.first;
    }
  }
}

TEST_F(MeCtCurveWriterTest, DurationIsTheLatestLastKey) {
  MeCtCurveWriter writer;
  EXPECT_EQ(writer.controller_duration(), 0.0);
  writer.init(nullptr, me_ct_channels({{"a", SkChannel::XPos}, {"b", SkChannel::XPos}}));
  EXPECT_EQ(writer.curve_count(), 2);
  EXPECT_EQ(writer.controller_duration(), 0.0);
  writer.curve(0).insert(0.5, 1.0);
  writer.curve(0).insert(1.5, 0.0);
  writer.curve(1).insert(1.0, 1.0);
  writer.curve(1).insert(2.5, 0.0);
  EXPECT_EQ(writer.controller_duration(), 2.5);
  EXPECT_EQ(writer.controller_type(), "MeCtCurveWriter");
}

TEST_F(MeCtCurveWriterTest, EachCurveDrivesItsOwnChannel) {
  auto* writer = add_writer(me_ct_channels({{"head", SkChannel::YRot}, {"root", SkChannel::YPos}}));
  writer->curve(0).insert(0.0, 0.0);
  writer->curve(0).insert(1.0, 1.0);
  writer->curve(1).insert(0.0, 4.0);
  writer->curve(1).insert(1.0, 2.0);
  tree.evaluate(0.25);
  EXPECT_FLOAT_EQ(*tree.value("head", SkChannel::YRot), 0.25f);
  EXPECT_FLOAT_EQ(*tree.value("root", SkChannel::YPos), 3.5f);
}

TEST_F(MeCtCurveWriterTest, CurveWithoutKeysLeavesItsChannelAlone) {
  auto* writer = add_writer(me_ct_channels({{"head", SkChannel::YRot}, {"root", SkChannel::YPos}}));
  writer->curve(0).insert(0.0, 1.0);
  writer->curve(0).insert(1.0, 1.0);
  EXPECT_EQ(evaluate(0.5, "root", SkChannel::YPos), kUntouched);
  EXPECT_EQ(*tree.value("head", SkChannel::YRot), 1.0f);
}

// A Quat or Swing channel has no curve of its own: such a list is refused, with a line per
// channel, and the writer then writes nothing at all.
// After the skeleton is replaced by one that puts other channels first, the curve writes its
// channel's new place and leaves the old one.
TEST_F(MeCtCurveWriterTest, WritesItsChannelsPlaceInANewLayout) {
  MeCtCurveWriter* writer = add_writer(me_ct_channels({{"root", SkChannel::YPos}}));
  writer->curve(0).insert(0.0, 4.0);
  writer->curve(0).insert(10.0, 14.0);
  EXPECT_EQ(evaluate(1.0, "root", SkChannel::YPos), 5.0f);
  tree.root->removeSkeleton("test");
  tree.root->addSkeleton("test", me_test_skeleton(true));
  tree.evaluate(2.0);
  *tree.value("ahead", SkChannel::YPos) = kUntouched;
  EXPECT_EQ(evaluate(3.0, "root", SkChannel::YPos), 7.0f);
  EXPECT_EQ(*tree.value("ahead", SkChannel::YPos), kUntouched);
}

TEST_F(MeCtCurveWriterTest, RefusesNonScalarChannelsAtInit) {
  auto* writer = tree.add(new MeCtCurveWriter);
  ASSERT_TRUE(writer->init(nullptr, me_ct_channels({{"head", SkChannel::YRot}})));
  AvTestLogCapture log;
  EXPECT_FALSE(writer->init(nullptr, me_ct_channels({{"root", SkChannel::Quat},
                                                     {"head", SkChannel::YRot},
                                                     {"spine", SkChannel::Swing}})));
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "MeCtCurveWriter::init ERR: channel 'root' not a scalar\n");
  EXPECT_EQ(log.lines[1], "MeCtCurveWriter::init ERR: channel 'spine' not a scalar\n");
  EXPECT_EQ(writer->controller_channels().size(), 0);
  EXPECT_EQ(writer->curve_count(), 0);
  EXPECT_EQ(writer->controller_duration(), 0.0);

  tree.evaluate(0.0);
  float* q = tree.value("root", SkChannel::Quat);
  q[0] = q[1] = q[2] = q[3] = kUntouched;
  tree.evaluate(1.0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(q[i], kUntouched);
}

}  // namespace
