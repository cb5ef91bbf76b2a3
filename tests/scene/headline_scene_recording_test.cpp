/*
 * Plays two scripted scenes and turns each into a flat list of joint rotations, sampled at fixed
 * frames. The list is then compared entry by entry with a text file, or printed in that file's
 * format. Motion depends on the frame number alone, which makes runs repeatable. The order of the
 * samples is part of the format: frame, then character, then joint.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../bench/bench_character_crowd.h"
#include "controllers/me_controller_tree_root.h"

// Runs of 10 s at 60 frames per second held to recordings made by an earlier build, so that the
// engine's faster paths are seen to give the same poses: the headline scene (two characters,
// the gaze target moving), and one gaze over the whole key range following a target that
// circles in front of the character. Setting AVATERA_PRINT_HEADLINE_RECORDING prints new
// recordings instead of comparing.

namespace {

const int kCharacters = 2;
const int kFrames = 600;
// 600 frames give 30 samples of each joint.
const int kSampleEvery = 20;
// About 0.006 degrees.
const double kToleranceRadians = 1e-4;

struct Sample {
  int frame;
  int character;
  std::string joint;
  double q[4];
};

// The angle of the rotation between two unit quaternions; q and -q are the same rotation.
double radiansBetween(const double a[4], const double b[4]) {
  // conj(a) * b
  const double w = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  const double x = a[0] * b[1] - a[1] * b[0] - a[2] * b[3] + a[3] * b[2];
  const double y = a[0] * b[2] + a[1] * b[3] - a[2] * b[0] - a[3] * b[1];
  const double z = a[0] * b[3] - a[1] * b[2] + a[2] * b[1] - a[3] * b[0];
  // Using atan2 keeps tiny angles accurate, where acos of a value near 1 would lose digits. The
  // absolute value of w folds q and -q together: for w = -1 and a zero vector part the angle is 0,
  // not a full turn.
  return 2.0 * std::atan2(std::sqrt(x * x + y * y + z * z), std::fabs(w));
}

std::vector<Sample> playHeadlineScene() {
  std::vector<Sample> samples;
  CharacterCrowd crowd;
  crowd.addCharacters(0, kCharacters);
  for (int f = 1; f <= kFrames; f++) {
    const float t = float(f) / 60.0f;
    // The target moves before the frame is run, so that the gaze of this frame already sees it.
    crowd.target->setPosition(GmVec(40.0f + 80.0f * std::sin(0.9f * t),
                                    160.0f + 25.0f * std::sin(1.7f * t),
                                    200.0f + 60.0f * std::cos(0.6f * t)));
    crowd.frame();
    // Skipped frames are still simulated, as each pose can depend on those before it.
    if (f % kSampleEvery != 0) continue;
    for (int c = 0; c < kCharacters; c++) {
      AvCharacter* character = crowd.scene->getCharacter("c" + std::to_string(c));
      // An empty list makes the comparison fail at its first check instead of passing with nothing
      // compared.
      if (!character || !character->getSkeleton()) return {};
      for (SkJoint* joint : character->getSkeleton()->joints()) {
        const GmQuat& q = joint->quat()->value();
        samples.push_back({f, c, joint->name(), {q.w, q.x, q.y, q.z}});
      }
    }
  }
  return samples;
}

std::vector<Sample> playCirclingGaze() {
  std::vector<Sample> samples;
  AvSkeleton* skeleton = makeBenchSkeleton();
  // The test's own reference keeps the skeleton alive until the last line, whatever the root does
  // with it.
  skeleton->ref();
  skeleton->updateGlobalMatricesZero();
  MeControllerTreeRoot* root = MeControllerTreeRoot::create();
  root->ref();
  root->addSkeleton("bench", skeleton);
  auto* gaze = new MeCtGaze;
  gaze->init(MeCtGaze::KeyBack, MeCtGaze::KeyEyes, skeleton, nullptr);
  root->addController(gaze, MeControllerTreeRoot::kAppend);
  for (int f = 1; f <= kFrames; f++) {
    const double time = double(f) / 60.0;
    // Reaches 7 radians at the end, a little over one full circle.
    const double a = time * 0.7;
    gaze->set_target(float(std::sin(a) * 120.0), float(160.0 + std::sin(a * 1.3) * 30.0),
                     float(100.0 + std::cos(a) * 40.0));
    root->evaluate(time);
    // The joints are read only after the evaluated values have been copied to them.
    root->applyBufferToAllSkeletons();
    if (f % kSampleEvery != 0) continue;
    for (int j = 0; j < MeCtGaze::JointCount; j++) {
      SkJoint* joint = skeleton->search_joint(MeCtGaze::joint_name(j));
      if (!joint) break;
      const GmQuat& q = joint->quat()->value();
      samples.push_back({f, 0, joint->name(), {q.w, q.x, q.y, q.z}});
    }
  }
  root->unref();
  skeleton->unref();
  return samples;
}

// A missing file or a malformed line gives an empty list, which the caller's size check reports.
std::vector<Sample> readRecording(const std::string& path) {
  std::vector<Sample> samples;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Skips the heading that the printing mode writes, so its output can be used as a recording
    // unchanged.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Sample s;
    fields >> s.frame >> s.character >> s.joint >> s.q[0] >> s.q[1] >> s.q[2] >> s.q[3];
    if (!fields) return {};
    samples.push_back(s);
  }
  return samples;
}

// The played samples against the recording in tests/data/scene/<file>, or printed.
void compareWithRecording(const std::vector<Sample>& played, const std::string& file) {
  ASSERT_FALSE(played.empty());
  // Being set is enough; the value is not looked at.
  if (std::getenv("AVATERA_PRINT_HEADLINE_RECORDING")) {
    std::printf("# %s: frame character joint w x y z\n", file.c_str());
    // Nine significant digits are enough to tell any two float values apart.
    for (const Sample& s : played)
      std::printf("%d %d %s %.9g %.9g %.9g %.9g\n", s.frame, s.character, s.joint.c_str(), s.q[0],
                  s.q[1], s.q[2], s.q[3]);
    GTEST_SKIP() << "printed a new recording";
  }

  const std::vector<Sample> recorded = readRecording(std::string(AVATERA_TEST_DATA_DIR) + "/scene/" + file);
  // Must hold before the loop, which uses one index for both lists.
  ASSERT_EQ(recorded.size(), played.size());
  double worst = 0.0;
  int mismatches = 0;
  for (size_t i = 0; i < played.size(); i++) {
    const Sample& p = played[i];
    const Sample& r = recorded[i];
    // A differing label stops the comparison at once, since the pairs after it would no longer
    // belong together.
    ASSERT_EQ(p.frame, r.frame);
    ASSERT_EQ(p.character, r.character);
    ASSERT_EQ(p.joint, r.joint);
    const double angle = radiansBetween(p.q, r.q);
    worst = std::max(worst, angle);
    // Every mismatch is counted, but just the first ten are listed; the count rises only when the
    // angle is too large.
    if (angle > kToleranceRadians && mismatches++ < 10)
      ADD_FAILURE() << "frame " << p.frame << " character " << p.character << " joint " << p.joint
                    << ": " << angle << " rad from the recording";
  }
  EXPECT_EQ(mismatches, 0) << "largest difference " << worst << " rad";
}

TEST(HeadlineSceneRecording, JointRotationsMatchTheRecordedRun) {
  compareWithRecording(playHeadlineScene(), "headline_scene_rotations.txt");
}

TEST(HeadlineSceneRecording, CirclingGazeMatchesTheRecordedRun) {
  compareWithRecording(playCirclingGaze(), "circling_gaze_rotations.txt");
}

}  // namespace
