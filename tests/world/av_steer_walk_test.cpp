#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "../synthesis/walk_test_support.h"
#include "commands/av_command_test_fixture.h"
#include "gm/gm_model.h"
#include "gm/gm_number_text.h"
#include "scene/av_character.h"
#include "scene/av_event_handler.h"
#include "scene/av_event_manager.h"
#include "scene/av_navigation_mesh.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/av_steering_obstacle.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_event.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/me_ct_param_animation.h"
#include "synthesis/motion_analysis.h"
#include "synthesis/pa_blend_data.h"
#include "synthesis/pa_time_manager.h"
#include "world/av_steer_manager.h"
#include "world/navigation_mesh.h"
#include "world/ppr_ai_steering_agent.h"

namespace {

class LocomotionRecorder : public AvEventHandler {
 public:
  void executeAction(AvEvent* event) override { events.push_back(event->getParameters()); }
  std::vector<std::string> events;
};

// What a walk round the box showed.
struct BoxWalk {
  std::vector<std::string> events;
  GmVec arrival;
  float closestToBox = 1e9f;  // of the character's position
  float widest = 0.0f;        // sideways from the straight line
  int plantedFrames = 0;      // of a foot in mid-stance, in Locomotion
  float worstHeight = 0.0f;   // of such a foot over the mesh floor and the ground clearance
};

// A character on the leg skeleton whose states are built from generated walks (the scene's unit
// is the metre), walking with the built-in engine's command: Locomotion spans 0.5 to 2 m/s,
// turning at -45 to 45 degrees a second and -0.3 to 0.3 m/s sideways (to the right), its eight
// corner walks split into six tetrahedra round the diagonal from the slow, right-turning,
// left-stepping corner to the fast, left-turning, right-stepping one; the starting turns, steps
// and turns on the spot come from the same generator.
class ExampleWalkTest : public AvCommandTest {
 protected:
  void SetUp() override {
    AvCommandTest::SetUp();
    scene->setScale(1.0f);
    scene->getEventManager()->addEventHandler("locomotion", &recorder);
    AvAnimationBlendManager* blends = scene->getBlendManager();

    AvAnimationBlend3D* locomotion = blends->createBlend3D("annaLocomotion");
    std::string corners[8];
    for (int bits = 0; bits < 8; ++bits) {
      WalkSpec spec;
      spec.speed = bits & 1 ? 2.0 : 0.5;
      spec.turnRate = bits & 2 ? 45.0 : -45.0;
      spec.sideSpeed = bits & 4 ? 0.3 : -0.3;
      // Quicker steps when fast: a stride of 2 m would outreach the legs.
      spec.cycle = bits & 1 ? 0.5 : 1.0;
      corners[bits] = "walk" + std::to_string(bits);
      add(corners[bits], spec);
      locomotion->addMotion(corners[bits], float(spec.speed), float(spec.turnRate),
                            float(spec.sideSpeed));
      locomotionSpecs.emplace_back(corners[bits], spec);
    }
    // Each order of the three axes is one tetrahedron from corner 0 to corner 7.
    const int orders[6][3] = {{1, 2, 4}, {1, 4, 2}, {2, 1, 4}, {2, 4, 1}, {4, 1, 2}, {4, 2, 1}};
    for (const auto& order : orders)
      locomotion->addTetrahedron(corners[0], corners[order[0]], corners[order[0] | order[1]],
                                 corners[7]);

    // Steps of one stride, over the offset they cover (to the right, ahead).
    AvAnimationBlend2D* step = blends->createBlend2D("annaStep");
    const struct {
      const char* name;
      double right, ahead;
    } steps[] = {{"stepShort", 0, 0.5}, {"stepLong", 0, 1.5}, {"stepRight", 0.5, 0.5},
                 {"stepLeft", -0.5, 0.5}};
    for (const auto& s : steps) {
      WalkSpec spec;
      spec.speed = s.ahead;
      spec.sideSpeed = s.right;
      add(s.name, spec);
      step->addMotion(s.name, float(s.right), float(s.ahead));
    }
    step->addTriangle("stepShort", "stepLong", "stepRight");
    step->addTriangle("stepShort", "stepLong", "stepLeft");

    // Starting turns of 0, 90 and 180 degrees within a stride, to the left or the right.
    for (int sign : {1, -1}) {
      const std::string name = sign > 0 ? "annaStartingLeft" : "annaStartingRight";
      AvAnimationBlend1D* starting = blends->createBlend1D(name);
      for (int angle : {0, 90, 180}) {
        WalkSpec spec;
        spec.speed = 0.8;
        spec.turnRate = sign * angle;
        const std::string motion = name + std::to_string(angle);
        add(motion, spec);
        starting->addMotion(motion, float(angle));
      }
    }
    // Turns on the spot; the state's parameter is the turn to the right.
    AvAnimationBlend1D* idleTurn = blends->createBlend1D("annaIdleTurn");
    for (int angle : {-180, 0, 180}) {
      WalkSpec spec;
      spec.speed = 0.0;
      spec.turnRate = -angle;
      const std::string motion = "idleTurn" + std::to_string(angle);
      add(motion, spec);
      idleTurn->addMotion(motion, float(angle));
    }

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
  BoxWalk walkRoundTheBox(bool terrainWalk);
  void add(const std::string& name, const WalkSpec& spec) {
    scene->getAssetManager()->addMotion(walkTestMotion(name, spec));
  }
  // Key tags on every walk of Locomotion, its analysis, and the character asking for the foot
  // fix on the ground.
  void fixFeetOnTheGround() {
    auto* locomotion =
        dynamic_cast<AvAnimationBlend*>(scene->getBlendManager()->getBlend("annaLocomotion"));
    ASSERT_NE(locomotion, nullptr);
    scene->getAssetManager()->addSkeleton(walkTestSkeleton("legs", false));
    std::vector<std::string> names;
    for (const auto& walk : locomotionSpecs) {
      tagWalk(locomotion, walk.first, walk.second);
      names.push_back(walk.first);
    }
    ASSERT_TRUE(locomotion->buildMotionAnalysis("legs", "base", names, ""));
    anna->setBoolAttribute("ikPostFix", true);
    anna->setBoolAttribute("terrainWalk", true);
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
  std::vector<std::pair<std::string, WalkSpec>> locomotionSpecs;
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

// A 10 m floor of 1 m tiles rising by the given height per metre along z, without the 2 m x
// 4 m block at x 4..6, z 3..7.
GmModel floorWithABox(float rise = 0.0f) {
  GmModel model;
  for (int x = 0; x <= 10; x++)
    for (int z = 0; z <= 10; z++) model.vertices.emplace_back(float(x), rise * float(z), float(z));
  for (int x = 0; x < 10; x++)
    for (int z = 0; z < 10; z++) {
      if (x >= 4 && x < 6 && z >= 3 && z < 7) continue;
      const int a = x * 11 + z;
      model.faces.emplace_back(a, a + 1, a + 11);
      model.faces.emplace_back(a + 11, a + 1, a + 12);
    }
  return model;
}

// "steer move" for anna through the corners after the first, where she stands.
std::string moveThrough(const std::vector<GmVec>& corners) {
  std::string move = "steer move anna normal";
  for (size_t i = 1; i < corners.size(); ++i)
    for (float v : {corners[i].x, 0.0f, corners[i].z}) {
      char text[32];
      gm_write_number(text, sizeof text, v);
      move += std::string(" ") + text;
    }
  return move;
}

void writeObj(const std::string& file, const GmModel& model) {
  std::ofstream out(file);
  char number[32];
  for (const GmVec& v : model.vertices) {
    out << 'v';
    for (float c : {v.x, v.y, v.z}) {
      gm_write_number(number, sizeof number, c);
      out << ' ' << number;
    }
    out << '\n';
  }
  for (const GmModel::Face& f : model.faces)
    out << "f " << f.a + 1 << ' ' << f.b + 1 << ' ' << f.c + 1 << '\n';
}

}  // namespace

TEST_F(ExampleWalkTest, AMoveAlongTheMeshCornersRoundABoxGivesAPathWhoseLookAheadReachesEachCorner) {
  NavigationMesh mesh;
  ASSERT_TRUE(mesh.buildNavigationMesh(floorWithABox()));
  anna->set_world_offset(5, 0, 1, 0, 0, 0);
  std::vector<GmVec> corners;
  mesh.findPath(GmVec(5, 0, 1), GmVec(5, 0, 9), corners);
  ASSERT_GE(corners.size(), 3u);

  const std::string move = moveThrough(corners);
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

// The character itself, with its example walks, on a navigation mesh of a floor rising 5 cm a
// metre with the box cut out, the box standing as an obstacle, walking to the goal behind it.

BoxWalk ExampleWalkTest::walkRoundTheBox(bool terrainWalk) {
  BoxWalk walk;
  ScratchDir dir("steer_walk");
  writeObj(dir.file("floor.obj"), floorWithABox(0.05f));
  EXPECT_TRUE(scene->createNavigationMesh(dir.file("floor.obj")));
  AvNavigationMesh* mesh = scene->getNavigationMesh();
  EXPECT_EQ(run("pawn box init loc 5 0 5 geom box rec 1 0.5 2 type steering"), 0);
  frame(now);
  AvSteeringObstacle* box = scene->getPawn("box")->getSteeringObstacle();
  if (!mesh || !box) {
    ADD_FAILURE() << "no navigation mesh or no obstacle";
    return walk;
  }
  EXPECT_NEAR(box->bounds[0], 4.0f, 1e-4f);
  EXPECT_NEAR(box->bounds[5], 7.0f, 1e-4f);
  fixFeetOnTheGround();
  anna->setBoolAttribute("terrainWalk", terrainWalk);
  anna->set_world_offset(5, 0.05f + MotionAnalysis::kGroundClearance, 1, 0, 0, 0);
  EXPECT_EQ(run("steer move anna normal 5 0 9"), 0);

  MeCtParamAnimation* animation = anna->getParamAnimationController();
  AvSkeleton* skeleton = anna->getSkeleton();
  for (int i = 0; i < 60 * 30 && recorder.events.empty(); ++i) {
    frame(now += 1.0 / 60.0 + 1e-6);
    const GmVec at = where();
    walk.arrival = at;
    walk.widest = std::max(walk.widest, std::fabs(at.x - 5.0f));
    const float ox = std::max({4.0f - at.x, 0.0f, at.x - 6.0f});
    const float oz = std::max({3.0f - at.z, 0.0f, at.z - 7.0f});
    walk.closestToBox = std::min(walk.closestToBox, std::hypot(ox, oz));

    PABlendData* playing = animation->getCurrentPABlendData();
    // The fix works on the Locomotion state; a fade into or out of it is left out.
    if (!playing || playing->stateName() != "annaLocomotion" || animation->getNextPABlendData())
      continue;
    skeleton->update_global_matrices();
    // Every walk of the state is tagged alike: its first one's clock gives the phase.
    const double time = playing->timeManager().motionTimes()[0];
    for (int side = 0; side < 2; ++side) {
      const double phase = std::fmod(time - 0.5 * side + 1.0, 1.0);
      if (phase < 0.05 || phase > WalkSpec::kStance - 0.05) continue;
      const GmVec ankle =
          skeleton->search_joint(side == 0 ? "l_ankle" : "r_ankle")->gmat().get_translation();
      GmVec floor;
      if (!mesh->findNearestPoint(ankle, GmVec(0.5f, 2.0f, 0.5f), floor)) continue;
      const float over = ankle.y - floor.y - float(WalkSpec::kAnkleHeight) -
                         MotionAnalysis::kGroundClearance;
      walk.worstHeight = std::max(walk.worstHeight, std::fabs(over));
      ++walk.plantedFrames;
    }
  }
  walk.events = recorder.events;
  // Standing at the goal afterwards raises nothing more.
  for (int i = 0; i < 120; ++i) frame(now += 1.0 / 60.0 + 1e-6);
  if (recorder.events != walk.events) ADD_FAILURE() << "events after the arrival";
  return walk;
}

TEST_F(ExampleWalkTest, ACharacterWalksRoundABoxToTheGoalBehindItWithItsFeetOnTheFloor) {
  const BoxWalk walk = walkRoundTheBox(true);
  ASSERT_EQ(walk.events, std::vector<std::string>{"anna success"});
  PPRAISteeringAgent* agent = scene->getSteerManager()->getSteeringAgent("anna");
  EXPECT_LT(std::hypot(walk.arrival.x - 5.0f, walk.arrival.z - 9.0f),
            agent->distDownThreshold + 0.05f);
  // Round the box, never in it: the box is 2 m wide across the straight line.
  EXPECT_GT(walk.closestToBox, 0.3f);
  EXPECT_GT(walk.widest, 1.3f);
  EXPECT_GT(walk.plantedFrames, 200);
  EXPECT_LT(walk.worstHeight, 0.01f);
}

TEST_F(ExampleWalkTest, WithoutTerrainWalkThePlantedFeetLeaveTheRisingFloor) {
  // The measure of the walk above holds only with the fix raising the feet.
  const BoxWalk walk = walkRoundTheBox(false);
  EXPECT_EQ(walk.events, std::vector<std::string>{"anna success"});
  EXPECT_GT(walk.worstHeight, 0.1f);
}

// On path following the character walks the corners the navigation mesh gives round the box,
// stops at the path's end and then turns on the spot to the facing asked for.
TEST_F(ExampleWalkTest, OnPathFollowingTheCharacterWalksTheMeshCornersThenTurnsToItsFacing) {
  ScratchDir dir("steer_walk");
  writeObj(dir.file("floor.obj"), floorWithABox());
  ASSERT_TRUE(scene->createNavigationMesh(dir.file("floor.obj")));
  LocomotionRecorder facing;
  scene->getEventManager()->addEventHandler("adjustFacing", &facing);
  anna->set_world_offset(5, 0, 1, 0, 0, 0);
  anna->setBoolAttribute("steering.pathFollowingMode", true);
  std::vector<GmVec> corners;
  scene->getNavigationMesh()->findPath(GmVec(5, 0, 1), GmVec(5, 0, 9), corners);
  ASSERT_GE(corners.size(), 3u);
  const std::string move = moveThrough(corners);
  ASSERT_EQ(run("steer facing anna 90"), 0);
  ASSERT_EQ(run(move), 0);
  PPRAISteeringAgent* agent = scene->getSteerManager()->getSteeringAgent("anna");
  MeCtParamAnimation* animation = anna->getParamAnimationController();

  std::vector<float> nearest(corners.size(), 1e9f);
  float closestToBox = 1e9f;
  for (int i = 0; i < 60 * 30 && recorder.events.empty(); ++i) {
    frame(now += 1.0 / 60.0 + 1e-6);
    const GmVec at = where();
    for (size_t c = 1; c < corners.size(); ++c)
      nearest[c] = std::min(nearest[c], std::hypot(at.x - corners[c].x, at.z - corners[c].z));
    const float ox = std::max({4.0f - at.x, 0.0f, at.x - 6.0f});
    const float oz = std::max({3.0f - at.z, 0.0f, at.z - 7.0f});
    closestToBox = std::min(closestToBox, std::hypot(ox, oz));
  }
  ASSERT_EQ(recorder.events, std::vector<std::string>{"anna success"});
  for (size_t c = 1; c < corners.size(); ++c)
    EXPECT_LT(nearest[c], 0.5f) << "corner " << c << " at (" << corners[c].x << ", "
                                << corners[c].z << ")";
  // The corners stand half a metre off the box; on its look-ahead the character cuts them,
  // but never into the box.
  EXPECT_GT(closestToBox, 0.0f);
  EXPECT_LT(std::hypot(where().x - 5.0f, where().z - 9.0f), agent->distThreshold);
  EXPECT_TRUE(agent->getSteerPath().getPoints().empty());

  bool turned = false;
  for (int i = 0; i < 60 * 5 && facing.events.empty(); ++i) {
    frame(now += 1.0 / 60.0 + 1e-6);
    turned = turned || animation->hasPABlend("annaIdleTurn");
  }
  EXPECT_TRUE(turned);
  EXPECT_EQ(facing.events, std::vector<std::string>{"bml chr anna success"});
  float x, y, z, h, p, r;
  anna->get_world_offset(x, y, z, h, p, r);
  EXPECT_LT(std::fabs(std::remainder(h - 90.0f, 360.0f)), agent->facingAngleThreshold);
  EXPECT_EQ(recorder.events.size(), 1u);
  scene->getEventManager()->removeEventHandler("adjustFacing");
}
