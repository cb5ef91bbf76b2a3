/*
 * Checks how a character's attributes, settings, controllers and behaviours work together, and
 * what reaches the services plugged into its scene. The fixture creates bob without a skeleton,
 * and tests that need controllers call initBob first. Fake services are installed on the scene by
 * the test that uses them; they record calls as text or answer from fixed data, and the assertions
 * compare those records. Because the fakes are locals of the test bodies, the fixture unplugs them
 * from the scene in TearDown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "character_test_support.h"
#include "controllers/av_controller.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_gaze.h"
#include "gm/av_attribute_group.h"
#include "gm/av_attribute_info.h"
#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/string_attribute.h"
#include "pawn_test_support.h"
#include "scene/av_behavior.h"
#include "scene/av_bml_requests.h"
#include "scene/av_character.h"
#include "scene/av_character_steering.h"
#include "scene/av_pawn_mesh_loader.h"
#include "scene/av_pawn_physics.h"
#include "scene/av_speech_backends.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "support/scratch_dir.h"
#include "synthesis/me_ct_motion.h"
#include "synthesis/me_ct_motion_recorder.h"

namespace {

using Calls = std::vector<std::string>;

// Makes distinct non-null pointers without any real back-end: index 3 gives address 0x1003. They
// serve for comparison only and must never be dereferenced, so code under test may store and
// return them but not call through them.
SpeechInterface* backendHandle(int i) { return reinterpret_cast<SpeechInterface*>(0x1000 + i); }

// Answers four lower-case kinds, each with its own handle. The map lookup is case-sensitive, so
// "Remote" gets nullptr just as an invented kind or an empty string does.
class FakeBackends : public AvSpeechBackends {
 public:
  SpeechInterface* getSpeechBackend(const std::string& kind) override {
    const std::map<std::string, int> kinds = {
        {"remote", 1}, {"audiofile", 2}, {"text", 3}, {"local", 4}};
    auto it = kinds.find(kind);
    return it == kinds.end() ? nullptr : backendHandle(it->second);
  }
};

class FakeRequests : public AvBmlRequests {
 public:
  std::vector<AvBmlRequestInfo> getActiveRequests() override { return requests; }
  std::vector<AvBmlRequestInfo> requests;
};

// Writes each call down as one line of text, with the path in square brackets so that blanks and
// quotes inside it stay visible, and the scale with six decimals, as in 1.000000.
class RecordingLoader : public AvPawnMeshLoader {
 public:
  bool loadMesh(const std::string& name, const std::string& file) override {
    calls.push_back("pawn " + name + " [" + file + "]");
    return true;
  }
  bool loadCharacterMesh(const std::string& name, const std::string& path, double scale) override {
    calls.push_back("character " + name + " [" + path + "] " + std::to_string(scale));
    // Only the character mesh can be made to fail, by clearing succeed; the call is recorded in
    // either case.
    return succeed;
  }
  bool loadSkinWeights(const std::string& name, const std::string& file, double scale) override {
    calls.push_back("skin " + name + " [" + file + "] " + std::to_string(scale));
    return true;
  }
  bool succeed = true;
  Calls calls;
};

// Records only the creation of pawns and characters. The other operations are empty, and there is
// no physics object to hand out.
class RecordingPhysics : public AvPawnPhysics {
 public:
  AvPhysicsObj* getPhysicsObject(const std::string&) override { return nullptr; }
  void createPhysicsPawn(const std::string& name, const std::string&, const GmVec&) override {
    calls.push_back("pawn " + name);
  }
  void createPhysicsCharacter(const std::string& name) override {
    calls.push_back("character " + name);
  }
  void enablePhysicsSim(AvPhysicsObj*, bool) override {}
  void updatePhysicsObject(AvPhysicsObj*, const AvTransform&) override {}
  void enableCollisionSim(AvPhysicsObj*, bool) override {}
  AvTransform getGlobalTransform(AvPhysicsObj*) override { return AvTransform(); }
  void setGravity(float) override {}
  Calls calls;
};

class CharacterSettingsTest : public PawnSceneTest {
 protected:
  void SetUp() override {
    PawnSceneTest::SetUp();
    bob = scene->createCharacter("bob", "doctor");
  }
  // Runs after the test body has returned, when the fakes declared there are already destroyed.
  // The scene must therefore drop its pointers to them before the base class tears the rest down.
  void TearDown() override {
    scene->setSpeechBackends(nullptr);
    scene->setBmlRequests(nullptr);
    scene->setCharacterSteering(nullptr);
    scene->setPawnMeshLoader(nullptr);
    scene->setPawnPhysics(nullptr);
    PawnSceneTest::TearDown();
  }
  // Gives bob a chain skeleton and registers a separate copy of it, under the same name, with the
  // asset manager. A failing ASSERT in here leaves only this helper, not the test that called it.
  void initBob() {
    AvSkeleton* skeleton = makeChainSkeleton({"spine1", "r_wrist"});
    auto* asset = new AvSkeleton(*skeleton);
    asset->setName(skeleton->getName());
    scene->getAssetManager()->addSkeleton(asset);
    ASSERT_EQ(bob->initCharacter(skeleton, nullptr, nullptr, "doctor"), 0);
  }

  // Created anew for each test in SetUp and without a skeleton until initBob is called.
  AvCharacter* bob = nullptr;
};

}  // namespace

TEST_F(CharacterSettingsTest, AttributesHaveTheirDefaultsAndTheSettingsTheirInitialValues) {
  struct Row {
    const char* name;
    std::string value;  // as text
    int priority;
  };
  // The values are compared as text so that one table can hold bool, number and string attributes.
  const std::vector<Row> rows = {
      {"gestureRequest.autoGestureTransition", "1", 89},
      {"gestureRequest.enableTransitionToStroke", "0", 91},
      {"gestureRequest.gestureSpeedThreshold", "1.5", 95},
      {"gesturePolicy", "random", 60},
      {"visemecurve", "0", 100},
      {"diphoneSplineCurve", "1", 170},
      {"diphoneSmoothWindow", "0.2", 180},
      {"onlineRetarget", "1", 170},
      {"receiverName", "kinect1", 300},
      {"voice", "remote", 400},
      {"voiceCode", "voice_kal_diphone", 410},
      {"voiceBackup", "audiofile", 420},
      {"voiceBackupCode", ".", 430},
      {"utterancePolicy", "none", 500},
  };
  for (const Row& row : rows) {
    AvAttribute* attribute = bob->getAttribute(row.name);
    ASSERT_NE(attribute, nullptr) << row.name;
    std::string text;
    // Of the three casts, the one matching the attribute's type fills the text. An attribute of
    // some other type leaves it empty, which fails the comparison because no row expects an empty
    // value.
    if (auto* b = dynamic_cast<BoolAttribute*>(attribute)) text = b->getValue() ? "1" : "0";
    if (auto* d = dynamic_cast<DoubleAttribute*>(attribute)) {
      char buffer[32];
      // With %g trailing zeros are dropped, so 1.5 prints as 1.5 and 0.2 as 0.2; std::to_string
      // would give 1.500000.
      std::snprintf(buffer, sizeof buffer, "%g", d->getValue());
      text = buffer;
    }
    if (auto* s = dynamic_cast<StringAttribute*>(attribute)) text = s->getValue();
    EXPECT_EQ(text, row.value) << row.name;
    EXPECT_EQ(attribute->getAttributeInfo()->getPriority(), row.priority) << row.name;
    EXPECT_EQ(attribute->getAttributeInfo()->getGroup()->getName(), "Basic") << row.name;
  }
  // Creating an attribute tells nobody: the settings keep their initial values.
  EXPECT_TRUE(bob->isAutomaticPruning());
  // The attribute row above says 1 while the setting is still false; likewise the smoothing window
  // is 0.2 as an attribute but -1 as a setting. The two agree only once the attribute is set.
  EXPECT_FALSE(bob->isDiphoneSplineCurve());
  EXPECT_FLOAT_EQ(bob->getDiphoneSmoothWindow(), -1.0f);
  EXPECT_EQ(bob->getVoice(), "remote");
  EXPECT_EQ(bob->getSpeechBackend(), nullptr);
  // The default constructor makes a character without them.
  AvCharacter bare;
  EXPECT_EQ(bare.getAttribute("voice"), nullptr);
}

TEST_F(CharacterSettingsTest, AttributeChangesReachTheSettings) {
  // Each value set here differs from the setting's expected result without notification, so a
  // change that does not arrive shows up below.
  bob->setBoolAttribute("visemecurve", true);
  bob->setDoubleAttribute("visemetimedelay", 0.25);
  bob->setBoolAttribute("useDiphone", true);
  bob->setDoubleAttribute("diphoneScale", 2.0);
  bob->setBoolAttribute("diphoneSplineCurve", true);
  bob->setDoubleAttribute("diphoneSmoothWindow", 0.5);
  EXPECT_TRUE(bob->isUseVisemeCurves());
  EXPECT_FLOAT_EQ(bob->getVisemeTimeOffset(), 0.25f);
  EXPECT_TRUE(bob->isUseDiphone());
  EXPECT_FLOAT_EQ(bob->getDiphoneScale(), 2.0f);
  EXPECT_TRUE(bob->isDiphoneSplineCurve());
  EXPECT_FLOAT_EQ(bob->getDiphoneSmoothWindow(), 0.5f);
  // The setters leave the attributes alone.
  bob->setUseVisemeCurves(false);
  // The setting was just switched off, yet the attribute keeps the true it was given above: the
  // link runs from attribute to setting, not back.
  EXPECT_TRUE(bob->getBoolAttribute("visemecurve"));
}

TEST_F(CharacterSettingsTest, VoicesComeFromTheSpeechBackends) {
  FakeBackends backends;
  scene->setSpeechBackends(&backends);
  struct Row {
    const char* kind;
    SpeechInterface* backend;
    bool logged;
  };
  // The order of the rows matters, since an unknown kind keeps the back-end of the row before it.
  // "Remote" follows "text" and so still expects handle 3. An empty kind clears the back-end and
  // logs nothing, and the last row leaves handle 2 for the checks after the loop.
  const std::vector<Row> rows = {
      {"remote", backendHandle(1), false}, {"text", backendHandle(3), false},
      {"Remote", backendHandle(3), true},  // another case: unknown, the back-end stays
      {"local", backendHandle(4), false},  {"", nullptr, false},
      {"audiofile", backendHandle(2), false},
  };
  for (const Row& row : rows) {
    listener.lines.clear();
    bob->setVoice(row.kind);
    EXPECT_EQ(bob->getSpeechBackend(), row.backend) << row.kind;
    // The name is stored even when the kind is unknown, so name and back-end can disagree: after
    // "Remote" the voice reads "Remote" while the back-end is still the one for "text".
    EXPECT_EQ(bob->getVoice(), row.kind);
    EXPECT_EQ(listener.logged(std::string("Unknown voice setting '") + row.kind + "'."), row.logged)
        << row.kind;
  }
  // The attribute reaches the same setter; the backup has its own back-end and message.
  bob->setStringAttribute("voiceBackup", "text");
  EXPECT_EQ(bob->getSpeechBackupBackend(), backendHandle(3));
  // Still handle 2 from the last row: changing the backup does not touch the main back-end.
  EXPECT_EQ(bob->getSpeechBackend(), backendHandle(2));
  bob->setVoiceBackup("festival");
  EXPECT_TRUE(listener.logged("Unknown voice backup setting 'festival'."));
  EXPECT_EQ(bob->getSpeechBackupBackend(), backendHandle(3));
  // Unlike the viseme curve setter, this setter also writes its attribute, and does so even for a
  // kind that was refused. The backup code below behaves the same way.
  EXPECT_EQ(bob->getStringAttribute("voiceBackup"), "festival");

  bob->setStringAttribute("voiceCode", "kal");
  bob->setVoiceBackupCode("sounds/bob");
  EXPECT_EQ(bob->getVoiceCode(), "kal");
  EXPECT_EQ(bob->getVoiceBackupCode(), "sounds/bob");
  EXPECT_EQ(bob->getStringAttribute("voiceBackupCode"), "sounds/bob");
}

TEST_F(CharacterSettingsTest, TheDeformableMeshGoesToTheLoaderAsOnePath) {
  RecordingLoader loader;
  scene->setPawnMeshLoader(&loader);
  // Blanks and quotes are part of the path, not words of a command.
  bob->setStringAttribute("deformableMesh", "meshes/bob \"x\" -scale 9");
  // Setting the scale loads nothing by itself; it applies to the next load. That is why two loads
  // are expected for three attribute changes, the first at 1.0 and the second at 0.5.
  bob->setDoubleAttribute("deformableMeshScale", 0.5);
  bob->setStringAttribute("deformableMesh", "meshes/bob");
  EXPECT_EQ(loader.calls, (Calls{"character bob [meshes/bob \"x\" -scale 9] 1.000000",
                                 "character bob [meshes/bob] 0.500000"}));
  // The loader now refuses character meshes, and the failure has to surface as a log line since
  // setting an attribute returns no result here.
  loader.succeed = false;
  bob->setStringAttribute("deformableMesh", "missing");
  EXPECT_TRUE(listener.logged("Problem setting attribute 'mesh' on character bob"));

  loader.calls.clear();
  bob->addMesh("bob.dae");
  bob->setMeshMap("bob.mesh.xml");
  // Both direct calls pass a scale of 1, although deformableMeshScale is still 0.5 from above:
  // that attribute counts only for meshes named through deformableMesh.
  EXPECT_EQ(loader.calls, (Calls{"character bob [bob.dae] 1.000000",
                                 "skin bob [bob.mesh.xml] 1.000000"}));
}

TEST_F(CharacterSettingsTest, PhysicsAndSteeringAttributes) {
  RecordingPhysics physics;
  scene->setPawnPhysics(&physics);
  FakeSteering steering;
  scene->setCharacterSteering(&steering);
  bob->setActionAttribute("createPhysics");
  EXPECT_EQ(physics.calls, Calls{"character bob"});

  // Attributes of the steering group are not among bob's own here, so the test creates one before
  // changing it.
  bob->createDoubleAttribute("steering.desiredSpeed", 1.0, true, "steering", 0);
  bob->setDoubleAttribute("steering.desiredSpeed", 2.0);
  EXPECT_TRUE(steering.calls.empty());  // no agent yet
  steering.agents["bob"] = true;
  bob->setDoubleAttribute("steering.desiredSpeed", 3.0);
  // One reload for two changes: the 2.0 set before the agent existed was not queued or replayed,
  // and only the 3.0 caused a call.
  EXPECT_EQ(steering.calls, Calls{"reload bob"});
}

TEST_F(CharacterSettingsTest, ControllerQueries) {
  EXPECT_EQ(bob->getNumControllers(), 1);  // the world-offset writer alone
  initBob();
  EXPECT_EQ(bob->getNumControllers(), 21);
  EXPECT_EQ(bob->getControllerNames().at(1), "bob_postureSchedule");
  AvController* breathing = bob->getControllerByName("bob_breathingController");
  EXPECT_EQ(breathing, bob->getStandardController(AvStandardController::Breathing));
  // Names are matched with their case; a lower-case c in "controller" is enough to miss.
  EXPECT_EQ(bob->getControllerByName("bob_breathingcontroller"), nullptr);
  EXPECT_EQ(bob->getControllerByIndex(7), breathing);
  EXPECT_EQ(bob->getControllerByIndex(-1), nullptr);
  EXPECT_TRUE(listener.logged("Index -1 out of range."));
  // With 21 controllers the valid indices are 0 to 20, so 21 is the first one past the end. Both
  // ends yield a null pointer and a log line naming the index.
  EXPECT_EQ(bob->getControllerByIndex(21), nullptr);
  EXPECT_TRUE(listener.logged("Index 21 out of range."));

  // Of two controllers of one name, the first answers for both indices.
  auto* twin = new AvController;
  twin->setName("bob_breathingController");
  // Appending makes index 21 valid. The lookup by index still yields the controller found at index
  // 7, so a name shared by two controllers hides the later one.
  bob->ct_tree_root()->addController(twin, MeControllerTreeRoot::kAppend);
  EXPECT_EQ(bob->getControllerByIndex(21), breathing);
}

TEST_F(CharacterSettingsTest, RecordingWritesTheCharactersMotion) {
  initBob();
  ScratchDir dir("character_record");
  bob->stopMotionRecord(dir.file("nothing"));  // nothing recorded: nothing written
  EXPECT_FALSE(std::filesystem::exists(dir.file("nothing.skm")));
  bob->startMotionRecord(10.0);
  // Eleven frames at times 0.0 to 1.0, with bob moving one unit along x in each. The position is
  // set before the step so that the frame evaluates the new place.
  for (int frame = 0; frame <= 10; ++frame) {
    bob->setPosition(GmVec(float(frame), 0.0f, 0.0f));
    step(frame * 0.1);
  }
  bob->stopMotionRecord(dir.file("walk"));
  EXPECT_TRUE(std::filesystem::exists(dir.file("walk.skm")));
  // Stopping does two things: it writes the file, adding the .skm ending, and makes the motion
  // available from the asset manager under the path without that ending.
  EXPECT_NE(scene->getAssetManager()->getMotion(dir.file("walk")), nullptr);
}

TEST_F(CharacterSettingsTest, BehavioursSnapshotSpeechPostureAndLocomotion) {
  initBob();
  FakeRequests requests;
  scene->setBmlRequests(&requests);
  FakeSteering steering;
  scene->setCharacterSteering(&steering);
  // With no requests the answers are -1 and an empty string rather than an error.
  EXPECT_EQ(bob->getLastScheduledSpeechBehavior(), -1.0);
  EXPECT_EQ(bob->hasSpeechBehavior(), "");
  EXPECT_EQ(bob->getNumBehaviors(), 0);

  // The two decoys carry the largest times. "bobby" with 9.0 would win if names were compared by
  // prefix, and m3 with 8.0 would win if its false flag were ignored. What remains is m1 with 4.0
  // and m4 with 6.0.
  requests.requests = {{"bob", "m1", true, 4.0},  {"bobby", "m2", true, 9.0},
                       {"bob", "m3", false, 8.0}, {"bob", "m4", true, 6.0}};
  EXPECT_EQ(bob->getLastScheduledSpeechBehavior(), 6.0);
  // The time query takes the largest value, 6.0 from m4, while this one returns the first match in
  // list order, m1.
  EXPECT_EQ(bob->hasSpeechBehavior(), "m1");

  SkMotion* idle = scene->getAssetManager()->addMotionDefinition("idle", 2.0);
  auto* motion = new MeCtMotion;
  ASSERT_TRUE(motion->init(idle, bob));
  bob->getPostureScheduler()->schedule(motion, 0.0, MeCtScheduler2::BlendKey{0.0f, 1.0f},
                                      MeCtScheduler2::BlendKey{1.0f, 1.0f});
  steering.agents["bob"] = true;

  // Two speech requests, one posture and one locomotion. The count is asserted because the indexed
  // casts below would otherwise work on null pointers.
  ASSERT_EQ(bob->getNumBehaviors(), 4);
  std::vector<std::string> summary;
  for (const auto& behavior : bob->getBehaviors())
    summary.push_back(behavior->getType() + ":" + behavior->getId());
  // Behaviours come in a fixed order of kinds, with speech in request order. The static casts
  // below rely on it: index 2 must be the posture and index 3 the locomotion.
  EXPECT_EQ(summary, (std::vector<std::string>{"speech:m1", "speech:m4", "posture:", "locomotion:"}));
  EXPECT_EQ(static_cast<PostureBehavior*>(bob->getBehavior(2))->getPosture(), "idle");
  auto* locomotion = static_cast<LocomotionBehavior*>(bob->getBehavior(3));
  EXPECT_EQ(locomotion->getLocomotionTarget().z, 3.0f);
  EXPECT_TRUE(locomotion->getReachTarget());
  EXPECT_EQ(bob->getBehavior(4), nullptr);
  EXPECT_EQ(bob->getBehavior(-1), nullptr);
}

TEST_F(CharacterSettingsTest, OnlyTheFirstTargetedGazeIsReported) {
  initBob();
  scene->createPawn("cup");
  scene->createPawn("lamp");
  MeCtScheduler2* gazes = bob->getGazeScheduler();
  // Schedules a gaze on bob and returns it so that the caller can still change it. A null target
  // leaves the gaze without one.
  auto addGaze = [&](const char* target, const char* handle) {
    auto* gaze = new MeCtGaze;
    gaze->init(bob);
    if (target) gaze->set_target_pawn(target, 0.0f, 0.0f, 0.0f);
    gaze->set_handle(handle);
    gazes->schedule(gaze, 0.0, MeCtScheduler2::BlendKey{0.0f, 1.0f},
                    MeCtScheduler2::BlendKey{1.0f, 1.0f});
    return gaze;
  };
  // The gaze without a target goes first on purpose: it must be passed over, not end the search.
  // Of the two that have targets, "cup" was scheduled earlier and is the one reported.
  addGaze(nullptr, "untargeted");
  addGaze("cup", "first")->set_fade_out(1.0f);
  addGaze("lamp", "second");
  ASSERT_EQ(bob->getNumBehaviors(), 1);
  auto* gaze = dynamic_cast<GazeBehavior*>(bob->getBehavior(0));
  ASSERT_NE(gaze, nullptr);
  EXPECT_EQ(gaze->getType(), "gaze");
  EXPECT_EQ(gaze->getGazeTarget(), "cup");
  EXPECT_EQ(gaze->getHandle(), "first");
  EXPECT_TRUE(gaze->isFadingOut());
  EXPECT_FALSE(gaze->isFadingIn());
  EXPECT_FALSE(gaze->isFadedOut());
}
