// Gestures: the animation a gesture map picks, holds around the stroke, and the joining or
// dropping of consecutive gestures of one block.
#include <gtest/gtest.h>

#include "bml/av_gesture_map.h"
#include "bml/av_gesture_map_manager.h"
#include "bml/gesture_request.h"
#include "bml_test_fixture.h"
#include "gm/gm_quat.h"
#include "gm/gm_synch_points.h"
#include "skeleton/av_asset_manager.h"
#include "synthesis/me_ct_motion.h"

namespace {

class BmlGestureTest : public BmlTest {
 protected:
  void SetUp() override {
    BmlTest::SetUp();
    frame(10.0);
    recordRealizedBlocks();
    // Sync points 0, 0.2, 0.4, 0.5, 0.6, 0.8, 1.0 over one second.
    addGesture("g1", 1.0f);
    addGesture("g2", -1.0f);
  }
  // The arms swing about z at a rate of turn radians per second.
  void addGesture(const std::string& name, float turn) {
    auto* motion = new AvMotion;
    motion->setName(name);
    SkChannelArray channels;
    channels.add("l_shoulder", SkChannel::Quat);
    channels.add("r_shoulder", SkChannel::Quat);
    channels.count_floats();
    motion->init(channels);
    for (int f = 0; f <= 10; ++f) {
      const float t = 0.1f * float(f);
      motion->insert_frame(f, t);
      const GmQuat q(GmVec(0, 0, 1), turn * t);
      float* p = motion->posture(f);
      for (int j = 0; j < 2; ++j) {
        p[4 * j] = q.w;
        p[4 * j + 1] = q.x;
        p[4 * j + 2] = q.y;
        p[4 * j + 3] = q.z;
      }
    }
    motion->synch_points().set_all(0.0, 0.2, 0.4, 0.5, 0.6, 0.8, 1.0);
    scene->getAssetManager()->addMotion(motion);
  }
  static std::shared_ptr<BML::GestureRequest> gesture(const BML::BehaviorRequestPtr& behavior) {
    return std::dynamic_pointer_cast<BML::GestureRequest>(behavior);
  }
  static double at(const BML::BehaviorRequestPtr& behavior, int k) {
    return behavior->getSyncPoints().standardTime(k);
  }
  static std::string motionName(const std::shared_ptr<BML::GestureRequest>& request) {
    MeCtMotion* controller = request ? request->getMotionController() : nullptr;
    return controller && controller->motion() ? controller->motion()->getName() : "";
  }
  int blocks = 0;
  std::string nextId() { return "b" + std::to_string(blocks++); }
};

TEST_F(BmlGestureTest, AMapPicksTheAnimationForTheDescriptionAndPosture) {
  // Without a map a described gesture has nothing to play.
  auto behaviors = behaviorsOf("<gesture lexeme=\"BEAT\"/>", nextId());
  EXPECT_TRUE(behaviors.empty());
  EXPECT_TRUE(logged("WARNING: BML::parse_bml_gesture(): gesture map for character anna doesn't "
                     "exist."));

  AvGestureMap* map = scene->getGestureMapManager()->createGestureMap("annaMap");
  map->addGestureMapping("g2", "BEAT", "RHYTHM", "RIGHT_HAND", "", "");
  map->addGestureMapping("g1", "BEAT", "RHYTHM", "LEFT_HAND", "", "");
  anna->setStringAttribute("gestureMap", "annaMap");
  anna->setStringAttribute("gesturePolicy", "first");
  for (int k = 0; k < 3; ++k) {
    behaviors = behaviorsOf("<gesture lexeme=\"beat\" type=\"rhythm\"/>", nextId());
    ASSERT_EQ(behaviors.size(), 1u);
    auto picked = gesture(behaviors[0]);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(motionName(picked), "g2");
    EXPECT_EQ(picked->gestureList, (std::vector<std::string>{"g2", "g1"}));
    EXPECT_EQ(picked->getTrackScheduler(), anna->getMotionScheduler());
  }
  behaviors = behaviorsOf("<gesture lexeme=\"BEAT\" mode=\"LEFT_HAND\"/>", nextId());
  ASSERT_EQ(behaviors.size(), 1u);
  EXPECT_EQ(motionName(gesture(behaviors[0])), "g1");

  // A named animation consults no map.
  behaviors = behaviorsOf("<gesture name=\"g1\" lexeme=\"NOTHING\"/>", nextId());
  ASSERT_EQ(behaviors.size(), 1u);
  EXPECT_TRUE(gesture(behaviors[0])->gestureList.empty());

  struct Refused {
    const char* element;
    const char* says;
  };
  for (const Refused& r :
       {Refused{"<gesture lexeme=\"WAVE\"/>", "Could not find animation for: WAVE"},
        Refused{"<gesture name=\"g9\"/>", "name=\"g9\" not loaded; ignoring behavior."}}) {
    SCOPED_TRACE(r.element);
    EXPECT_TRUE(behaviorsOf(r.element, nextId()).empty());
    EXPECT_TRUE(logged(r.says));
  }
}

TEST_F(BmlGestureTest, HoldsAndTheRelaxStretch) {
  struct Case {
    const char* attributes;
    bool ownMotion;  // the controller plays g1 itself, no hold built
  };
  for (const Case& c : {Case{"prestroke_hold=\"0\"", true}, Case{"prestroke_hold=\"0.5\"", false},
                        Case{"poststroke_hold=\"0.5\"", false},
                        Case{"poststroke_hold=\"0.5\" relax=\"0.9\"", true},
                        // More time after the stroke than the motion has: held when realized.
                        Case{"stroke_end=\"0.6\" relax=\"1.5\"", false}}) {
    SCOPED_TRACE(c.attributes);
    auto behaviors = behaviorsOf(std::string("<gesture name=\"g1\" ") + c.attributes + "/>", nextId());
    ASSERT_EQ(behaviors.size(), 1u);
    auto played = gesture(behaviors[0]);
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->getMotionController()->motion() == scene->getMotion("g1"), c.ownMotion);
  }

  // relax 0.1 after stroke on a motion whose relax is 0.3 after its stroke: relax and end move
  // by 0.2 s.
  auto behaviors =
      behaviorsOf("<gesture name=\"g1\" stroke=\"1\" relax=\"1.1\" end=\"2\"/>", nextId());
  ASSERT_EQ(behaviors.size(), 1u);
  EXPECT_NEAR(at(behaviors[0], 3), 11.0, 1e-6);
  EXPECT_NEAR(at(behaviors[0], 5), 11.3, 1e-6);
  EXPECT_NEAR(at(behaviors[0], 6), 12.2, 1e-6);
}

TEST_F(BmlGestureTest, ConsecutiveGesturesJoinOrTheLesserIsDropped) {
  struct Case {
    const char* second;
    bool toStroke;
    bool firstFiltered, secondFiltered;
    double secondStart;  // after the pass; NaN: as scheduled
  };
  const double asScheduled = std::nan("");
  const std::vector<Case> cases = {
      // Apart: untouched.
      {"start=\"1.5\"", false, false, false, asScheduled},
      // Overlapping, its stroke start after the first's relax: it starts at that relax.
      {"start=\"0.5\"", false, false, false, 10.8},
      // Its stroke start before the first's relax: the later one goes, unless it ranks higher.
      {"start=\"0.2\"", false, false, true, asScheduled},
      {"start=\"0.2\" priority=\"1\"", false, true, false, asScheduled},
      // A stroke after the first's relax may be joined to, when allowed.
      {"start=\"0.35\"", false, false, true, asScheduled},
      {"start=\"0.35\"", true, false, false, 10.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.second) + (c.toStroke ? " to stroke" : ""));
    anna->setBoolAttribute("gestureRequest.enableTransitionToStroke", c.toStroke);
    auto behaviors = behaviorsOf(std::string("<gesture name=\"g1\"/><gesture name=\"g2\" ") +
                                     c.second + "/>",
                                 nextId());
    ASSERT_EQ(behaviors.size(), 2u);
    EXPECT_EQ(gesture(behaviors[0])->filtered, c.firstFiltered);
    EXPECT_EQ(gesture(behaviors[1])->filtered, c.secondFiltered);
    if (!std::isnan(c.secondStart)) EXPECT_NEAR(at(behaviors[1], 0), c.secondStart, 1e-6);
  }

  // One gesture is left alone; so is every pair when the pass is off.
  auto single = behaviorsOf("<gesture name=\"g1\" start=\"0.2\"/>", nextId());
  ASSERT_EQ(single.size(), 1u);
  EXPECT_FALSE(gesture(single[0])->filtered);
  anna->setBoolAttribute("gestureRequest.autoGestureTransition", false);
  auto off = behaviorsOf("<gesture name=\"g1\"/><gesture name=\"g2\" start=\"0.2\"/>", nextId());
  ASSERT_EQ(off.size(), 2u);
  EXPECT_FALSE(gesture(off[1])->filtered);
}

}  // namespace
