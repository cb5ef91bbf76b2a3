/*
 * Checks that a posture sizes its float buffer from the channel array it is given, and that the
 * values pass correctly through text and joints. Each test calls init first, because the array
 * decides how many floats there are. Values then come from text, from direct writes or from the
 * joints through get, and leave through output or apply. Angles are degrees in text and radians in
 * the buffer.
 */
#include "skeleton/sk_posture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gm/gm.h"
#include "gm/gm_input.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

// The array is returned with a reference count of 0, so the posture's init takes the first
// reference. A test that uses the array after the posture lets go of it must call ref()
// beforehand.
SkChannelArray* make_array(std::initializer_list<SkChannel::Type> types) {
  SkChannelArray* a = new SkChannelArray;
  for (SkChannel::Type t : types) a->add("j", t);
  return a;
}

}  // namespace

TEST(SkPostureTest, InitSizesTheValuesAndSharesTheArray) {
  SkChannelArray* a = make_array({SkChannel::Quat, SkChannel::Swing, SkChannel::XPos});
  a->ref();
  {
    SkPosture p;
    p.init(a);
    // Quat takes 4 floats, Swing 2 and XPos 1, which makes 7.
    EXPECT_EQ(p.value_buffer().size(), 7);
    EXPECT_EQ(a->getref(), 2);
    p.init(a);  // re-initialising with the array it holds keeps it alive
    EXPECT_EQ(a->getref(), 2);
  }
  EXPECT_EQ(a->getref(), 1);
  a->unref();
}

TEST(SkPostureTest, ReadsNameAndValuesWithOrWithoutKeyword) {
  const char* texts[] = {"add_posture name rest 1 2 3", "name rest 1 2 3", "ADD_POSTURE NAME rest 1 2 3"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    SkPosture p;
    p.init(make_array({SkChannel::XPos, SkChannel::YPos, SkChannel::ZPos}));
    GmInput in(text, 0);
    in.lowercase_tokens(false);
    in >> p;
    EXPECT_STREQ(p.name(), "rest");
    EXPECT_FLOAT_EQ(p.values()[0], 1);
    EXPECT_FLOAT_EQ(p.values()[2], 3);
  }
}

TEST(SkPostureTest, ReadsAnglesAndRotationVectors) {
  SkPosture e;
  e.init(make_array({SkChannel::XRot, SkChannel::YRot, SkChannel::ZRot}));
  GmInput in("name rest 0 0 90", 0);
  in >> e;
  EXPECT_NEAR(e.values()[2], GM_PIF / 2, 1e-6);

  SkPosture q;
  q.init(make_array({SkChannel::Quat}));
  // Three numbers are read as a rotation vector and stored as four floats: zero length gives the
  // identity 1 0 0 0. Without a name keyword the name stays null.
  GmInput zero("0 0 0", 0);
  zero >> q;
  EXPECT_EQ(q.name(), nullptr);
  EXPECT_FLOAT_EQ(q.values()[0], 1);
  EXPECT_FLOAT_EQ(q.values()[1], 0);
}

// The tokenizer reads at most 254 characters as one token; a longer name is left unset rather
// than cut, since the cut text would not read back as written.
TEST(SkPostureTest, NameTooLongForOneTokenStaysUnset) {
  SkPosture p;
  p.init(make_array({SkChannel::XPos}));
  const std::string text = "add_posture name \"" + std::string(300, 'n') + "\" 1";
  GmInput in(text.c_str(), 0);
  in >> p;
  EXPECT_TRUE(p.name() == nullptr || *p.name() == 0) << p.name();
}

TEST(SkPostureTest, OwnChannelListReplacesTheArray) {
  SkChannelArray* shared = make_array({SkChannel::Quat});
  shared->ref();
  SkPosture p;
  p.init(shared);
  // The embedded list drops the posture's reference to the shared array, taking its count from 2
  // to 1, and the 4 is then read against the new single XPos channel.
  GmInput in("channels 1 j XPos name one 4", 0);
  in.lowercase_tokens(false);
  in >> p;
  ASSERT_NE(p.channels(), shared);
  EXPECT_EQ(p.channels()->size(), 1);
  EXPECT_EQ(p.channels()->type(0), SkChannel::XPos);
  EXPECT_FLOAT_EQ(p.values()[0], 4);
  EXPECT_EQ(shared->getref(), 1);
  shared->unref();
}

TEST(SkPostureTest, ShortValueListLeavesTheNextKeyword) {
  SkPosture p;
  p.init(make_array({SkChannel::XPos, SkChannel::YPos}));
  // Two channels but one number: reading stops at "end", the second value stays 0, and the token
  // is still there for the caller's next get_token.
  GmInput in("name short 1 end", 0);
  in >> p;
  EXPECT_FLOAT_EQ(p.values()[0], 1);
  EXPECT_FLOAT_EQ(p.values()[1], 0);
  in.get_token();
  EXPECT_STREQ(in.last_token(), "end");
}

TEST(SkPostureTest, WritesTextForm) {
  SkPosture p;
  p.init(make_array({SkChannel::XPos, SkChannel::XRot}));
  p.values()[0] = 2.5f;
  p.values()[1] = GM_PIF;
  GmString s;
  GmOutput out(s);
  p.output(out, true);
  EXPECT_STREQ(s, "channels 2\nj XPos\nj XRot\n2.5 180.0\n");

  p.name("two words");
  GmString named;
  GmOutput out2(named);
  p.output(out2, false);
  EXPECT_STREQ(named, "name \"two words\" 2.5 180.0\n");

  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  GmOutput file(f);
  SkPosture unnamed;
  unnamed.init(make_array({SkChannel::XPos}));
  unnamed.values()[0] = 2.5f;
  unnamed.output(file, false);
  // Buffered text has to reach the FILE before rewind and fgets can see it.
  file.flush();
  rewind(f);
  char buf[64] = {0};
  ASSERT_NE(fgets(buf, sizeof(buf), f), nullptr);
  EXPECT_STREQ(buf, "2.500000\n");
}

TEST(SkPostureTest, CapturesAndAppliesJointValues) {
  SkSkeleton sk;
  SkJoint* j = sk.add_joint(SkJoint::TypeQuat);
  j->name("j");
  // Freeing x gives it a channel while y and z stay frozen without one, so the buffer is x
  // followed by the quaternion, and values()[1] is w.
  j->pos()->limits(0, false);
  j->quat()->active(true);
  sk.make_active_channels();
  j->pos()->value(0, 3);
  const GmQuat q(GmVec(0, 1, 0), 0.5f);
  j->quat()->value(q);
  SkPosture p;
  p.init(sk.channels_pointer());
  p.get();
  EXPECT_FLOAT_EQ(p.values()[0], 3);
  EXPECT_NEAR(p.values()[1], q.w, 1e-6);
  // Resetting the joints first proves that the values seen after apply come from the posture's
  // buffer.
  sk.clearJointValues();
  EXPECT_EQ(j->pos()->value(0), 0);
  p.apply();
  EXPECT_FLOAT_EQ(j->pos()->value(0), 3);
  EXPECT_NEAR(j->quat()->value().y, q.y, 1e-6);
}
