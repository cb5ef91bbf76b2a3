/*
 * Runs the mirror, physics, motionplayer, terrain and time commands as text lines and checks their
 * result codes, their log lines and the state they leave in the scene. Motions and skeletons come
 * from the synthesis test support, while physics and terrain are replaced by small recording
 * classes that the test plugs into the scene. Several tests run a table of rows against one
 * object, so a row can depend on the rows before it. The log is cleared where an old line could
 * satisfy a later check.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/av_command_test_fixture.h"
#include "controllers/me_controller_tree_root.h"
#include "gm/double_attribute.h"
#include "scene/av_character.h"
#include "scene/av_heightfield.h"
#include "scene/av_pawn_physics.h"
#include "scene/av_service.h"
#include "scene/time_regulator.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "synthesis/me_ct_motion_player.h"
#include "synthesis/synthesis_test_support.h"

namespace {

class AvMotionCommandsTest : public AvCommandTest {
 protected:
  // The test rig registered as skeleton "rig", and the motion "swing" over 2 s.
  void addAssets() {
    AvAssetManager* assets = scene->getAssetManager();
    assets->addSkeleton(synthesisTestSkeleton("rig"));
    // With keys at 0, 1 and 2 seconds a frame number equals its time in seconds, which the checks
    // on frame 2 and frame 1.5 below rely on.
    assets->addMotion(synthesisTestMotion({0.0, 1.0, 2.0}, "swing"));
  }

  int run(const std::string& line) { return manager->execute(line.c_str()); }
  // Counts lines that contain the text, not occurrences: the result of the comparison is added as
  // 0 or 1.
  int countLogged(const std::string& text) const {
    int n = 0;
    for (const std::string& line : log->lines) n += line.find(text) != std::string::npos;
    return n;
  }
};

TEST_F(AvMotionCommandsTest, MirrorRefusesWhatItCannotFindAndCreatesNothing) {
  addAssets();
  struct Row {
    const char* line;
    const char* message;
  };
  // The rows cover too few names, an unknown skeleton and an unknown source motion, each with its
  // own message.
  const std::vector<Row> rows = {
      {"mirror", "Usage: mirror <from> <to> <skeleton>"},
      {"mirror swing swing_m", "Usage: mirror <from> <to> <skeleton>"},
      {"mirror swing swing_m nosuch",
       "No skeleton named 'nosuch' found. Cannot mirror motion swing."},
      {"mirror nosuch swing_m rig", "No motion named 'nosuch' found. Cannot mirror motion nosuch."},
  };
  AvAssetManager* assets = scene->getAssetManager();
  // Taken after the assets are added, so a target registered before a refusal would show up as one
  // motion too many.
  const int motions = assets->getNumMotions();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    log->lines.clear();
    EXPECT_EQ(run(row.line), -1);
    EXPECT_TRUE(logged(row.message));
    EXPECT_EQ(assets->getNumMotions(), motions);
  }
  EXPECT_EQ(assets->getMotion("swing_m"), nullptr);
}

TEST_F(AvMotionCommandsTest, MirrorRegistersTheMirroredMotionReplacingAnEntry) {
  addAssets();
  AvAssetManager* assets = scene->getAssetManager();
  AvMotion* source = assets->getMotion("swing");
  ASSERT_EQ(run("mirror swing swing_m rig"), 0);
  AvMotion* mirrored = assets->getMotion("swing_m");
  ASSERT_NE(mirrored, nullptr);
  EXPECT_EQ(mirrored->getName(), "swing_m");
  // Asserted because frame 2 is read from the mirrored motion below.
  ASSERT_EQ(mirrored->getNumFrames(), source->getNumFrames());
  // The right wrist's turn about z reaches the left wrist reflected in the y-z plane.
  const int left = mirrored->channels().search("l_wrist", SkChannel::Quat);
  ASSERT_GE(left, 0);
  // The search yields a channel index, but channels differ in width, a rotation taking four
  // floats, so the index has to be turned into an offset within the posture.
  const float* p = mirrored->posture(2) + mirrored->channels().float_position(left);
  // Reflection in the y-z plane keeps w and x and negates y and z. A turn about z by some angle
  // thus becomes the same turn the other way.
  const GmQuat r = rightRotation(2.0);
  EXPECT_TRUE(sameQuat(GmQuat(p), GmQuat(r.w, r.x, -r.y, -r.z)));

  // Into a taken name: the entry now holds the mirror, and the registry frees the replaced
  // motion (LeakSanitizer sees it otherwise).
  AvMotion* replaced = assets->getMotion("swing_m");
  ASSERT_EQ(run("mirror swing swing_m rig"), 0);
  // The old pointer is just compared and not followed, since the registry has freed that motion by
  // now.
  EXPECT_NE(assets->getMotion("swing_m"), replaced);
}

// A physics service that is also the pawns' physics, keeping the gravity the command sets.
class FakePhysics : public AvService, public AvPawnPhysics {
 public:
  // The test needs no bodies, so this hands out null and the object and creation calls below do
  // nothing.
  AvPhysicsObj* getPhysicsObject(const std::string&) override { return nullptr; }
  void createPhysicsPawn(const std::string&, const std::string&, const GmVec&) override {}
  void createPhysicsCharacter(const std::string&) override {}
  void enablePhysicsSim(AvPhysicsObj*, bool) override {}
  void updatePhysicsObject(AvPhysicsObj*, const AvTransform&) override {}
  void enableCollisionSim(AvPhysicsObj*, bool) override {}
  AvTransform getGlobalTransform(AvPhysicsObj*) override { return AvTransform(); }
  void setGravity(float value) override { gravity = value; }
  // Starts away from the -1.5 the test sends, so the check passes only when the command has
  // reached setGravity.
  float gravity = 980.0f;
};

TEST_F(AvMotionCommandsTest, PhysicsSwitchesTheServiceInItsSlot) {
  // Tested on the fake alone: the scene's own physics service leaves its slot first.
  AvPawnPhysics* installed = scene->getPawnPhysics();
  // This local hides the fixture's command manager. The run helper is a member function and still
  // uses the fixture's one.
  AvPhysicsManager* manager = scene->getPhysicsManager();
  // Physics sits in two places, the slot with its manager and service, and the pawns' physics. All
  // three pointers are kept for putting back at the end.
  AvService* service = scene->getSlotService(AvSceneSlot::PhysicsManager);
  scene->setPhysicsManager(nullptr, nullptr);
  scene->setPawnPhysics(nullptr);
  // With both places empty the commands have nothing to act on and still answer 0.
  EXPECT_EQ(run("physics enable"), 0);
  EXPECT_EQ(run("physics gravity 3"), 0);
  FakePhysics physics;
  scene->setPhysicsManager(nullptr, &physics);
  scene->setPawnPhysics(&physics);
  EXPECT_EQ(run("physics enable"), 0);
  EXPECT_TRUE(physics.isEnable());
  // Neither an unknown word nor a missing one is an error, and neither changes the enabled state.
  EXPECT_EQ(run("physics frobnicate"), 0);
  EXPECT_EQ(run("physics"), 0);
  EXPECT_TRUE(physics.isEnable());
  EXPECT_EQ(run("physics disable"), 0);
  EXPECT_FALSE(physics.isEnable());
  EXPECT_EQ(run("physics gravity -1.5"), 0);
  EXPECT_FLOAT_EQ(physics.gravity, -1.5f);
  // The physics object is a local, so the scene must get its own pointers back before this scope
  // ends. The checks above are EXPECT and not ASSERT, because an ASSERT that fails would return
  // early and leave the scene pointing at a dead object.
  scene->setPhysicsManager(manager, service);
  scene->setPawnPhysics(installed);
}

TEST_F(AvMotionCommandsTest, MotionPlayerIsDrivenByCharacterName) {
  addAssets();
  AvCharacter* character = scene->createCharacter("c", "default");
  character->setSkeleton(scene->getAssetManager()->createSkeleton("rig"));
  log->lines.clear();
  // The character exists, but its controller tree holds no player yet, which gives a different
  // message from an unknown character.
  EXPECT_EQ(run("motionplayer c on"), -1);
  EXPECT_TRUE(logged("motionplayer ERR: character 'c' has no motion player"));
  EXPECT_EQ(run("motionplayer nobody on"), -1);
  EXPECT_TRUE(logged("motionplayer ERR: no character named 'nobody'"));

  auto* player = new MeCtMotionPlayer(character);
  character->ct_tree_root()->addController(player, MeControllerTreeRoot::kAppend);
  // The number is a frame and may lie between two keys. Motion and frame are set here before the
  // player is switched on.
  EXPECT_EQ(run("motionplayer c swing 1.5"), 0);
  EXPECT_EQ(player->getMotionName(), "swing");
  EXPECT_EQ(run("motionplayer c on"), 0);
  EXPECT_TRUE(player->getActive());
  // The pose must come from the frame number given to the command, not from the scene time 0.1.
  frame(0.1);
  // Frame 1.5 of a three-frame motion over 2 s: time 1.5.
  SkJoint* wrist = character->getSkeleton()->search_joint("l_wrist");
  EXPECT_TRUE(sameQuat(wrist->quat()->value(), leftRotation(1.5)));

  // The motion is unknown, so the frame that came with it is not taken either: the player stays on
  // swing at 1.5.
  EXPECT_EQ(run("motionplayer c nosuch 2"), -1);
  EXPECT_EQ(player->getMotionName(), "swing");
  EXPECT_EQ(player->getFrame(), 1.5);
  EXPECT_EQ(run("motionplayer c off"), 0);
  EXPECT_FALSE(player->getActive());
  // The joint is looked at after another frame has been evaluated; with the player off the wrist
  // is back at no rotation.
  frame(0.2);
  EXPECT_TRUE(sameQuat(wrist->quat()->value(), GmQuat()));
}

// The heightfield the fake terrain subsystem made last, with what was asked of it.
struct FakeTerrain : AvHeightfield {
  // The object is made inside the command by the factory, so the constructor records it here for
  // the test to reach.
  static FakeTerrain* last;
  static bool loads;
  FakeTerrain() { last = this; }
  ~FakeTerrain() override {
    // A newer heightfield may have been recorded before an older one is destroyed, and the older
    // one must not erase it.
    if (last == this) last = nullptr;
  }
  bool load(const std::string& path) override {
    // Returns before any field is touched, so a failed load leaves the former path, scale and
    // origin readable.
    if (!loads) return false;
    loaded = path;
    // Each successful load starts again from these values, so whatever differs afterwards was set
    // by the command after loading.
    scale = GmVec(100, 100, 100);
    origin = GmVec();
    autoOrigins = 0;
    return true;
  }
  void set_scale(float x, float y, float z) override { scale = GmVec(x, y, z); }
  void set_origin(float x, float y, float z) override { origin = GmVec(x, y, z); }
  void set_auto_origin() override { autoOrigins++; }
  float get_elevation(float, float, float*) override { return 0.0f; }
  std::string loaded;
  GmVec scale{100, 100, 100};
  GmVec origin;
  int autoOrigins = 0;
};
FakeTerrain* FakeTerrain::last = nullptr;
// Shared by the whole process, so the test that switches it off has to switch it on again.
bool FakeTerrain::loads = true;

TEST_F(AvMotionCommandsTest, TerrainWithoutTheTerrainSubsystem) {
  EXPECT_EQ(run("terrain help"), 0);
  EXPECT_TRUE(logged("HELP: terrain"));
  EXPECT_TRUE(logged("  origin <X Y Z>|auto"));
  EXPECT_EQ(run("terrain load"), -1);
  EXPECT_TRUE(logged("rvc_terrain_func: ERR: no terrain subsystem"));
  // The missing heightfield is reported before the word is judged, so an unknown word and no word
  // at all get the same message as a real one.
  for (const char* line : {"terrain origin auto", "terrain scale 1 2 3", "terrain delete",
                           "terrain frob", "terrain"}) {
    log->lines.clear();
    EXPECT_EQ(run(line), -1) << line;
    EXPECT_TRUE(logged("rvc_terrain_func: ERR: no heightfield loaded")) << line;
  }
}

TEST_F(AvMotionCommandsTest, TerrainLoadsScalesPlacesAndDeletesTheHeightfield) {
  scene->setHeightfieldFactory([]() -> AvHeightfield* { return new FakeTerrain; });
  FakeTerrain::loads = true;
  // Without a path the command loads a default file, then sets a scale of 0.5, 0.03, 0.5 and asks
  // for the automatic origin once.
  ASSERT_EQ(run("terrain load"), 0);
  FakeTerrain* terrain = FakeTerrain::last;
  ASSERT_NE(terrain, nullptr);
  EXPECT_EQ(scene->getHeightfield(), terrain);
  EXPECT_EQ(terrain->loaded, "../../../../data/terrain/range1.e.ppm");
  EXPECT_NEAR(terrain->scale.x, 0.5f, 1e-6);
  EXPECT_NEAR(terrain->scale.y, 0.03f, 1e-6);
  EXPECT_NEAR(terrain->scale.z, 0.5f, 1e-6);
  EXPECT_EQ(terrain->autoOrigins, 1);

  // With a path given, neither scale nor origin is touched afterwards: the 100 from the load stays
  // and no automatic origin is counted.
  ASSERT_EQ(run("terrain load hills.ppm"), 0);
  // Read again, so the test does not depend on whether a load reuses the heightfield or makes a
  // new one.
  terrain = FakeTerrain::last;
  EXPECT_EQ(terrain->loaded, "hills.ppm");
  EXPECT_EQ(terrain->scale.x, 100.0f);
  EXPECT_EQ(terrain->autoOrigins, 0);

  struct Row {
    const char* line;
    int result;
    std::function<void()> check;
  };
  // The rows share one heightfield, and delete comes last because the checks before it read
  // through the terrain pointer. With a heightfield present an unknown word answers 1, whereas
  // without one the same line answered -1.
  const std::vector<Row> rows = {
      {"terrain scale 1 2 3", 0, [&] { EXPECT_EQ(terrain->scale.y, 2.0f); }},
      {"terrain origin 1 2", 0, [&] { EXPECT_EQ(terrain->origin.z, 0.0f); }},
      {"terrain origin 4 5 6", 0, [&] { EXPECT_EQ(terrain->origin.x, 4.0f); }},
      {"terrain origin auto", 0, [&] { EXPECT_EQ(terrain->autoOrigins, 1); }},
      {"terrain origin fred", 1,
       [&] { EXPECT_TRUE(logged("rvc_terrain_func: ERR: token 'fred' not recognized")); }},
      {"terrain frob", 1, [] {}},
      {"terrain delete", 0, [&] { EXPECT_EQ(scene->getHeightfield(), nullptr); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(run(row.line), row.result);
    row.check();
  }

  // A file that does not read is a failure, not a success, and the terrain stays.
  ASSERT_EQ(run("terrain load hills.ppm"), 0);
  FakeTerrain::loads = false;
  EXPECT_EQ(run("terrain load missing.ppm"), -1);
  FakeTerrain::loads = true;
  // The constructor and destructor would leave null here if the command had made a second
  // heightfield for the failed load and dropped it. The check therefore holds when the load is
  // tried on the one already in place.
  ASSERT_NE(FakeTerrain::last, nullptr);
  EXPECT_EQ(scene->getHeightfield(), FakeTerrain::last);
  EXPECT_EQ(FakeTerrain::last->loaded, "hills.ppm");
}

TEST_F(AvMotionCommandsTest, TimeWithoutARegulator) {
  // A missing or unknown word answers 1, while step, perf and test answer 0 even with no regulator
  // to drive.
  EXPECT_EQ(run("time"), 1);
  EXPECT_EQ(run("time frobnicate"), 1);
  EXPECT_EQ(run("time step"), 0);
  EXPECT_EQ(run("time perf 2"), 0);
  EXPECT_EQ(run("time test"), 0);
  // Two frames are needed for a time step: 0.75 - 0.5 = 0.25 seconds, which is 1 / 0.25 = 4 frames
  // per second. A single print must log that text on two lines.
  frame(0.5);
  frame(0.75);
  log->lines.clear();
  EXPECT_EQ(run("time print"), 0);
  EXPECT_EQ(countLogged("TIME:0.750 ~ DT:0.250 4.00:FPS"), 2);
  log->lines.clear();
  EXPECT_EQ(run("time help"), 0);
  // Asserted because the lines are read by index below.
  ASSERT_EQ(log->lines.size(), 12u);
  EXPECT_EQ(log->lines.front(), "HELP: time\n");
  EXPECT_EQ(log->lines[3], "  lockdt [0|1]\t\t\t\t\t(DEPRECATED)\n");
  EXPECT_EQ(run("time fullhelp"), 0);
  EXPECT_TRUE(logged("Full help..."));
  EXPECT_EQ(run("time api"), 0);
  EXPECT_TRUE(logged("API help..."));
}

TEST_F(AvMotionCommandsTest, TimeDrivesTheRegulator) {
  AvSimulationManager* clock = scene->getSimulationManager();
  // Must come before getTimer, whose result is dereferenced at once.
  clock->setupTimer();
  TimeRegulator& regulator = *clock->getTimer();
  struct Row {
    const char* line;
    std::function<void()> check;
  };
  // Without a number step means 1 and perf means 10. The fps words store the inverse, so 50
  // becomes 0.02 seconds, while the dt words store the seconds as given.
  const std::vector<Row> rows = {
      {"time step", [&] { EXPECT_EQ(regulator.stepCount, 1); }},
      {"time step 3", [&] { EXPECT_EQ(regulator.stepCount, 3); }},
      {"time perf", [&] { EXPECT_DOUBLE_EQ(regulator.perfInterval, 10.0); }},
      {"time perf 0.5", [&] { EXPECT_DOUBLE_EQ(regulator.perfInterval, 0.5); }},
      {"time perf 0", [&] { EXPECT_DOUBLE_EQ(regulator.perfInterval, 0.0); }},
      {"time speed 2", [&] { EXPECT_DOUBLE_EQ(regulator.speed, 2.0); }},
      {"time sleepfps 50", [&] { EXPECT_NEAR(regulator.sleepInterval, 0.02, 1e-9); }},
      {"time evalfps 25", [&] { EXPECT_NEAR(regulator.evalInterval, 0.04, 1e-9); }},
      {"time simfps 10", [&] { EXPECT_NEAR(regulator.simDt, 0.1, 1e-9); }},
      {"time sleepdt 0.5", [&] { EXPECT_NEAR(regulator.sleepInterval, 0.5, 1e-9); }},
      {"time evaldt 0.25", [&] { EXPECT_NEAR(regulator.evalInterval, 0.25, 1e-9); }},
      {"time simdt 0.125", [&] { EXPECT_NEAR(regulator.simDt, 0.125, 1e-9); }},
      {"time fps 20",
       [&] {
         // 1 / 20 = 0.05. The lockdt row after this one expects 0.05 as simDt although simdt had
         // left 0.125, so it depends on this row having run.
         EXPECT_NEAR(regulator.sleepInterval, 0.05, 1e-9);
         EXPECT_TRUE(logged("WARNING: fps/lockdt feature is deprecated"));
       }},
      {"time lockdt 1", [&] { EXPECT_NEAR(regulator.simDt, 0.05, 1e-9); }},
      {"time pause", [&] { EXPECT_TRUE(regulator.pauseRequest); }},
      {"time resume", [&] { EXPECT_TRUE(regulator.resumeRequest); }},
      {"time reset", [&] { EXPECT_EQ(regulator.simTime, 0.0); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Makes sure that the deprecation warning comes from the fps row itself.
    log->lines.clear();
    EXPECT_EQ(run(row.line), 0);
    row.check();
  }
}

}  // namespace
