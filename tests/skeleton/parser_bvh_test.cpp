// Reading BVH skeletons and motions, from small fixtures and from real third-party files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "gm/gm.h"
#include "gm/gm_input.h"
#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/motion_test_support.h"
#include "skeleton/parser_bvh.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_skeleton.h"

namespace {

// Checks the BVH reader on short texts written here and, where this folder exists, on motion
// capture files installed on the machine. Short texts pass through parseText into a Parsed, whose
// joints, channels, postures and log lines are compared with expected values. For the installed
// files, readFacts reads the same file with a much simpler scan, and the sampled motion must agree
// with it. Two tests also load the text or file through the motion-only reader, which keeps Euler
// channels where ParserBVH stores one quaternion per joint.
const char* const kRealBvhDir = "/usr/share/assimp/models/BVH";

// Keeps the skeleton and motion of a failed parse too, so that tests can count the frames read
// before the damage. The unnamed namespace separates it from the type of the same name in the
// ASF/AMC tests.
struct Parsed {
  SkSkeleton skeleton;
  AvMotion motion;
  bool ok = false;
};

// The parser takes a file stream, so the text goes through the scratch folder. Each call
// overwrites the same fixture file, which works because the stream is closed on return and the
// results live in p.
void parseText(Parsed& p, const std::string& text, float scale = 1.0f) {
  const std::string path = writeMotionTestFile("fixture.bvh", text);
  std::ifstream file(path);
  p.ok = ParserBVH::parse(p.skeleton, p.motion, "fixture", file, scale, -1, 2000000);
}

// The fixed offsets are 90 for the root, 10 for the joint and 5 for its end site, all along y.
// jointLine is a whole line, so that a test can vary the spacing and form of the name. frames
// follows MOTION directly and must bring its own "Frames:" and "Frame Time:" lines.
std::string twoJointText(const std::string& rootChannels, const std::string& jointLine,
                         const std::string& jointChannels, const std::string& frames) {
  return "HIERARCHY\nROOT Hips\n{\n\tOFFSET 0 90 0\n\tCHANNELS " + rootChannels + "\n\t" +
         jointLine + "\n\t{\n\t\tOFFSET 0 10 0\n\t\tCHANNELS " + jointChannels +
         "\n\t\tEnd Site\n\t\t{\n\t\t\tOFFSET 0 5 0\n\t\t}\n\t}\n}\nMOTION\n" + frames;
}

// The rotation of Euler channels as row-vector matrices: the channel listed last applies first.
GmMat expectedRotation(const std::vector<char>& axes, const std::vector<float>& degrees) {
  GmMat m;
  // Multiplies on the left: the channels Z, X, Y give Y * X * Z. This is the reverse of the
  // product that the ASF/AMC tests build.
  for (size_t i = 0; i < axes.size(); i++) m = rotationAbout(axes[i], degrees[i]) * m;
  return m;
}

// What the test itself reads from a BVH file, independently of the reader.
struct BvhFacts {
  struct Joint {
    std::string name;
    GmVec offset;
    std::vector<std::string> channels;
  };
  // In file order, which is also the order in which the values of a frame line are laid out.
  std::vector<Joint> joints;
  // Stays -1 when no "Frames:" line is found, which the check for a positive count then catches.
  long frames = -1;
  double frameTime = 0;
  // One entry per line of numbers, including lines beyond the count in the header.
  std::vector<std::vector<float>> data;
};

// Also strips the carriage return that getline leaves on lines with Windows line ends. Text made
// of blanks alone gives an empty string; the npos test keeps substr from being called with a start
// past the end.
std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  const size_t e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Goes line by line and ignores the nesting, since the comparison needs just the joints in file
// order. Before the MOTION line it looks for keywords; after it, a line that is no header is taken
// as a frame of numbers.
BvhFacts readFacts(const std::string& path) {
  BvhFacts facts;
  std::ifstream in(path);
  std::string line;
  bool motion = false;
  std::vector<int> open;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    if (motion) {
      if (first == "Frames:") {
        words >> facts.frames;
      } else if (first == "Frame") {
        // "Frame Time:" is two words: first holds "Frame", and this takes "Time:" out of the way
        // of the number.
        std::string time;
        words >> time >> facts.frameTime;
      } else {
        std::vector<float> values;
        // Reads the line from its start again, because the first value has already been taken from
        // words.
        std::istringstream numbers(line);
        float v;
        while (numbers >> v) values.push_back(v);
        facts.data.push_back(values);
      }
    } else if (first == "ROOT" || first == "JOINT") {
      BvhFacts::Joint j;
      // Takes the rest of the line and not one word, so that a name with a space in it, such as
      // "Left Arm", stays whole.
      j.name = trimmed(line.substr(line.find(first) + first.size()));
      facts.joints.push_back(j);
    } else if (first == "OFFSET" && !facts.joints.empty() && facts.joints.back().channels.empty()) {
      // The condition above skips the offset of an end site, which comes after its joint's
      // CHANNELS line. In twoJointText the joint keeps 0 10 0, and the 0 5 0 of the end site does
      // not replace it.
      GmVec& o = facts.joints.back().offset;
      words >> o.x >> o.y >> o.z;
    } else if (first == "CHANNELS") {
      int n = 0;
      words >> n;
      for (int i = 0; i < n; i++) {
        std::string c;
        words >> c;
        facts.joints.back().channels.push_back(c);
      }
    } else if (first == "MOTION") {
      motion = true;
    }
  }
  return facts;
}

// A missing folder gives an empty list, which the test of real files turns into a skip.
std::vector<std::string> realBvhFiles() {
  std::vector<std::string> files;
  if (!std::filesystem::is_directory(kRealBvhDir)) return files;
  for (const auto& e : std::filesystem::directory_iterator(kRealBvhDir))
    if (e.path().extension() == ".bvh") files.push_back(e.path().string());
  // A directory iterator has no specified order; sorting makes runs go through the files in the
  // same order.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

TEST(ParserBvhTest, RootAndJointChannelsBecomePositionsAndOneQuaternion) {
  Parsed p;
  parseText(p, twoJointText("6 Xposition Yposition Zposition Zrotation Xrotation Yrotation",
                            "JOINT rig:LeftArm", "3 Zrotation Yrotation Xrotation",
                            "Frames: 1\nFrame Time: 0.5\n1 92 3 10 20 30 40 50 60\n"));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.skeleton.getName(), "fixture");
  ASSERT_EQ(p.skeleton.joints().size(), 2u);
  // The reader drops the prefix up to the colon: "rig:LeftArm" becomes "LeftArm".
  EXPECT_EQ(p.skeleton.joints()[1]->name(), "LeftArm");
  EXPECT_EQ(p.skeleton.joints()[1]->parent(), p.skeleton.root());
  EXPECT_FLOAT_EQ(p.skeleton.joints()[1]->end_offset().y, 5.0f);
  const SkChannelArray& ch = p.motion.channels();
  // Nine channels of the file become five: three positions and a quaternion for the root, and a
  // quaternion for the joint. That makes 3 + 4 + 4 = 11 floats, with the quaternions starting at
  // floats 3 and 7.
  ASSERT_EQ(ch.size(), 5);
  const SkChannel::Type types[] = {SkChannel::XPos, SkChannel::YPos, SkChannel::ZPos,
                                   SkChannel::Quat, SkChannel::Quat};
  for (int i = 0; i < 5; i++) EXPECT_EQ(ch.type(i), types[i]) << i;
  EXPECT_EQ(p.motion.posture_size(), 11);
  const float* f = p.motion.posture(0);
  EXPECT_FLOAT_EQ(f[1], 2.0f);  // 92 minus the offset 90
  EXPECT_TRUE(sameRotation(quatAt(f + 3), expectedRotation({'Z', 'X', 'Y'}, {10, 20, 30})));
  EXPECT_TRUE(sameRotation(quatAt(f + 7), expectedRotation({'Z', 'Y', 'X'}, {40, 50, 60})));
}

TEST(ParserBvhTest, RotationOrdersFollowTheFile) {
  // All six orders of three axes, then a joint with one rotation channel and one with two, which
  // still have to give a full quaternion.
  const std::vector<std::vector<char>> orders = {{'X', 'Y', 'Z'}, {'X', 'Z', 'Y'}, {'Y', 'X', 'Z'},
                                                 {'Y', 'Z', 'X'}, {'Z', 'X', 'Y'}, {'Z', 'Y', 'X'},
                                                 {'Y'}, {'Z', 'X'}};
  for (const auto& order : orders) {
    std::string channels = std::to_string(order.size());
    std::string values;
    std::vector<float> degrees;
    for (size_t i = 0; i < order.size(); i++) {
      channels += std::string(" ") + order[i] + "rotation";
      // Gives -15, 10 and 35 degrees. Different sizes and signs make a swapped axis or a reversed
      // order show up in the matrix.
      degrees.push_back(25.0f * float(i + 1) - 40.0f);
      values += " " + std::to_string(degrees.back());
    }
    SCOPED_TRACE(channels);
    Parsed p;
    parseText(p, "HIERARCHY\nROOT a\n{\nOFFSET 0 0 0\nCHANNELS " + channels +
                     "\n}\nMOTION\nFrames: 1\nFrame Time: 0.1\n" + values + "\n");
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.motion.posture_size(), 4);
    EXPECT_TRUE(sameRotation(quatAt(p.motion.posture(0)), expectedRotation(order, degrees)));
  }
}

TEST(ParserBvhTest, NamesScaleAndFrameTimes) {
  for (const float scale : {1.0f, 0.01f}) {
    Parsed p;
    // The blanks around the name have to go, while the one inside it has to stay.
    parseText(p, twoJointText("3 Xposition Yposition Zposition", "JOINT  Left Arm  ",
                              "3 Zrotation Xrotation Yrotation",
                              "Frames: 3\nFrame Time: 0.0333333\n0 92 0 0 0 0\n0 92 0 0 0 0\n"
                              "0 92 0 0 0 0\n"),
              scale);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.skeleton.joints()[1]->name(), "Left Arm");
    EXPECT_FLOAT_EQ(p.skeleton.joints()[1]->offset().y, 10.0f * scale);
    // The root's offset is taken off and the scale applied: 92 - 90 = 2, or 0.02 at scale 0.01.
    EXPECT_NEAR(p.motion.posture(0)[1], 2.0f * scale, 1e-5f);
    ASSERT_EQ(p.motion.frames(), 3);
    // Key times do not follow the scale. The comparison is exact: frame f lies at f times the
    // frame time as a float.
    EXPECT_EQ(p.motion.keytime(1), 0.0333333f);
    EXPECT_EQ(p.motion.keytime(2), 0.0333333f * 2.0f);
    // The stop lies on the last key, 2 * 0.0333333.
    EXPECT_NEAR(p.motion.synch_points().get_time(gmSynchPoints::STOP), 0.0666666, 1e-6);
  }
}

TEST(ParserBvhTest, NoFramesLeaveEverySyncPointUndefined) {
  Parsed p;
  parseText(p, "HIERARCHY\nROOT a\n{\nOFFSET 0 0 0\nCHANNELS 1 Xposition\n}\nMOTION\n"
               "Frames: 0\nFrame Time: 0.1\n");
  // A count of 0 is a valid file, unlike a file that ends before the frames it announces.
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.motion.frames(), 0);
  for (int i = 0; i < gmSynchPoints::NUM_SYNCH_TAGS; i++)
    EXPECT_EQ(p.motion.synch_points().get_time(i), -1) << i;
}

TEST(ParserBvhTest, ExtraNumbersAreLoggedOnceAndIgnored) {
  Parsed p;
  AvTestLogCapture log;
  parseText(p, "HIERARCHY\nROOT a\n{\nOFFSET 0 0 0\nCHANNELS 1 Xposition\n}\nMOTION\n"
               "Frames: 2\nFrame Time: 0.1\n1 2 3\n4\n");
  // The 2 and 3 left over on the first line must not be taken for the next frame, so frame 1 has
  // to read 4. Two surplus numbers still make one message.
  EXPECT_TRUE(p.ok);
  ASSERT_EQ(p.motion.frames(), 2);
  EXPECT_FLOAT_EQ(p.motion.posture(1)[0], 4.0f);
  int count = 0;
  for (const std::string& l : log.lines) count += l.find("exceeds channel size") != std::string::npos;
  EXPECT_EQ(count, 1);
}

// Every damaged file fails with a log line and keeps the frames read before the damage.
TEST(ParserBvhTest, BadFilesFailWithALogLine) {
  // Leaves the brace of the root open, so that a row can go on inside the joint. motion begins
  // with the brace that closes it.
  const std::string head = "HIERARCHY\nROOT a\n{\nOFFSET 0 0 0\nCHANNELS 2 Xposition Zrotation\n";
  const std::string motion = "}\nMOTION\nFrames: 3\nFrame Time: 0.1\n";
  struct Row {
    std::string text;
    int framesKept;
    const char* logPart;
  };
  // Only whole frames count here. Two good lines out of three leave 2; a fault in the second line
  // leaves 1, and the good "5 6" after it is not used. In the second row the literal is split
  // because E is a hexadecimal digit, and "\x7fELF" would take it into the escape.
  const std::vector<Row> rows = {
      {"", 0, "before its motion data"},
      {"\x7f" "ELF\x01\x02 binary garbage\n", 0, "HIERARCHY not found"},
      {"HIERARCHY\nROOT\n", 0, "ROOT name not found"},
      {"HIERARCHY\nROOT a\nOFFSET 0 0 0\n", 0, "{ not found"},
      {"HIERARCHY\nROOT a\n{\nOFFSET 0 zero 0\n", 0, "OFFSET not found"},
      {head, 0, "before its motion data"},
      {"HIERARCHY\nROOT a\n{\nOFFSET 0 0 0\nCHANNELS 2 Xposition Wrotation\n", 0, "Unknown channel"},
      {"HIERARCHY\nROOT a\n{\nOFFSET 0 0 0\nCHANNELS 9 Xposition\n", 0, "CHANNELS line"},
      {"HIERARCHY\nROOT a\n{\nOFFSET 0 0 0\nCHANNELS 2 Xposition Xposition\n", 0, "twice"},
      {head + "JOINT a\n{\n", 0, "used twice"},
      {head + "}\n}\n", 0, "closes no joint"},
      {head + "End Site\n{\nOFFSET 1 1\n", 0, "End effector OFFSET not found"},
      {head + "}\nMOTION\nFrames: many\n", 0, "Frames: not found"},
      {head + "}\nMOTION\nFrames: 2.5\n", 0, "bad frame count"},
      {head + "}\nMOTION\nFrames: 3\nFrame Time: 0\n", 0, "frame time must be positive"},
      {head + motion + "1 2\n3 4\n", 2, "after 2 of its 3 frames"},
      {head + motion + "1 2\n3\n5 6\n", 1, "line ends before its 2 values"},
      {head + motion + "1 2\n3 nan\n5 6\n", 1, "'nan' is not a number"},
      {head + motion + "1 2\n3 4x\n5 6\n", 1, "'4x' is not a number"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    Parsed p;
    AvTestLogCapture log;
    parseText(p, r.text);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.motion.frames(), r.framesKept);
    EXPECT_TRUE(logHas(log.lines, r.logPart)) << (log.lines.empty() ? "no log" : log.lines[0]);
  }
}

// Where a number belongs, both BVH readers refuse hexadecimal and trailing text (the tokenizer
// of the motion-only reader would stop after the leading digits), and frame times whose key
// times are not finite floats: later samples would read a NaN time.
TEST(ParserBvhTest, BothReadersRefuseWhatIsNoNumberAndKeyTimesBeyondAFloat) {
  const std::string head = "HIERARCHY\nROOT a\n{\nOFFSET 0 0 0\nCHANNELS 2 Xposition Zrotation\n}\n"
                           "MOTION\n";
  struct Row {
    const char* name;
    std::string text;
  };
  // Five frames 1e38 apart put the last key at 4e38, beyond the largest float of about 3.4e38. A
  // frame time of 1e-50 is smaller than any float above zero, so it would turn into 0 and put all
  // keys at the same time.
  const std::vector<Row> rows = {
      {"hexadecimal frame count", head + "Frames: 0x1A\nFrame Time: 0.1\n1 2\n"},
      {"frame count with trailing text", head + "Frames: 2junk\nFrame Time: 0.1\n1 2\n3 4\n"},
      {"hexadecimal last value", head + "Frames: 2\nFrame Time: 0.1\n1 2\n3 0x1A\n"},
      {"last value with trailing text", head + "Frames: 2\nFrame Time: 0.1\n1 2\n3 5junk\n"},
      {"frame time with trailing text", head + "Frames: 2\nFrame Time: 0.1s\n1 2\n3 4\n"},
      {"key times past a float", head + "Frames: 5\nFrame Time: 1e38\n1 2\n3 4\n5 6\n7 8\n9 10\n"},
      {"infinite frame time", head + "Frames: 2\nFrame Time: inf\n1 2\n3 4\n"},
      {"frame time below a float", head + "Frames: 2\nFrame Time: 1e-50\n1 2\n3 4\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    {
      // The inner block ends this capture before the second one starts, so each reader has to log
      // its own message.
      Parsed p;
      AvTestLogCapture log;
      parseText(p, r.text);
      EXPECT_FALSE(p.ok);
      EXPECT_FALSE(log.lines.empty());
    }
    AvTestLogCapture log;
    AvAssetManager assets;
    EXPECT_EQ(assets.load_motion(r.text.data(), int(r.text.size()), "fixture.bvh"), -1);
    // A refused motion must not leave a name behind in the manager.
    EXPECT_TRUE(assets.getMotionNames().empty());
    EXPECT_FALSE(log.lines.empty());
  }
  // The same texts with plain numbers load in both.
  const std::string good = head + "Frames: 2\nFrame Time: 1e38\n1 2\n3 4\n";
  Parsed p;
  parseText(p, good);
  EXPECT_TRUE(p.ok);
  AvAssetManager assets;
  EXPECT_EQ(assets.load_motion(good.data(), int(good.size()), "fixture.bvh"), 0);
  // Ends the test unless there is exactly one name, since the next line reads element 0.
  ASSERT_EQ(assets.getMotionNames().size(), 1u);
  AvMotion* motion = assets.getMotion(assets.getMotionNames()[0]);
  ASSERT_NE(motion, nullptr);
  EXPECT_EQ(motion->frames(), 2);
  EXPECT_FLOAT_EQ(motion->keytime(1), 1e38f);
}

// A file cut anywhere never crashes the reader and never changes a frame it keeps; a cut
// before the last frame line fails.
TEST(ParserBvhTest, FileCutAnywhereKeepsWholeFramesOnly) {
  const std::string text = twoJointText("6 Xposition Yposition Zposition Zrotation Xrotation Yrotation",
                                        "JOINT arm", "3 Zrotation Yrotation Xrotation",
                                        "Frames: 3\nFrame Time: 0.1\n"
                                        "1 92 3 10 20 30 40 50 60\n"
                                        "2 93 4 11 21 31 41 51 61\n"
                                        "3 94 5 12 22 32 42 52 62\n");
  Parsed whole;
  parseText(whole, text);
  ASSERT_TRUE(whole.ok);
  // Start of the last frame line. A cut before it loses a whole frame and must fail; from there on
  // the result is left open, because a cut inside the last number can still leave nine valid
  // values.
  const size_t lastFrame = text.rfind("3 94");
  AvTestLogCapture log;
  for (size_t cut = 0; cut < text.size(); cut++) {
    SCOPED_TRACE(cut);
    Parsed p;
    parseText(p, text.substr(0, cut));
    if (cut < lastFrame) {
      EXPECT_FALSE(p.ok);
    }
    ASSERT_LE(p.motion.frames(), 3);
    // The last frame kept is not compared: with the final 62 cut to 6 it is complete but
    // different. The frames before it must match exactly.
    for (int f = 0; f + 1 < p.motion.frames(); f++)
      for (int i = 0; i < p.motion.posture_size(); i++)
        ASSERT_EQ(p.motion.posture(f)[i], whole.motion.posture(f)[i]);
  }
}

TEST(ParserBvhTest, UnopenedStreamFails) {
  // The parser is handed a stream and not a path, so it has to notice by itself that the opening
  // failed.
  SkSkeleton sk;
  AvMotion m;
  std::ifstream file("/nonexistent/none.bvh");
  AvTestLogCapture log;
  EXPECT_FALSE(ParserBVH::parse(sk, m, "none", file, 1.0f, -1, 2000000));
  EXPECT_TRUE(logHas(log.lines, "Could not open file"));
}

// Real motion capture made by other tools: joint and frame counts, frame time and every sampled
// value against the file itself.
TEST(ParserBvhTest, RealFilesSampleBackToTheirValues) {
  const std::vector<std::string> files = realBvhFiles();
  if (files.empty())
    GTEST_SKIP() << "no BVH files in " << kRealBvhDir << " (install assimp-testmodels)";
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const BvhFacts facts = readFacts(path);
    ASSERT_GT(facts.frames, 0);
    SkSkeleton skeleton;
    AvMotion motion;
    std::ifstream file(path);
    ASSERT_TRUE(ParserBVH::parse(skeleton, motion, path, file, 1.0f, -1, 2000000));
    ASSERT_EQ(skeleton.joints().size(), facts.joints.size());
    ASSERT_EQ(motion.frames(), facts.frames);
    // A file may carry more frame lines than its header counts; the header wins.
    ASSERT_GE(long(facts.data.size()), facts.frames);
    EXPECT_NEAR(motion.keytime(1) - motion.keytime(0), facts.frameTime, 1e-7);
    // Key times are floats, whose steps widen as the time grows, so the end of a long recording
    // gets a wider tolerance than the first interval.
    EXPECT_NEAR(motion.keytime(motion.frames() - 1), facts.frameTime * double(facts.frames - 1),
                1e-3);

    SkChannelArray& ch = motion.channels();
    std::vector<float> buffer(size_t(motion.posture_size()));
    for (int f = 0; f < motion.frames(); f++) {
      // Sampling exactly at a key time has to return the frame stored there, with nothing mixed in
      // from its neighbours.
      motion.apply(motion.keytime(f), buffer.data(), nullptr);
      // Walks through the columns of the frame line across all joints. It must advance for every
      // channel, whatever its kind, or the joints that follow would be compared with the wrong
      // values.
      size_t k = 0;
      for (size_t j = 0; j < facts.joints.size(); j++) {
        const BvhFacts::Joint& joint = facts.joints[j];
        std::vector<char> axes;
        std::vector<float> degrees;
        for (const std::string& c : joint.channels) {
          const float v = facts.data[size_t(f)][k++];
          const int axis = c[0] - 'X';
          if (c.find("position") != std::string::npos) {
            // Relies on XPos, YPos and ZPos being consecutive values of the enumeration.
            const int i = ch.search(joint.name, SkChannel::Type(SkChannel::XPos + axis));
            ASSERT_GE(i, 0);
            // The root's position is relative to its offset. For position channels of the other
            // joints the test expects 0, whatever the file holds.
            const float expected = j == 0 ? v - joint.offset[axis] : 0.0f;
            ASSERT_NEAR(buffer[size_t(ch.float_position(i))], expected, 1e-4f * (1 + std::fabs(v)))
                << "frame " << f << " " << joint.name << " " << c;
          } else {
            axes.push_back(c[0]);
            degrees.push_back(v);
          }
        }
        // A joint without rotation channels has no angles to compare, so its quaternion is not
        // looked up.
        if (axes.empty()) continue;
        const int i = ch.search(joint.name, SkChannel::Quat);
        ASSERT_GE(i, 0);
        ASSERT_TRUE(sameRotation(quatAt(buffer.data() + ch.float_position(i)),
                                 expectedRotation(axes, degrees)))
            << "frame " << f << " " << joint.name;
      }
    }

    // The motion-only reading keeps the file's channels one by one, angles in radians.
    GmInput in(path.c_str(), "rt", 0);
    AvMotion euler;
    ASSERT_TRUE(euler.load(in, 1.0));
    ASSERT_EQ(euler.frames(), facts.frames);
    // Here a channel is one float, so the same index c serves for the channel, the buffer and the
    // column of the file.
    ASSERT_EQ(size_t(euler.posture_size()), facts.data[0].size());
    for (int f = 0; f < euler.frames(); f++) {
      // The buffer sized for the quaternion reading is large enough: a joint's rotation takes four
      // floats there and at most three here.
      euler.apply(euler.keytime(f), buffer.data(), nullptr);
      for (int c = 0; c < euler.channels().size(); c++) {
        const float v = facts.data[size_t(f)][size_t(c)];
        // Relies on the rotation types coming after the position types in the enumeration.
        const bool rotation = euler.channels().type(c) >= SkChannel::XRot;
        const float expected = rotation ? v * GM_PIF / 180.0f : v;
        // The tolerance grows with the value: about 1e-5 near 0 and 1e-3 near 99.
        ASSERT_NEAR(buffer[size_t(c)], expected, 1e-5f * (1 + std::fabs(expected)))
            << "frame " << f << " channel " << c;
      }
    }
  }
}
