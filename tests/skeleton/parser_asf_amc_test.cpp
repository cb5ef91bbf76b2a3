// Reading ASF/AMC skeletons and motions from a hand-written fixture.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "gm/gm_mat.h"
#include "skeleton/av_motion.h"
#include "skeleton/motion_test_support.h"
#include "skeleton/parser_asf_amc.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_skeleton.h"

namespace {

// Checks the ASF/AMC reader on a small fixture and on damaged or edited copies of it. A test gets
// its files parsed by parseFiles into a Parsed, then compares joints, channels, postures and
// captured log lines with values worked out here. Edited copies are made as text and written to
// the scratch folder, because the reader takes file streams. Expected rotations are built from
// single-axis matrices, apart from the reader's own arithmetic, and compared with the quaternions
// found in the posture floats.
const std::string kAsf = std::string(AVATERA_TEST_DATA_DIR) + "/asf/two_bones.asf";
const std::string kAmc = std::string(AVATERA_TEST_DATA_DIR) + "/asf/two_bones.amc";

// Holds what one parse produced. The skeleton and motion stay readable when ok is false, which the
// damage tests need to count the frames kept.
struct Parsed {
  SkSkeleton skeleton;
  AvMotion motion;
  bool ok = false;
};

// A path that cannot be opened still reaches the reader, as a failed stream; the tests of a
// missing AMC and a missing ASF depend on that. The motion stream is the first argument of parse
// and the skeleton stream the fourth, so the two are easily swapped.
void parseFiles(Parsed& p, const std::string& asfPath, const std::string& amcPath,
                float scale = 1.0f) {
  std::ifstream asf(asfPath);
  std::ifstream amc(amcPath);
  p.ok = ParserASFAMC::parse(amc, p.skeleton, p.motion, asf, scale);
}

// The fixture's ASF with its root order line replaced.
std::string asfWithRootOrder(const std::string& order) {
  std::string text = readMotionTestFile(kAsf);
  // Has to match the fixture's text exactly: if find returned npos, replace would throw
  // std::out_of_range.
  const std::string line = "order TX TY TZ RX RY RZ";
  text.replace(text.find(line), line.size(), "order " + order);
  return text;
}

// Multiplies on the right, so the first letter of axes becomes the leftmost factor. The angles are
// looked up by axis and not by position: "ZYX" with {30, 20, 10} gives Z(10) * Y(20) * X(30).
GmMat euler(const char* axes, const float* degrees) {
  GmMat m;
  for (const char* a = axes; *a; a++) m = m * rotationAbout(*a, degrees[*a - 'X']);
  return m;
}

}  // namespace

TEST(ParserAsfAmcTest, ReadsTheSkeletonAndItsMotion) {
  Parsed p;
  AvTestLogCapture log;
  parseFiles(p, kAsf, kAmc);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.skeleton.getName(), "handmade");
  ASSERT_EQ(p.skeleton.joints().size(), 3u);
  SkJoint* humerus = p.skeleton.search_joint("humerus");
  SkJoint* radius = p.skeleton.search_joint("radius");
  ASSERT_TRUE(humerus && radius);
  EXPECT_EQ(humerus->parent(), p.skeleton.root());
  EXPECT_EQ(radius->parent(), humerus);
  EXPECT_FLOAT_EQ(humerus->offset().x, 0.0f);
  EXPECT_FLOAT_EQ(radius->offset().x, 2.0f);

  SkChannelArray& ch = p.motion.channels();
  // With one float per position and four per quaternion, a posture of these 3 joints takes 3 * 7 =
  // 21 floats.
  ASSERT_EQ(ch.size(), 12);  // XPos, YPos, ZPos and Quat per joint
  ASSERT_EQ(p.motion.frames(), 3);
  EXPECT_FLOAT_EQ(p.motion.keytime(2), 2 * 0.016777f);
  // The stroke falls on the key time of frame 1, the middle one of the three.
  EXPECT_NEAR(p.motion.synch_points().get_time(gmSynchPoints::STROKE), 0.016777, 1e-6);
  EXPECT_TRUE(logHas(log.lines, "Finished parsing motion with 3 frames..."));
  int units = 0;
  // Adds 1 for a line that contains the text and 0 for one that does not.
  for (const std::string& l : log.lines) units += l.find("Found parameter") != std::string::npos;
  EXPECT_EQ(units, 3);

  const float* f0 = p.motion.posture(0);
  // search returns a channel index, float_position the place of that channel in a posture. The two
  // drift apart after the first quaternion, which is one channel but four floats. The root's three
  // positions lie side by side, so + 2 below reads ZPos.
  const int rootPos = ch.float_position(ch.search("root", SkChannel::XPos));
  EXPECT_FLOAT_EQ(f0[rootPos], 1.0f);
  EXPECT_FLOAT_EQ(f0[rootPos + 2], 3.0f);
  const float rootAngles[] = {10, 20, 30};
  EXPECT_TRUE(sameRotation(quatAt(f0 + ch.float_position(ch.search("root", SkChannel::Quat))),
                           euler("XYZ", rootAngles)));

  // The humerus's values turn in its own axis frame, 90 degrees about z.
  const int humerusQuat = ch.float_position(ch.search("humerus", SkChannel::Quat));
  // Matrices apply from the left, so the expected product leaves the axis frame, turns, and enters
  // it again. The 90 degrees about y thereby become a quarter turn about the line of the x axis,
  // which a reader that ignored the axis frame would miss.
  const float frame1[] = {0, 90, 0};
  const GmMat axisFrame = rotationAbout('Z', 90);
  EXPECT_TRUE(sameRotation(quatAt(p.motion.posture(1) + humerusQuat),
                           axisFrame.inverse() * euler("XYZ", frame1) * axisFrame));
  const int radiusQuat = ch.float_position(ch.search("radius", SkChannel::Quat));
  // One value is enough for this bone: it is compared with a plain turn about x.
  EXPECT_TRUE(sameRotation(quatAt(p.motion.posture(0) + radiusQuat), rotationAbout('X', 90)));
}

// Lengths follow the scale (offsets and translations); angles never do.
TEST(ParserAsfAmcTest, ScaleAppliesToLengthsOnly) {
  Parsed one, half;
  parseFiles(one, kAsf, kAmc, 1.0f);
  parseFiles(half, kAsf, kAmc, 0.5f);
  ASSERT_TRUE(one.ok && half.ok);
  EXPECT_FLOAT_EQ(half.skeleton.search_joint("radius")->offset().x, 1.0f);
  // The layout of the first motion indexes both postures, so the scale must leave the channels and
  // their order unchanged.
  SkChannelArray& ch = one.motion.channels();
  for (int f = 0; f < one.motion.frames(); f++) {
    for (int c = 0; c < ch.size(); c++) {
      const int at = ch.float_position(c);
      const bool position = ch.type(c) != SkChannel::Quat;
      // A position channel is one float and must halve; a quaternion is four floats, and all four
      // must stay as they are.
      for (int k = 0; k < (position ? 1 : 4); k++)
        EXPECT_NEAR(half.motion.posture(f)[at + k],
                    one.motion.posture(f)[at + k] * (position ? 0.5f : 1.0f), 1e-6f)
            << "frame " << f << " channel " << c;
    }
  }
}

// Rewrites the order line of the ASF and leaves the AMC alone, so the same three numbers land on
// other axes and multiply in another order.
TEST(ParserAsfAmcTest, RootOrderGivesTheRotationOrder) {
  // The fixture's first root line holds the rotation values 10 20 30 in the order's channels.
  struct Row {
    const char* order;
    const char* axes;  // the matrix product, leftmost applied first
    float angles[3];   // about x, y, z
  };
  // In the second row the order is RZ RY RX, so 10 goes to z, 20 to y and 30 to x: angles {30, 20,
  // 10}. In the third, 10 goes to y and 20 to x; its lower-case names also show that case does not
  // matter.
  const std::vector<Row> rows = {{"TX TY TZ RX RY RZ", "XYZ", {10, 20, 30}},
                                 {"TX TY TZ RZ RY RX", "ZYX", {30, 20, 10}},
                                 {"TX TY TZ ry rx rz", "YXZ", {20, 10, 30}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.order);
    Parsed p;
    parseFiles(p, writeMotionTestFile("order.asf", asfWithRootOrder(r.order)), kAmc);
    EXPECT_TRUE(p.ok);
    // The check above does not end the test, so a row without frames is passed over here before
    // posture(0) is read, and the later rows still run.
    if (p.motion.frames() == 0) continue;
    SkChannelArray& ch = p.motion.channels();
    EXPECT_TRUE(sameRotation(quatAt(p.motion.posture(0) +
                                    ch.float_position(ch.search("root", SkChannel::Quat))),
                             euler(r.axes, r.angles)));
  }
}

// At 179.99 degrees the quaternion's w is only about 0.00009, where a detour through a matrix
// loses digits. The tolerance is therefore 1e-6 in place of the default 2e-5.
TEST(ParserAsfAmcTest, NearHalfTurnsKeepTheirPrecision) {
  Parsed p;
  // The radius line is needed although its angle is 0: a frame that lists fewer bones than the
  // skeleton has makes the parse fail.
  parseFiles(p, kAsf,
             writeMotionTestFile("half_turn.amc", ":DEGREES\n1\nroot 0 0 0 -0.03 179.99 0.02\n"
                                                  "humerus 179.98 0.01 -0.04\nradius 0\n"));
  ASSERT_TRUE(p.ok);
  SkChannelArray& ch = p.motion.channels();
  const float rootAngles[] = {-0.03f, 179.99f, 0.02f};
  EXPECT_TRUE(sameRotation(quatAt(p.motion.posture(0) +
                                  ch.float_position(ch.search("root", SkChannel::Quat))),
                           euler("XYZ", rootAngles), 1e-6f));
  const float humerusAngles[] = {179.98f, 0.01f, -0.04f};
  const GmMat axisFrame = rotationAbout('Z', 90);
  EXPECT_TRUE(sameRotation(quatAt(p.motion.posture(0) +
                                  ch.float_position(ch.search("humerus", SkChannel::Quat))),
                           axisFrame.inverse() * euler("XYZ", humerusAngles) * axisFrame, 1e-6f));
}

// The ids are float positions in a posture, not channel indices. Rotation axes count from the
// first float of the quaternion, so rz gives quat + 2. Upper and lower case both work, and a
// length channel or an unknown bone gives -1.
TEST(ParserAsfAmcTest, MotionChannelIds) {
  Parsed p;
  parseFiles(p, kAsf, kAmc);
  SkChannelArray& ch = p.motion.channels();
  const int quat = ch.float_position(ch.search("humerus", SkChannel::Quat));
  EXPECT_EQ(ParserASFAMC::getMotionChannelId("humerus", "rz", ch), quat + 2);
  EXPECT_EQ(ParserASFAMC::getMotionChannelId("humerus", "TY", ch),
            ch.float_position(ch.search("humerus", SkChannel::YPos)));
  EXPECT_EQ(ParserASFAMC::getMotionChannelId("humerus", "l", ch), -1);
  EXPECT_EQ(ParserASFAMC::getMotionChannelId("ulna", "rx", ch), -1);
}

// An empty path opens no file. A missing motion is accepted and leaves 0 frames, while a missing
// skeleton file is a failure.
TEST(ParserAsfAmcTest, SkeletonOnlyWithoutAnAmcFile) {
  Parsed p;
  parseFiles(p, kAsf, "");
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.skeleton.joints().size(), 3u);
  EXPECT_EQ(p.motion.frames(), 0);
}

// Every damaged file fails with a log line and keeps what was read before the damage.
TEST(ParserAsfAmcTest, BadFilesFailWithALogLine) {
  const std::string asf = readMotionTestFile(kAsf);
  const std::string amc = readMotionTestFile(kAmc);
  // Takes the text by value, so the fixture's text stays intact for the next row, and changes the
  // first match only.
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Row {
    std::string asf;
    std::string amc;
    int framesKept;
    const char* logPart;
  };
  // The count can include the damaged frame. A second frame numbered 5 is refused at its number,
  // leaving 1; a fourth frame that breaks off inside the root's values is still counted, giving 4;
  // and a third frame that lists just the root still gives 3.
  const std::vector<Row> rows = {
      {"", amc, 0, "ends before its hierarchy"},
      {"\x89PNG\r\n\x1a\n garbage", amc, 0, ":version not found"},
      {replaced(asf, "  mass 1.0", "  mass"), amc, 0, "Problem parsing :units values"},
      {replaced(asf, "name radius", "name"), amc, 0, "Unknown name for joint"},
      {replaced(asf, "length 1.5", "length long"), amc, 0, "expected 'length'"},
      {replaced(asf, "humerus radius", "ulna radius"), amc, 0, "Unknown parent 'ulna'"},
      {replaced(asf, "humerus radius", "humerus ulna"), amc, 0, "Unknown child 'ulna'"},
      {replaced(asf, "humerus radius", "humerus radius\n    root radius"), amc, 0, "twice"},
      {asf.substr(0, asf.find(":hierarchy")), amc, 0, "ends before its hierarchy"},
      {asf, ":FULLY-SPECIFIED\n:DEGREES\n", 0, "Motion incompletely parsed"},
      {asf, replaced(amc, "\n2\n", "\n5\n"), 1, "frame 5 where frame 2 was expected"},
      {asf, amc + "4\nroot 1 2", 4, "ends inside the values of bone 'root'"},
      {asf, replaced(amc, "humerus 0 90 0", "humerus 0 ninety 0"), 3, "'ninety' is not a number"},
      {asf, amc.substr(0, amc.rfind("humerus")), 3, "frame 3 lists 1 of 3 bones"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.asf.substr(0, 40) + " / " + r.logPart);
    Parsed p;
    // A new capture per row keeps a message of one row from satisfying the next.
    AvTestLogCapture log;
    parseFiles(p, writeMotionTestFile("bad.asf", r.asf), writeMotionTestFile("bad.amc", r.amc));
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.motion.frames(), r.framesKept);
    EXPECT_TRUE(logHas(log.lines, r.logPart)) << (log.lines.empty() ? "no log" : log.lines.back());
  }
}

// Capture files have bone lines with fewer (or more) values than the bone's channels: the line
// is logged, the values given are kept, and the motion is read to its end.
TEST(ParserAsfAmcTest, BoneLinesOfAnotherLengthKeepTheirValues) {
  std::string amc = readMotionTestFile(kAmc);
  // The dropped third value was 0 and a missing value reads as 0, so the expected rotation below
  // is still that of 0 90 0.
  amc.replace(amc.find("humerus 0 90 0"), 14, "humerus 0 90");
  // The surplus 7 and 8 must not spill into another bone or frame: the radius stays at 45 degrees
  // about x.
  amc.replace(amc.find("radius 45"), 9, "radius 45 7 8");
  Parsed p;
  AvTestLogCapture log;
  parseFiles(p, kAsf, writeMotionTestFile("short.amc", amc));
  EXPECT_TRUE(p.ok);
  ASSERT_EQ(p.motion.frames(), 3);
  int unmatched = 0;
  // Compares the whole message, line break included; the two edited lines must give exactly two.
  for (const std::string& l : log.lines) unmatched += l == "Unmatched number of channels.\n";
  EXPECT_EQ(unmatched, 2);
  SkChannelArray& ch = p.motion.channels();
  const float frame1[] = {0, 90, 0};
  const GmMat axisFrame = rotationAbout('Z', 90);
  const int humerusQuat = ch.float_position(ch.search("humerus", SkChannel::Quat));
  EXPECT_TRUE(sameRotation(quatAt(p.motion.posture(1) + humerusQuat),
                           axisFrame.inverse() * euler("XYZ", frame1) * axisFrame));
  const int radiusQuat = ch.float_position(ch.search("radius", SkChannel::Quat));
  EXPECT_TRUE(sameRotation(quatAt(p.motion.posture(1) + radiusQuat), rotationAbout('X', 45)));
}

// Files cut anywhere never crash the reader: an ASF cut before the end of its hierarchy fails,
// and an AMC cut anywhere changes no frame before the last one it keeps.
TEST(ParserAsfAmcTest, FilesCutAnywhere) {
  const std::string asf = readMotionTestFile(kAsf);
  const std::string amc = readMotionTestFile(kAmc);
  Parsed whole;
  parseFiles(whole, kAsf, kAmc);
  ASSERT_TRUE(whole.ok);
  AvTestLogCapture log;
  // The last "end" closes the hierarchy, so any cut before it leaves the block open and has to
  // fail.
  const size_t hierarchyEnd = asf.rfind("end");
  for (size_t cut = 0; cut < hierarchyEnd; cut++) {
    Parsed p;
    parseFiles(p, writeMotionTestFile("cut.asf", asf.substr(0, cut)), kAmc);
    EXPECT_FALSE(p.ok) << cut;
  }
  for (size_t cut = 0; cut < amc.size(); cut++) {
    SCOPED_TRACE(cut);
    Parsed p;
    parseFiles(p, kAsf, writeMotionTestFile("cut.amc", amc.substr(0, cut)));
    ASSERT_LE(p.motion.frames(), 3);
    // Leaves out the last frame kept. A cut inside a number can leave another valid number, as 45
    // becomes 4, so that frame may differ. For the same reason p.ok is not checked here.
    for (int f = 0; f + 1 < p.motion.frames(); f++)
      for (int i = 0; i < p.motion.posture_size(); i++)
        ASSERT_EQ(p.motion.posture(f)[i], whole.motion.posture(f)[i]);
  }
}

// The AMC is intact, so the failure can come from the skeleton file alone.
TEST(ParserAsfAmcTest, UnopenedAsfFails) {
  Parsed p;
  AvTestLogCapture log;
  parseFiles(p, "/nonexistent/none.asf", kAmc);
  EXPECT_FALSE(p.ok);
  EXPECT_TRUE(logHas(log.lines, "Could not open meta file"));
}
