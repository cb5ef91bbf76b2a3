#include "controllers/me_ct_channel_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "controllers/me_ct_test_tree.h"
#include "gm/av_test_log_capture.h"

namespace {

class MeCtChannelWriterTest : public ::testing::Test {
 protected:
  MeCtTestTree tree;
};

TEST_F(MeCtChannelWriterTest, InitLaysOutOneValuePerChannelFloat) {
  MeCtChannelWriter writer;
  EXPECT_EQ(writer.controller_type(), "MeCtChannelWriter");
  writer.init(nullptr, me_ct_channels({{"root", SkChannel::XPos},
                                       {"root", SkChannel::YPos},
                                       {"root", SkChannel::ZPos},
                                       {"root", SkChannel::Quat},
                                       {"spine", SkChannel::Swing}}));
  EXPECT_EQ(writer.controller_channels().size(), 5);
  ASSERT_EQ(writer.get_data().size(), 9);
  for (int i = 0; i < 9; i++) EXPECT_EQ(writer.get_data()[i], 0.0f);
  const GmBuffer<int>& start = writer.start_indices();
  ASSERT_EQ(start.size(), 5);
  EXPECT_EQ(start[0], 0);
  EXPECT_EQ(start[1], 1);
  EXPECT_EQ(start[2], 2);
  EXPECT_EQ(start[3], 3);
  EXPECT_EQ(start[4], 7);
  EXPECT_FALSE(writer.is_writing());
  EXPECT_EQ(writer.controller_duration(), -1.0);
}

TEST_F(MeCtChannelWriterTest, WritesNothingBeforeDataThenTheSameValuesEveryFrame) {
  auto* writer = tree.add(new MeCtChannelWriter);
  writer->init(nullptr, me_ct_channels({{"root", SkChannel::XPos}, {"root", SkChannel::Quat}}));
  tree.evaluate(0.0);
  float* x = tree.value("root", SkChannel::XPos);
  float* q = tree.value("root", SkChannel::Quat);
  ASSERT_TRUE(x && q);
  *x = 42.0f;
  tree.evaluate(0.1);
  EXPECT_EQ(*x, 42.0f);

  GmBuffer<float> data(5);
  const float values[5] = {1.5f, 0.0f, 1.0f, 0.0f, 0.0f};
  for (int i = 0; i < 5; i++) data[i] = values[i];
  ASSERT_TRUE(writer->set_data(data));
  for (double t : {0.2, 0.3}) {
    *x = -7.0f;
    q[0] = q[1] = q[2] = q[3] = -7.0f;
    tree.evaluate(t);
    EXPECT_EQ(*x, 1.5f);
    for (int i = 0; i < 4; i++) EXPECT_EQ(q[i], values[1 + i]);
    const int channel = tree.root->channels().search("root", SkChannel::XPos);
    EXPECT_TRUE(tree.root->getFrameData().is_channel_updated(channel));
  }
}

TEST_F(MeCtChannelWriterTest, WrongSizedDataIsRefusedAndChangesNothing) {
  MeCtChannelWriter writer;
  writer.init(nullptr, me_ct_channels({{"root", SkChannel::XPos}, {"root", SkChannel::Quat},
                                       {"spine", SkChannel::Quat}}));
  ASSERT_EQ(writer.get_data().size(), 9);
  GmBuffer<float> six(6);
  six.setall(3.0f);
  EXPECT_FALSE(writer.set_data(six));
  EXPECT_FALSE(writer.is_writing());
  EXPECT_EQ(writer.get_data()[0], 0.0f);

  const float raw[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  writer.set_data(raw);
  EXPECT_TRUE(writer.is_writing());
  EXPECT_EQ(writer.get_data()[8], 9.0f);

  // A second init starts over: zeroed data and silent until the next set_data.
  writer.init(nullptr, me_ct_channels({{"head", SkChannel::YRot}}));
  EXPECT_FALSE(writer.is_writing());
  ASSERT_EQ(writer.get_data().size(), 1);
  EXPECT_EQ(writer.get_data()[0], 0.0f);
}

TEST_F(MeCtChannelWriterTest, ChannelsTheContextLacksAreSkipped) {
  auto* writer = tree.add(me_ct_writer(
      me_ct_channels({{"nobody", SkChannel::XPos}, {"head", SkChannel::YRot}}), {5.0f, 0.25f}));
  tree.evaluate(0.0);
  EXPECT_EQ(writer->getContextChannel(0), -1);
  EXPECT_EQ(*tree.value("head", SkChannel::YRot), 0.25f);
}

// The places a writer writes are those of the latest layout: after the skeleton is replaced by
// one that puts other channels first, and after the writer is given other channels, every value
// lands in its channel's place and the places it left keep what was there.
TEST_F(MeCtChannelWriterTest, ValuesFollowTheirChannelsIntoANewLayout) {
  auto* writer = tree.add(me_ct_writer(me_ct_channels({{"spine", SkChannel::Quat}, {"root", SkChannel::XPos}}),
                                       {0.0f, 1.0f, 0.0f, 0.0f, 2.5f}));
  tree.evaluate(0.0);
  ASSERT_EQ(*tree.value("root", SkChannel::XPos), 2.5f);

  // A free joint of no writer's ahead of the others moves every place.
  tree.root->removeSkeleton("test");
  tree.root->addSkeleton("test", me_test_skeleton(true));
  tree.evaluate(0.1);
  for (SkChannel::Type type : {SkChannel::XPos, SkChannel::YPos, SkChannel::ZPos}) *tree.value("ahead", type) = -3.0f;
  tree.evaluate(0.2);
  EXPECT_EQ(*tree.value("root", SkChannel::XPos), 2.5f);
  const float* spine = tree.value("spine", SkChannel::Quat);
  EXPECT_EQ(std::vector<float>(spine, spine + 4), (std::vector<float>{0.0f, 1.0f, 0.0f, 0.0f}));
  for (SkChannel::Type type : {SkChannel::XPos, SkChannel::YPos, SkChannel::ZPos})
    EXPECT_EQ(*tree.value("ahead", type), -3.0f);

  writer->init(nullptr, me_ct_channels({{"head", SkChannel::YRot}}));
  const float turn = 0.75f;
  writer->set_data(&turn);
  *tree.value("root", SkChannel::XPos) = -4.0f;
  tree.evaluate(0.3);
  EXPECT_EQ(*tree.value("head", SkChannel::YRot), 0.75f);
  EXPECT_EQ(*tree.value("root", SkChannel::XPos), -4.0f);
}

// One writer given lists of every length from one float to more than the world offset's seven,
// in turn and back, a channel of a joint the tree lacks among them, and a duplicate pair (the
// writer keeps one): at every evaluation each value lands in its channel's place, the latest
// set_data wins, and no other place of the buffer is written.
TEST_F(MeCtChannelWriterTest, EveryListLengthWritesItsValuesAndNothingElse) {
  using List = std::vector<std::pair<std::string, SkChannel::Type>>;
  const List lists[] = {
      {{"head", SkChannel::YRot}},
      {{"root", SkChannel::XPos}, {"root", SkChannel::Quat}},
      {{"root", SkChannel::XPos}, {"root", SkChannel::YPos}, {"root", SkChannel::ZPos}, {"root", SkChannel::Quat}},
      {{"root", SkChannel::Quat}, {"spine", SkChannel::Quat}},
      {{"spine", SkChannel::Quat}, {"nobody", SkChannel::XPos}, {"root", SkChannel::XPos},
       {"root", SkChannel::YPos}, {"root", SkChannel::ZPos}, {"root", SkChannel::Quat},
       {"head", SkChannel::YRot}},
      {{"head", SkChannel::YRot}, {"head", SkChannel::YRot}},
  };
  const List every = {{"root", SkChannel::XPos}, {"root", SkChannel::YPos}, {"root", SkChannel::ZPos},
                      {"root", SkChannel::Quat}, {"spine", SkChannel::Quat}, {"head", SkChannel::YRot}};
  auto* writer = tree.add(new MeCtChannelWriter);
  double time = 0.0;
  int step = 0;
  for (int pass = 0; pass < 2; pass++) {
    for (size_t k = 0; k < std::size(lists); k++) {
      const List& list = pass == 0 ? lists[k] : lists[std::size(lists) - 1 - k];
      writer->init(nullptr, me_ct_channels(list));
      tree.evaluate(time += 0.1);
      for (int round = 0; round < 2; round++) {
        ++step;
        std::vector<float> data(size_t(writer->get_data().size()));
        for (size_t i = 0; i < data.size(); i++) data[i] = float(step * 100 + int(i));
        writer->set_data(data.data());
        for (const auto& c : every)
          for (int f = 0; f < SkChannel::size(c.second); f++) tree.value(c.first, c.second)[f] = -1.0f;
        tree.evaluate(time += 0.1);
        for (const auto& c : every) {
          int first = -1, at = 0;
          const SkChannelArray& own = writer->controller_channels();
          for (int i = 0; i < own.size() && first < 0; i++) {
            if (own.name(i) == c.first && own.type(i) == c.second) first = at;
            at += SkChannel::size(own.type(i));
          }
          for (int f = 0; f < SkChannel::size(c.second); f++)
            EXPECT_EQ(tree.value(c.first, c.second)[f], first < 0 ? -1.0f : data[size_t(first + f)])
                << "list " << k << " pass " << pass << " " << c.first << " " << f;
        }
      }
    }
  }
}

// Writers of the same channels hold one list; re-initialising one over other channels leaves
// the others' list, and their writes, as they were. A writer looked at before its first init
// has an empty list of its own.
TEST_F(MeCtChannelWriterTest, WritersOfTheSameChannelsShareOneListAndKeepItThroughOthersInits) {
  MeCtChannelWriter fresh;
  EXPECT_EQ(fresh.controller_channels().size(), 0);
  EXPECT_EQ(fresh.start_indices().size(), 0);
  auto* first = tree.add(new MeCtChannelWriter);
  auto* second = tree.add(new MeCtChannelWriter);
  const SkChannelArray head = me_ct_channels({{"head", SkChannel::YRot}});
  first->init(nullptr, head);
  second->init(nullptr, me_ct_channels({{"head", SkChannel::YRot}}));
  EXPECT_EQ(&first->controller_channels(), &second->controller_channels());
  EXPECT_NE(&fresh.controller_channels(), &first->controller_channels());

  second->init(nullptr, me_ct_channels({{"root", SkChannel::XPos}}));
  ASSERT_EQ(first->controller_channels().size(), 1);
  EXPECT_EQ(first->controller_channels().name(0), "head");
  EXPECT_EQ(second->controller_channels().name(0), "root");
  const float one = 1.5f, two = 2.5f;
  first->set_data(&one);
  second->set_data(&two);
  tree.evaluate(0.1);
  EXPECT_EQ(tree.value("head", SkChannel::YRot)[0], 1.5f);
  EXPECT_EQ(tree.value("root", SkChannel::XPos)[0], 2.5f);
}

// Characters, and so their writers, may be built and dropped on several threads at once: the
// writers of one channel still end up with one list between them.
TEST(MeCtChannelWriterThreads, WritersInitialisedOnSeveralThreadsAtOnceShareTheirLists) {
  MeCtChannelWriter kept;
  kept.init(nullptr, me_ct_channels({{"viseme_0", SkChannel::XPos}}));
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([t, &wrong, &kept] {
      for (int i = 0; i < 300; i++) {
        MeCtChannelWriter writer;
        writer.init(nullptr, me_ct_channels({{"viseme_" + std::to_string(i % 7), SkChannel::XPos}}));
        if (i % 7 == 0 && &writer.controller_channels() != &kept.controller_channels())
          ++wrong[size_t(t)];
        if (writer.controller_channels().name(0) != "viseme_" + std::to_string(i % 7))
          ++wrong[size_t(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// What the writer reports of its data and layout, whether first asked before or after data
// came, stays the latest data given through every re-initialisation, short lists and long.
TEST_F(MeCtChannelWriterTest, ReportedDataFollowsEverySetAndInit) {
  using List = std::vector<std::pair<std::string, SkChannel::Type>>;
  const List lists[] = {
      {{"head", SkChannel::YRot}},
      {{"root", SkChannel::XPos}, {"root", SkChannel::YPos}, {"root", SkChannel::ZPos},
       {"root", SkChannel::Quat}},
      {{"root", SkChannel::Quat}, {"spine", SkChannel::Quat}},
      {{"spine", SkChannel::Swing}, {"root", SkChannel::Quat}, {"head", SkChannel::YRot},
       {"root", SkChannel::XPos}, {"spine", SkChannel::Quat}},
  };
  MeCtChannelWriter writer;
  int step = 0;
  for (int pass = 0; pass < 2; pass++) {
    for (size_t k = 0; k < std::size(lists); k++) {
      const List& list = lists[pass == 0 ? k : std::size(lists) - 1 - k];
      writer.init(nullptr, me_ct_channels(list));
      std::vector<int> starts;
      int floats = 0;
      for (const auto& c : list) {
        starts.push_back(floats);
        floats += SkChannel::size(c.second);
      }
      // Asked at once on the second pass, only after data on the first.
      if (pass == 1) {
        ASSERT_EQ(writer.get_data().size(), floats);
        for (int i = 0; i < floats; i++) EXPECT_EQ(writer.get_data()[i], 0.0f) << k;
      }
      for (int round = 0; round < 2; round++) {
        ++step;
        GmBuffer<float> data(floats);
        for (int i = 0; i < floats; i++) data[i] = float(step * 100 + i);
        ASSERT_TRUE(writer.set_data(data));
        GmBuffer<float> wrong(floats + 1);
        wrong.setall(-1.0f);
        EXPECT_FALSE(writer.set_data(wrong));
        ASSERT_EQ(writer.get_data().size(), floats);
        for (int i = 0; i < floats; i++)
          EXPECT_EQ(writer.get_data()[i], data[i]) << "list " << k << " pass " << pass << " " << i;
      }
      const GmBuffer<int>& start = writer.start_indices();
      ASSERT_EQ(start.size(), int(starts.size()));
      for (size_t i = 0; i < starts.size(); i++) EXPECT_EQ(start[int(i)], starts[i]) << k;
    }
  }
}

TEST_F(MeCtChannelWriterTest, PrintStateLogsTypeNameAndAddress) {
  MeCtChannelWriter writer;
  writer.setName("_worldOffsetWriter");
  AvTestLogCapture log;
  writer.print_state(0);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].rfind("MeCtChannelWriter \"_worldOffsetWriter\" @0x", 0), 0u)
      << log.lines[0];
}

}  // namespace
