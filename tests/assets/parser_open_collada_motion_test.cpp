// The COLLADA animation reader: frames from the first usable channel, values by element sid,
// Euler angles, the Z-up turn, sync points and the fit to the skeleton.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/asset_test_support.h"
#include "assets/parser_open_collada.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

namespace {

// Adds lookups by joint name to the shared read result, so the tests do not depend on the order of
// the channels in a posture.
struct Read : ColladaReadResult {
  // The motion's values of a joint's channel at frame f.
  float value(int f, const std::string& joint, SkChannel::Type type, int k = 0) {
    const int index = motion.channels().search(joint, type);
    EXPECT_GE(index, 0) << joint;
    // A channel that is not found gives NAN, which fails each comparison made with it, where index
    // -1 would read outside the posture. The EXPECT above reports it, since ASSERT cannot be used
    // in a function that returns a value.
    return index < 0 ? NAN : motion.posture(f)[motion.channels().float_position(index) + k];
  }
  GmVec position(int f, const std::string& joint) {
    return GmVec(value(f, joint, SkChannel::XPos), value(f, joint, SkChannel::YPos),
                 value(f, joint, SkChannel::ZPos));
  }
  // A Quat channel is one channel of four floats, so k steps through w, x, y and z from a single
  // position. The three position values are a channel each.
  GmQuat rotation(int f, const std::string& joint) {
    return GmQuat(value(f, joint, SkChannel::Quat, 0), value(f, joint, SkChannel::Quat, 1),
                  value(f, joint, SkChannel::Quat, 2), value(f, joint, SkChannel::Quat, 3));
  }
};

std::unique_ptr<Read> readDocument(const std::string& text, float scale = 1.0f) {
  auto r = std::make_unique<Read>();
  // The outcome is stored and not checked here, because some tests expect the read to fail.
  r->ok = ParserOpenCOLLADA::parseMemory(r->motion, *r->skeleton, text.data(), text.size(),
                                         "anim.dae", scale, true, true);
  return r;
}

// Key times from 0 in steps of step, so the last of n keys is at (n - 1) * step.
std::string keys(int n, float step = 1.0f) {
  std::string text;
  for (int i = 0; i < n; i++) text += std::to_string(i * step) + " ";
  return text;
}

std::string values(int n, float value) {
  std::string text;
  for (int i = 0; i < n; i++) text += std::to_string(value) + " ";
  return text;
}

// Both offsets are zero, so values taken relative to the offset equal the keyed ones.
const std::string kTwoJoints =
    "<node id=\"a\" name=\"a\" type=\"JOINT\"><translate>0 0 0</translate>"
    "<node id=\"b\" name=\"b\" type=\"JOINT\"><translate>0 0 0</translate></node></node>";

TEST(ColladaMotion, TheFirstUsableChannelSetsTheFrames) {
  struct Row {
    int firstKeys;
    int secondKeys;
  };
  // Both orders are tried, longer first and shorter first, to show that the count comes from the
  // first usable channel and not from the longest or shortest.
  for (const Row& row : {Row{10, 12}, Row{12, 10}}) {
    // The ghost channel stands first with 3 keys but names no joint, so it must not set the
    // frames. The second channel's keys are half a unit apart, which would show if its times were
    // used.
    const std::string animations =
        colladaAnimation("nobody", "ghost/translateX", keys(3), 3, values(3, 9), 3, 1) +
        colladaAnimation("first", "a/translateX", keys(row.firstKeys), row.firstKeys,
                         values(row.firstKeys, 1), row.firstKeys, 1) +
        colladaAnimation("second", "b/translateY", keys(row.secondKeys, 0.5f), row.secondKeys,
                         values(row.secondKeys, 2), row.secondKeys, 1);
    auto r = readDocument(colladaDocument(kTwoJoints, animations));
    ASSERT_TRUE(r->ok);
    ASSERT_EQ(r->motion.frames(), row.firstKeys);
    EXPECT_FLOAT_EQ(r->motion.keytime(row.firstKeys - 1), float(row.firstKeys - 1));
    // Two joints with three position floats and four rotation floats each.
    EXPECT_EQ(r->motion.posture_size(), 14);
    // The motion outlives the skeleton it is read with: it names the joints, holds none.
    for (int c = 0; c < r->motion.channels().size(); c++) EXPECT_EQ(r->motion.channels().joint(c), nullptr);
    for (int f = 0; f < r->motion.frames(); f++) {
      EXPECT_FLOAT_EQ(r->value(f, "a", SkChannel::XPos), 1.0f);
      // With 10 frames and 12 values the last two values are dropped. With 12 frames and 10
      // values, frames 10 and 11 have nothing to take and stay at 0.
      EXPECT_FLOAT_EQ(r->value(f, "b", SkChannel::YPos), f < row.secondKeys ? 2.0f : 0.0f) << f;
    }
  }
}

TEST(ColladaMotion, TranslationsAreScaledAndMadeRelativeToTheOffset) {
  const std::string nodes =
      "<node id=\"j\" name=\"j\" type=\"JOINT\"><translate>20 30 40</translate></node>";
  auto r = readDocument(
      colladaDocument(nodes, colladaAnimation("m", "j/translate", "0 1", 2, "100 0 0 100 0 0", 6, 3)),
      0.01f);
  ASSERT_TRUE(r->ok);
  ASSERT_EQ(r->motion.frames(), 2);
  // The key 100 0 0 becomes 1 0 0 at scale 0.01 and the offset 20 30 40 becomes 0.2 0.3 0.4; the
  // motion holds their difference.
  EXPECT_TRUE(near(r->position(1, "j"), GmVec(1 - 0.2f, -0.3f, -0.4f)));
}

TEST(ColladaMotion, EulerChannelsBecomeQuaternionsAfterThePreRotation) {
  const std::string nodes =
      "<node id=\"j\" name=\"j\" type=\"JOINT\"><rotate sid=\"rotateX\">1 0 0 20</rotate>"
      "<rotate sid=\"rotateY\">0 1 0 10</rotate></node>";
  // rotateX then rotateY: code 321.
  auto r = readDocument(colladaDocument(nodes, colladaAnimation("m", "j/rotateX.ANGLE", "0", 1, "90", 1, 1)));
  ASSERT_TRUE(r->ok);
  const GmQuat p = r->joint("j")->quat()->prerot();
  EXPECT_TRUE(sameRotation(p, eulerQuat(321, 20, 10, 0)));
  // The skeleton applies the pre-rotation p before the motion's value, so the value must be p
  // inverse times the keyed rotation for the two together to give 90 degrees about X.
  EXPECT_TRUE(sameRotation(r->rotation(0, "j"), p.inverse() * GmQuat(GmVec(1, 0, 0), radians(90))));
}

// The last JOINT node's rotation order converts every joint's Euler channels.
TEST(ColladaMotion, OneOrderCodeServesEveryJoint) {
  // Joint a lists Z, Y, X, while b, the last node, has only rotateX and so sets the code 321. All
  // static angles are 0, which leaves no pre-rotation to take out of the result.
  const std::string nodes =
      "<node id=\"a\" name=\"a\" type=\"JOINT\"><rotate sid=\"rotateZ\">0 0 1 0</rotate>"
      "<rotate sid=\"rotateY\">0 1 0 0</rotate><rotate sid=\"rotateX\">1 0 0 0</rotate>"
      "<node id=\"b\" name=\"b\" type=\"JOINT\"><rotate sid=\"rotateX\">1 0 0 0</rotate></node></node>";
  const std::string animations = colladaAnimation("x", "a/rotateX.ANGLE", "0", 1, "30", 1, 1) +
                                 colladaAnimation("y", "a/rotateY.ANGLE", "0", 1, "40", 1, 1);
  auto r = readDocument(colladaDocument(nodes, animations));
  ASSERT_TRUE(r->ok);
  EXPECT_TRUE(sameRotation(r->rotation(0, "a"), eulerQuat(321, 30, 40, 0)));
  // With two angles other than zero the order matters, so this makes sure the check above can tell
  // the two codes apart.
  EXPECT_FALSE(sameRotation(r->rotation(0, "a"), eulerQuat(123, 30, 40, 0)));
}

TEST(ColladaMotion, ZUpTurnsTheRootsPositionsAndRotations) {
  const std::string nodes = "<node id=\"r\" name=\"r\" type=\"JOINT\"/>";
  const std::string animations = colladaAnimation("m", "r/translate", "0", 1, "0 0 1", 3, 3) +
                                 colladaAnimation("n", "r/rotateZ.ANGLE", "0", 1, "30", 1, 1);
  auto r = readDocument(colladaDocument(nodes, animations, "<asset><up_axis>Z_UP</up_axis></asset>"));
  ASSERT_TRUE(r->ok);
  // About -90 degrees around X, which carries the file's up axis Z onto Y: the key 0 0 1 arrives
  // as 0 1 0.
  const GmQuat turn(GmVec(1, 0, 0), -1.570795f);
  // Offset and pre-rotation are 0 and the turn: the adjustment takes the turn back out of the
  // rotation, the position stays as turned.
  EXPECT_TRUE(near(r->position(0, "r"), GmVec(0, 1, 0)));
  EXPECT_TRUE(sameRotation(r->joint("r")->quat()->prerot(), turn));
  // Pre-rotation times value is what the joint shows. Both sides carry the turn, so the value
  // itself is the plain 30 degrees about Z.
  EXPECT_TRUE(sameRotation(turn * r->rotation(0, "r"), turn * GmQuat(GmVec(0, 0, 1), radians(30))));
}

TEST(ColladaMotion, SyncPointsSpanTheKeys) {
  auto r = readDocument(colladaDocument(
      kTwoJoints, colladaAnimation("m", "a/translateX", "0.5 1 1.5", 3, "0 1 2", 3, 1)));
  ASSERT_TRUE(r->ok);
  gmSynchPoints& s = r->motion.synch_points();
  // The keys run from 0.5 to 1.5, a span of 1. The points start at 0 and divide that span at a
  // third, the middle (three times) and two thirds, while the key times themselves are not
  // shifted.
  const double expected[7] = {0, 1.0 / 3, 0.5, 0.5, 0.5, 2.0 / 3, 1};
  for (int i = 0; i < 7; i++) EXPECT_NEAR(s.get_time(i), expected[i], 1e-6) << i;
  EXPECT_FLOAT_EQ(r->motion.keytime(0), 0.5f);
}

TEST(ColladaMotion, ASamplerWithoutOutputIsUnusable) {
  // The channel's target is a real joint and its times are present; only the OUTPUT input is left
  // out. The read still succeeds, with the skeleton's channels set up but no frames.
  const std::string animation =
      "<animation><source id=\"t\"><float_array count=\"2\">0 1</float_array></source>"
      "<source id=\"i\"><float_array count=\"2\">0 0</float_array></source>"
      "<sampler id=\"s\"><input semantic=\"INPUT\" source=\"#t\"/>"
      "<input semantic=\"INTERPOLATION\" source=\"#i\"/></sampler>"
      "<channel source=\"#s\" target=\"a/translateX\"/></animation>";
  auto r = readDocument(colladaDocument(kTwoJoints, animation));
  ASSERT_TRUE(r->ok);
  EXPECT_EQ(r->motion.frames(), 0);
  EXPECT_EQ(r->motion.posture_size(), 14);
}

TEST(ColladaMotion, AChannelOrInputWithoutSourceStopsTheRead) {
  // One case lacks the source on the channel, the other on the sampler's input.
  for (const std::string& animation :
       {std::string("<animation><channel target=\"a/translateX\"/></animation>"),
        std::string("<animation><sampler id=\"s\"><input semantic=\"OUTPUT\"/></sampler></animation>")}) {
    // A sound animation with two keys comes first, so zero frames afterwards shows that a read
    // stopped midway leaves none of its frames behind. The channels are there all the same.
    auto r = readDocument(colladaDocument(
        kTwoJoints, colladaAnimation("m", "a/translateX", "0 1", 2, "0 1", 2, 1) + animation));
    EXPECT_FALSE(r->ok) << animation;
    EXPECT_TRUE(loggedText(r->log, "Unexpected Exception in ParseOpenCollada::parse()"));
    EXPECT_EQ(r->motion.frames(), 0);
    EXPECT_EQ(r->motion.posture_size(), 14);
  }
}

// Channels no track writes end at rest: position 0, rotation the identity.
TEST(ColladaMotion, UnanimatedChannelsEndAtRest) {
  // Both joints have an offset and a rotation of their own, and only the rotation of a is
  // animated. Rest is relative to those, so the untouched channels must read 0 and identity, not 1
  // 2 3 or 25 degrees.
  auto r = readDocument(colladaDocument(
      "<node id=\"a\" name=\"a\" type=\"JOINT\"><translate>1 2 3</translate>"
      "<rotate sid=\"rotateY\">0 1 0 40</rotate>"
      "<node id=\"b\" name=\"b\" type=\"JOINT\"><translate>4 5 6</translate>"
      "<rotate sid=\"rotateZ\">0 0 1 25</rotate></node></node>",
      colladaAnimation("m", "a/rotateY.ANGLE", "0 1", 2, "10 20", 2, 1)));
  ASSERT_TRUE(r->ok);
  for (int f = 0; f < 2; f++) {
    EXPECT_TRUE(near(r->position(f, "a"), GmVec(0, 0, 0)));
    EXPECT_TRUE(near(r->position(f, "b"), GmVec(0, 0, 0)));
    EXPECT_TRUE(sameRotation(r->rotation(f, "b"), GmQuat()));
  }
  // The animated rotation, after the joint's own pre-rotation, is the keyed one.
  const GmQuat p = r->joint("a")->quat()->prerot();
  // At frame 1 the key is 20 degrees about Y. It replaces the node's 40 and is not added to it.
  // With a single angle other than zero, the order code makes no difference here.
  EXPECT_TRUE(sameRotation(p * r->rotation(1, "a"), eulerQuat(312, 0, 20, 0)));
}

// Exporters give a node's matrix the sid "transform" and animate "<id>/transform".
TEST(ColladaMotion, ChannelsNamingTheJointsMatrixSidAreMatrices) {
  // Two matrices written row by row, with the translation in the fourth column: 1 2 3 for the
  // first key and 4 5 6 for the second.
  const std::string matrices = "1 0 0 1 0 0 -1 2 0 1 0 3 0 0 0 1  1 0 0 4 0 1 0 5 0 0 1 6 0 0 0 1";
  struct Row {
    std::string matrixSid;
    std::string channelSid;
    bool read;
  };
  // The sid "matrix" is taken whatever the node calls its own matrix. Another sid, such as
  // "transform", counts only when it equals the sid of the joint's matrix, so the last row is not
  // read.
  for (const Row& row : {Row{"transform", "transform", true}, Row{"matrix", "matrix", true},
                         Row{"other", "matrix", true}, Row{"other", "transform", false}}) {
    const std::string nodes = "<node id=\"j-id\" name=\"j\" type=\"JOINT\"><matrix sid=\"" +
                              row.matrixSid + "\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix></node>";
    auto r = readDocument(colladaDocument(
        nodes, colladaAnimation("m", "j-id/" + row.channelSid, "0 1", 2, matrices, 32, 16)));
    ASSERT_TRUE(r->ok) << row.matrixSid << " " << row.channelSid;
    // The frames are there even in the row that is not read: its keys still set the times, and
    // only the values stay at rest.
    ASSERT_EQ(r->motion.frames(), 2);
    if (!row.read) {
      EXPECT_TRUE(near(r->position(1, "j"), GmVec(0, 0, 0)));
      EXPECT_TRUE(sameRotation(r->rotation(0, "j"), GmQuat()));
      continue;
    }
    EXPECT_TRUE(near(r->position(0, "j"), GmVec(1, 2, 3))) << row.channelSid;
    EXPECT_TRUE(near(r->position(1, "j"), GmVec(4, 5, 6)));
    // The file's matrix turns Y into Z (column vectors): 90 degrees about X.
    EXPECT_TRUE(sameRotation(r->rotation(0, "j"), GmQuat(GmVec(1, 0, 0), radians(90))));
    EXPECT_TRUE(sameRotation(r->rotation(1, "j"), GmQuat()));
  }
}

TEST(ColladaMotion, AdjustingFitsARegisteredMotionToASkeleton) {
  // No animation in the document; only the skeleton is wanted, with its offset of 1 2 3 and its
  // pre-rotation of 90 degrees about X.
  auto r = readDocument(colladaDocument("<node id=\"j\" name=\"j\" type=\"JOINT\"><translate>1 2 3</translate>"
                                        "<rotate sid=\"rotateX\">1 0 0 90</rotate></node>"));
  ASSERT_TRUE(r->ok);
  AvMotion motion;
  SkChannelArray channels;
  channels.add("j", SkChannel::XPos);
  channels.add("j", SkChannel::Quat);
  channels.add("nobody", SkChannel::YPos);
  // The channels must be set before a frame is inserted, since they decide how many floats a
  // posture holds: here 1 + 4 + 1.
  motion.init(channels);
  ASSERT_TRUE(motion.insert_frame(0, 0.0f));
  const GmQuat turn(GmVec(1, 0, 0), radians(90));
  float* v = motion.posture(0);
  const float values[6] = {5, turn.w, turn.x, turn.y, turn.z, 7};
  std::copy(values, values + 6, v);
  // Works in place, so v still points at the adjusted values below.
  ParserOpenCOLLADA::adjustMotionToSkeleton(motion, *r->skeleton);
  // The x value 5 less the offset 1. The rotation equals the pre-rotation, so taking that out
  // leaves the identity. The skeleton has no joint "nobody", so its 7 is not touched.
  EXPECT_FLOAT_EQ(v[0], 4.0f);
  EXPECT_TRUE(sameRotation(GmQuat(v + 1), GmQuat()));
  EXPECT_FLOAT_EQ(v[5], 7.0f);
}

TEST(ColladaMotion, FixtureFileReadsThroughTheFile) {
  // On the heap and held by a reference, as its lifetime is counted; the unref at the end gives it
  // back.
  AvSkeleton* skeleton = new AvSkeleton;
  skeleton->ref();
  AvMotion motion;
  ASSERT_TRUE(ParserOpenCOLLADA::parse(motion, *skeleton, assetFixture("two_joints.dae"), 0.01f, true, true));
  // The skeleton keeps the file's extension in its name, the motion drops it.
  EXPECT_EQ(skeleton->getName(), "two_joints.dae");
  EXPECT_EQ(motion.getName(), "two_joints");
  ASSERT_EQ(motion.frames(), 3);
  // The float position of the x channel; the y value is read from the float right after it.
  const int x = motion.channels().float_position(motion.channels().search("hips", SkChannel::XPos));
  EXPECT_NEAR(motion.posture(2)[x], 1.0f, 1e-6);
  EXPECT_NEAR(motion.posture(2)[x + 1], 0.0f, 1e-6);
  skeleton->unref();
}

}  // namespace
