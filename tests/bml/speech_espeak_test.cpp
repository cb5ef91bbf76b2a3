// Real speech end to end: an utterance spoken by espeak-ng's library becomes a recorded voice's
// wav and timing file, and a BML block speaks it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "bml/speech_request.h"
#include "bml_test_fixture.h"
#include "controllers/av_face_definition.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_skeleton.h"
#include "speech_test_files.h"
#include "support/scratch_dir.h"

namespace {

#ifdef AVATERA_HAVE_ESPEAK_NG

// Has espeak-ng speak a short marked utterance into a scratch folder, makes that folder eve's
// audiofile voice, and plays it back through a BML speech block, frame by frame. SetUp returns
// early with _spoken false and eve still null when synthesis fails, so a test must check _spoken
// before it uses eve or lipJoints.
class EspeakSpeechTest : public BmlTest {
 protected:
  void SetUp() override {
    BmlTest::SetUp();
    frame(10.0);
    _spoken = speakUtterance("Hello <mark name=\"T1\"/>world", dir.str(), "hello", utterance);
    if (!_spoken) return;
    // eve's face has a joint for every viseme the utterance uses.
    std::set<std::string> visemes;
    for (const auto& lip : utterance.lips) visemes.insert(lip.first);
    AvFaceDefinition face("eve");
    for (const std::string& v : visemes) face.setViseme(v, "");
    eve = scene->createCharacter("eve", "");
    AvSkeleton* skeleton = avTestSkeleton("eve_skeleton", avTestRigJoints());
    skeleton->ref();
    ASSERT_EQ(eve->initCharacter(skeleton, &face, nullptr, ""), 0);
    skeleton->unref();
    ASSERT_EQ(run("set character eve voice audiofile " + dir.str()), 0);
    ASSERT_EQ(run("char eve viseme plateau off"), 0);
    // visemeOf gives "_" to pauses and to "h", so that viseme is left out of the joints to watch.
    // A lookup may yield null, which the test reads as 0.
    for (const std::string& v : visemes)
      if (v != "_") lipJoints.push_back(eve->skeleton()->search_joint(v));
  }

  ScratchDir dir{"espeak_voice"};
  SpokenUtterance utterance;
  AvCharacter* eve = nullptr;
  std::vector<SkJoint*> lipJoints;
  bool _spoken = false;
};

TEST_F(EspeakSpeechTest, TheSpokenUtteranceMovesTheLipsAndTimesTheWord) {
  if (!_spoken) GTEST_SKIP() << "espeak-ng could not speak (its voice data is missing)";
  ASSERT_EQ(utterance.marks.count("T1"), 1u);
  ASSERT_FALSE(lipJoints.empty());
  const double mark = utterance.marks["T1"];
  EXPECT_GT(mark, 0.1);
  EXPECT_LT(mark, utterance.seconds);

  ASSERT_EQ(run(request("eve", "m1",
                        "<act><bml><speech id=\"sp1\" ref=\"hello\" type=\"text/plain\">Hello "
                        "<tm id=\"T1\"/>world</speech><event message=\"echo word\" "
                        "stroke=\"sp1:T1\"/></bml></act>")),
            0);
  const double step = 1.0 / 60.0;
  // The first frame after the request is the speech's time zero, one step past the 10.0 of SetUp.
  const double T = 10.0 + step;
  double wordAt = -1.0, moved = 0.0, movedOutside = 0.0;
  for (double t = T; t < T + utterance.seconds + 1.5; t += step) {
    frame(t);
    if (wordAt < 0 && sent("echo word")) wordAt = t;
    for (SkJoint* joint : lipJoints) {
      const float value = joint ? joint->pos()->value(0) : 0.0f;
      // Lip movement up to 0.3 s past the end of the sound still counts as speaking; after that
      // the joints must be back near zero.
      if (t <= T + utterance.seconds + 0.3) moved = std::max(moved, double(value));
      else movedOutside = std::max(movedOutside, double(value));
    }
  }
  EXPECT_TRUE(sent("PlaySound \"" + dir.str() + "/hello.wav\" eve"));
  EXPECT_GT(moved, 0.3);
  EXPECT_LT(movedOutside, 0.01);
  // The first update at or after the mark.
  EXPECT_GE(wordAt, T + mark - 1e-4);
  // With a mark at 0.31, the frames 18 and 19 steps after T fall at 0.300 and 0.3167, so the word
  // is seen at 0.3167, within the one-step limit of 0.3267. The 1e-4 absorbs the error of summing
  // steps.
  EXPECT_LT(wordAt, T + mark + step + 1e-4);
  EXPECT_TRUE(sent("vrAgentBML eve m1 end complete"));
}

#else

// Keeps the test's name in builds without the library, so it shows up as skipped instead of
// vanishing.
TEST(EspeakSpeechTest, TheSpokenUtteranceMovesTheLipsAndTimesTheWord) {
  GTEST_SKIP() << "built without espeak-ng (Debian package libespeak-ng-dev)";
}

#endif

}  // namespace
