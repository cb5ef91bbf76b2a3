#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../synthesis/walk_test_support.h"
#include "commands/av_command_test_fixture.h"
#include "gm/gm_model.h"
#include "gm/gm_number_text.h"
#include "scene/av_character.h"
#include "scene/av_event_handler.h"
#include "scene/av_event_manager.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_event.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/av_animation_blend_manager.h"
#include "world/av_steer_manager.h"
#include "world/navigation_mesh.h"
#include "world/ppr_ai_steering_agent.h"

namespace {

class LocomotionRecorder : public AvEventHandler {
 public:
  void executeAction(AvEvent* event) override { events.push_back(event->getParameters()); }
  std::vector<std::string> events;
};

// A character on the leg skeleton whose states are built from generated straight walks at 0.5,
// 1 and 2 m/s (the scene's unit is the metre), walking with the built-in engine's command.
class ExampleWalkTest : public AvCommandTest {
 protected:
  void SetUp() override {
    AvCommandTest::SetUp();
    scene->setScale(1.0f);
    scene->getEventManager()->addEventHandler("locomotion", &recorder);
    const struct {
      const char* name;
      double speed;
    } walks[] = {{"walk05", 0.5}, {"walk1", 1.0}, {"walk1b", 1.0}, {"walk2", 2.0},
                 {"stand0", 0.0}, {"stand1", 0.0}};
    for (const auto& w : walks) {
      WalkSpec spec;
      spec.speed = w.speed;
      scene->getAssetManager()->addMotion(walkTestMotion(w.name, spec));
    }
    AvAnimationBlendManager* blends = scene->getBlendManager();
    AvAnimationBlend3D* locomotion = blends->createBlend3D("annaLocomotion");
    locomotion->addMotion("walk05", 0.5f, 0, 0);
    locomotion->addMotion("walk2", 2.0f, 0, 0);
    locomotion->addMotion("walk1", 1.0f, 45, 0);
    locomotion->addMotion("walk1b", 1.0f, 0, 0.3f);
    locomotion->addTetrahedron("walk05", "walk2", "walk1", "walk1b");
    AvAnimationBlend2D* step = blends->createBlend2D("annaStep");
    step->addMotion("walk05", 0, 0);
    step->addMotion("walk1", 1, 0);
    step->addMotion("walk1b", 0, 1);
    step->addTriangle("walk05", "walk1", "walk1b");
    for (const char* name : {"annaStartingLeft", "annaStartingRight"}) {
      AvAnimationBlend1D* starting = blends->createBlend1D(name);
      starting->addMotion("walk1", 0);
      starting->addMotion("walk1b", 90);
      starting->addMotion("walk05", 180);
    }
    AvAnimationBlend1D* idleTurn = blends->createBlend1D("annaIdleTurn");
    idleTurn->addMotion("stand0", -180);
    idleTurn->addMotion("stand1", 180);

    anna = scene->createCharacter("anna", "");
    AvSkeleton* skeleton = walkTestSkeleton("legs", false);
    skeleton->ref();
    ASSERT_EQ(anna->initCharacter(skeleton, nullptr, nullptr, ""), 0);
    skeleton->unref();
    anna->set_world_offset(0, 0, 0, 0, 0, 0);
    ASSERT_EQ(run("steer start"), 0);
    ASSERT_EQ(run("steer type anna example"), 0);
    ASSERT_EQ(anna->getSteerType(), 1);
  }
  void TearDown() override {
    scene->getEventManager()->removeEventHandler("locomotion");
    AvCommandTest::TearDown();
  }
  GmVec where() {
    float x, y, z, h, p, r;
    anna->get_world_offset(x, y, z, h, p, r);
    return GmVec(x, y, z);
  }

  LocomotionRecorder recorder;
  AvCharacter* anna = nullptr;
  double now = 1.0;
};

TEST_F(ExampleWalkTest, ACharacterWalksToItsGoalAndStopsThere) {
  ASSERT_EQ(run("steer move anna normal 0 0 6"), 0);
  GmVec atArrival;
  float furthest = 0.0f;
  for (int i = 0; i < 60 * 20 && recorder.events.empty(); ++i) {
    frame(now += 1.0 / 60.0 + 1e-6);
    furthest = std::max(furthest, where().z);
    atArrival = where();
  }
  ASSERT_EQ(recorder.events, std::vector<std::string>{"anna success"});
  EXPECT_LT(std::hypot(atArrival.x, atArrival.z - 6.0f), 0.3f + 0.05f);
  for (int i = 0; i < 120; ++i) frame(now += 1.0 / 60.0 + 1e-6);
  EXPECT_EQ(recorder.events.size(), 1u);
  EXPECT_NEAR(where().z, 6.0f, 0.6f);
  EXPECT_NEAR(where().x, 0.0f, 0.3f);
}

TEST_F(ExampleWalkTest, WithPathFollowingTheCharacterWalksItsPathAndStopsAtTheEnd) {
  anna->setBoolAttribute("steering.pathFollowingMode", true);
  ASSERT_EQ(run("steer move anna normal 0 0 6"), 0);
  PPRAISteeringAgent* agent = scene->getSteerManager()->getSteeringAgent("anna");
  bool walked = false;
  for (int i = 0; i < 60 * 20 && recorder.events.empty(); ++i) {
    frame(now += 1.0 / 60.0 + 1e-6);
    walked = walked || agent->locomotionParameters[0] > 0.5f;
  }
  EXPECT_TRUE(walked);
  ASSERT_EQ(recorder.events, std::vector<std::string>{"anna success"});
  // Finished within the end distance and below the stop speed, the path cleared.
  EXPECT_LT(std::fabs(where().z - 6.0f), 1.8f);
  EXPECT_NEAR(where().x, 0.0f, 0.05f);
  EXPECT_TRUE(agent->getSteerPath().getPoints().empty());
}

TEST_F(ExampleWalkTest, ABmlLocomotionBlockWalksTheCharacterToItsTarget) {
  PPRAISteeringAgent* agent = scene->getSteerManager()->getSteeringAgent("anna");
  ASSERT_NE(agent, nullptr);
  ASSERT_EQ(run("bml char anna <locomotion target=\"0 6\" manner=\"walk\" proximity=\"0.5\"/>"),
            0);
  for (int i = 0; i < 60 * 20 && recorder.events.empty(); ++i) frame(now += 1.0 / 60.0 + 1e-6);
  EXPECT_FLOAT_EQ(agent->desiredSpeed, 1.2f);
  EXPECT_FLOAT_EQ(agent->pathMaxSpeed, 1.2f);
  EXPECT_FLOAT_EQ(agent->distThreshold, 0.5f);
  ASSERT_EQ(recorder.events, std::vector<std::string>{"anna success"});
  EXPECT_NEAR(where().z, 6.0f, 0.6f);
}

}  // namespace

namespace {

// A 10 m floor of 1 m tiles without the 2 m x 4 m block at x 4..6, z 3..7.
GmModel floorWithABox() {
  GmModel model;
  for (int x = 0; x <= 10; x++)
    for (int z = 0; z <= 10; z++) model.vertices.emplace_back(float(x), 0.0f, float(z));
  for (int x = 0; x < 10; x++)
    for (int z = 0; z < 10; z++) {
      if (x >= 4 && x < 6 && z >= 3 && z < 7) continue;
      const int a = x * 11 + z;
      model.faces.emplace_back(a, a + 1, a + 11);
      model.faces.emplace_back(a + 11, a + 1, a + 12);
    }
  return model;
}

}  // namespace

TEST_F(ExampleWalkTest, AMoveAlongTheMeshCornersRoundABoxGivesAPathWhoseLookAheadReachesEachCorner) {
  NavigationMesh mesh;
  ASSERT_TRUE(mesh.buildNavigationMesh(floorWithABox()));
  anna->set_world_offset(5, 0, 1, 0, 0, 0);
  std::vector<GmVec> corners;
  mesh.findPath(GmVec(5, 0, 1), GmVec(5, 0, 9), corners);
  ASSERT_GE(corners.size(), 3u);

  std::string move = "steer move anna normal";
  for (size_t i = 1; i < corners.size(); ++i)
    for (float v : {corners[i].x, 0.0f, corners[i].z}) {
      char text[32];
      gm_write_number(text, sizeof text, v);
      move += std::string(" ") + text;
    }
  ASSERT_EQ(run(move), 0);
  SteerPath& path = scene->getSteerManager()->getSteeringAgent("anna")->getSteerPath();
  ASSERT_EQ(path.getPoints().size(), corners.size());
  for (size_t i = 0; i < corners.size(); ++i) {
    EXPECT_NEAR(path.getPoints()[i].x, corners[i].x, 1e-4f);
    EXPECT_NEAR(path.getPoints()[i].z, corners[i].z, 1e-4f);
  }

  // A walker heading for the point a look-ahead further along the path, as the follower does,
  // at 1.5 m/s and 60 updates a second.
  GmVec at = corners.front();
  std::vector<float> nearest(corners.size(), 1e9f);
  float closestToBox = 1e9f;
  const float step = 1.5f / 60.0f;
  for (int i = 0; i < 60 * 30; ++i) {
    const float along = path.distanceOf(at);
    path.advanceSegment(along);
    const GmVec target = path.pointAt(along + 0.1f);
    const float dx = target.x - at.x, dz = target.z - at.z, d = std::hypot(dx, dz);
    if (d < 1e-4f) break;
    const float move1 = std::min(step, d);
    at = GmVec(at.x + dx / d * move1, 0.0f, at.z + dz / d * move1);
    for (size_t c = 1; c < corners.size(); ++c)
      nearest[c] = std::min(nearest[c], std::hypot(at.x - corners[c].x, at.z - corners[c].z));
    const float ox = std::max({4.0f - at.x, 0.0f, at.x - 6.0f}), oz = std::max({3.0f - at.z, 0.0f, at.z - 7.0f});
    closestToBox = std::min(closestToBox, std::hypot(ox, oz));
  }
  for (size_t c = 1; c < corners.size(); ++c)
    EXPECT_LT(nearest[c], 0.1f) << "corner " << c << " at (" << corners[c].x << ", " << corners[c].z << ")";
  EXPECT_GT(closestToBox, 0.3f);
}
