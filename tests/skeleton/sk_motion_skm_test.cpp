// Reading and writing motions in the .skm text format.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "gm/gm.h"
#include "gm/gm_input.h"
#include "gm/gm_output.h"
#include "gm/gm_quat.h"
#include "gm/gm_string.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_joint_map_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/motion_test_support.h"
#include "skeleton/sk_channel_array.h"
#include "gm/regression_files.h"

namespace {

// Captures what save writes by binding a GmOutput to a local GmString, then copies the characters
// into a std::string so the result outlives that buffer. The return value of save is not looked at
// here, so a failed save shows up only through the text the caller compares or loads.
std::string saveText(SkMotion& m) {
  GmString s;
  GmOutput out(s);
  m.save(out);
  return std::string((const char*)s);
}

// The two-argument GmInput reads the text itself, while the form with a mode string used in the
// round trip test opens a path. The text must outlive the call because the reader gets only its
// character pointer.
bool loadText(AvMotion& m, const std::string& text, double scale = 1.0) {
  GmInput in(text.c_str(), 0);
  return m.load(in, scale);
}

// A motion with every channel type, names that need quoting, sync points and metadata.
void buildSample(AvMotion& m) {
  // The channel order fixes the posture layout: XPos, YPos and XRot take one float each, Quat
  // four, Swing two and Twist one, ten floats in all. The values array below must list exactly
  // that many in the same order, since it is copied straight into the posture.
  SkChannelArray ch;
  ch.add("base", SkChannel::XPos);
  ch.add("base", SkChannel::YPos);
  ch.add("base", SkChannel::Quat);
  ch.add("l_knee", SkChannel::XRot);
  ch.add("mixamorig:Spine", SkChannel::Swing);
  ch.add("left \"big\" toe", SkChannel::Twist);
  m.init(ch);
  m.setName("walk \"fast\" \\ slow");
  for (int f = 0; f < 3; f++) {
    m.insert_frame(f, 0.25f * float(f) + 0.1f);
    float* p = m.posture(f);
    // The text holds a rotation as three numbers, so the quaternion is rebuilt on load. Since q
    // and -q are the same rotation but differ in every float, the moderate angles 0.4, 0.9 and 1.4
    // keep w positive and let the floats be compared directly.
    const GmQuat q(normalize(GmVec(0.3f, -0.5f, 0.8f)), 0.4f + 0.5f * float(f));
    const float values[] = {1.5f + float(f), -2.25f, q.w, q.x, q.y, q.z, 0.3f * float(f),
                            0.125f, -0.5f, -1.0f + 0.2f * float(f)};
    std::copy(std::begin(values), std::end(values), p);
  }
  // The first and last times equal the first and last key times, 0.1 and 0.25 * 2 + 0.1 = 0.6.
  // They have to, because the text has no entry for start and stop and the loader takes both from
  // the frames. The -1 leaves one point unset, which must survive the round trip too.
  m.synch_points().set_all(0.1, 0.2, 0.25, 0.3, 0.4, -1, 0.6);
  m.addMetaData("style", "two words");
  m.addMetaData("quote", "say \"hi\" \\ there");
  // This tag shares its first word with the "ready time:" entry, so the reader has to look past
  // that word before it decides between sync point and metadata.
  m.addMetaData("ready", "a tag that looks like a sync entry");
  m.addMetaData("tag with blanks", "x");
  m.addMetaData("count", "-3");
}

// The size checks come first because the loops index b with the counts of a. An ASSERT in a helper
// leaves only the helper, so the calling test still goes on to its later checks. The tolerances
// absorb the rounding of decimal text and of the quaternion conversion.
void expectSameFrames(SkMotion& a, SkMotion& b) {
  ASSERT_EQ(a.frames(), b.frames());
  ASSERT_EQ(a.posture_size(), b.posture_size());
  for (int f = 0; f < a.frames(); f++) {
    EXPECT_NEAR(a.keytime(f), b.keytime(f), 1e-6) << "frame " << f;
    for (int i = 0; i < a.posture_size(); i++)
      EXPECT_NEAR(a.posture(f)[i], b.posture(f)[i], 2e-6) << "frame " << f << " float " << i;
  }
}

}  // namespace

TEST(SkMotionSkmTest, SaveThenLoadKeepsEverything) {
  for (const bool toFile : {false, true}) {
    SCOPED_TRACE(toFile ? "file" : "string");
    AvMotion source;
    buildSample(source);
    AvMotion copy;
    if (toFile) {
      const std::string path = motionTestPath("round_trip.skm");
      {
        // The inner block ends the writer's lifetime before the same path is opened for reading
        // below.
        GmOutput out(path.c_str(), "w");
        ASSERT_TRUE(out.valid());
        EXPECT_TRUE(source.save(out));
      }
      GmInput in(path.c_str(), "rt", 0);
      ASSERT_TRUE(copy.load(in, 1.0));
    } else {
      ASSERT_TRUE(loadText(copy, saveText(source)));
    }
    EXPECT_EQ(copy.getName(), source.getName());
    // A fatal check, as the loop below indexes the copy with the channel count of the source.
    ASSERT_EQ(copy.channels().size(), source.channels().size());
    for (int i = 0; i < source.channels().size(); i++) {
      EXPECT_EQ(copy.channels().name(i), source.channels().name(i));
      EXPECT_EQ(copy.channels().type(i), source.channels().type(i));
    }
    expectSameFrames(source, copy);
    for (int p = 0; p < gmSynchPoints::NUM_SYNCH_TAGS; p++)
      EXPECT_NEAR(copy.synch_points().get_time(p), source.synch_points().get_time(p), 1e-6)
          << gmSynchPoints::tag_label(p);
    EXPECT_EQ(copy.getMetaData(), source.getMetaData());
  }
}

TEST(SkMotionSkmTest, WritesTheDocumentedLayout) {
  AvMotion m;
  SkChannelArray ch;
  ch.add("base", SkChannel::XPos);
  ch.add("base", SkChannel::Quat);
  m.init(ch);
  m.insert_frame(0, 0.0f);
  // XPos 2 followed by the identity quaternion with w first. These five floats become four numbers
  // after "fr", because the quaternion is written as three, all zero for no rotation.
  const float values[] = {2, 1, 0, 0, 0};
  std::copy(std::begin(values), std::end(values), m.posture(0));
  m.insert_frame(1, 1.0f / 30.0f);
  std::copy(std::begin(values), std::end(values), m.posture(1));
  m.addMetaData("style", "calm");
  // The exact match also pins how unset sync points are written: as -1.0, not left out.
  EXPECT_EQ(saveText(m),
            "SkMotion\n\n"
            "channels 2\nbase XPos\nbase Quat\n"
            "frames 2\n"
            "kt 0.0 fr 2.0 0.0 0.0 0.0\n"
            "kt 0.0333333 fr 2.0 0.0 0.0 0.0\n"
            "ready time: -1.0\nstrokeStart time: -1.0\nemphasis time: -1.0\n"
            "stroke time: -1.0\nrelax time: -1.0\n\n"
            "style: \"calm\"\n");
}

TEST(SkMotionSkmTest, MappedMotionIsSavedUnderTheSourceNames) {
  AvJointMapManager* maps = AvSceneServices::get()->getJointMapManager();
  ASSERT_NE(maps, nullptr);
  AvJointMap* map = maps->createJointMap("skm_save_test_map");
  ASSERT_NE(map, nullptr);
  // Only Hips gets a mapping, so the saved text must show one name translated back and one, Spine,
  // that passes through as it is.
  map->setMapping("Hips", "base");
  AvMotion m;
  m.setName("skm_save_test_motion");
  SkChannelArray ch;
  ch.add("Hips", SkChannel::XPos);
  ch.add("Spine", SkChannel::Quat);
  m.init(ch);
  map->applyMotion(&m);
  // Proves that applyMotion renamed the channel in place. Without this, a map that did nothing
  // would let the final check pass.
  ASSERT_EQ(m.channels().name(0), "base");
  const std::string text = saveText(m);
  // The manager is shared through the scene services, so the map is removed once the text is
  // captured and before the last check, keeping the name free for later tests.
  maps->removeJointMap("skm_save_test_map");
  EXPECT_NE(text.find("channels 2\nHips XPos\nSpine Quat\n"), std::string::npos) << text;
}

TEST(SkMotionSkmTest, ReadsSyncEntriesAndMetadata) {
  struct Row {
    const char* tail;
    int point;  // sync point set, -1 for none
    double time;
    const char* tag;  // metadata tag expected, or null
    const char* value;
  };
  // The two-word form matches in any case, but the joined form needs its capital T: "readyTime"
  // sets the point while "readytime" becomes a metadata tag. The colon is optional. "stroke time"
  // sets STROKE_STOP and "emphasis time" sets STROKE, so the words in the text do not line up with
  // the enum names.
  const std::vector<Row> rows = {
      {"ready time: 0.5", gmSynchPoints::READY, 0.5, nullptr, nullptr},
      {"READY TIME: 0.5", gmSynchPoints::READY, 0.5, nullptr, nullptr},
      {"readyTime: 0.5", gmSynchPoints::READY, 0.5, nullptr, nullptr},
      {"stroke time: 1.2", gmSynchPoints::STROKE_STOP, 1.2, nullptr, nullptr},
      {"emphasis time: 1.0", gmSynchPoints::STROKE, 1.0, nullptr, nullptr},
      {"stroke_start time 0.5", gmSynchPoints::STROKE_START, 0.5, nullptr, nullptr},
      {"relaxTime 0.75", gmSynchPoints::RELAX, 0.75, nullptr, nullptr},
      {"readytime 0.5", -1, 0, "readytime", "0.5"},
      {"mood: \"two words\"", -1, 0, "mood", "two words"},
      {"offset: -2", -1, 0, "offset", "-2"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tail);
    AvMotion m;
    AvTestLogCapture log;
    // The key times 0 and 2 enclose every sync time in the table and give the START and STOP
    // values checked below.
    const std::string text = std::string("SkMotion channels 1 base XPos frames 2 kt 0 fr 1 kt 2 fr 3\n") + r.tail;
    EXPECT_TRUE(loadText(m, text));
    if (r.point >= 0) {
      EXPECT_NEAR(m.synch_points().get_time(r.point), r.time, 1e-9);
    }
    if (r.tag) {
      EXPECT_EQ(m.getMetaDataString(r.tag), r.value);
    }
    EXPECT_EQ(m.synch_points().get_time(gmSynchPoints::START), 0);
    EXPECT_EQ(m.synch_points().get_time(gmSynchPoints::STOP), 2);
    // Each row sets at most one of the inner points, so the load succeeds and still reports the
    // timing as incomplete.
    EXPECT_TRUE(logHas(log.lines, "Timing Metadata incomplete"));
  }
}

TEST(SkMotionSkmTest, BadSyncEntryIsLoggedAndSkipped) {
  AvMotion m;
  AvTestLogCapture log;
  // Zero channels and zero frames are valid, so the two bad entries are the only trouble, and they
  // do not make the load fail.
  EXPECT_TRUE(loadText(m, "SkMotion channels 0 frames 0\nready at: 0.5\nrelax time: soon\n"));
  EXPECT_TRUE(logHas(log.lines, "Invalid \"ready\" line. Expected \"time:\" before value"));
  EXPECT_TRUE(logHas(log.lines, "Invalid \"relax\" time value. Expected number"));
  // The rejected word must be consumed with its entry, or it could be read as the start of the
  // next one and end up as a tag.
  EXPECT_FALSE(m.hasMetaData("soon"));
  EXPECT_TRUE(logHas(log.lines, "(metadata_flags: 0)"));
}

TEST(SkMotionSkmTest, StartTimeShiftsTheFrames) {
  AvMotion m;
  // start_kt is added to every key time, so 0, 0.5 and 1 become 2, 2.5 and 3. START and STOP
  // follow the shifted times.
  ASSERT_TRUE(loadText(m, "SkMotion channels 1 base XPos start_kt 2 frames 3 "
                          "kt 0 fr 1 kt 0.5 fr 2 kt 1 fr 3"));
  ASSERT_EQ(m.frames(), 3);
  EXPECT_FLOAT_EQ(m.keytime(0), 2.0f);
  EXPECT_FLOAT_EQ(m.keytime(2), 3.0f);
  EXPECT_EQ(m.synch_points().get_time(gmSynchPoints::START), 2);
  EXPECT_EQ(m.synch_points().get_time(gmSynchPoints::STOP), 3);
}

TEST(SkMotionSkmTest, ValuesInTextUnitsAndScale) {
  AvMotion m;
  ASSERT_TRUE(loadText(m, "HoMotion channels 3 base YPos l_knee XRot base Quat frames 1 "
                          "kt 0 fr 90 -90 0 0 1.5707963",
                       0.01));
  // Index 0 is YPos, 90 * 0.01 = 0.9. Index 1 is XRot, turned from degrees to radians and
  // untouched by the scale. Indices 2 to 5 are w, x, y, z: the text gives axis times angle in
  // radians, here a quarter turn about z, so w and z are both cos(pi/4), about 0.7071.
  const float* p = m.posture(0);
  EXPECT_NEAR(p[0], 0.9f, 1e-6);
  EXPECT_NEAR(p[1], -GM_PIF / 2, 1e-6);
  EXPECT_NEAR(p[2], std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(p[5], std::sqrt(0.5f), 1e-6);
}

// Every damaged text fails with a log line, keeps the frames read before the damage and
// allocates nothing on the word of a count.
TEST(SkMotionSkmTest, BadTextFailsWithALogLineAndKeepsWhatWasRead) {
  struct Row {
    const char* text;
    int framesKept;
    const char* logPart;
  };
  // Channel and frame numbers in the messages count from zero, so "channel 2 of 3" is the third. A
  // frame counts as kept only when all its values were read: with XPos and Quat a frame needs four
  // numbers, so "fr 2 0 0" is dropped and one frame remains.
  const std::vector<Row> rows = {
      {"", 0, "not a motion text"},
      {"NotAMotion channels 0", 0, "not a motion text"},
      {"\x01\x02\xff garbage", 0, "not a motion text"},
      {"SkMotion name", 0, "motion name is missing"},
      {"SkMotion channels many", 0, "expected the channel list"},
      {"SkMotion channels -2", 0, "expected the channel list"},
      {"SkMotion channels 3 base XPos base YPos", 0, "channel 2 of 3 is not"},
      {"SkMotion channels 2 base XPos base Tw frames 0", 0, "channel 1 of 2 is not"},
      {"SkMotion channels 2 base XPos base XPos frames 0", 0, "listed twice"},
      {"SkMotion channels 1 base XPos frames lots", 0, "frames without a count"},
      {"SkMotion channels 1 base XPos frames 3 kt 0 fr 1 kt 1 fr 2", 2, "after 2 of 3 frames"},
      {"SkMotion channels 1 base XPos frames 999999999 kt 0 fr 1", 1, "after 1 of 999999999"},
      {"SkMotion channels 2 base XPos base Quat frames 2 kt 0 fr 1 0 0 0 kt 1 fr 2 0 0", 1,
       "frame 1 lacks values for channel 1"},
      {"SkMotion channels 2 base XPos base YPos frames 2 kt 0 fr 1 2 kt 1 fr x 2", 1,
       "frame 1 lacks values for channel 0"},
      {"SkMotion channels 1 base XPos frames 2 kt 0 fr 1 kt soon fr 2", 1, "has no key time"},
      {"SkMotion channels 1 base XPos frames 2 kt 1 fr 1 kt 0.5 fr 2", 1, "goes back in time"},
      {"SkMotion channels 1 base XPos frames 1 kt 0 fr 1 style: \"cut", 1, "has no value"},
      {"SkMotion channels 1 base XPos frames 1 kt 0 fr 1 style:", 1, "has no value"},
      {"SkMotion channels 1 base XPos frames 1 kt 0 fr 1 $", 1, "unexpected \"$\""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    AvMotion m;
    AvTestLogCapture log;
    EXPECT_FALSE(loadText(m, r.text));
    // Damage after the last frame, as in the final rows, still fails the load but leaves the
    // complete frame in the motion.
    EXPECT_EQ(m.frames(), r.framesKept);
    EXPECT_TRUE(logHas(log.lines, r.logPart)) << (log.lines.empty() ? "no log" : log.lines[0]);
  }
}

// A text cut anywhere never crashes the reader and never changes a frame it keeps; a cut
// before the last frame fails, except right after the channel list, where a text without
// frames ends.
TEST(SkMotionSkmTest, TextCutAnywhereKeepsWholeFramesOnly) {
  AvMotion source;
  buildSample(source);
  const std::string text = saveText(source);
  const size_t lastFrame = text.rfind("kt ");
  // Adding 1 skips the newline, so this is the index of the "f". A cut here keeps the newline
  // after the channel list and a cut one earlier drops it; both leave a complete text without
  // frames.
  const size_t framesLine = text.find("\nframes ") + 1;
  AvTestLogCapture log;
  for (size_t cut = 0; cut < text.size(); cut++) {
    SCOPED_TRACE(cut);
    AvMotion m;
    const bool ok = loadText(m, text.substr(0, cut));
    // Cuts from the last frame onwards are not judged by the return value, since some of them end
    // the text at a point where it is still well formed.
    if (cut < lastFrame && cut + 1 != framesLine && cut != framesLine) {
      EXPECT_FALSE(ok);
    }
    ASSERT_LE(m.frames(), source.frames());
    // The last kept frame is left out because a cut inside its final number can leave a shorter
    // but valid one, such as -0.6 becoming -0.
    for (int f = 0; f + 1 < m.frames(); f++)
      for (int i = 0; i < m.posture_size(); i++)
        ASSERT_NEAR(m.posture(f)[i], source.posture(f)[i], 2e-6);
  }
}

TEST(SkMotionSkmTest, ReadsBvhMotionTextAsEulerChannels) {
  const char* text =
      "HIERARCHY\nROOT rig:Hips\n{\n OFFSET 0 0 0\n CHANNELS 6 Xposition Yposition Zposition "
      "Zrotation Xrotation Yrotation\n JOINT Left Arm\n {\n  OFFSET 1 0 0\n"
      "  CHANNELS 3 Zrotation Xrotation Yrotation\n  End Site\n  {\n   OFFSET 1 0 0\n  }\n }\n}\n"
      "MOTION\nFrames: 2\nFrame Time: 0.5\n"
      "1 2 3 90 0 -45 10 20 30\n4 5 6 0 0 0 0 0 0\n";
  AvMotion m;
  ASSERT_TRUE(loadText(m, text, 0.01));
  // Six channels of the root plus three of the joint; the End Site adds none. The name checks show
  // that the prefix up to the colon is dropped and that a blank inside a joint name is kept.
  ASSERT_EQ(m.channels().size(), 9);
  EXPECT_EQ(m.channels().name(0), "Hips");
  EXPECT_EQ(m.channels().name(6), "Left Arm");
  const SkChannel::Type expected[] = {SkChannel::XPos, SkChannel::YPos, SkChannel::ZPos,
                                      SkChannel::ZRot, SkChannel::XRot, SkChannel::YRot,
                                      SkChannel::ZRot, SkChannel::XRot, SkChannel::YRot};
  for (int i = 0; i < 9; i++) EXPECT_EQ(m.channels().type(i), expected[i]) << i;
  ASSERT_EQ(m.frames(), 2);
  // BVH stores no key times, so they come from the frame index times the frame time, 1 * 0.5.
  EXPECT_FLOAT_EQ(m.keytime(1), 0.5f);
  EXPECT_FLOAT_EQ(m.posture(0)[1], 2.0f);  // motion-only reading does not scale
  // Angles are converted from degrees and stay separate Euler channels in file order: 90 is the
  // Zrotation at index 3 and -45 the Yrotation at index 5.
  EXPECT_NEAR(m.posture(0)[3], GM_PIF / 2, 1e-6);
  EXPECT_NEAR(m.posture(0)[5], -GM_PIF / 4, 1e-6);
}

TEST(SkMotionSkmTest, TruncatedBvhMotionTextFails) {
  // In turn: no skeleton after the header, two values where three frames are promised, an unknown
  // channel name, and a frame time of zero.
  const std::vector<std::string> texts = {
      "HIERARCHY\n",
      "HIERARCHY ROOT a { OFFSET 0 0 0 CHANNELS 1 Xposition } MOTION Frames: 3 Frame Time: 0.1 1 2",
      "HIERARCHY ROOT a { OFFSET 0 0 0 CHANNELS 1 Xwhatever } MOTION Frames: 1 Frame Time: 0.1 1",
      "HIERARCHY ROOT a { OFFSET 0 0 0 CHANNELS 1 Xposition } MOTION Frames: 1 Frame Time: 0 1",
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    AvMotion m;
    AvTestLogCapture log;
    EXPECT_FALSE(loadText(m, t));
    EXPECT_FALSE(log.lines.empty());
  }
}

// Frame counts that no int holds were converted out of range.
TEST(SkMotionSkmTest, BvhMotionFrameCountBeyondTheIntRangeFails) {
  for (const char* name : {"frame_count_1e30.bvh", "frame_count_5e55.bvh"}) {
    SCOPED_TRACE(name);
    AvMotion m;
    AvTestLogCapture log;
    // Converting a floating point value that int cannot hold is undefined in C++, so the reader
    // has to reject such a count before any cast and before it adds a frame.
    EXPECT_FALSE(loadText(m, readRegressionFile("bvh_motion", name)));
    EXPECT_TRUE(logHas(log.lines, "bad Frames: line"));
    EXPECT_EQ(m.frames(), 0);
  }
}
