// Reading and writing skeletons in the .sk text format.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gm/regression_files.h"
#include "gm/av_test_log_capture.h"
#include "gm/gm.h"
#include "gm/gm_box.h"
#include "gm/gm_input.h"
#include "gm/gm_model.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_joint_swing_twist.h"
#include "skeleton/sk_posture.h"
#include "skeleton/sk_skeleton.h"
#include "support/scratch_dir.h"

namespace {

// Loading into a skeleton that already has joints is allowed for joint_data text, which the merge
// tests use by calling this twice on one skeleton.
bool load_text(SkSkeleton& sk, const char* text, double scale = 1.0) {
  GmInput in(text, 0);
  return sk.loadSk(in, scale);
}

// The result of save is dropped here, so a failed save shows up as short text. The copy is needed
// because the GmString dies with this function.
std::string save_text(SkSkeleton& sk) {
  GmString s;
  GmOutput out(s);
  sk.save(out);
  return std::string((const char*)s);
}


// Radians per degree: the .sk text gives angles in degrees, while the joints hold radians.
const float kDeg = GM_PIF / 180.0f;

}  // namespace

TEST(SkSkeletonSkFormatTest, LoadsAScaledJoint) {
  SkSkeleton sk;
  // The scale argument multiplies lengths, so an offset of 90 becomes 0.9. YPos and ZPos are not
  // mentioned and therefore add no channel, leaving two.
  ASSERT_TRUE(load_text(sk, "skeleton root base { offset 0 90 0 channel XPos 0 free channel Quat }", 0.01));
  ASSERT_NE(sk.root(), nullptr);
  EXPECT_EQ(sk.root()->name(), "base");
  EXPECT_EQ(sk.root()->alt_name(0), "base");
  EXPECT_NEAR(sk.root()->offset().y, 0.9f, 1e-6);
  ASSERT_EQ(sk.channels().size(), 2);
  EXPECT_EQ(sk.channels().type(0), SkChannel::XPos);
  EXPECT_EQ(sk.channels().type(1), SkChannel::Quat);
  // Element 13 is the y translation of the zero pose matrix, which for a root is its own offset.
  EXPECT_NEAR(sk.root()->gmatZero()[13], 0.9f, 1e-6);
}

TEST(SkSkeletonSkFormatTest, KeywordsInAnyCaseNamesKeepTheirs) {
  SkSkeleton sk;
  // Words between JOINT and the opening brace form a single name joined with underscores, so "left
  // wrist" becomes "left_wrist".
  ASSERT_TRUE(load_text(sk, "SKELETON ROOT Hips { OFFSET 0 1 0 JOINT left wrist { } }"));
  EXPECT_EQ(sk.root()->name(), "Hips");
  ASSERT_EQ(sk.root()->num_children(), 1);
  EXPECT_EQ(sk.root()->child(0)->name(), "left_wrist");
}

TEST(SkSkeletonSkFormatTest, ChannelLines) {
  SkSkeleton sk;
  // Each joint covers a different channel syntax: with and without "lim", a value outside its
  // limits, a frozen rotation, a swing given by axis and angle, and the counted list known from
  // BVH.
  ASSERT_TRUE(load_text(sk,
                        "skeleton root r {\n"
                        "  joint e { channel XRot 30 lim -45 45 }\n"
                        "  joint t { channel Twist 30 lim -45 45 }\n"
                        "  joint p { channel XPos 5 lim 0 2 channel ZPos 1 -1 3 }\n"
                        "  joint q { channel Quat axis 0 0 1 ang 90 frozen }\n"
                        "  joint s { channel Swing axis 0 2 ang 50 lim 20 40 }\n"
                        "  joint c { channels 3 XPosition ZRotation yrotation }\n"
                        "}"));
  SkJointEuler* e = sk.search_joint("e")->euler();
  ASSERT_NE(e, nullptr);
  // A lone XRot is enough to make the joint an Euler joint, and YXZ is the order it gets when the
  // text names none.
  EXPECT_EQ(e->type(), SkJointEuler::TypeYXZ);
  EXPECT_TRUE(e->active());
  EXPECT_NEAR(e->angle(0), GM_PIF / 6, 1e-6);
  EXPECT_NEAR(e->lower_limit(0), -GM_PIF / 4, 1e-6);
  EXPECT_TRUE(e->limits(0));

  SkJointSwingTwist* t = sk.search_joint("t")->st();
  ASSERT_NE(t, nullptr);
  EXPECT_NEAR(t->twist(), GM_PIF / 6, 1e-6);
  EXPECT_NEAR(t->twist_upper(), GM_PIF / 4, 1e-6);

  SkJoint* p = sk.search_joint("p");
  // The value 5 is above the upper limit, so it is clamped to 2.
  EXPECT_FLOAT_EQ(p->pos()->value(0), 2);
  EXPECT_FLOAT_EQ(p->pos()->value(2), 1);  // "lim" is optional
  EXPECT_FLOAT_EQ(p->pos()->upper_limit(2), 3);

  SkJoint* q = sk.search_joint("q");
  // A frozen Quat leaves the joint inactive, and its value reads as identity: w is 1, not the
  // cosine of 45 degrees (about 0.707) that a 90 degree rotation would give.
  EXPECT_FALSE(q->quat()->active());
  EXPECT_FLOAT_EQ(q->quat()->value().w, 1);

  SkJointSwingTwist* s = sk.search_joint("s")->st();
  EXPECT_NEAR(s->swingx(), 0, 1e-6);
  EXPECT_NEAR(s->swingy(), 40 * kDeg, 1e-5);  // 50 degrees projected onto the 40-degree half-axis
  EXPECT_NEAR(s->ellipsey(), 40 * kDeg, 1e-6);

  SkJoint* c = sk.search_joint("c");
  ASSERT_NE(c->euler(), nullptr);
  // The counted form carries no limits, so the listed axes come out free. XRot is not in the list
  // and stays frozen, while the rotation as a whole is still active.
  EXPECT_FALSE(c->pos()->limits(0));
  EXPECT_FALSE(c->euler()->limits(2));
  EXPECT_TRUE(c->euler()->frozen(0));
  EXPECT_TRUE(c->quat()->active());
}

TEST(SkSkeletonSkFormatTest, SetScaleScalesPositionLimitsAndValues) {
  SkSkeleton sk;
  // The set_scale in the text replaces the 0.01 passed by the caller instead of multiplying it: 4
  // becomes 2, not 0.02. Channel values and limits are scaled the same way as offsets.
  ASSERT_TRUE(load_text(sk, "set_scale 0.5 skeleton root r { offset 0 4 0 channel YPos 2 lim -4 4 }", 0.01));
  SkJoint* r = sk.root();
  EXPECT_FLOAT_EQ(r->offset().y, 2);
  EXPECT_FLOAT_EQ(r->pos()->value(1), 1);
  EXPECT_FLOAT_EQ(r->pos()->upper_limit(1), 2);
}

TEST(SkSkeletonSkFormatTest, MergeLoadUpdatesNamedJoints) {
  SkSkeleton sk;
  ASSERT_TRUE(load_text(sk, "skeleton root a { joint b { offset 1 0 0 } }"));
  // The joint_data keyword selects merging, so no second hierarchy is started. The block for
  // "ghost" matches no joint and is read past without creating one; "b" gains an Euler rotation
  // but keeps its offset, as the block does not mention it.
  ASSERT_TRUE(load_text(sk,
                        "joint_data\n"
                        "joint ghost { channel XPos 1 free }\n"
                        "joint b { channel XRot 10 lim -20 20 }\n"));
  ASSERT_EQ(sk.joints().size(), 2u);
  SkJoint* b = sk.search_joint("b");
  ASSERT_NE(b->euler(), nullptr);
  EXPECT_NEAR(b->euler()->angle(0), 10 * kDeg, 1e-6);
  EXPECT_EQ(b->offset(), GmVec(1, 0, 0));
  // The one channel is b's XRot; the XPos of the unknown joint leaves no trace.
  EXPECT_EQ(sk.channels().size(), 1);
}

TEST(SkSkeletonSkFormatTest, CollisionFreePairs) {
  SkSkeleton sk;
  // Pairs are stored flat, two entries to a pair. The third name has no partner and is dropped,
  // leaving a and b.
  ASSERT_TRUE(load_text(sk, "skeleton root a { joint b { joint c { } } } set_collision_free_pairs a b c ;"));
  ASSERT_EQ(sk.coldet_free_pairs().size(), 2u);
  EXPECT_EQ(sk.coldet_free_pairs()[0]->name(), "a");
  EXPECT_EQ(sk.coldet_free_pairs()[1]->name(), "b");
}

TEST(SkSkeletonSkFormatTest, SavingAndLoadingPreservesTheSetup) {
  // Mixes joint types, Euler orders, free, limited and frozen axes, and pre and post rotations, so
  // that the comparison below meets many of the writer's branches.
  const char* text =
      "set_name body\n"
      "skeleton root base {\n"
      "  offset 1 2 3\n"
      "  channel XPos 0.5 free channel YPos 1 lim -2 2 channel ZPos 5 lim 5 5\n"
      "  channel Quat\n"
      "  joint spine { offset 0 10 0 euler XYZ channel XRot 10 lim -30 30 channel ZRot -5 free\n"
      "    joint neck { offset 0 5 0 euler ZY channel YRot 20 lim -40 40 }\n"
      "  }\n"
      "  joint arm { offset 4 0 0 channel Swing axis 0.6 0.8 ang 25 lim 50 70 channel Twist -10 lim -60 30\n"
      "    prerot axis 0 0 1 ang 30 postrot axis 1 0 0 ang -45\n"
      "    joint hand { offset 3 0 0 channel Twist 0 free }\n"
      "  }\n"
      "  joint eye { offset 0 1 1 euler YXZ }\n"
      "}\n"
      "add_posture name rest 1 2 5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
      "set_collision_free_pairs base arm spine hand ;\n"
      "end\n";
  SkSkeleton a;
  ASSERT_TRUE(load_text(a, text));
  const std::string saved = save_text(a);
  SkSkeleton b;
  // Captured so that a failed load can show its first log line next to the saved text.
  AvTestLogCapture log;
  ASSERT_TRUE(load_text(b, saved.c_str())) << saved << (log.lines.empty() ? "" : log.lines[0]);
  // Equal text shows that a second save changes nothing, but something the writer dropped the
  // first time would be missing from both. The field by field comparison with the first skeleton
  // is there to catch that.
  EXPECT_EQ(save_text(b), saved);

  EXPECT_EQ(b.getName(), "body");
  ASSERT_EQ(b.joints().size(), a.joints().size());
  // Joints are paired by index, which relies on saving and loading keeping their order; the name
  // check reports a shift.
  for (size_t i = 0; i < a.joints().size(); i++) {
    SkJoint* ja = a.joints()[i];
    SkJoint* jb = b.joints()[i];
    SCOPED_TRACE(ja->name());
    EXPECT_EQ(jb->name(), ja->name());
    EXPECT_EQ(jb->rot_type(), ja->rot_type());
    EXPECT_EQ(jb->quat()->active(), ja->quat()->active());
    for (int k = 0; k < 3; k++) {
      // Compared with a tolerance because the numbers went through decimal text, and angles also
      // through degrees and back.
      EXPECT_NEAR(jb->offset()[k], ja->offset()[k], 1e-5);
      EXPECT_EQ(jb->pos()->limits(k), ja->pos()->limits(k));
      EXPECT_NEAR(jb->pos()->value(k), ja->pos()->value(k), 1e-5);
      EXPECT_NEAR(jb->pos()->lower_limit(k), ja->pos()->lower_limit(k), 1e-5);
      EXPECT_NEAR(jb->pos()->upper_limit(k), ja->pos()->upper_limit(k), 1e-5);
    }
    if (SkJointEuler* ea = ja->euler()) {
      SkJointEuler* eb = jb->euler();
      EXPECT_EQ(eb->type(), ea->type());
      for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(eb->angle(k), ea->angle(k), 1e-5);
        EXPECT_EQ(eb->limits(k), ea->limits(k));
        EXPECT_NEAR(eb->lower_limit(k), ea->lower_limit(k), 1e-5);
        EXPECT_NEAR(eb->upper_limit(k), ea->upper_limit(k), 1e-5);
      }
    }
    if (SkJointSwingTwist* sa = ja->st()) {
      SkJointSwingTwist* sb = jb->st();
      EXPECT_NEAR(sb->swingx(), sa->swingx(), 1e-5);
      EXPECT_NEAR(sb->swingy(), sa->swingy(), 1e-5);
      EXPECT_NEAR(sb->ellipsex(), sa->ellipsex(), 1e-5);
      EXPECT_NEAR(sb->ellipsey(), sa->ellipsey(), 1e-5);
      EXPECT_NEAR(sb->twist(), sa->twist(), 1e-5);
      EXPECT_EQ(sb->twist_limited(), sa->twist_limited());
      EXPECT_NEAR(sb->twist_lower(), sa->twist_lower(), 1e-5);
      EXPECT_NEAR(sb->twist_upper(), sa->twist_upper(), 1e-5);
    }
    EXPECT_EQ(jb->quat()->has_prepost(), ja->quat()->has_prepost());
    const GmQuat pre_a = ja->quat()->prerot(), pre_b = jb->quat()->prerot();
    const GmQuat post_a = ja->quat()->postrot(), post_b = jb->quat()->postrot();
    for (int k = 0; k < 4; k++) {
      EXPECT_NEAR(pre_b.getData(k), pre_a.getData(k), 1e-5);
      EXPECT_NEAR(post_b.getData(k), post_a.getData(k), 1e-5);
    }
  }
  ASSERT_EQ(b.postures().size(), 1);
  SkPosture* pa = a.postures()[0];
  SkPosture* pb = b.postures()[0];
  EXPECT_STREQ(pb->name(), "rest");
  ASSERT_EQ(pb->value_buffer().size(), pa->value_buffer().size());
  // A posture without its own channel list has exactly one float for each float of the skeleton's
  // active channels.
  EXPECT_EQ(pb->value_buffer().size(), b.channels().floats());
  for (int i = 0; i < pa->value_buffer().size(); i++) EXPECT_NEAR(pb->values()[i], pa->values()[i], 1e-5) << i;
  // Slot 1 belongs to YPos, the second channel of the root.
  EXPECT_FLOAT_EQ(pb->values()[1], 2);
  // Two pairs give four entries, so index 3 is the second half of the pair "spine hand".
  ASSERT_EQ(b.coldet_free_pairs().size(), 4u);
  EXPECT_EQ(b.coldet_free_pairs()[3]->name(), "hand");
}

// Names spelled like keywords, or needing quotes, come back as they were: joints, skeleton and
// collision pairs.
TEST(SkSkeletonSkFormatTest, NamesThatAreKeywordsRoundTrip) {
  const std::vector<std::string> names = {"joint", "Root", "end", "offset", "channel", "free",
                                          "lim", "set_name", "two words", "a\"quote"};
  SkSkeleton a;
  for (size_t i = 0; i < names.size(); i++) {
    // The parent index is -1 for the first joint, which makes it the root, and the preceding joint
    // for the others. In this single chain the order of the saved text equals the list order, so
    // names can be compared by index.
    SkJoint* j = a.add_joint(SkJoint::TypeQuat, int(i) - 1);
    j->name(names[i]);
    j->quat()->active(true);
  }
  a.setName("joint");
  // The name lookup is not refreshed when a joint is renamed, so it is rebuilt after the names are
  // set.
  a.resetSearchJoint();
  a.make_active_channels();
  a.coldet_free_pairs().push_back(a.joints()[0]);
  // Joint 8 is "two words", which checks that a name with a space is quoted in the pair list too.
  a.coldet_free_pairs().push_back(a.joints()[8]);
  const std::string saved = save_text(a);
  SkSkeleton b;
  ASSERT_TRUE(load_text(b, saved.c_str())) << saved;
  EXPECT_EQ(b.getName(), "joint");
  ASSERT_EQ(b.joints().size(), names.size()) << saved;
  for (size_t i = 0; i < names.size(); i++) EXPECT_EQ(b.joints()[i]->name(), names[i]) << saved;
  ASSERT_EQ(b.coldet_free_pairs().size(), 2u) << saved;
  EXPECT_EQ(b.coldet_free_pairs()[1]->name(), "two words");
  EXPECT_EQ(save_text(b), saved);
}

TEST(SkSkeletonSkFormatTest, WriterFormsOfChannelLines) {
  SkSkeleton sk;
  // XPos is frozen at 5, which has to be written because it is not the default; YPos is frozen at
  // 0, which is what a joint has anyway, so its line is left out. An identity Quat is written
  // without axis and angle, while a zero offset is still written.
  ASSERT_TRUE(load_text(sk, "skeleton root r { channel XPos 5 lim 5 5 channel YPos 0 lim 0 0 channel Quat }"));
  const std::string saved = save_text(sk);
  EXPECT_NE(saved.find("channel XPos 5 lim 5 5\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("YPos"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\nroot r\n{ offset 0 0 0\n  channel XPos"), std::string::npos) << saved;
  EXPECT_NE(saved.find("  channel Quat\n}\n"), std::string::npos) << saved;

  SkSkeleton empty;
  GmString s;
  GmOutput out(s);
  // With no root, save reports failure, yet the header line has already gone to the output.
  EXPECT_FALSE(empty.save(out));
  EXPECT_STREQ(s, "# skeleton\n");
}

TEST(SkSkeletonSkFormatTest, ExportedJointDataMergesBack) {
  SkSkeleton sk;
  ASSERT_TRUE(load_text(sk, "skeleton root a { channel XPos 0 lim -1 1 joint b { channel XRot 10 lim -20 20 } }"));
  GmString s;
  GmOutput out(s);
  EXPECT_TRUE(sk.export_joints(out));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // leading keyword is what makes the loader merge this text.
  EXPECT_EQ(std::string((const char*)s).rfind("joint_data\n", 0), 0u);

  SkSkeleton target;
  // The target has the same names but no channels, so the limits and the Euler rotation checked
  // below can come only from the merged text.
  ASSERT_TRUE(load_text(target, "skeleton root a { joint b { } }"));
  ASSERT_TRUE(load_text(target, s)) << (const char*)s;
  EXPECT_TRUE(target.search_joint("a")->pos()->limits(0));
  EXPECT_FLOAT_EQ(target.search_joint("a")->pos()->upper_limit(0), 1);
  ASSERT_NE(target.search_joint("b")->euler(), nullptr);
  EXPECT_NEAR(target.search_joint("b")->euler()->angle(0), 10 * kDeg, 1e-5);
  EXPECT_EQ(target.joints().size(), 2u);
}

TEST(SkSkeletonSkFormatTest, OlderJointListForm) {
  SkSkeleton sk;
  // In this form a joint names its parent after a colon, and the match ignores case: HIPS finds
  // hips. A parent that cannot be found leaves the joint without one, and the load still succeeds.
  ASSERT_TRUE(load_text(sk,
                        "joint_list {\n"
                        "  hips { offset 0 100 0 channel Quat }\n"
                        "  knee : HIPS { offset 0 50 0 }\n"
                        "  loose : nobody { offset 1 2 3 }\n"
                        "}\n"));
  ASSERT_EQ(sk.joints().size(), 3u);
  SkJoint* knee = sk.search_joint("knee");
  EXPECT_EQ(knee->parent(), sk.root());
  // Offsets in a joint_list are positions in a common frame, so the loader subtracts the parent's:
  // 50 - 100 = -50.
  EXPECT_EQ(knee->offset(), GmVec(0, -50, 0));
  EXPECT_EQ(sk.search_joint("loose")->parent(), nullptr);

  // Parents naming each other would make a loop: the second link is refused.
  AvTestLogCapture log;
  SkSkeleton loop;
  // The link from b to c is made first; c to b would then close the loop and is refused, and
  // "self" is refused as its own parent. That accounts for the two log lines, while the load
  // itself succeeds.
  ASSERT_TRUE(load_text(loop, "joint_list { top { } b : c { } c : b { } self : self { } }"));
  SkJoint* b = loop.search_joint("b");
  SkJoint* c = loop.search_joint("c");
  EXPECT_EQ(b->parent(), c);
  EXPECT_EQ(c->parent(), nullptr);
  EXPECT_EQ(loop.search_joint("self")->parent(), nullptr);
  EXPECT_EQ(log.lines.size(), 2u);
}

TEST(SkSkeletonSkFormatTest, MalformedTextFailsWithALogLine) {
  // Every row has to make the load return false with an ERROR as the last log line. This differs
  // from a malformed channel line, which costs a warning and lets the load go on.
  const struct {
    const char* name;
    const char* text;
  } rows[] = {
      {"empty", ""},
      {"only comments", "# nothing here\n"},
      {"truncated block", "skeleton root a { offset 0 1 0 joint b { channel XPos 0 free"},
      {"truncated before brace", "skeleton root a"},
      {"missing closing brace", "skeleton root a { joint b { }"},
      {"block without opening brace", "skeleton root a { joint arm } }"},
      {"unknown keyword", "skeleton root a { } frobnicate 3"},
      {"skeleton without root", "skeleton hips { }"},
      {"path without string", "add_path 42 skeleton root a { }"},
      {"scale without number", "set_scale big skeleton root a { }"},
      {"offset not numbers", "skeleton root a { offset 1 two 3 }"},
      {"rotation cut off", "skeleton root a { prerot axis 0 0"},
      {"channel cut off", "skeleton root a { channel Twist 30 lim -45"},
      {"huge channel count", "skeleton root a { channels 2000000000 XRot"},
      {"unterminated string", "set_name \"open skeleton root a { }"},
      {"undefined character", "skeleton root a { offset 0 0 0 } $"},
      {"merge block cut off", "joint_data joint a { channel XPos 1 free"},
      {"unknown merge block cut off", "joint_data joint ghost { channel XPos"},
      {"second hierarchy", "skeleton root a { } skeleton root a { }"},
      {"joint list after a hierarchy", "HIERARCHY root a { } joint_list b { }"},
  };
  // Words joined into one name longer than the writer's single token can carry.
  std::string longName = "skeleton root";
  // Sixty words of 4 letters joined by 59 underscores make a name of 299 characters, beyond the
  // 254 that one token can hold.
  for (int i = 0; i < 60; i++) longName += " word";
  longName += " { }";
  std::string deep = "skeleton root a {";
  // Opens thousands of nested blocks and closes none.
  for (int i = 0; i < 5000; i++) deep += " joint j" + std::to_string(i) + " {";
  // Holds bare pointers, some of them into deep and longName, so those strings must stay unchanged
  // and alive until the loop below is done.
  std::vector<std::pair<const char*, const char*>> cases;
  for (const auto& r : rows) cases.emplace_back(r.name, r.text);
  cases.emplace_back("nesting too deep", deep.c_str());
  cases.emplace_back("joint name too long to write back", longName.c_str());
  for (const auto& r : cases) {
    SCOPED_TRACE(r.first);
    AvTestLogCapture log;
    SkSkeleton sk;
    EXPECT_FALSE(load_text(sk, r.second));
    // Stops the test here if nothing was logged, since back() on an empty vector is undefined.
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.back().find("ERROR"), std::string::npos) << log.lines.back();
  }
}

TEST(SkSkeletonSkFormatTest, MalformedChannelLineIsSkippedWithAWarning) {
  AvTestLogCapture log;
  SkSkeleton sk;
  // Only the bad XPos line is skipped: the reader picks up again at the next channel keyword, so
  // the Quat after it still takes effect.
  EXPECT_TRUE(load_text(sk, "skeleton root a { channel XPos one free channel Quat }"));
  EXPECT_TRUE(sk.root()->quat()->active());
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines[0].find("WARNING"), std::string::npos);

  // Channel counts beyond the int range were converted out of range.
  for (const char* name : {"channel_count_5e88.sk", "channel_count_99999999999.sk"}) {
    SCOPED_TRACE(name);
    AvTestLogCapture huge;
    // A fresh skeleton and log for each file, because loading a hierarchy into a skeleton that
    // already has one is an error, and the first captured line must belong to this load.
    SkSkeleton other;
    EXPECT_TRUE(load_text(other, readRegressionFile("sk", name).c_str()));
    ASSERT_FALSE(huge.lines.empty());
    EXPECT_NE(huge.lines[0].find("malformed channel line"), std::string::npos) << huge.lines[0];
  }
}

TEST(SkSkeletonSkFormatTest, LoadsFromAFileWithGeometryAndPosture) {
  const std::string path = std::string(AVATERA_TEST_DATA_DIR) + "/skeleton/arm.sk";
  GmInput in(path.c_str(), "rt", 0);
  ASSERT_TRUE(in.valid());
  SkSkeleton sk;
  ASSERT_TRUE(sk.loadSk(in, 0.01));
  EXPECT_EQ(sk.getName(), "arm");
  SkJoint* shoulder = sk.search_joint("shoulder");
  ASSERT_NE(shoulder->visgeo(), nullptr);
  EXPECT_EQ(shoulder->visgeo()->name, "upper");
  EXPECT_EQ(shoulder->visgeo()->faces.size(), 2u);
  SkJoint* elbow = sk.search_joint("elbow");
  ASSERT_NE(elbow->colgeo(), nullptr);  // the second file is appended to the first
  EXPECT_EQ(elbow->colgeo()->vertices.size(), 8u);
  ASSERT_EQ(elbow->colgeo()->faces.size(), 4u);
  // The indices of the appended file must be shifted past the vertices already present; otherwise
  // its faces would point into the first file's part of the mesh.
  EXPECT_EQ(elbow->colgeo()->faces[3], GmModel::Face(4, 6, 7));
  SkJoint* wrist = sk.search_joint("wrist");
  EXPECT_EQ(wrist->parent(), elbow);
  EXPECT_NEAR(wrist->offset().y, -0.25f, 1e-6);
  EXPECT_NEAR(wrist->st()->swingx(), 20 * kDeg, 1e-5);
  EXPECT_NEAR(wrist->st()->twist(), 15 * kDeg, 1e-5);
  ASSERT_EQ(sk.postures().size(), 1);
  EXPECT_STREQ(sk.postures()[0]->name(), "rest");
  EXPECT_FLOAT_EQ(sk.postures()[0]->values()[0], 1);
  EXPECT_EQ(sk.coldet_free_pairs().size(), 2u);
}

TEST(SkSkeletonSkFormatTest, GeometryFilesStayInsideTheirDirectory) {
  SkSkeleton sk;
  // Both names hold path separators and "..", and geometry file names are built while saving, so
  // these characters must not reach the file system.
  ASSERT_TRUE(load_text(sk, "set_name \"../../Evil\" skeleton root \"a/..\\\\b\" { }"));
  GmModel* m = new GmModel;
  GmBox box(GmVec(0, 0, 0), GmVec(1, 2, 3));
  m->make_box(box);
  // The joint takes a reference to the model, so the test does not delete it.
  sk.root()->visgeo(m);
  const ScratchDir scratch("skel_core_geometry");
  const std::filesystem::path& dir = scratch.path();
  GmString s;
  GmOutput out(s);
  // The geometry directory does not exist yet. Saving still succeeds, and the final count of files
  // shows that this call left none behind.
  ASSERT_TRUE(sk.save(out, (dir / "models").string().c_str()));
  std::filesystem::create_directories(dir / "models");
  GmString s2;
  GmOutput out2(s2);
  ASSERT_TRUE(sk.save(out2, (dir / "models").string().c_str()));
  const std::string text = (const char*)s2;
  const size_t at = text.find("visgeo \"");
  ASSERT_NE(at, std::string::npos) << text;
  // Skips the 8 characters of the search text, up to and including the opening quote, and takes
  // everything before the closing quote.
  const std::string name = text.substr(at + 8, text.find('"', at + 8) - at - 8);
  EXPECT_EQ(name.find('/'), std::string::npos) << name;
  EXPECT_EQ(name.find('\\'), std::string::npos) << name;
  EXPECT_EQ(name.find(".."), std::string::npos) << name;
  EXPECT_TRUE(std::filesystem::exists(dir / "models" / name)) << name;
  GmInput saved((dir / "models" / name).string().c_str(), "rt", 0);
  GmModel back;
  ASSERT_TRUE(back.load(saved));
  // A box has 6 sides of 2 triangles each, and vertex 6 is the corner at the box's maximum.
  EXPECT_EQ(back.faces.size(), 12u);
  EXPECT_EQ(back.vertices[6], GmVec(1, 2, 3));
  // Nothing was written next to or above the geometry directory.
  size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files++;
  EXPECT_EQ(files, 1u);
}

TEST(SkSkeletonSkFormatTest, PostureWithItsOwnChannelsRoundTrips) {
  SkSkeleton sk;
  ASSERT_TRUE(load_text(sk, "skeleton root a { channel XPos 0 free channel Quat joint b { channel YPos 0 free } }"));
  SkChannelArray* own = new SkChannelArray;
  // Names b's YPos alone, whereas the skeleton's own array also covers joint a, so this posture
  // cannot be written against the skeleton's channels.
  own->add("b", SkChannel::YPos);
  SkPosture* p = new SkPosture;
  p->init(own);
  p->name("lift");
  p->values()[0] = 7;
  sk.postures().push(p);
  const std::string saved = save_text(sk);
  // The channel list comes before the name and value because the reader needs it to know how many
  // floats follow.
  EXPECT_NE(saved.find("add_posture channels 1\nb YPos\nname lift 7\n"), std::string::npos) << saved;

  SkSkeleton back;
  ASSERT_TRUE(load_text(back, saved.c_str())) << saved;
  ASSERT_EQ(back.postures().size(), 1);
  SkPosture* q = back.postures()[0];
  ASSERT_NE(q->channels(), back.channels_pointer());
  EXPECT_EQ(q->channels()->size(), 1);
  EXPECT_FLOAT_EQ(q->values()[0], 7);
  // Applying it moves the joint of the skeleton it was read for.
  q->channels()->connect(&back);
  q->apply();
  EXPECT_FLOAT_EQ(back.search_joint("b")->pos()->value(1), 7);
}

TEST(SkSkeletonSkFormatTest, ReadsAHierarchyInBvhForm) {
  SkSkeleton sk;
  ASSERT_TRUE(load_text(sk,
                        "HIERARCHY\n"
                        "ROOT Hips\n{\n  OFFSET 0 90 0\n"
                        "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
                        "  JOINT Chest\n  {\n    OFFSET 0 10 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
                        "    End Site\n    {\n      OFFSET 0 5 0\n    }\n  }\n}\n"
                        "MOTION\nFrames: 1\nFrame Time: 0.033333\n0 90 0 0 0 0 0 0 0\n",
                        0.01));
  // The End block becomes a joint too, named by the word after End. It has no channels, so the
  // total is 6 + 3 = 9, and the numbers under MOTION are not taken as skeleton data.
  ASSERT_EQ(sk.joints().size(), 3u);
  EXPECT_EQ(sk.joints()[2]->name(), "Site");
  ASSERT_NE(sk.root()->euler(), nullptr);
  EXPECT_EQ(sk.channels().size(), 9);
  EXPECT_NEAR(sk.joints()[1]->offset().y, 0.1f, 1e-6);
}

// Hierarchies written by other tools: the joint count is the number of ROOT, JOINT and End
// lines of each file, and the motion data after them is not read.
TEST(SkSkeletonSkFormatTest, ReadsTheHierarchyOfThirdPartyBvhFiles) {
  const struct {
    const char* file;
    size_t joints;
  } rows[] = {{"01_01.bvh", 38}, {"Boxing_Toes.bvh", 26}};
  for (const auto& r : rows) {
    const std::string path = std::string("/usr/share/assimp/models/BVH/") + r.file;
    // The files come from an optional system package, so the test is skipped, not failed, on
    // machines that lack them.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "assimp-testmodels not installed";
    SCOPED_TRACE(r.file);
    GmInput in(path.c_str(), "rt", 0);
    SkSkeleton sk;
    ASSERT_TRUE(sk.loadSk(in, 1.0));
    EXPECT_EQ(sk.joints().size(), r.joints);
    EXPECT_EQ(sk.root()->name(), "Hips");
    EXPECT_GT(sk.channels().size(), int(r.joints));
    // Saved in the system's own form and read back, the tree is unchanged.
    SkSkeleton back;
    const std::string saved = save_text(sk);
    ASSERT_TRUE(load_text(back, saved.c_str()));
    ASSERT_EQ(back.joints().size(), sk.joints().size());
    // Global matrices are not kept current by loading alone, so both skeletons are updated before
    // their matrices are compared.
    back.update_global_matrices();
    sk.update_global_matrices();
    // Elements 12 to 14 are the global position. An offset or rotation lost on one joint would
    // also shift the joints below it, so comparing positions covers the whole chain.
    for (size_t i = 0; i < sk.joints().size(); i++)
      for (int k = 12; k < 15; k++) EXPECT_NEAR(back.joints()[i]->gmat()[k], sk.joints()[i]->gmat()[k], 1e-3);
  }
}
