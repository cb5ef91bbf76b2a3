#include "skeleton/sk_channel_array.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gm/gm_input.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

TEST(SkChannelArrayTest, AddKeepsPairsUniqueAndCountsFloats) {
  SkChannelArray a;
  a.add("base", SkChannel::Quat);
  a.add("base", SkChannel::Quat);
  EXPECT_EQ(a.size(), 1);
  EXPECT_EQ(a.floats(), 4);
  a.add("base", SkChannel::XPos);
  EXPECT_EQ(a.size(), 2);
  EXPECT_EQ(a.floats(), 5);
  EXPECT_EQ(a.search("base", SkChannel::XPos), 1);
  EXPECT_EQ(a.search("base", SkChannel::Swing), -1);
  EXPECT_EQ(a.search("spine", SkChannel::Quat), -1);
  EXPECT_EQ(a.linear_search("base", SkChannel::Quat), 0);
}

// The lookup holds up as the array grows through several table sizes, tells types of one name
// apart, and after a rename that makes two equal pairs finds the earlier one.
TEST(SkChannelArrayTest, LookupFollowsGrowthAndKeepsTheFirstOfEqualPairs) {
  SkChannelArray a;
  const SkChannel::Type types[] = {SkChannel::XPos, SkChannel::YPos, SkChannel::Quat};
  for (int j = 0; j < 300; j++)
    for (SkChannel::Type type : types) a.add("joint" + std::to_string(j), type);
  ASSERT_EQ(a.size(), 900);
  for (int j = 0; j < 300; j += 37)
    for (int t = 0; t < 3; t++)
      EXPECT_EQ(a.search("joint" + std::to_string(j), types[t]), 3 * j + t) << j << " " << t;
  EXPECT_EQ(a.search("joint300", SkChannel::XPos), -1);
  EXPECT_EQ(a.search("joint1", SkChannel::ZPos), -1);

  a.name(3 * 7, "joint2");  // now two (joint2, XPos) channels: 6 and 21
  EXPECT_EQ(a.search("joint2", SkChannel::XPos), 6);
  EXPECT_EQ(a.search("joint7", SkChannel::XPos), -1);
  a.add("joint2", SkChannel::XPos);
  EXPECT_EQ(a.size(), 900);
}

TEST(SkChannelArrayTest, EmptyNameTakesTheJointName) {
  SkJoint j;
  j.name("spine1");
  SkChannelArray a;
  a.add(&j, "", SkChannel::Quat);
  a.add(nullptr, "", SkChannel::XPos);
  EXPECT_EQ(a.name(0), "spine1");
  EXPECT_EQ(a.joint(0), &j);
  EXPECT_EQ(a.name(1), "");
}

TEST(SkChannelArrayTest, FloatPositions) {
  SkChannelArray a;
  EXPECT_EQ(a.float_position(0), 0);
  a.add("a", SkChannel::Quat);
  a.add("b", SkChannel::XPos);
  a.add("c", SkChannel::Swing);
  a.add("d", SkChannel::Twist);
  const struct {
    int index, position;
  } rows[] = {{0, 0}, {1, 4}, {2, 5}, {3, 7}, {7, 7}, {-3, 0}};
  for (const auto& r : rows) EXPECT_EQ(a.float_position(r.index), r.position) << r.index;
}

TEST(SkChannelArrayTest, AssignmentRebuildsTheLookupLazily) {
  SkChannelArray a, b;
  a.add("x", SkChannel::XPos);
  a.add("y", SkChannel::YPos);
  b.add("y", SkChannel::YPos);
  b.add("x", SkChannel::XPos);
  b.add("z", SkChannel::Quat);
  a = b;
  EXPECT_TRUE(a.map_stale());
  EXPECT_EQ(a.search("x", SkChannel::XPos), 1);
  a.add("z", SkChannel::Quat);
  EXPECT_EQ(a.size(), 3);
  EXPECT_EQ(a.floats(), 6);

  SkChannelArray empty;
  empty = SkChannelArray();
  EXPECT_EQ(empty.search("x", SkChannel::XPos), -1);
}

TEST(SkChannelArrayTest, MergeAppendsMissingChannelsWithoutLinks) {
  SkJoint j;
  j.name("a");
  SkChannelArray a, b;
  a.add("a", SkChannel::Quat);
  b.add(&j, "", SkChannel::Quat);
  b.add(&j, "", SkChannel::XPos);
  a.merge(b);
  ASSERT_EQ(a.size(), 2);
  EXPECT_EQ(a.type(1), SkChannel::XPos);
  EXPECT_EQ(a.joint(1), nullptr);
}

TEST(SkChannelArrayTest, ConnectLinksByTypeFit) {
  SkSkeleton sk;
  SkJoint* euler = sk.add_joint(SkJoint::TypeEuler);
  euler->name("e");
  SkJoint* quat = sk.add_joint(SkJoint::TypeQuat);
  quat->name("q");
  sk.resetSearchJoint();
  SkChannelArray a;
  a.add("e", SkChannel::Quat);   // a quaternion drives any rotation part
  a.add("q", SkChannel::Swing);  // a swing needs a swing-twist joint
  a.add("e", SkChannel::XRot);
  a.add("q", SkChannel::XRot);
  a.add("q", SkChannel::ZPos);
  a.add("missing", SkChannel::XPos);
  EXPECT_EQ(a.connect(&sk), 3);
  EXPECT_EQ(a.joint(0), euler);
  EXPECT_EQ(a.joint(1), nullptr);
  EXPECT_EQ(a.joint(2), euler);
  EXPECT_EQ(a.joint(3), nullptr);
  EXPECT_EQ(a.joint(4), quat);
  EXPECT_EQ(a.connect(nullptr), 0);
  EXPECT_EQ(a.joint(0), nullptr);
}

TEST(SkChannelArrayTest, RenamingAppliesOncePerChannel) {
  SkChannelArray a;
  a.add("a", SkChannel::Quat);
  a.add("b", SkChannel::Quat);
  a.begin_renaming();
  // A swap: without the marks the second rename would turn both into "a".
  a.rename_joint_channels("a", "b");
  a.rename_joint_channels("b", "a");
  EXPECT_EQ(a.name(0), "b");
  EXPECT_EQ(a.name(1), "a");
  EXPECT_EQ(a.search("b", SkChannel::Quat), 0);
  EXPECT_EQ(a.search("a", SkChannel::Quat), 1);
}

// Lists of equal names hold one text for each name, whichever way they were made; a rename or
// the end of one list leaves every other list's names as they were.
TEST(SkChannelArrayTest, EqualNamesAreOneTextThatOutlivesEachList) {
  const std::string long_name = "a joint name too long for a string's own bytes";
  SkJoint j;
  j.name(long_name);
  auto first = std::make_unique<SkChannelArray>();
  first->add(&j, "", SkChannel::Quat);
  first->add("short", SkChannel::XPos);
  SkChannelArray added, taken, merged;
  added.add(long_name, SkChannel::Quat);
  taken.add_channel_of(*first, 0);
  taken.add_channel_of(*first, 0);  // present: not added again
  taken.add_channel_of(*first, 1);
  merged.merge(*first);
  SkChannelArray copied(*first);
  ASSERT_EQ(taken.size(), 2);
  EXPECT_EQ(taken.joint(0), &j);  // a channel taken over keeps its joint
  EXPECT_EQ(taken.search(long_name, SkChannel::Quat), 0);
  for (const SkChannelArray* list : {&added, &taken, &merged, &copied})
    EXPECT_EQ(&list->name(0), &first->name(0));

  copied.name(0, "renamed");
  merged.begin_renaming();
  merged.rename_joint_channels("short", long_name);
  first.reset();
  EXPECT_EQ(copied.name(0), "renamed");
  EXPECT_EQ(&merged.name(1), &taken.name(0));
  for (const SkChannelArray* list : {&added, &taken, &merged}) EXPECT_EQ(list->name(0), long_name);
  EXPECT_EQ(taken.name(1), "short");
  EXPECT_EQ(merged.search(long_name, SkChannel::XPos), 1);

  // Characters are built and dropped on several threads at once.
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([t, &wrong, &added] {
      for (int i = 0; i < 500; i++) {
        SkChannelArray list;
        list.add("joint" + std::to_string(i % 5), SkChannel::Quat);
        list.add_channel_of(added, 0);
        SkChannelArray copy(list);
        if (copy.name(0) != "joint" + std::to_string(i % 5) || copy.name(1) != added.name(0))
          ++wrong[size_t(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// Copies share their channels until one changes; whatever changes one copy leaves the other as
// it was, and a channel handed out mutable is never seen through another list.
TEST(SkChannelArrayTest, CopiesShareChannelsUntilOneChanges) {
  SkSkeleton sk;
  SkJoint* base = sk.add_joint(SkJoint::TypeQuat);
  base->name("base");
  sk.resetSearchJoint();
  SkChannelArray original;
  original.add(base, "", SkChannel::Quat);
  original.add("base", SkChannel::XPos);
  original.add("tip", SkChannel::Quat);
  const auto first = [](const SkChannelArray& a) { return &a.get(0); };

  const struct {
    const char* change;
    void (*apply)(SkChannelArray&);
  } changes[] = {
      {"init", [](SkChannelArray& a) { a.init(); }},
      {"add", [](SkChannelArray& a) { a.add("more", SkChannel::Quat); }},
      {"reserve", [](SkChannelArray& a) { a.reserve(64); }},
      {"rename one", [](SkChannelArray& a) { a.name(0, "renamed"); }},
      {"rename joints",
       [](SkChannelArray& a) {
         a.begin_renaming();
         a.rename_joint_channels("base", "renamed");
       }},
      {"connect", [](SkChannelArray& a) { a.connect(nullptr); }},
      {"mutable channel", [](SkChannelArray& a) { a.get(0).type = SkChannel::Swing; }},
      {"assign", [](SkChannelArray& a) { a = SkChannelArray(); }},
  };
  for (const auto& row : changes) {
    SkChannelArray copy(original), assigned;
    assigned = original;
    EXPECT_EQ(first(copy), first(original)) << row.change;
    EXPECT_EQ(first(assigned), first(original)) << row.change;
    row.apply(copy);
    row.apply(assigned);
    ASSERT_EQ(original.size(), 3) << row.change;
    EXPECT_EQ(original.name(0), "base") << row.change;
    EXPECT_EQ(original.joint(0), base) << row.change;
    EXPECT_EQ(original.type(0), SkChannel::Quat) << row.change;
    EXPECT_EQ(original.search("tip", SkChannel::Quat), 2) << row.change;
    EXPECT_EQ(copy.size(), assigned.size()) << row.change;
    if (copy.size() > 0) {
      EXPECT_EQ(copy.name(0), assigned.name(0)) << row.change;
      EXPECT_EQ(copy.type(0), assigned.type(0)) << row.change;
      EXPECT_EQ(copy.joint(0), assigned.joint(0)) << row.change;
    }
  }
  SkChannelArray shared(original);
  shared.reserve(2);  // room for fewer than it holds: still shared
  EXPECT_EQ(first(shared), first(original));

  // A mutable channel stays its list's own: neither a copy nor an assignment shares it.
  SkChannelArray holder(original);
  SkChannel& held = holder.get(1);
  SkChannelArray from_holder(holder), assigned_from_holder;
  assigned_from_holder = holder;
  holder = original;  // replaced in place: the held channel is holder's channel 1 again
  held.joint = base;
  for (const SkChannelArray* other : {&original, &from_holder, &assigned_from_holder})
    EXPECT_EQ(other->joint(1), nullptr);
  EXPECT_EQ(holder.joint(1), base);
  EXPECT_NE(first(from_holder), first(holder));
}

TEST(SkChannelArrayTest, TextFormRoundTrip) {
  SkChannelArray a;
  a.add("base", SkChannel::XPos);
  a.add("base", SkChannel::Quat);
  GmString s;
  GmOutput out(s);
  out << a;
  EXPECT_STREQ(s, "channels 2\nbase XPos\nbase Quat\n");

  SkChannelArray b;
  GmInput in(s, 0);
  in.lowercase_tokens(false);
  in >> b;
  ASSERT_EQ(b.size(), 2);
  EXPECT_EQ(b.name(0), "base");
  EXPECT_EQ(b.type(1), SkChannel::Quat);
  EXPECT_EQ(b.floats(), 5);

  // Names that are not one plain token come back whole, each with its own type.
  const char* const odd[] = {"upper.gmm", "two words", "{", "1e8", "-", "say \"hi\"", ""};
  SkChannelArray c;
  for (const char* name : odd) c.add(name, SkChannel::YPos);
  c.add("last", SkChannel::Quat);
  GmString t;
  GmOutput tout(t);
  tout << c;
  SkChannelArray d;
  GmInput tin(t, 0);
  tin.lowercase_tokens(false);
  tin >> d;
  ASSERT_EQ(d.size(), c.size()) << (const char*)t;
  for (int i = 0; i < c.size(); i++) {
    EXPECT_EQ(d.name(i), c.name(i)) << i;
    EXPECT_EQ(d.type(i), c.type(i)) << i;
  }
}

TEST(SkChannelArrayTest, UnreadableOrTruncatedTextIsHarmless) {
  SkChannelArray a;
  a.add("keep", SkChannel::XPos);
  GmInput bad("channels many", 0);
  bad >> a;
  EXPECT_EQ(a.size(), 1);
  EXPECT_EQ(a.name(0), "keep");

  // A count far beyond the text stops at the end of the input.
  GmInput cut("channels 1000000000 j XPos", 0);
  cut >> a;
  EXPECT_EQ(a.size(), 1);
  EXPECT_EQ(a.name(0), "j");
  // So does a count past the int range, and a negative count reads no channel.
  GmInput huge("channels 30000000000 j XPos k Quat", 0);
  huge >> a;
  EXPECT_EQ(a.size(), 2);
  GmInput negative("channels -30000000000 j XPos", 0);
  negative >> a;
  EXPECT_EQ(a.size(), 0);

  // A name too long for one token ends the list where it starts: its cut text, read as a name,
  // would be written back as a token that reads back otherwise.
  const std::string tooLong = "channels 3 j XPos \"" + std::string(300, 'n') + "\" XPos k XPos";
  GmInput longName(tooLong.c_str(), 0);
  longName >> a;
  ASSERT_EQ(a.size(), 1);
  EXPECT_EQ(a.name(0), "j");
}
