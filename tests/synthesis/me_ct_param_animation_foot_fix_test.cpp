#include <gtest/gtest.h>

#include <cmath>

#include "gm/bool_attribute.h"
#include "skeleton/sk_skeleton.h"
#include "synthesis/motion_analysis.h"
#include "synthesis/pa_test_rig.h"
#include "synthesis/pa_time_manager.h"
#include "synthesis/walk_test_support.h"

namespace {

const double kFrame = 1.0 / 60.0;

// A character on the leg skeleton walking a tagged, analysed locomotion state.
class FootFixTest : public ::testing::Test {
 protected:
  FootFixTest() {
    assets().addSkeleton(walkTestSkeleton("legs"));
    rig.assets().addMotion(walkTestMotion("walk", spec));
  }

  AvAssetManager& assets() { return rig.assets(); }

  AvAnimationBlend0D* walkState(const std::string& name, bool analysed = true) {
    AvAnimationBlend0D* state = rig.state0D(name, "walk");
    tagWalk(state, "walk", spec);
    if (analysed) {
      EXPECT_TRUE(state->buildMotionAnalysis("legs", "base", {"walk"}, ""));
    }
    return state;
  }
  void play(PABlend* state) {
    MeCtParamAnimation::ScheduleType options;
    options.scheduleMode = PABlendData::Now;
    options.transitionLength = 0.0;
    std::vector<double> weights = {1.0};
    rig.controller->schedule(state, weights, options);
  }
  void attributes(bool ikPostFix, bool terrainWalk) {
    rig.character.createBoolAttribute("ikPostFix", ikPostFix);
    rig.character.createBoolAttribute("terrainWalk", terrainWalk);
  }
  GmVec jointPosition(const std::string& joint) {
    rig.tree.root->applyBufferToAllSkeletons();
    rig.tree.skeleton->update_global_matrices();
    return rig.tree.skeleton->search_joint(joint)->gmat().get_translation();
  }
  double motionTime() const {
    return rig.controller->getCurrentPABlendData()->timeManager().motionTimes()[0];
  }

  WalkSpec spec;
  PATestRig rig{walkTestSkeleton("legs")};
};

TEST_F(FootFixTest, OnlyAnAnalysedLocomotionStateOfACharacterAskingForItIsFixed) {
  rig.ground = [](const GmVec&) { return 0.3f; };
  struct Row {
    const char* state;
    bool analysed;
    int ikPostFix;  // -1 missing
    bool fixed;
  };
  for (const Row& row : {Row{"WalkLocomotion", true, 1, true}, Row{"Walk", true, 1, false},
                         Row{"PlainLocomotion", false, 1, false},
                         Row{"WalkLocomotion", true, 0, false},
                         Row{"WalkLocomotion", true, -1, false}}) {
    SCOPED_TRACE(std::string(row.state) + (row.analysed ? " analysed " : " plain ") +
                 std::to_string(row.ikPostFix));
    rig.controller->reset();
    const float identity[7] = {0, 0, 0, 1, 0, 0, 0};
    rig.writer->set_data(identity);
    rig.character.removeAttribute("ikPostFix");
    rig.character.removeAttribute("terrainWalk");
    if (row.ikPostFix >= 0) attributes(row.ikPostFix == 1, true);
    auto* state = dynamic_cast<AvAnimationBlend*>(rig.blends.getBlend(row.state));
    if (!state) state = walkState(row.state, row.analysed);
    play(state);
    rig.frame(0.0);
    rig.frame(kFrame);
    ASSERT_EQ(rig.currentName(), row.state);
    // The fix stands the character on the raised ground; without it the world offset keeps the
    // motion's height.
    EXPECT_NEAR(rig.worldPosition().y, row.fixed ? 0.35f : 0.0f, 1e-5f);
    EXPECT_NEAR(jointPosition("l_ankle").y, row.fixed ? 0.4f : 0.05f, 3e-3f);
  }
}

TEST_F(FootFixTest, PlantedFeetStayPutOnASlope) {
  attributes(true, true);
  // Rising 10 cm per metre ahead and 5 cm per metre to the left.
  rig.ground = [](const GmVec& p) { return 0.1f * p.z + 0.05f * p.x; };
  play(walkState("WalkLocomotion"));

  struct Stance {
    GmVec start;
    float drift = 0.0f;
    int frames = 0;
  };
  std::vector<Stance> stances[2];
  bool planted[2] = {false, false};
  float worstHeight = 0.0f;
  for (int i = 0; i <= int(4.0 / kFrame); i++) {
    rig.frame(i * kFrame);
    if (i < 10) continue;
    for (int side = 0; side < 2; side++) {
      // Clear of the plant and the lift-off by a frame each.
      const double phase = std::fmod(motionTime() / spec.cycle - 0.5 * side + 1.0, 1.0);
      const bool inStance = phase > 0.02 && phase < WalkSpec::kStance - 0.02;
      const GmVec ankle = jointPosition(side == 0 ? "l_ankle" : "r_ankle");
      if (inStance && !planted[side]) stances[side].push_back({ankle});
      planted[side] = inStance;
      if (!inStance) continue;
      Stance& stance = stances[side].back();
      stance.drift = std::max(stance.drift, dist(ankle, stance.start));
      stance.frames++;
      // On the ground: the ankle's own height over it, and the clearance kept to it.
      const float over = ankle.y - rig.ground(ankle) - float(WalkSpec::kAnkleHeight) -
                         MotionAnalysis::kGroundClearance;
      worstHeight = std::max(worstHeight, std::fabs(over));
    }
  }
  for (int side = 0; side < 2; side++) {
    ASSERT_GE(stances[side].size(), 3u);
    for (const Stance& stance : stances[side]) {
      EXPECT_GT(stance.frames, 20);
      EXPECT_LT(stance.drift, 0.01f) << "side " << side << " stance from z " << stance.start.z;
    }
  }
  EXPECT_LT(worstHeight, 0.01f);
  // The body climbed with the ground: at 4 s the walk is 4 m on, 40 cm up.
  EXPECT_NEAR(rig.worldPosition().y, 0.4f + MotionAnalysis::kGroundClearance, 0.06f);
}

TEST_F(FootFixTest, WithoutTheFixTheWalkItselfKeepsItsFeetPlanted) {
  // The reference the slope test measures against: the generated walks on flat ground, played
  // through the character's world offset, straight, turning, sideways and turning on the spot
  // (whose heading passes 180 degrees).
  struct Row {
    const char* name;
    double speed, turnRate, sideSpeed;
    double cycle = 1.0;  // shorter for a fast walk, whose stride would outreach the legs
  };
  double clock = 0.0;
  for (const Row& row : {Row{"straight", 1.0, 0.0, 0.0}, Row{"left", 1.0, 45.0, 0.0},
                         Row{"right", 2.0, -45.0, 0.0, 0.5}, Row{"sideways", 0.5, 0.0, 0.3},
                         Row{"both", 0.5, 45.0, -0.3}, Row{"onTheSpot", 0.0, 90.0, 0.0}}) {
    SCOPED_TRACE(row.name);
    WalkSpec walk;
    walk.speed = row.speed;
    walk.turnRate = row.turnRate;
    walk.sideSpeed = row.sideSpeed;
    walk.cycle = row.cycle;
    const std::string name = std::string("walk_") + row.name;
    rig.assets().addMotion(walkTestMotion(name, walk));
    AvAnimationBlend0D* state = rig.state0D(std::string(row.name) + "Locomotion", name);
    rig.controller->reset();
    const float identity[7] = {0, 0, 0, 1, 0, 0, 0};
    rig.writer->set_data(identity);
    play(state);
    // Over two loops, so that the wrap of the motion is crossed; the clock goes on from the
    // walk before.
    GmVec start[2];
    float drift[2] = {0.0f, 0.0f};
    int planted[2] = {0, 0};
    for (int i = 0; i <= 150; i++) {
      rig.frame(clock += kFrame);
      if (i < 3) continue;
      for (int side = 0; side < 2; side++) {
        const double phase = std::fmod(motionTime() / walk.cycle - 0.5 * side + 1.0, 1.0);
        const GmVec ankle = jointPosition(side == 0 ? "l_ankle" : "r_ankle");
        if (phase < 0.02 || phase > WalkSpec::kStance - 0.02) {
          planted[side] = 0;
          continue;
        }
        if (planted[side]++ == 0) start[side] = ankle;
        drift[side] = std::max(drift[side], dist(ankle, start[side]));
        EXPECT_NEAR(ankle.y, WalkSpec::kAnkleHeight, 1e-3);
      }
    }
    EXPECT_LT(std::max(drift[0], drift[1]), 2e-3f);
    // The world offset turned as the walk does, from its start at the identity.
    const GmBuffer<float>& offset = rig.writer->get_data();
    const GmVec ahead = GmVec(0, 0, 1) * GmQuat(offset[3], offset[4], offset[5], offset[6]);
    EXPECT_NEAR(ahead.y, 0.0f, 1e-4f);
    const double heading = std::atan2(ahead.x, ahead.z) * 180.0 / M_PI;
    EXPECT_NEAR(std::remainder(heading - row.turnRate * 150 * kFrame, 360.0), 0.0, 2.0);
  }
}

}  // namespace
