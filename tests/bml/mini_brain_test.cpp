#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bml/mini_brain.h"
#include "bml_test_fixture.h"
#include "commands/gm_cmd_seq.h"
#include "controllers/me_ct_gaze.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/gm_vec.h"
#include "scene/av_pawn.h"
#include "scene/hesk.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_skeleton.h"

namespace {

constexpr double kStep = 0.1;

// anna (1.8 units tall, facing +z at the origin) with a brain driven by hand, one frame at a
// time; the warm-up is taken as done unless a test says otherwise. Gaze commands go out as
// "vrSpeak" messages, which are recorded and not delivered back.
class MiniBrainTest : public BmlTest {
 protected:
  void SetUp() override {
    BmlTest::SetUp();
    sender.loopBack = false;
    anna->setHeight(1.8f);
    MiniBrain::setWarmUpCount(MiniBrain::kWarmUpCalls);
  }
  void TearDown() override {
    anna->setHesk(nullptr);
    BmlTest::TearDown();
  }

  AvPawn* pawnAt(const std::string& name, GmVec at) {
    AvPawn* pawn = scene->createPawn(name);
    where[name] = at;
    return pawn;
  }
  void removePawn(const std::string& name) {
    scene->removePawn(name);
    where.erase(name);
  }

  // Sets the scene clock to t and every tracked pawn (anna included) to its place, moving
  // those given first. Nothing evaluates the pawns' joints here, so each place is set at the
  // frame's own time, which is the time whose offsets the pawns report.
  void moveTo(double t, const std::map<std::string, GmVec>& moves = {}) {
    scene->getSimulationManager()->setTime(t);
    for (const auto& [name, at] : moves) where[name] = at;
    if (!where.count("anna")) where["anna"] = GmVec();
    for (const auto& [name, at] : where)
      scene->getPawn(name)->set_world_offset(at.x, at.y, at.z, 0, 0, 0);
  }
  // One frame of the test's brain.
  void step(double t, const std::map<std::string, GmVec>& moves = {}, double dt = kStep) {
    moveTo(t, moves);
    brain.update(anna, t, dt);
    time = t;
  }

  std::map<std::string, GmVec> where;

  // The gaze targets of the gaze messages sent so far, in order.
  std::vector<std::string> gazeTargets() const {
    std::vector<std::string> targets;
    for (const std::string& m : sender.messages) {
      const size_t at = m.find("<gaze target=");
      if (m.rfind("vrSpeak anna", 0) != 0 || at == std::string::npos) continue;
      const size_t open = m.find('"', at) + 1;
      targets.push_back(m.substr(open, m.find('"', open) - open));
    }
    return targets;
  }

  // The scene times at which "char anna prune" is queued to run.
  std::vector<double> queuedPrunes() {
    std::vector<double> times;
    SequenceManager* active = manager->getActiveSequences();
    for (int k = 0; k < active->getNumSequences(); ++k) {
      std::string name;
      if (gmCmdSeq* seq = active->getSequence(k, name))
        for (const gmCmdSeq::event_t* e = seq->first(); e; e = e->next)
          if (std::string(e->cmd) == "char anna prune\n") times.push_back(e->time);
    }
    return times;
  }

  MiniBrain brain;
  double time = 0;
};

TEST_F(MiniBrainTest, TheFirstUpdatesOfTheProcessOnlyCountWhicheverBrainMakesThem) {
  MiniBrain::setWarmUpCount(0);
  AvCharacter* bob = addCharacter("bob");
  MiniBrain other;
  pawnAt("ball", GmVec(0, 0, 2));
  for (int i = 0; i < MiniBrain::kWarmUpCalls / 2; ++i) {
    brain.update(anna, 1.0, kStep);
    other.update(bob, 1.0, kStep);
  }
  EXPECT_TRUE(brain.objectMap().empty());
  EXPECT_TRUE(other.objectMap().empty());
  brain.update(anna, 1.0, kStep);
  EXPECT_EQ(brain.objectMap().size(), 3u);  // anna, bob, ball
  EXPECT_TRUE(brain.objectMap().at("bob").isAnimate);
  EXPECT_FALSE(brain.objectMap().at("ball").isAnimate);
}

// Every pawn stands for two frames, then each moves by its displacement in one step of 0.1 s,
// which the brain reads as a velocity of ten times the displacement.
TEST_F(MiniBrainTest, ItLooksAtTheFastestMoverInFrontOrBesideFasterThanItself) {
  struct Mover {
    std::string name;
    GmVec from, by;
  };
  struct Case {
    std::string what;
    GmVec annaBy;
    std::vector<Mover> movers;
    std::vector<std::string> targets;
  };
  const std::vector<Case> cases = {
      {"in front", {}, {{"ball", {0, 0, 2}, {0.1f, 0, 0}}}, {"ball"}},
      {"standing while anna walks", {0, 0, 0.1f}, {{"ball", {0, 0, 2}, {}}}, {}},
      {"beside", {}, {{"ball", {1, 0, 0}, {0, 0.1f, 0}}}, {"ball"}},
      {"behind", {}, {{"ball", {0, 0, -1}, {0.1f, 0, 0}}}, {}},
      {"equal speeds, first name", {}, {{"b2", {0, 0, 2}, {0.1f, 0, 0}}, {"b1", {1, 0, 2}, {0, 0.1f, 0}}}, {"b1"}},
      {"faster one", {}, {{"b1", {0, 0, 2}, {0.1f, 0, 0}}, {"b2", {1, 0, 2}, {0.2f, 0, 0}}}, {"b2"}},
      {"0.17 per second for 1.8 units", {}, {{"ball", {0, 0, 2}, {0.017f, 0, 0}}}, {}},
      {"0.19 per second for 1.8 units", {}, {{"ball", {0, 0, 2}, {0.019f, 0, 0}}}, {"ball"}},
      {"markup in the name", {}, {{"a\"<b", {0, 0, 2}, {0.1f, 0, 0}}}, {"a&quot;&lt;b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Mover& m : c.movers) pawnAt(m.name, m.from);
    MiniBrain fresh;
    sender.messages.clear();
    std::map<std::string, GmVec> moved = {{"anna", c.annaBy}};
    for (const Mover& m : c.movers) moved[m.name] = m.from + m.by;
    for (double t : {1.0, 1.1}) {
      moveTo(t);
      fresh.update(anna, t, kStep);
    }
    moveTo(1.2, moved);
    fresh.update(anna, 1.2, kStep);
    EXPECT_EQ(gazeTargets(), c.targets);
    for (const Mover& m : c.movers) removePawn(m.name);
    where["anna"] = GmVec();
  }
}

TEST_F(MiniBrainTest, AFrameWithoutAStepKeepsTheLastVelocity) {
  pawnAt("ball", GmVec(0, 0, 2));
  step(1.0);
  step(1.1);
  step(1.1, {{"ball", GmVec(0.5f, 0, 2)}}, 0.0);
  const MiniBrain::ObjectData& ball = brain.objectMap().at("ball");
  EXPECT_EQ(ball.velocity.x, 0.0f);
  EXPECT_TRUE(gazeTargets().empty());
  step(1.2, {}, kStep);
  EXPECT_TRUE(std::isfinite(ball.velocity.x));
  EXPECT_GT(ball.velocity.x, 0.0f);
}

TEST_F(MiniBrainTest, WithoutAGazeSchedulerRecordsAreKeptButNoGazeIsSent) {
  AvCharacter* bob = scene->createCharacter("bob", "");  // never initialised: no controllers
  ASSERT_EQ(bob->getGazeScheduler(), nullptr);
  MiniBrain bobs;
  pawnAt("ball", GmVec(0, 0, 2));
  for (double t : {1.0, 1.1}) {
    moveTo(t);
    bobs.update(bob, t, kStep);
  }
  moveTo(1.2, {{"ball", GmVec(1, 0, 2)}});
  bobs.update(bob, 1.2, kStep);
  EXPECT_TRUE(sender.messages.empty());
  EXPECT_FLOAT_EQ(bobs.objectMap().at("ball").velocity.x, 10.0f);
  EXPECT_EQ(bobs.objectMap().at("ball").startGazeTime, -1.0);
  EXPECT_EQ(bobs.objectMap().at("ball").cacheCount, 3);
}

TEST_F(MiniBrainTest, TheGazeFadesTwoToThreeSecondsAfterTheLastLookAndPruneFollows) {
  pawnAt("ball", GmVec(0, 0, 2));
  step(1.0);
  step(1.1);
  step(1.2, {{"ball", GmVec(1, 0, 2)}});
  ASSERT_EQ(gazeTargets(), std::vector<std::string>{"ball"});
  // The smoothed position lags behind, so the ball still counts as moving for a few frames.
  double lastLook = 1.2;
  double fadedAt = -1;
  for (double t = 1.3; t < 8.0 && fadedAt < 0; t += kStep) {
    const size_t sent = gazeTargets().size();
    step(t);
    if (gazeTargets().size() > sent) lastLook = t;
    if (!queuedPrunes().empty()) fadedAt = t;
  }
  ASSERT_GT(fadedAt, 0);
  EXPECT_GT(fadedAt - lastLook, 2.0);
  EXPECT_LT(fadedAt - lastLook, 2.99 + kStep + 1e-6);
  EXPECT_EQ(brain.objectMap().at("ball").startGazeTime, -1.0);
  const std::vector<double> prunes = queuedPrunes();
  ASSERT_EQ(prunes.size(), 1u);
  EXPECT_GE(prunes[0] - fadedAt, 3.0 - 1e-4);
  EXPECT_LT(prunes[0] - fadedAt, 3.99 + 1e-4);
  // Nothing more to fade.
  step(time + 5);
  EXPECT_EQ(queuedPrunes().size(), 1u);
}

TEST_F(MiniBrainTest, AGazeStartedAtTimeZeroNeverFades) {
  pawnAt("ball", GmVec(0, 0, 2));
  step(-0.2);
  step(-0.1);
  step(0.0, {{"ball", GmVec(1, 0, 2)}});
  ASSERT_EQ(gazeTargets().size(), 1u);
  // The lagging average would keep the ball "moving" for a few more frames: let the record
  // forget the old positions so that the look at time 0 stays the last one.
  auto& ball = const_cast<MiniBrain::ObjectData&>(brain.objectMap().at("ball"));
  ball.cacheCount = 1;
  ball.cachePositions[0] = ball.position = GmVec(1, 0, 2);
  for (double t = 0.1; t < 6.0; t += kStep) step(t);
  EXPECT_TRUE(queuedPrunes().empty());
  EXPECT_EQ(brain.objectMap().at("ball").startGazeTime, 0.0);
}

class EventHesk : public Hesk {
 public:
  void objectEvent(std::string self, std::string object, bool animate, GmVec, GmVec, GmVec,
                   GmVec velocity, GmVec, GmVec) override {
    events.push_back(self + " " + object + (animate ? " animate " : " still ") +
                     std::to_string(int(std::lround(velocity.x))));
  }
  std::vector<std::string> events;
};

TEST_F(MiniBrainTest, AGeneratorHearsOfEveryObjectEachFrameInsteadOfAGaze) {
  EventHesk hesk;
  anna->setHesk(&hesk);
  pawnAt("ball", GmVec(0, 0, 2));
  step(1.0);
  step(1.2, {{"ball", GmVec(1, 0, 2)}});
  // The first frame reports the new records too, with no velocity yet.
  EXPECT_EQ(hesk.events, (std::vector<std::string>{"anna anna animate 0", "anna ball still 0",
                                                   "anna anna animate 0", "anna ball still 10"}));
  EXPECT_TRUE(sender.messages.empty());
}

// The whole path: the command makes the brain, the frame loop drives it, the gaze goes through
// the BML realizer onto anna's gaze scheduler, and the fade and prune follow.
class MiniBrainEndToEndTest : public MiniBrainTest {
 protected:
  void lookAtAPawnPassingInFrontAndLetGo();
};

TEST_F(MiniBrainEndToEndTest, WithTheCommandAnnaLooksAtAPawnPassingInFrontAndLetsGo) {
  lookAtAPawnPassingInFrontAndLetGo();
}

// The same on a motion-capture skeleton whose joints are renamed by the joint-map guess,
// scaled to a person's height in scene units.
TEST_F(MiniBrainEndToEndTest, AMocapSkeletonLooksAtAPawnPassingInFrontAndLetsGo) {
  const std::string path = "/usr/share/assimp/models/BVH/01_01.bvh";
  if (!std::ifstream(path)) GTEST_SKIP() << path << " is absent (Debian's assimp-testmodels)";
  scene->removeCharacter("anna");
  AvAssetManager* assets = scene->getAssetManager();
  ASSERT_EQ(assets->load_skeletons("/usr/share/assimp/models/BVH", 0.07), 0);
  AvSkeleton* skeleton = assets->createSkeleton("01_01.bvh");
  ASSERT_NE(skeleton, nullptr);
  AvJointMap map;
  ASSERT_TRUE(map.guessMapping(skeleton, false));
  map.applySkeleton(skeleton);
  anna = scene->createCharacter("anna", "");
  ASSERT_EQ(anna->initCharacter(skeleton, nullptr, nullptr, ""), 0);
  ASSERT_NE(anna->getSkeleton()->search_joint("base"), nullptr);
  ASSERT_GT(anna->getHeight(), 1.0f);
  ASSERT_LT(anna->getHeight(), 2.5f);
  lookAtAPawnPassingInFrontAndLetGo();
}

void MiniBrainEndToEndTest::lookAtAPawnPassingInFrontAndLetGo() {
  sender.loopBack = true;
  ASSERT_EQ(run("char anna minibrain on"), 0);
  ASSERT_NE(anna->getMiniBrain(), nullptr);
  AvPawn* ball = scene->createPawn("ball");
  auto gazingAtBall = [&]() {
    for (const MeCtScheduler2::TrackPtr& track : anna->getGazeScheduler()->track_list()) {
      auto* gaze = dynamic_cast<MeCtGaze*>(track->animation_ct());
      float x, y, z;
      SkJoint* joint = gaze ? gaze->get_target_joint(x, y, z) : nullptr;
      if (joint && joint->skeleton() == ball->getSkeleton()) return true;
    }
    return false;
  };
  double t = 20.0;
  bool gazed = false;
  // One unit per second across anna's front, two units ahead.
  for (int k = 0; k <= 180 && !gazed; ++k, t += 1.0 / 30) {
    scene->getSimulationManager()->setTime(t);
    ball->set_world_offset(-3.0f + float(k) / 30.0f, 1.0f, 2.0f, 0, 0, 0);
    scene->update();
    gazed = gazingAtBall();
  }
  ASSERT_TRUE(gazed);
  // It stops; within seven seconds the gaze has faded and the prune has run.
  float x, y, z, h, p, r;
  ball->get_world_offset(x, y, z, h, p, r);
  bool pruneQueued = false, pruneRan = false;
  for (const double end = t + 7.0; t <= end && !pruneRan; t += 1.0 / 30) {
    scene->getSimulationManager()->setTime(t);
    ball->set_world_offset(x, y, z, 0, 0, 0);
    scene->update();
    const bool queued = !queuedPrunes().empty();
    pruneRan = pruneQueued && !queued;
    pruneQueued = pruneQueued || queued;
  }
  EXPECT_TRUE(pruneQueued);
  EXPECT_TRUE(pruneRan);
}

}  // namespace
