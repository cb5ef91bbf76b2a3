/*
 * Builds small skeletons in memory, lets AvJointMap guess which joints play the standard roles,
 * and checks the resulting pairs and the log lines. RowBuilder collects joint rows, human() turns
 * them into a humanoid with adjustable arms, hands and head, and several tests change one such
 * trait to reach a particular branch of the guess. The last two tests read BVH files from a system
 * directory and skip when it holds none. The final one carries the guessed map on through renaming
 * and retargeting, where skeleton and motion must be renamed before the target is copied.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_motion_build.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/av_test_rig.h"
#include "skeleton/parser_bvh.h"

namespace {

const char* const kRealBvhDir = "/usr/share/assimp/models/BVH";

using SkeletonPtr = std::unique_ptr<AvSkeleton>;
using Rows = std::vector<AvTestRigJoint>;

// Names kept alive for the rows, which hold plain pointers.
struct RowBuilder {
  // Each string has its own heap object, so a pointer from keep() stays good when the vector
  // grows. Strings held directly would be moved then, and a short one may keep its characters
  // inside itself. The builder has to live until avTestSkeleton() has read the rows.
  std::vector<std::unique_ptr<std::string>> names;
  Rows rows;
  const char* keep(const std::string& s) {
    names.emplace_back(new std::string(s));
    return names.back()->c_str();
  }
  void add(const std::string& name, const std::string& parent, const GmVec& offset) {
    rows.push_back({keep(name), keep(parent), offset});
  }
  // Hangs a line of joints below parent, each the child of the one before. With parent LeftHand,
  // prefix LeftHandThumb and length 3 it adds LeftHandThumb1 under LeftHand, LeftHandThumb2 under
  // that and LeftHandThumb3 last. A length of 0 adds nothing.
  void chain(const std::string& parent, const std::string& prefix, int length, const GmVec& step) {
    std::string p = parent;
    for (int i = 1; i <= length; i++) {
      const std::string name = prefix + std::to_string(i);
      add(name, p, step);
      p = name;
    }
  }
};

struct HumanOptions {
  // Joints between the collar and the hand.
  int armLevels = 2;
  // At most 5, because the left hand takes its finger names from a table of five. With 4, the last
  // finger is absent from both hands.
  int fingers = 5;
  const char* handName = "Hand";
  const char* headName = "Head";
  float headOffset = 0.1f;
  // When true, the right thumb starts at RightFinger0_1 instead of RightHandThumb1, so one
  // skeleton covers both numbered fingers and fingers named by word.
  bool numberedRightFingers = true;
};

// A humanoid in the naming of a common character tool: Hips, LeftUpLeg, Spine2, LeftHand,
// LeftHandIndex1... with eyes and three-segment fingers.
SkeletonPtr human(const HumanOptions& o = {}) {
  RowBuilder b;
  b.add("Hips", "", GmVec(0, 1, 0));
  for (const std::string side : {"Left", "Right"}) {
    const float x = side == "Left" ? 1.0f : -1.0f;
    b.add(side + "UpLeg", "Hips", GmVec(0.1f * x, -0.05f, 0));
    b.add(side + "Leg", side + "UpLeg", GmVec(0, -0.45f, 0));
    b.add(side + "Foot", side + "Leg", GmVec(0, -0.45f, 0));
    b.add(side + "ToeBase", side + "Foot", GmVec(0, -0.05f, 0.1f));
    b.add(side + "Toe_End", side + "ToeBase", GmVec(0, 0, 0.05f));
  }
  b.add("Spine", "Hips", GmVec(0, 0.1f, 0));
  b.add("Spine1", "Spine", GmVec(0, 0.1f, 0));
  b.add("Spine2", "Spine1", GmVec(0, 0.1f, 0));
  b.add("Neck", "Spine2", GmVec(0, 0.1f, 0));
  b.add(o.headName, "Neck", GmVec(0, o.headOffset, 0));
  b.add("Crown_End", o.headName, GmVec(0, 0.09f, 0));
  b.add("LeftEye", o.headName, GmVec(0.03f, 0.05f, 0.05f));
  b.add("RightEye", o.headName, GmVec(-0.03f, 0.05f, 0.05f));
  const char* const fingers[] = {"Thumb", "Index", "Middle", "Ring", "Pinky"};
  for (const std::string side : {"Left", "Right"}) {
    const float x = side == "Left" ? 1.0f : -1.0f;
    b.add(side + "Shoulder", "Spine2", GmVec(0.05f * x, 0.05f, 0));
    std::string parent = side + "Shoulder";
    const char* const arm[] = {"Arm", "ForeArm", "ForeArmRoll"};
    for (int i = o.armLevels - 1; i >= 0; i--) {
      // For 1 to 3 levels the index comes down to armLevels - 1 - i, so the arm starts at Arm and
      // grows outward: 1 gives Arm, 2 give Arm and ForeArm, 3 add ForeArmRoll. A fourth level
      // would index outside the table.
      const std::string name = side + arm[2 - i - (o.armLevels < 3 ? 3 - o.armLevels : 0)];
      b.add(name, parent, GmVec(0.25f * x, 0, 0));
      parent = name;
    }
    const std::string hand = side + o.handName;
    b.add(hand, parent, GmVec(0.25f * x, 0, 0));
    for (int f = 0; f < o.fingers; f++) {
      const std::string root = side == "Right" && o.numberedRightFingers
                                   ? "RightFinger" + std::to_string(f) + "_"
                                   : hand + fingers[f];
      // Subtracting 2 centres the fingers on the hand: z goes from -0.02 for the thumb to 0.02 for
      // the fifth finger. Each segment repeats the step, so the fingers spread further apart
      // toward their tips.
      b.chain(hand, root, 3, GmVec(0.03f * x, 0, 0.01f * float(f - 2)));
    }
  }
  return SkeletonPtr(avTestSkeleton("human", b.rows));
}

struct Loaded {
  SkeletonPtr skeleton{new AvSkeleton};
  std::unique_ptr<AvMotion> motion{new AvMotion};
  bool ok = false;
};

Loaded loadBvh(const std::string& file) {
  Loaded loaded;
  std::ifstream in(std::string(kRealBvhDir) + "/" + file);
  const std::string name = std::filesystem::path(file).stem().string();
  // A file that did not open leaves ok false without the parser being called. Otherwise one pass
  // over the stream fills both the skeleton and the motion, and both are then named after the
  // file's stem, so walk.bvh gives "walk".
  loaded.ok = in && ParserBVH::parse(*loaded.skeleton, *loaded.motion, name, in, 1.0f);
  loaded.skeleton->setName(name);
  loaded.motion->setName(name);
  return loaded;
}

std::vector<std::string> realBvhFiles() {
  std::vector<std::string> files;
  std::error_code ec;
  // With the error code passed in, a missing directory gives an empty range instead of an
  // exception, and callers can skip on the empty list. The extension test is case-sensitive, so a
  // file ending in .BVH is passed over.
  for (const auto& entry : std::filesystem::directory_iterator(kRealBvhDir, ec))
    if (entry.path().extension() == ".bvh") files.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting makes runs visit the files in the same order.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

TEST(AvJointMapGuessTest, NullSkeletonIsRefusedSilently) {
  AvJointMap map;
  AvTestLogCapture log;
  // Verbose is on, so the silence checked next holds even when logging was asked for.
  EXPECT_FALSE(map.guessMapping(nullptr, true));
  EXPECT_TRUE(log.lines.empty());
}

TEST(AvJointMapGuessTest, MapsAWholeHumanoidOfAnotherNaming) {
  SkeletonPtr skeleton = human();
  AvJointMap map;
  AvTestLogCapture log;
  ASSERT_TRUE(map.guessMapping(skeleton.get(), false));
  // The collars branch off at Spine2, which becomes spine3, while the first torso joint becomes
  // spine1. Spine1 lies between them and is not listed, and spine2 has no source, as checked
  // further down. The numbered right fingers count from the thumb: 0 is the thumb, 2 the middle
  // finger and 4 the pinky.
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"Hips", "base"},
      {"Spine", "spine1"},
      {"LeftUpLeg", "l_hip"},
      {"RightUpLeg", "r_hip"},
      {"Spine2", "spine3"},
      {"Neck", "spine4"},
      {"LeftShoulder", "l_sternoclavicular"},
      {"RightShoulder", "r_sternoclavicular"},
      {"Head", "skullbase"},
      {"LeftEye", "eyeball_left"},
      {"RightEye", "eyeball_right"},
      {"LeftHand", "l_wrist"},
      {"RightHand", "r_wrist"},
      {"LeftArm", "l_shoulder"},
      {"RightArm", "r_shoulder"},
      {"LeftForeArm", "l_elbow"},
      {"RightForeArm", "r_elbow"},
      {"LeftFoot", "l_ankle"},
      {"RightFoot", "r_ankle"},
      {"LeftToeBase", "l_forefoot"},
      {"RightToeBase", "r_forefoot"},
      {"LeftToe_End", "l_toe"},
      {"RightToe_End", "r_toe"},
      {"LeftLeg", "l_knee"},
      {"RightLeg", "r_knee"},
      {"LeftHandThumb1", "l_thumb1"},
      {"LeftHandThumb3", "l_thumb3"},
      {"LeftHandIndex1", "l_index1"},
      {"LeftHandMiddle1", "l_middle1"},
      {"LeftHandRing2", "l_ring2"},
      {"LeftHandPinky1", "l_pinky1"},
      {"RightFinger0_1", "r_thumb1"},
      {"RightFinger2_1", "r_middle1"},
      {"RightFinger4_3", "r_pinky3"},
  };
  for (const auto& pair : expected) EXPECT_EQ(map.getMapTarget(pair.first), pair.second) << pair.first;
  // Three segments per finger: no fourth, and nothing named spine2 or head.
  EXPECT_EQ(map.getMapSource("l_thumb4"), "");
  EXPECT_EQ(map.getMapSource("spine2"), "");
  EXPECT_EQ(map.getMapSource("head"), "");
  // This phrase belongs to the warning given when left and right cannot be told apart, so its
  // absence shows that the sides were decided.
  EXPECT_FALSE(avTestLogged(log, "50 percent"));
  EXPECT_FALSE(avTestLogged(log, "<=>")) << "verbose lines without the verbose flag";
}

TEST(AvJointMapGuessTest, VerboseLogsEachPair) {
  SkeletonPtr skeleton = human();
  AvJointMap map;
  AvTestLogCapture log;
  ASSERT_TRUE(map.guessMapping(skeleton.get(), true));
  EXPECT_TRUE(avTestLogged(log, "Automatic joint name matching for human "));
  // The level counts steps from the root: Hips 0, Spine 1, Spine1 2, Spine2 3, LeftShoulder 4,
  // LeftArm 5, LeftForeArm 6, LeftHand 7. The 5 children are the finger roots. The column padding
  // is part of the expected text, so a change to the log format breaks this line.
  EXPECT_TRUE(avTestLogged(log, "l_wrist         <=> LeftHand            , 5 chd(s), level 7 "));
}

TEST(AvJointMapGuessTest, ArmOfTwoLevelsMapsTheCollarsAsShoulders) {
  HumanOptions options;
  options.armLevels = 1;
  SkeletonPtr skeleton = human(options);
  AvJointMap map;
  AvTestLogCapture log;
  ASSERT_TRUE(map.guessMapping(skeleton.get(), false));
  // The arm is now only LeftShoulder, LeftArm, LeftHand, which leaves no joint to spare for the
  // collar. The roles move up by one: the collar joint stands for the shoulder and Arm for the
  // elbow.
  EXPECT_TRUE(avTestLogged(log, "guessMap: Use l/r_shoulder to replace l/r_acromioclavicular."));
  EXPECT_EQ(map.getMapTarget("LeftShoulder"), "l_shoulder");
  EXPECT_EQ(map.getMapTarget("RightArm"), "r_elbow");
}

TEST(AvJointMapGuessTest, ArmWithARollJointMapsTheForearm) {
  HumanOptions options;
  options.armLevels = 3;
  SkeletonPtr skeleton = human(options);
  AvJointMap map;
  ASSERT_TRUE(map.guessMapping(skeleton.get(), false));
  EXPECT_EQ(map.getMapTarget("LeftArm"), "l_shoulder");
  EXPECT_EQ(map.getMapTarget("LeftForeArmRoll"), "l_forearm");
  EXPECT_EQ(map.getMapTarget("LeftForeArm"), "l_elbow");
  EXPECT_EQ(map.getMapTarget("RightForeArm"), "r_elbow");
}

TEST(AvJointMapGuessTest, HandWithAMissingFingerStillEndsTheGuess) {
  // Hands named so that neither a name nor five children finds them.
  HumanOptions options;
  options.fingers = 4;
  options.handName = "Paw";
  SkeletonPtr skeleton = human(options);
  AvJointMap map;
  AvTestLogCapture log;
  // The result stays true although the finger step gave up, so a caller has to look at the pairs
  // or the log to learn that fingers are missing.
  EXPECT_TRUE(map.guessMapping(skeleton.get(), false));
  EXPECT_TRUE(avTestLogged(log, "guessMap: Hand_End joints: LeftPawThumb3, RightFinger0_3 "));
  EXPECT_TRUE(avTestLogged(log, "guessMap: No hand joint w/ 5 fingers found, result might be wrong..."));
  EXPECT_TRUE(avTestLogged(log, "guessMap: l/r_wrist must have 5 children joints to proceed, abort finding fingers..."));
  EXPECT_EQ(map.getMapSource("l_index1"), "");
}

TEST(AvJointMapGuessTest, SkullBaseFromNamesOrFromTheLongestBone) {
  struct Row {
    const char* headName;
    float headOffset;
    const char* expected;  // null: no skull base
  };
  // In the first two rows the bone from Neck to the head, 0.1, is longer than the 0.09 bone to
  // Crown_End, so the length rule would take nothing and the name must have decided. With 0.04 the
  // 0.09 bone is the longest, the eye bones being only about 0.077, and it starts at Cranium.
  const std::vector<Row> rows = {
      {"HEAD", 0.1f, "HEAD"},
      {"SkullTop", 0.1f, "SkullTop"},
      // The longest bone below the neck starts at the skull base.
      {"Cranium", 0.04f, "Cranium"},
      // The bone right after the neck is the longest: nothing is taken.
      {"Cranium", 0.5f, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.headName) + " " + std::to_string(row.headOffset));
    HumanOptions options;
    options.headName = row.headName;
    options.headOffset = row.headOffset;
    SkeletonPtr skeleton = human(options);
    AvJointMap map;
    AvTestLogCapture log;
    EXPECT_TRUE(map.guessMapping(skeleton.get(), false));
    if (row.expected) {
      EXPECT_EQ(map.getMapSource("skullbase"), row.expected);
    } else {
      EXPECT_EQ(map.getMapSource("skullbase"), "");
      EXPECT_TRUE(avTestLogged(log, "WARNING! guessMap::setJointMap() joint not found! skullbase "));
    }
  }
}

TEST(AvJointMapGuessTest, HipsFromDescendantCounts) {
  struct Row {
    int a, b, c;
    const char* message;  // null: the guess gets past the hips
  };
  // The numbers are the descendants of the root's three children. Two equal counts mark the hips
  // and the third the torso, in whichever position it stands. The two failure messages differ in
  // the case of one letter: "Can" for three equal counts, "can" for three different ones.
  const std::vector<Row> rows = {
      {10, 10, 30, nullptr},
      {10, 30, 10, nullptr},
      {30, 10, 10, nullptr},
      {5, 5, 5, "guessMap: Can not figure out l/r_hip (UpLeg), aborting..."},
      {4, 5, 6, "guessMap: can not figure out l/r_hip (UpLeg), aborting..."},
  };
  const char* const names[] = {"Lthigh", "Rthigh", "Torso"};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.a) + " " + std::to_string(row.b) + " " + std::to_string(row.c));
    RowBuilder b;
    b.add("Root", "", GmVec(0, 1, 0));
    const int counts[] = {row.a, row.b, row.c};
    // Children get their names by count: the odd one out is the torso.
    const bool hipsPaired = !row.message;
    int hip = 0;
    for (int i = 0; i < 3; i++) {
      const int other1 = counts[(i + 1) % 3], other2 = counts[(i + 2) % 3];
      // For 10, 30, 10 the middle child differs from both others and is named Torso, while the
      // first and third take Lthigh and Rthigh through hip++. Rows without a pair get C0 to C2,
      // names that hint at neither side nor part.
      const bool odd = hipsPaired && counts[i] != other1 && counts[i] != other2;
      const std::string name = hipsPaired ? (odd ? names[2] : names[hip++]) : "C" + std::to_string(i);
      b.add(name, "Root", GmVec(float(i), 0, 0));
      b.chain(name, name + "_", counts[i], GmVec(0, -0.1f, 0));
    }
    SkeletonPtr skeleton(avTestSkeleton("counts", b.rows));
    AvJointMap map;
    AvTestLogCapture log;
    map.guessMapping(skeleton.get(), false);
    EXPECT_EQ(map.getMapTarget("Root"), "base");
    if (row.message) {
      EXPECT_TRUE(avTestLogged(log, row.message));
      // The root was mapped before the hips failed, and giving up leaves that pair in the map.
      EXPECT_EQ(map.getNumMappings(), 1);
    } else {
      EXPECT_EQ(map.getMapTarget("Lthigh"), "l_hip");
      EXPECT_EQ(map.getMapTarget("Rthigh"), "r_hip");
      EXPECT_EQ(map.getMapTarget("Torso"), "spine1");
    }
  }
}

TEST(AvJointMapGuessTest, UndecidableSidesTakeTheFirstAsLeft) {
  RowBuilder b;
  b.add("Root", "", GmVec(0, 1, 0));
  // The two hips mirror each other at x = 1 and x = -1, have two descendants each and carry no
  // side in their names. The guess does not settle the sides from these positions: it warns and
  // takes Hip1, the first, as left.
  b.add("Hip1", "Root", GmVec(1, 0, 0));
  b.chain("Hip1", "a", 2, GmVec(0, -1, 0));
  b.add("Hip2", "Root", GmVec(-1, 0, 0));
  b.chain("Hip2", "b", 2, GmVec(0, -1, 0));
  b.add("Back", "Root", GmVec(0, 1, 0));
  SkeletonPtr skeleton(avTestSkeleton("sides", b.rows));
  AvJointMap map;
  AvTestLogCapture log;
  // The torso is the single joint Back, so there is nothing to serve as spine3 and the guess
  // fails. The hip pairs found before that point remain.
  EXPECT_FALSE(map.guessMapping(skeleton.get(), false));
  EXPECT_TRUE(avTestLogged(log, "guessMap: 50 percent chance wrong: Hip1 <=> Hip2 "));
  EXPECT_EQ(map.getMapTarget("Hip1"), "l_hip");
  EXPECT_EQ(map.getMapTarget("Hip2"), "r_hip");
  EXPECT_TRUE(avTestLogged(log, "guessMap: spine3 joint NOT found, aborting..."));
}

TEST(AvJointMapGuessTest, RootAboveThePelvisBecomesTheBase) {
  RowBuilder b;
  b.add("World", "", GmVec(0, 0, 0));
  b.add("Pelvis", "World", GmVec(0, 1, 0));
  // World has one child and Pelvis three, so the hips are found below Pelvis. Both hips have no
  // descendants and Back has one, which makes Back the odd one out.
  b.add("LeftHip", "Pelvis", GmVec(1, 0, 0));
  b.add("RightHip", "Pelvis", GmVec(-1, 0, 0));
  b.add("Back", "Pelvis", GmVec(0, 1, 0));
  b.add("Back2", "Back", GmVec(0, 1, 0));
  SkeletonPtr skeleton(avTestSkeleton("rooted", b.rows));
  AvJointMap map;
  map.guessMapping(skeleton.get(), false);
  EXPECT_EQ(map.getMapTarget("World"), "base");
  EXPECT_EQ(map.getMapTarget("Pelvis"), "base1");
  EXPECT_EQ(map.getMapTarget("LeftHip"), "l_hip");
}

TEST(AvJointMapGuessTest, StandardNamesTakenElsewhereAreSkippedForInnerJoints) {
  // The standard rig with its torso renamed, and a leaf carrying the torso's standard name.
  SkeletonPtr skeleton(avTestRig("rig"));
  // This rename has to come first: once head_top carries the name spine1, a search for spine1
  // would have two joints to choose from.
  skeleton->search_joint("spine1")->name("torso");
  skeleton->search_joint("head_top")->name("spine1");
  skeleton->search_joint("r_toe")->name("r_forefoot_tip");
  skeleton->search_joint("l_wrist")->name("r_forefoot");
  skeleton->resetSearchJoint();
  AvJointMap map;
  AvTestLogCapture log;
  map.guessMapping(skeleton.get(), false);
  EXPECT_EQ(map.getMapTarget("torso"), "");
  // The skipped joint leaves no trace in the log either, so only the missing pair shows it.
  EXPECT_FALSE(avTestLogged(log, "torso"));
  // A leaf is mapped though its standard name is carried by another joint.
  EXPECT_EQ(map.getMapTarget("r_forefoot_tip"), "r_forefoot");
  // A joint already carrying the name maps onto itself.
  EXPECT_EQ(map.getMapTarget("base"), "base");
}

TEST(AvJointMapGuessTest, MapsTheLimbsOfRealBvhSkeletons) {
  const std::vector<std::string> files = realBvhFiles();
  if (files.empty()) GTEST_SKIP() << "no BVH files in " << kRealBvhDir << " (assimp-testmodels)";
  const char* const standard[] = {"base",     "spine1",   "spine3",     "spine4",  "skullbase",
                                  "l_hip",    "r_hip",    "l_knee",     "r_knee",  "l_ankle",
                                  "r_ankle",  "l_shoulder", "r_shoulder", "l_elbow", "r_elbow",
                                  "l_wrist",  "r_wrist",  "l_forefoot", "r_forefoot"};
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    Loaded loaded = loadBvh(file);
    ASSERT_TRUE(loaded.ok);
    AvJointMap map;
    ASSERT_TRUE(map.guessMapping(loaded.skeleton.get(), false));
    for (const char* name : standard) {
      const std::string source = map.getMapSource(name);
      EXPECT_FALSE(source.empty()) << name;
      // Joints of the body's middle, such as base or spine1, have no underscore in second place
      // and no side to compare.
      if (name[1] != '_') continue;
      // Sides agree with the file's own naming.
      const bool left = name[0] == 'l';
      // An empty source was reported just above, and both tests are well defined on an empty
      // string and give "not left", so the loop can go on to the other names.
      const bool namedLeft = source.compare(0, 4, "Left") == 0 || source[0] == 'L';
      EXPECT_EQ(namedLeft, left) << name << " <= " << source;
    }
    // This ties the test to files whose head joint is called Head; a BVH file with another name
    // for it, added to the directory, fails here.
    EXPECT_EQ(map.getMapSource("skullbase"), "Head");
  }
}

// A real motion, renamed by the guessed map, retargeted to the same skeleton at twice the size
// with turned joint frames, poses it the same way up to the scale.
TEST(AvJointMapGuessTest, RealBvhMotionRetargetedKeepsItsShape) {
  const std::vector<std::string> files = realBvhFiles();
  if (files.empty()) GTEST_SKIP() << "no BVH files in " << kRealBvhDir << " (assimp-testmodels)";
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    Loaded loaded = loadBvh(file);
    ASSERT_TRUE(loaded.ok);
    AvJointMap map;
    ASSERT_TRUE(map.guessMapping(loaded.skeleton.get(), false));
    // Both renamings come before the turned copy is made, so source, motion and target share the
    // same joint names. The comparison below looks up target joints by source names, and at()
    // would throw for a name the target lacks.
    map.applySkeleton(loaded.skeleton.get());
    map.applyMotion(loaded.motion.get());
    ASSERT_NE(loaded.skeleton->search_joint("base"), nullptr);
    SkeletonPtr target(avTestTurnedCopy(loaded.skeleton.get(), "turned", 2.0f));
    std::vector<std::string> none;
    std::map<std::string, GmVec> offsets;
    std::unique_ptr<AvMotion> out(buildRetargetMotionV2(*loaded.motion, loaded.skeleton.get(),
                                                         target.get(), none, none, offsets));
    ASSERT_TRUE(out);
    EXPECT_NEAR(retargetHeightRatio(loaded.skeleton.get(), target.get()), 2.0f, 1e-4f);
    const float size = loaded.skeleton->getCurrentHeight();
    const int frames = loaded.motion->frames();
    // Samples the start, a point a third of the way in and the end; 120 frames give 0, 40 and 119.
    for (int f : {0, frames / 3, frames - 1}) {
      const auto expected = avTestPose(loaded.skeleton.get(), loaded.motion.get(), f);
      const auto actual = avTestPose(target.get(), out.get(), f);
      for (const auto& entry : expected) {
        // Halving the target's position undoes the doubled size. The allowed error is a
        // ten-thousandth of the skeleton's height, so it suits files in any unit: a height of 170
        // allows 0.017.
        const GmVec d = actual.at(entry.first) / 2.0f - entry.second;
        EXPECT_LT(d.norm(), 1e-4f * size) << entry.first << " frame " << f;
      }
    }
  }
}
