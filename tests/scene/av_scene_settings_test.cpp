/*
 * Checks the scene's settings and registries: system parameters, cameras and their tracks, default
 * controllers, terrain, navigation mesh, file logging, viewer factories and asset calls. A test
 * acts on the fixture's scene, then reads back its getters or what the fixture's listener
 * recorded; the listener's lines are cleared where an older message could satisfy a later check.
 * Small fakes for terrain, navigation mesh and viewer factory give fixed answers or record calls.
 * System parameters outlive the scene, so SettingsTest removes them after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "controllers/me_controller.h"
#include "gm/gm_model.h"
#include "gm/kcom_log.h"
#include "pawn_test_support.h"
#include "scene/av_heightfield.h"
#include "scene/av_navigation_mesh.h"
#include "scene/av_pawn.h"
#include "scene/av_service.h"
#include "scene/av_service_manager.h"
#include "scene/av_character.h"
#include "synthesis/pa_scene_hooks.h"
#include "scene/gm_camera.h"
#include "scene/gm_viewer.h"
#include "scene/gm_viewer_factory.h"
#include "skeleton/av_asset_manager.h"
#include "support/scratch_dir.h"

namespace {

using Names = std::vector<std::string>;

class SettingsTest : public PawnSceneTest {
 protected:
  // destroyScene leaves system parameters in place, so they are removed here; otherwise a later
  // test would find names such as "zoom" already set.
  void TearDown() override {
    AvScene::removeAllSystemParameters();
    PawnSceneTest::TearDown();
  }
  // The pawn "target" on the test skeleton at the position.
  AvPawn* target(const GmVec& position) {
    AvPawn* pawn = scene->createPawn("target");
    pawn->setSkeleton(makeTestSkeleton());
    pawn->setPosition(position);
    scene->update();
    return pawn;
  }
};

// A file that cannot be opened gives an empty string, so a missing file and an empty one look the
// same to the caller.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Setting a name twice replaces its value, and an unknown name reads as an empty string.
TEST_F(SettingsTest, SystemParametersAreKeptInNameOrderAcrossResetAndDestruction) {
  EXPECT_EQ(AvScene::getSystemParameter("never"), "");
  AvScene::setSystemParameter("zoom", "2");
  AvScene::setSystemParameter("Alpha", "a");
  AvScene::setSystemParameter("zoom", "3");
  scene->reset();
  EXPECT_EQ(AvScene::getSystemParameter("zoom"), "3");
  // The fixture's pointer dangles after this call and a new scene has no listener, so both are set
  // again before the log is checked further down.
  AvScene::destroyScene();
  scene = AvScene::getScene();
  scene->setCharacterListener(&listener);
  // Alpha was set after zoom yet is listed first: the list is sorted by name, not by time of
  // setting.
  EXPECT_EQ(AvScene::getSystemParameterNames(), (Names{"Alpha", "zoom"}));

  AvScene::removeSystemParameter("nothing");
  EXPECT_TRUE(listener.logged("Cannot remove system parameter named 'nothing', does not exist."));
  AvScene::removeSystemParameter("Alpha");
  EXPECT_EQ(AvScene::getSystemParameterNames(), (Names{"zoom"}));
  AvScene::removeAllSystemParameters();
  EXPECT_TRUE(AvScene::getSystemParameterNames().empty());
}

// Cameras share one set of names with pawns and characters. A clash returns null, logs the name
// and leaves the existing character in place.
TEST_F(SettingsTest, ACameraCannotTakeTheNameOfAPawnOrCharacter) {
  scene->createCharacter("doctor", "doctor");
  scene->createPawn("chair");
  for (const char* name : {"doctor", "chair"}) {
    EXPECT_EQ(scene->createCamera(name), nullptr) << name;
    EXPECT_TRUE(listener.logged(std::string("A pawn with name '") + name +
                                "' already exists. Camera will not be created."));
  }
  EXPECT_EQ(scene->getNumCameras(), 0);
  EXPECT_NE(scene->getCharacter("doctor"), nullptr);
}

// The first camera created becomes active, and a second one does not displace it. Services and the
// listener hear of cameras just as they hear of pawns.
TEST_F(SettingsTest, CamerasArePawnsAndTheFirstOneIsActive) {
  Names serviceCalls;
  // Records creations as +name and deletions as -name. It lives on the stack, so it has to be
  // taken off the service manager before the test returns.
  struct Service : AvService {
    explicit Service(Names& calls) : calls(calls) { setName("watch"); }
    void onPawnCreate(AvPawn* pawn) override { calls.push_back("+" + pawn->getName()); }
    void onPawnDelete(AvPawn* pawn) override { calls.push_back("-" + pawn->getName()); }
    Names& calls;
  } service(serviceCalls);
  scene->getServiceManager()->addService(&service);

  GmCamera* second = scene->createCamera("second");
  GmCamera* first = scene->createCamera("first");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(scene->getActiveCamera(), second);
  EXPECT_EQ(scene->getPawn("first"), first);
  EXPECT_EQ(scene->getCamera("first"), first);
  // Camera names are sorted, while pawn names keep the order of creation. Creating "second" before
  // "first" makes the difference visible.
  EXPECT_EQ(scene->getCameraNames(), (Names{"first", "second"}));
  EXPECT_EQ(scene->getPawnNames(), (Names{"second", "first"}));
  EXPECT_EQ(serviceCalls, (Names{"+second", "+first"}));
  Names created;
  for (const std::string& call : listener.calls)
    if (call.rfind("PawnCreate", 0) == 0) created.push_back(call);
  EXPECT_EQ(created, (Names{"PawnCreate second", "PawnCreate first"}));

  // Removing the active camera leaves none active although "first" still exists: nothing is
  // promoted, and the caller has to choose the next camera.
  scene->removeCamera(second);
  EXPECT_EQ(scene->getActiveCamera(), nullptr);
  EXPECT_EQ(scene->getNumCameras(), 1);
  EXPECT_EQ(scene->getPawn("second"), nullptr);
  EXPECT_EQ(serviceCalls.back(), "-second");
  scene->setActiveCamera(first);
  EXPECT_EQ(scene->getActiveCamera(), first);
  scene->setActiveCamera(nullptr);
  EXPECT_EQ(scene->getActiveCamera(), nullptr);

  EXPECT_EQ(scene->getCamera("second"), nullptr);
  EXPECT_TRUE(listener.logged("No camera with name 'second' found."));
  scene->getServiceManager()->removeService("watch");
}

// The refusal depends on the object's name: one message for a name held by a plain pawn, another
// for a name nobody holds. Null is ignored, and the real camera survives all three calls.
TEST_F(SettingsTest, RemovingSomethingThatIsNoCameraIsRefused) {
  GmCamera* camera = scene->createCamera("cam");
  GmCamera stray("chair");
  scene->createPawn("chair");
  scene->removeCamera(&stray);
  EXPECT_TRUE(listener.logged(
      "Pawn with name 'chair' already exists, but is not a camera. It will not be removed."));
  EXPECT_NE(scene->getPawn("chair"), nullptr);
  GmCamera ghost("ghost");
  scene->removeCamera(&ghost);
  EXPECT_TRUE(listener.logged(
      "No camera with name 'ghost' already exists. Camera will not be removed."));
  scene->removeCamera(nullptr);
  EXPECT_EQ(scene->getCamera("cam"), camera);
}

// Cameras go wherever their pawns go: removed, renamed or swept away by a reset.
TEST_F(SettingsTest, TheCameraMapFollowsThePawnRegistry) {
  GmCamera* camera = scene->createCamera("cam");
  camera->setName("renamed");
  // The old name is gone from the map, and the active camera is still the same object.
  EXPECT_EQ(scene->getCameraNames(), (Names{"renamed"}));
  EXPECT_EQ(scene->getActiveCamera(), camera);
  scene->removePawn("renamed");
  EXPECT_EQ(scene->getNumCameras(), 0);
  EXPECT_EQ(scene->getActiveCamera(), nullptr);

  scene->createCamera("again");
  scene->reset();
  EXPECT_EQ(scene->getNumCameras(), 0);
  EXPECT_EQ(scene->getActiveCamera(), nullptr);
  EXPECT_NE(scene->createCamera("again"), nullptr);
}

// A track needs an active camera, a known object, a joint name and a joint of that name on the
// object. Each row breaks one of these.
TEST_F(SettingsTest, CameraTrackRefusals) {
  struct Row {
    bool camera;
    const char* object;
    const char* joint;
    const char* message;
  };
  const std::vector<Row> rows = {
      {false, "target", "head", "No active camera found. Cannot create camera track."},
      {true, "nobody", "head", "Object nobody was not found, cannot track."},
      {true, "target", "", "Need to specify a joint to track."},
      {true, "target", "tail", "Could not find joint tail on object target."},
  };
  target(GmVec(0, 0, 0));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    // Row order matters: the first row needs a scene without a camera. The second creates "cam",
    // which stays active for the rows after it.
    if (row.camera && !scene->getActiveCamera()) scene->createCamera("cam");
    listener.lines.clear();
    scene->setCameraTrack(row.object, row.joint);
    EXPECT_TRUE(listener.logged(row.message));
    EXPECT_FALSE(scene->hasCameraTrack());
  }
}

TEST_F(SettingsTest, ATrackedCameraKeepsItsOffsetFromTheJoint) {
  GmCamera* camera = scene->createCamera("cam");
  camera->setEye(0, 100, 300);
  camera->setCenter(0, 80, 0);
  AvPawn* pawn = target(GmVec(10, 0, 0));
  // With the pawn at x = 10 and the head 50 up, the joint is at (10, 50, 0). Eye minus joint is
  // (0, 100, 300) - (10, 50, 0) = (-10, 50, 300), and eye minus center is (0, 100, 300) - (0, 80,
  // 0) = (0, 20, 300). These are the two vectors in the log.
  scene->setCameraTrack("target", "head");
  ASSERT_TRUE(scene->hasCameraTrack());
  // head sits 50 above the hips.
  EXPECT_TRUE(listener.logged("Vector from joint to target is -10.000000 50.000000 300.000000"));
  EXPECT_TRUE(listener.logged("Vector from target to eye is 0.000000 20.000000 300.000000"));
  EXPECT_TRUE(listener.logged("Object target will now be tracked at joint head."));

  pawn->setPosition(GmVec(110, 30, -40));
  scene->getSimulationManager()->setTime(1.0);
  scene->update();
  scene->updateTrackedCameras();
  // The pawn's move puts the joint at (110, 80, -40). Adding (-10, 50, 300) gives the eye (100,
  // 130, 260), and taking (0, 20, 300) from that gives the center's y = 110 and z = -40.
  const GmVec eye = camera->getEye();
  EXPECT_NEAR(eye.x, 100, 1e-3);
  EXPECT_NEAR(eye.y, 130, 1e-3);
  EXPECT_NEAR(eye.z, 260, 1e-3);
  const GmVec center = camera->getCenter();
  EXPECT_NEAR(center.y, 110, 1e-3);
  EXPECT_NEAR(center.z, -40, 1e-3);

  // A track whose pawn went moves nothing and touches no freed joint.
  scene->removePawn("target");
  scene->updateTrackedCameras();
  EXPECT_NEAR(camera->getEye().x, 100, 1e-3);

  listener.lines.clear();
  // The track outlives its pawn and has to be removed explicitly; a second removal finds nothing
  // and logs nothing.
  scene->removeCameraTrack();
  EXPECT_TRUE(listener.logged("Removing current tracked object."));
  EXPECT_FALSE(scene->hasCameraTrack());
  listener.lines.clear();
  scene->removeCameraTrack();
  EXPECT_TRUE(listener.lines.empty());
}

TEST_F(SettingsTest, DefaultControllersAreHeldOnceAndMadeAfreshByReset) {
  const Names expected = {"EyeLidRegulator", "Saccade", "BodyReach", "Breathing", "Gaze"};
  auto typeNames = [&]() {
    Names names;
    for (MeController* controller : scene->getDefaultControllers()) {
      names.push_back(controller->controller_type());
      EXPECT_EQ(controller->getref(), 1);
    }
    return names;
  };
  EXPECT_EQ(typeNames(), expected);
  MeController* before = scene->getDefaultControllers().front();
  // This extra reference keeps the old controller alive through the reset. Its count then drops
  // from 2 to 1, which shows that the scene gave up its own reference.
  before->ref();
  scene->reset();
  EXPECT_EQ(before->getref(), 1);
  before->unref();
  EXPECT_EQ(typeNames(), expected);
}

// Height is x + 2z, so (3, 4) gives 11, and swapping x and z would give 10. The normal points
// along x, unlike the upward one the scene gives without terrain, so a test can tell which source
// answered.
struct FlatTerrain : AvHeightfield {
  bool load(const std::string&) override { return true; }
  void set_scale(float, float, float) override {}
  void set_origin(float, float, float) override {}
  void set_auto_origin() override {}
  float get_elevation(float x, float z, float* normal) override {
    if (normal) normal[0] = 1.0f, normal[1] = 0.0f, normal[2] = 0.0f;
    return x + 2.0f * z;
  }
};

// Without a heightfield the answer is height 0 and the normal (0, 1, 0), which overwrites the
// fives put there first. A null normal is accepted in both states.
TEST_F(SettingsTest, TerrainQueries) {
  float normal[3] = {5, 5, 5};
  EXPECT_EQ(scene->queryTerrain(3, 4, normal), 0.0f);
  EXPECT_EQ(normal[0], 0.0f);
  EXPECT_EQ(normal[1], 1.0f);
  EXPECT_EQ(normal[2], 0.0f);
  EXPECT_EQ(scene->queryTerrain(3, 4, nullptr), 0.0f);

  scene->setHeightfieldFactory([]() -> AvHeightfield* { return new FlatTerrain; });
  scene->createHeightfield();
  EXPECT_EQ(scene->queryTerrain(3, 4, normal), 11.0f);
  EXPECT_EQ(normal[0], 1.0f);
  EXPECT_EQ(scene->queryTerrain(1, 1, nullptr), 3.0f);
  scene->removeHeightfield();
  EXPECT_EQ(scene->queryTerrain(3, 4, nullptr), 0.0f);
}

// Builds when the model holds at least one face line.
struct FakeNavigationMesh : AvNavigationMesh {
  bool buildNavigationMesh(const GmModel& model) override {
    // The floor file below has three vertices and no normals of its own, so the second condition
    // needs normals to be filled in before the build.
    built = !model.faces.empty() && model.normals.size() == model.vertices.size();
    return built;
  }
  // A floor at nearestY within one unit of the origin, nothing elsewhere.
  bool findNearestPoint(const GmVec& center, const GmVec&, GmVec& nearest) override {
    // Beyond one unit in x or z the query fails and leaves nearest untouched. The center's height
    // and the search extents play no part.
    if (std::fabs(center.x) > 1.0f || std::fabs(center.z) > 1.0f) return false;
    nearest = GmVec(center.x, nearestY, center.z);
    return true;
  }
  bool built = false;
  float nearestY = 0.5f;
};

// A failed load or build leaves the current mesh in place, which comparing the pointers shows. A
// reset drops the mesh.
TEST_F(SettingsTest, ANavigationMeshIsReplacedOnlyByOneThatLoadsAndBuilds) {
  const ScratchDir dir("navigation_mesh");
  const std::string good = dir.file("floor.obj");
  const std::string flat = dir.file("points.obj");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // scene loads it.
  std::ofstream(good) << "v 0 0 0\nv 1 0 0\nv 0 0 1\nf 1 2 3\n";
  // One vertex and no face: the fake refuses to build from this.
  std::ofstream(flat) << "v 0 0 0\n";

  EXPECT_FALSE(scene->createNavigationMesh(good));
  EXPECT_TRUE(listener.logged("No navigation subsystem"));
  scene->setNavigationMeshFactory([]() -> AvNavigationMesh* { return new FakeNavigationMesh; });
  ASSERT_TRUE(scene->createNavigationMesh(good));
  AvNavigationMesh* mesh = scene->getNavigationMesh();
  ASSERT_NE(mesh, nullptr);

  EXPECT_FALSE(scene->createNavigationMesh(dir.file("missing.obj")));
  EXPECT_TRUE(listener.logged("Error loading navigation mesh, filename = " +
                              dir.file("missing.obj")));
  EXPECT_EQ(scene->getNavigationMesh(), mesh);
  EXPECT_FALSE(scene->createNavigationMesh(flat));
  EXPECT_EQ(scene->getNavigationMesh(), mesh);

  scene->reset();
  EXPECT_EQ(scene->getNavigationMesh(), nullptr);
}

TEST_F(SettingsTest, LocomotionFindsTheGroundOnTheNavigationMeshThenOnTheTerrain) {
  const GmVec extents(0.5f, 1.8f, 0.5f);
  float height = -1.0f;
  EXPECT_FALSE(PASceneHooks::groundHeightAt(GmVec(0, 0, 0), extents, height));
  scene->setHeightfieldFactory([]() -> AvHeightfield* { return new FlatTerrain; });
  scene->createHeightfield();
  ASSERT_TRUE(PASceneHooks::groundHeightAt(GmVec(3, 9, 4), extents, height));
  EXPECT_EQ(height, 11.0f);

  const ScratchDir dir("ground");
  std::ofstream(dir.file("floor.obj")) << "v 0 0 0\nv 1 0 0\nv 0 0 1\nf 1 2 3\n";
  scene->setNavigationMeshFactory([]() -> AvNavigationMesh* { return new FakeNavigationMesh; });
  ASSERT_TRUE(scene->createNavigationMesh(dir.file("floor.obj")));
  // Both sources cover this point. The terrain would say 0.5 + 2 * 0.5 = 1.5, so 0.5 must have
  // come from the mesh.
  ASSERT_TRUE(PASceneHooks::groundHeightAt(GmVec(0.5f, 2, 0.5f), extents, height));
  EXPECT_EQ(height, 0.5f);
  ASSERT_TRUE(PASceneHooks::groundHeightAt(GmVec(3, 9, 4), extents, height));
  EXPECT_EQ(height, 11.0f) << "off the mesh, the terrain";
  scene->removeHeightfield();
  // The mesh is still installed but does not reach this point, so without terrain no ground is
  // found.
  EXPECT_FALSE(PASceneHooks::groundHeightAt(GmVec(3, 9, 4), extents, height));

  auto* bob = static_cast<AvmCharacter*>(scene->createCharacter("bob", ""));
  int* ring = nullptr;
  // The hook hands out the character's own step storage and ring index, not copies, so the
  // addresses must match.
  EXPECT_EQ(PASceneHooks::footStepsOf(bob, 1, &ring), bob->getFootSteps(1).data());
  EXPECT_EQ(ring, &bob->getFootStepIndex(1));
  EXPECT_EQ(PASceneHooks::footStepsOf(target(GmVec()), 0, &ring), nullptr) << "a pawn has none";
  EXPECT_EQ(PASceneHooks::heightOf(bob), bob->getHeight());
}

// A start empties the file it opens and ends logging to the one before, so a line goes to one file
// at a time.
TEST_F(SettingsTest, FileLoggingWritesUntilStoppedAndASecondStartReplacesTheFirst) {
  const ScratchDir dir("file_logging");
  const std::string first = dir.file("first.log");
  const std::string second = dir.file("second.log");
  std::ofstream(first) << "old text\n";
  scene->startFileLogging(first);
  LOG("one");
  scene->stopFileLogging();
  LOG("two");
  EXPECT_EQ(readFile(first), "one\n");

  scene->startFileLogging(first);
  LOG("three");
  scene->startFileLogging(second);
  LOG("four");
  EXPECT_EQ(readFile(first), "three\n");
  EXPECT_EQ(readFile(second), "four\n");

  // Reset rebuilds the log's listeners without the file; its cleanup still logs to it.
  scene->reset();
  // Cleanup may have written to the file, so its text is taken after the reset and must stay the
  // same from then on.
  const std::string afterReset = readFile(second);
  LOG("five");
  EXPECT_EQ(readFile(second), afterReset);
  scene->startFileLogging(second);
  LOG("six");
  EXPECT_EQ(readFile(second), "six\n");
}

// Records its calls and its own deletion in the caller's vector, which has to outlive it. Neither
// remove nor reset frees the viewer, so viewers stay with the test.
struct CountingViewerFactory : GmViewerFactory {
  explicit CountingViewerFactory(Names& calls, const std::string& name) : calls(calls), name(name) {}
  ~CountingViewerFactory() override { calls.push_back(name + " deleted"); }
  void remove(GmViewer*) override { calls.push_back(name + " remove"); }
  void reset(GmViewer*) override { calls.push_back(name + " reset"); }
  Names& calls;
  std::string name;
};

TEST_F(SettingsTest, TheSceneOwnsItsViewerFactories) {
  Names calls;
  scene->setViewerFactory(new CountingViewerFactory(calls, "a"));
  auto* b = new CountingViewerFactory(calls, "b");
  scene->setViewerFactory(b);
  EXPECT_EQ(calls, (Names{"a deleted"}));
  // Passing the current factory again must not delete it, or the create call below would run on a
  // freed object.
  scene->setViewerFactory(b);
  EXPECT_EQ(scene->getViewerFactory(), b);
  scene->setOgreViewerFactory(new CountingViewerFactory(calls, "ogre"));

  GmViewer* viewer = b->create(100, 100, 800, 600);
  GmViewer ogreViewer;
  scene->setViewer(viewer);
  scene->setOgreViewer(&ogreViewer);
  calls.clear();
  scene->reset();
  // Both factories are deleted last, since the scene still needs them to reset one viewer and
  // remove the other.
  EXPECT_EQ(calls, (Names{"b reset", "ogre remove", "b deleted", "ogre deleted"}));
  EXPECT_EQ(scene->getViewer(), nullptr);
  EXPECT_EQ(scene->getOgreViewer(), nullptr);
  EXPECT_EQ(scene->getViewerFactory(), nullptr);
  delete viewer;
}

TEST_F(SettingsTest, AssetOperationsReachTheAssetManager) {
  scene->addAssetPath("motion", "clips");
  EXPECT_EQ(scene->getLocalAssetPaths("motion"), (Names{"clips"}));
  EXPECT_EQ(scene->getAssetPaths("motion"), scene->getAssetManager()->getAssetPaths("motion"));
  scene->removeAssetPath("motion", "clips");
  EXPECT_TRUE(scene->getLocalAssetPaths("motion").empty());

  AvMotion* motion = scene->addMotionDefinition("wave", 2.0);
  ASSERT_NE(motion, nullptr);
  EXPECT_EQ(scene->getMotion("wave"), motion);
  EXPECT_EQ(scene->getMotionNames(), (Names{"wave"}));
  EXPECT_EQ(scene->getNumMotions(), 1);
  AvSkeleton* skeleton = scene->addSkeletonDefinition("bones");
  ASSERT_NE(skeleton, nullptr);
  EXPECT_EQ(scene->getSkeleton("bones"), skeleton);
  EXPECT_EQ(scene->getSkeletonNames(), (Names{"bones"}));
  EXPECT_EQ(scene->getNumSkeletons(), 1);
  // The caller gets a separate object, while the definition stays registered under its name.
  AvSkeleton* copy = scene->createSkeleton("bones");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, skeleton);
  copy->ref();
  copy->unref();
}

}  // namespace
