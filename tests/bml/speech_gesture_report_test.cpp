/*
 * Checks what a speech block tells its character's Hesk about the gestures and head movements that
 * go with the speech. Blocks are put together by hand with start times already set, then
 * speechRequestProcess hands a report to a recording Hesk, whose five lists run in parallel, one
 * index per entry. Gesture entries are tested apart from blocks, by calling appendGestureEntry
 * directly on a motion and a report.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bml/controller_request.h"
#include "bml/speech_gesture_report.h"
#include "bml_test_fixture.h"
#include "scene/hesk.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"

namespace {

// Keeps only the latest report, while calls counts them all, so a test can tell a call with empty
// lists from no call.
class ReportHesk : public Hesk {
 public:
  bool executeSpeechRequest(std::vector<std::string> names, std::vector<std::string> types,
                            std::vector<float> times, std::vector<std::string> targets,
                            std::vector<std::string> values) override {
    ++calls;
    report = {names, types, times, targets, values};
    return true;
  }
  int calls = 0;
  BML::SpeechGestureReport report;
};

// Blocks of anna realized by hand at t0 = 10.
class SpeechGestureReportTest : public BmlTest {
 protected:
  void SetUp() override {
    BmlTest::SetUp();
    frame(10.0);
    anna->setHesk(&hesk);
  }
  // anna points at a member of this fixture, so the pointer is cleared before the base class takes
  // its own state down.
  void TearDown() override {
    anna->setHesk(nullptr);
    BmlTest::TearDown();
  }

  // With speech set, the same behaviour is both marked as speech and stored as the block's
  // speech_request; without it the block has neither.
  BML::BmlRequestPtr block(bool speech) {
    BML::BmlRequestPtr request = makeRequest(*processor, "m1");
    if (speech) {
      auto s = addBehavior(request, "s1");
      s->speech = true;
      request->speech_request = s;
    }
    return request;
  }
  // A behaviour of the group starting at the given scene time.
  void addNod(const BML::BmlRequestPtr& request, const std::string& id, const std::string& group,
              double start) {
    BML::BehaviorSyncPoints points;
    points.parseStandardSyncPoints(nullptr, id, request);
    auto nod = std::make_shared<BML::NodRequest>(id, id, BML::NodRequest::NOD, 1.0f, 1.0f, 1.0f,
                                                 0.5f, anna, points);
    // The start is written straight into the first standard sync point, as a scheduled block would
    // have it in scene time, so no scheduling is needed.
    nod->getSyncPoints().standard(0)->time = start;
    nod->setGroup(group);
    request->behaviors.push_back(nod);
  }
  // Adds a behaviour that is not a nod: it cannot earn its group a head entry, but its start still
  // counts towards the group's time.
  void addOther(const BML::BmlRequestPtr& request, const std::string& id,
                const std::string& group, double start) {
    auto behavior = addBehavior(request, id);
    behavior->getSyncPoints().standard(0)->time = start;
    behavior->setGroup(group);
  }

  ReportHesk hesk;
};

TEST_F(SpeechGestureReportTest, OnlyBlocksWithSpeechReportAndTheyAlwaysCall) {
  block(false)->speechRequestProcess();
  EXPECT_EQ(hesk.calls, 0);
  block(true)->speechRequestProcess();
  EXPECT_EQ(hesk.calls, 1);
  EXPECT_TRUE(hesk.report.names.empty());
  EXPECT_TRUE(hesk.report.times.empty());
  anna->setHesk(nullptr);
  block(true)->speechRequestProcess();  // nobody to tell: nothing happens
  EXPECT_EQ(hesk.calls, 1);
}

TEST_F(SpeechGestureReportTest, HeadEntriesPerGroupAtTheEarliestStart) {
  struct Nod {
    std::string group;
    double start;
    bool nod;
  };
  struct Case {
    std::string what;
    std::vector<Nod> behaviors;
    std::vector<std::string> names;
    std::vector<float> times;
  };
  // Expected times are seconds after t0 = 10. Group g2 starts at 11.0 and 10.4, and the earlier
  // gives 0.4. In g3 the start at 9.5 lies before t0 and is passed over, so 11.0 gives 1.0. In g5
  // the nod earns the entry but the other behaviour's 10.2 sets its time, 0.2.
  const std::vector<Case> cases = {
      {"one nod", {{"g1", 10.5, true}}, {"g1"}, {0.5f}},
      {"earliest of two", {{"g2", 11.0, true}, {"g2", 10.4, true}}, {"g2"}, {0.4f}},
      {"a start before t0 gives way", {{"g3", 9.5, true}, {"g3", 11.0, true}}, {"g3"}, {1.0f}},
      {"no nod in the group", {{"g4", 10.5, false}}, {}, {}},
      {"another behaviour's start counts", {{"g5", 10.2, false}, {"g5", 10.6, true}}, {"g5"}, {0.2f}},
      {"ungrouped nod", {{"", 10.5, true}}, {}, {}},
      {"groups in text order", {{"b", 10.3, true}, {"a", 10.7, true}}, {"a", "b"}, {0.7f, 0.3f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BML::BmlRequestPtr request = block(true);
    int n = 0;
    for (const Nod& b : c.behaviors) {
      const std::string id = "b" + std::to_string(++n);
      if (b.nod)
        addNod(request, id, b.group, b.start);
      else
        addOther(request, id, b.group, b.start);
    }
    request->speechRequestProcess();
    EXPECT_EQ(hesk.report.names, c.names);
    // Stops the case here on a length mismatch, since the loop below indexes both lists by the
    // expected size.
    ASSERT_EQ(hesk.report.times.size(), c.times.size());
    for (size_t i = 0; i < c.times.size(); ++i) EXPECT_NEAR(hesk.report.times[i], c.times[i], 1e-5);
    EXPECT_EQ(hesk.report.types, std::vector<std::string>(c.names.size(), "head"));
    EXPECT_EQ(hesk.report.targets, std::vector<std::string>(c.names.size(), ""));
    EXPECT_EQ(hesk.report.values, std::vector<std::string>(c.names.size(), ""));
  }
}

TEST_F(SpeechGestureReportTest, AGestureNamesItsFasterWristRightOnEqualSpeeds) {
  AvSkeleton* skeleton = anna->getSkeleton();
  std::unique_ptr<AvMotion> moving(avTestRigMotion(skeleton));
  std::unique_ptr<AvMotion> still(avTestRigMotion(skeleton, 1));
  moving->setSyncPoint("start", 0.0);
  moving->setSyncPoint("stop", 0.4);
  AvJoint* left = skeleton->getJointByName("l_wrist");
  AvJoint* right = skeleton->getJointByName("r_wrist");

  BML::SpeechGestureReport report;
  ASSERT_TRUE(BML::appendGestureEntry(*anna, "g1", 0.8f, *moving, report));
  EXPECT_EQ(moving->connected_skeleton(), skeleton);
  const float l = moving->getJointSpeed(left, moving->getTimeStart(), moving->getTimeStop());
  const float r = moving->getJointSpeed(right, moving->getTimeStart(), moving->getTimeStop());
  // Equal speeds would fall under the tie rule and leave the choice of the faster wrist untested.
  ASSERT_NE(l, r);
  EXPECT_EQ(report.names, std::vector<std::string>{"g1"});
  EXPECT_EQ(report.types, std::vector<std::string>{"gesture"});
  EXPECT_EQ(report.times, std::vector<float>{0.8f});
  // The left wrist is named only when strictly faster, so a tie goes to the right one.
  EXPECT_EQ(report.targets, std::vector<std::string>{r < l ? "anna:l_wrist" : "anna:r_wrist"});
  // Six significant digits, as a stream writes a float by default.
  EXPECT_NEAR(std::stof(report.values[0]), r < l ? l : r, 1e-5f * (r < l ? l : r));

  ASSERT_TRUE(BML::appendGestureEntry(*anna, "g2", 0.1f, *still, report));
  // Entries are appended, so the second gesture is at index 1. Both wrists have speed 0 in this
  // motion, and the tie names the right.
  EXPECT_EQ(report.targets[1], "anna:r_wrist");
  EXPECT_EQ(report.values[1], "0");

  // An empty name and a character without the wrists are both refused, and the final count of 2
  // shows that a refused call adds nothing to the report.
  EXPECT_FALSE(BML::appendGestureEntry(*anna, "", 0.1f, *still, report));
  AvCharacter* noArms = scene->createCharacter("stick", "");
  EXPECT_FALSE(BML::appendGestureEntry(*noArms, "g3", 0.1f, *still, report));
  EXPECT_EQ(report.names.size(), 2u);
}

}  // namespace
