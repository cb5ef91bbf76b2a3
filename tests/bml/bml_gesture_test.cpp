// Gestures: the animation a gesture map picks, holds around the stroke, and the joining or
// dropping of consecutive gestures of one block.
#include <gtest/gtest.h>

#include <fstream>

#include "bml/av_gesture_map.h"
#include "bml/av_gesture_map_manager.h"
#include "bml/gesture_request.h"
#include "skeleton/av_joint_map.h"
#include "bml_test_fixture.h"
#include "swing_test_motion.h"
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
  void addGesture(const std::string& name, float turn, float from = 0.0f) {
    scene->getAssetManager()->addMotion(swingTestMotion(name, turn, from));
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
    if (!std::isnan(c.secondStart)) { EXPECT_NEAR(at(behaviors[1], 0), c.secondStart, 1e-6); }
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

TEST_F(BmlGestureTest, ASlowJoinTakesTheCloserAlternativeAndDelaysThePreviousRelax) {
  // g3 starts its stroke 0.05 rad short of where g1's stroke ends and strokes at 1 rad/s: the
  // wrists need about 0.05 s to get there, and the join has 0.1 s, from g1's relax at 10.8 to
  // the wave's stroke start at 10.9. g1 relaxes the spare 0.05 s later and the wave starts
  // 0.05 s before its stroke start. g4, the map's first pick, starts 1.2 rad away.
  addGesture("g3", 1.0f, 0.15f);
  addGesture("g4", 1.0f, -1.0f);
  AvGestureMap* map = scene->getGestureMapManager()->createGestureMap("annaMap");
  map->addGestureMapping("g4", "WAVE", "", "", "", "");
  map->addGestureMapping("g3", "WAVE", "", "", "", "");
  anna->setStringAttribute("gestureMap", "annaMap");
  anna->setStringAttribute("gesturePolicy", "first");
  anna->setBoolAttribute("gestureRequest.matchingSpeed", true);
  // The stroke is 1 rad/s at the wrist's distance from the shoulder, well beyond the default.
  anna->setDoubleAttribute("gestureRequest.gestureSpeedThreshold", 1e6);
  const std::string block = "<gesture name=\"g1\"/><gesture lexeme=\"WAVE\" start=\"0.5\"/>";
  auto behaviors = behaviorsOf(block, nextId());
  ASSERT_EQ(behaviors.size(), 2u);
  EXPECT_FALSE(gesture(behaviors[0])->filtered);
  EXPECT_FALSE(gesture(behaviors[1])->filtered);
  EXPECT_EQ(motionName(gesture(behaviors[1])), "g3");
  EXPECT_NEAR(at(behaviors[0], 5), 10.85, 1e-3);
  EXPECT_NEAR(at(behaviors[0], 6), 11.05, 1e-3);
  EXPECT_NEAR(at(behaviors[1], 0), 10.85, 1e-3);
  EXPECT_NEAR(at(behaviors[1], 2), 10.9, 1e-6);

  // Without matching speeds it simply starts at the relax.
  anna->setBoolAttribute("gestureRequest.matchingSpeed", false);
  behaviors = behaviorsOf(block, nextId());
  ASSERT_EQ(behaviors.size(), 2u);
  EXPECT_NEAR(at(behaviors[0], 5), 10.8, 1e-6);
  EXPECT_NEAR(at(behaviors[1], 0), 10.8, 1e-6);
}

// Real captures made by another tool, renamed to the engine's joints by the guessed map.
TEST_F(BmlGestureTest, TwoCapturedGesturesJoinAtTheFirstsRelax) {
  const std::string dir = "/usr/share/assimp/models/BVH/";
  for (const char* file : {"01_01.bvh", "01_03.bvh"})
    if (!std::ifstream(dir + file))
      GTEST_SKIP() << dir << file << " is absent (Debian package assimp-testmodels)";
  AvAssetManager* assets = scene->getAssetManager();
  ASSERT_EQ(assets->load_skeletons(dir, 1.0), 0);
  AvSkeleton* skeleton = assets->createSkeleton("01_01.bvh");
  ASSERT_NE(skeleton, nullptr);
  AvJointMap map;
  ASSERT_TRUE(map.guessMapping(skeleton, false));
  map.applySkeleton(skeleton);
  AvCharacter* mocap = scene->createCharacter("mocap", "");
  ASSERT_EQ(mocap->initCharacter(skeleton, nullptr, nullptr, ""), 0);
  ASSERT_NE(mocap->getSkeleton()->search_joint("l_wrist"), nullptr);
  AvMotion* first = nullptr;
  AvMotion* second = nullptr;
  for (AvMotion** motion : {&first, &second}) {
    const std::string name = motion == &first ? "01_01" : "01_03";
    scene->loadAsset(dir + name + ".bvh");
    *motion = scene->getMotion(name);
    ASSERT_NE(*motion, nullptr) << name;
    map.applyMotion(*motion);
  }
  AvGestureMap* gestures = scene->getGestureMapManager()->createGestureMap("mocapMap");
  gestures->addGestureMapping("01_03", "POINT", "", "", "", "");
  mocap->setStringAttribute("gestureMap", "mocapMap");
  mocap->setBoolAttribute("gestureRequest.gestureLog", true);
  mocap->setBoolAttribute("gestureRequest.matchingSpeed", false);
  mocap->setDoubleAttribute("gestureRequest.gestureSpeedThreshold", 1e9);

  // The second starts inside the first and reaches its stroke after the first's relax.
  const double relax = first->getTimeRelax() - first->getTimeStart();
  const double lead = second->getTimeStrokeStart() - second->getTimeStart();
  ASSERT_GT(lead, 0.0);
  const double start = relax - 0.5 * lead;
  log->lines.clear();
  realizedBlocks.clear();
  ASSERT_EQ(run(request("mocap", "r1",
                        "<act><bml><gesture name=\"01_01\"/><gesture lexeme=\"POINT\" start=\"" +
                            std::to_string(start) + "\"/></bml></act>")),
            0);
  ASSERT_EQ(realizedBlocks.size(), 1u);
  ASSERT_EQ(realizedBlocks[0].size(), 2u);
  const auto& behaviors = realizedBlocks[0];
  EXPECT_TRUE(logged("Motion in list: 01_03"));
  EXPECT_TRUE(logged("minSpeedDiffL: "));
  EXPECT_FALSE(gesture(behaviors[0])->filtered);
  EXPECT_FALSE(gesture(behaviors[1])->filtered);
  EXPECT_NEAR(at(behaviors[1], 0), at(behaviors[0], 5), 1e-6);
  EXPECT_NEAR(at(behaviors[1], 2), 10.0 + start + lead, 1e-3);

  // Alone at each stroke, the chosen motion sets the character's joints.
  const double firstStroke = at(behaviors[0], 3), secondStroke = at(behaviors[1], 3);
  frames(10.0, firstStroke, 1.0 / 30.0);
  frame(firstStroke);
  EXPECT_GT(expectRotationsOfMotion(mocap, first, first->getTimeStroke(), "first stroke"), 10);
  frames(firstStroke, secondStroke, 1.0 / 30.0);
  frame(secondStroke);
  EXPECT_GT(expectRotationsOfMotion(mocap, second, second->getTimeStroke(), "second stroke"), 10);
}

}  // namespace
