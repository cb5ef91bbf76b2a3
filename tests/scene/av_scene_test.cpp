/*
 * Follows AvScene through creation, reset and destruction and checks what is left afterwards:
 * default attributes, managers, log listeners, registries and script runs. Much of the state is
 * process-wide, namely the shared scene, the logger's listeners, the registered extensions and
 * g_events, so the order of steps and the cleanup matter. Extensions are registered before the
 * scene is first asked for; building the scene runs their install hooks, and their uninstall hooks
 * run when their slots are released. The fakes append calls to g_events, and tests compare that
 * list to check the order.
 */
#include "scene/av_scene.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "controllers/av_face_definition.h"
#include "controllers/me_ct_scheduler2.h"
#include "controllers/me_ct_time_shift_warp.h"
#include "gm/av_attribute_info.h"
#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/int_attribute.h"
#include "gm/kcom_log.h"
#include "gm/string_attribute.h"
#include "scene/av_audio_player_control.h"
#include "scene/av_command_processor.h"
#include "scene/forward_log_listener.h"
#include "scene/av_message_sender.h"
#include "scene/av_script.h"
#include "scene/av_script_runner.h"
#include "scene/av_service.h"
#include "scene/av_service_manager.h"
#include "scene/av_simulation_manager.h"
#include "scene_test_support.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_joint_map_manager.h"
#include "skeleton/av_retarget_manager.h"
#include "support/scratch_dir.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/av_animation_blend_manager.h"

namespace {

using kcom::Log::g_logger;

// Counts messages without keeping them, which is enough to show whether a listener is still
// attached to the logger.
class CountingLogListener : public kcom::Log::Listener {
 public:
  void OnMessage(const std::string&) override { ++count; }
  int count = 0;
};

TEST_F(SceneTest, GetSceneTwiceGivesOneSceneAndIsTheSceneServices) {
  AvScene* first = AvScene::getScene();
  EXPECT_EQ(first, AvScene::getScene());
  // The cast gives the address of the scene's AvSceneServices part, which is what the lower
  // layer's get() has to return.
  EXPECT_EQ(static_cast<AvSceneServices*>(first), AvSceneServices::get());
  EXPECT_EQ(first, AvScene::peekScene());
}

// Destroying without a scene is allowed. peekScene and exists only look, whereas getScene would
// build a scene and spoil the check.
TEST_F(SceneTest, DestroyWithoutSceneDoesNothingAndPeekCreatesNone) {
  AvScene::destroyScene();
  EXPECT_EQ(AvScene::peekScene(), nullptr);
  EXPECT_FALSE(AvSceneServices::exists());
}

// Releasing controllers after the scene went stops them; reading the clock for that must not
// build a new scene, which nothing would free.
TEST_F(SceneTest, ControllersReleasedAfterTheSceneCreateNoScene) {
  AvScene::getScene();
  auto* scheduler = new MeCtScheduler2;
  // The test holds its own references, so both controllers outlive the scene and are released
  // after it.
  scheduler->ref();
  auto* warp = new MeCtTimeShiftWarp(nullptr);
  warp->ref();
  MeCtScheduler2::TrackPtr track = scheduler->create_track(nullptr, nullptr, warp);
  scheduler->start(0.0);
  // The warp has to be running here; otherwise the later release would have nothing to stop and no
  // reason to read the clock.
  ASSERT_TRUE(warp->active());
  AvScene::destroyScene();
  // The scheduler goes first, then the test's handle on the track, then its reference to the warp.
  // A new scene built at any of these steps would still exist at the check below.
  scheduler->unref();
  track.reset();
  warp->unref();
  EXPECT_FALSE(AvSceneServices::exists());
}

// One expected default attribute. The value is compared as the text valueText produces, so a bool
// is "true" or "false" and a number is written as std::to_string writes it.
struct AttributeRow {
  const char* name;
  const char* type;
  const char* value;  // as text
  int priority;
};

// Tries the concrete types in turn and gives the value as text, for example "1" for the int 1.
// Null or a type not listed gives "?", which matches no row.
std::string valueText(AvAttribute* attribute) {
  if (auto* b = dynamic_cast<BoolAttribute*>(attribute)) return b->getValue() ? "true" : "false";
  if (auto* i = dynamic_cast<IntAttribute*>(attribute)) return std::to_string(i->getValue());
  if (auto* d = dynamic_cast<DoubleAttribute*>(attribute)) return std::to_string(d->getValue());
  if (auto* s = dynamic_cast<StringAttribute*>(attribute)) return s->getValue();
  return "?";
}

// The type is checked apart from the value because the texts can coincide: a bool false and a
// string "false" both read as "false" in valueText.
std::string typeText(AvAttribute* attribute) {
  if (dynamic_cast<BoolAttribute*>(attribute)) return "bool";
  if (dynamic_cast<IntAttribute*>(attribute)) return "int";
  if (dynamic_cast<DoubleAttribute*>(attribute)) return "double";
  if (dynamic_cast<StringAttribute*>(attribute)) return "string";
  return "?";
}

// Shared by the tests for a fresh scene, a reset scene and a directly constructed one, so all
// three are held to the same defaults. An attribute added to the scene needs a row here.
void expectDefaultAttributes(AvScene* scene) {
  const std::vector<AttributeRow> rows = {
      {"internalAudio", "bool", "false", 10},
      {"speechRelaySoundCacheDir", "string", "../../../..", 20},
      {"scale", "double", std::to_string(0.01).c_str(), 30},
      {"colladaTrimFrames", "int", "0", 40},
      {"useFastXMLParsing", "bool", "false", 50},
      {"delaySpeechIfNeeded", "bool", "true", 60},
      {"useXMLCache", "bool", "false", 500},
      {"useXMLCacheAuto", "bool", "false", 510},
      {"defaultCharacter", "string", "", 550},
      {"defaultRecipient", "string", "ALL", 550},
      {"queuedCommandsIndex", "int", "1", 560},
      {"bmlIndex", "int", "1", 560},
      {"enableConsoleLogging", "bool", "false", 70},
      {"debuggerPythonRequests", "bool", "false", 580},
  };
  // The count catches an attribute that has no row; the loop below catches a row that has no
  // attribute.
  EXPECT_EQ(scene->getNumAttributes(), static_cast<int>(rows.size()));
  const std::string scaleText = std::to_string(0.01);
  for (const AttributeRow& row : rows) {
    SCOPED_TRACE(row.name);
    AvAttribute* attribute = scene->getAttribute(row.name);
    // A fatal assertion leaves this helper, not the test that called it. It stands here because
    // the lines below dereference the attribute.
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(typeText(attribute), row.type);
    EXPECT_EQ(valueText(attribute), std::string(row.name) == "scale" ? scaleText : row.value);
    AvAttributeInfo* info = attribute->getAttributeInfo();
    EXPECT_EQ(info->getPriority(), row.priority);
    EXPECT_FALSE(info->getReadOnly());
    EXPECT_FALSE(info->getLocked());
    EXPECT_FALSE(info->getHidden());
    EXPECT_FALSE(info->getDescription().empty());
    // Created with the notify flag, so the scene reacts to its own attributes.
    EXPECT_TRUE(attribute->hasObserver(scene));
  }
  EXPECT_EQ(scene->getStringAttribute("speechRelaySoundCacheDir"), "../../../..");
  // The text is compared exactly, including the space at its end.
  EXPECT_EQ(scene->getAttribute("speechRelaySoundCacheDir")->getAttributeInfo()->getDescription(),
            "Directory where sound files from speech relays will be placed. ");
}

// The first scene is changed in attributes, process id, media path and scripts, then destroyed. A
// value that leaked through static state would show up in the second scene.
TEST_F(SceneTest, FreshSceneAfterDestroyHasDefaultsAndEmptyRegistries) {
  AvScene* scene = AvScene::getScene();
  scene->setDoubleAttribute("scale", 2.0);
  scene->setStringAttribute("defaultCharacter", "brad");
  scene->setProcessId("engine-7");
  scene->setMediaPath("/media");
  AvScript script;
  scene->addScript("walk", &script);

  AvScene::destroyScene();
  AvScene* fresh = AvScene::getScene();
  expectDefaultAttributes(fresh);
  EXPECT_FLOAT_EQ(fresh->getScale(), 0.01f);
  EXPECT_EQ(fresh->getProcessId(), "");
  EXPECT_EQ(fresh->getMediaPath(), ".");
  EXPECT_EQ(fresh->getNumScripts(), 0);
  EXPECT_EQ(fresh->getNumFaceDefinitions(), 0);
  EXPECT_FALSE(fresh->isRemoteMode());
  EXPECT_EQ(fresh->getCharacterListener(), nullptr);
}

// No extension is registered in this fixture, so the slots that extensions fill stay null and no
// service is listed, while the managers the scene makes itself are present.
TEST_F(SceneTest, SceneOwnsItsOwnManagersAndLeavesAbsentSubsystemsNull) {
  AvScene* scene = AvScene::getScene();
  EXPECT_NE(scene->getSimulationManager(), nullptr);
  EXPECT_NE(scene->getProfiler(), nullptr);
  EXPECT_NE(scene->getServiceManager(), nullptr);
  EXPECT_NE(scene->getEventManager(), nullptr);
  EXPECT_NE(scene->getAssetManager(), nullptr);
  EXPECT_EQ(scene->getCommandManager(), nullptr);
  EXPECT_EQ(scene->getCommandProcessor(), nullptr);
  EXPECT_EQ(scene->getBmlProcessor(), nullptr);
  EXPECT_EQ(scene->getParloManager(), nullptr);
  EXPECT_EQ(scene->getDebuggerServer(), nullptr);
  EXPECT_EQ(scene->getServiceManager()->getNumServices(), 0);
  EXPECT_DOUBLE_EQ(scene->getSimulationManager()->getTimeDt(), 0.16);
}

// A reset works in place: the scene keeps its address, so pointers to it stay good, but the
// character listener has to be installed again. Attributes return to their defaults, so bmlIndex
// goes from 9 back to 1.
TEST_F(SceneTest, ResetKeepsTheSceneUsableAndDropsTheListener) {
  AvScene* scene = listenedScene();
  scene->setIntAttribute("bmlIndex", 9);
  scene->getAssetManager()->addAssetPath("script", "/tmp");
  scene->reset();
  EXPECT_EQ(AvScene::getScene(), scene);
  EXPECT_EQ(scene->getCharacterListener(), nullptr);
  expectDefaultAttributes(scene);
  ASSERT_NE(scene->getAssetManager(), nullptr);
  EXPECT_TRUE(scene->getAssetManager()->getLocalAssetPaths("script").empty());
  // The manager is fetched after the reset rather than kept from before it, and the time set on it
  // is what both faces of the scene must report.
  scene->getSimulationManager()->setTime(1.5);
  EXPECT_DOUBLE_EQ(scene->getSimulationTime(), 1.5);
  // The scene's lower-layer face answers for the clock too.
  EXPECT_DOUBLE_EQ(AvSceneServices::get()->getSimulationTime(), 1.5);
}

TEST_F(SceneTest, ResetRemakesTheSkeletonLayersManagers) {
  AvScene* scene = AvScene::getScene();
  ASSERT_NE(scene->getRetargetManager(), nullptr);
  AvJointMapManager* maps = scene->getJointMapManager();
  ASSERT_NE(maps, nullptr);
  ASSERT_NE(maps->createJointMap("zebra2"), nullptr);
  // The reset remakes the managers, so maps must not be used after this line; the manager is
  // fetched again below.
  scene->reset();
  ASSERT_NE(scene->getJointMapManager(), nullptr);
  EXPECT_TRUE(scene->getJointMapManager()->getJointMapNames().empty());
}

// Each initialisation makes a blend manager holding only the idle state, empty and 0-D, which
// parameterized-animation controllers fall back to.
TEST_F(SceneTest, InitialisationBuildsTheIdleStateAndResetDropsEveryOtherBlend) {
  AvScene* scene = AvScene::getScene();
  // The first round looks at a newly built scene, the second at the same scene after a reset. The
  // "walk" blend and its transition from round one must be gone by then.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    AvAnimationBlendManager* blends = scene->getBlendManager();
    ASSERT_NE(blends, nullptr);
    EXPECT_TRUE(scene->hasManager(AvSceneSlot::BlendManager));
    EXPECT_EQ(blends->getBlendNames(), (std::vector<std::string>{"PseudoIdle"}));
    // The cast checks the kind of blend as well as its presence: it gives null both for a missing
    // blend and for one that is not 0-D.
    auto* idle = dynamic_cast<AvAnimationBlend0D*>(blends->getBlend("PseudoIdle"));
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->getNumMotions(), 0);
    EXPECT_EQ(idle->getDimension(), "0D");
    EXPECT_EQ(blends->getNumTransitions(), 0);
    blends->createBlend1D("walk");
    ASSERT_NE(blends->createTransition("walk", "PseudoIdle"), nullptr);
    scene->reset();
  }
}

// Building the scene replaces the listeners already on the logger with its forwarder, so one
// listener remains and the earlier one hears nothing.
TEST_F(SceneTest, EarlierLogListenersAreReplacedByTheForwarder) {
  CountingLogListener before;
  g_logger.AddListener(&before);
  AvScene* scene = listenedScene();
  EXPECT_EQ(g_logger.GetNumListeners(), 1);
  LOG("forwarded line %d", 1);
  EXPECT_EQ(before.count, 0);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "forwarded line 1\n");

  // A listener added before a reset is dropped by it as well.
  g_logger.AddListener(&before);
  // The extra listener may still hear lines logged during cleanup. Its count is therefore taken
  // after the reset and compared with the count after one more line.
  scene->reset();
  EXPECT_EQ(g_logger.GetNumListeners(), 1);
  const int heardDuringCleanup = before.count;
  LOG("after reset");
  EXPECT_EQ(before.count, heardDuringCleanup);
}

// If each reset added another forwarder, one line would arrive several times. The listener is set
// again because a reset drops it, and its lines are cleared so that the single line can be
// counted.
TEST_F(SceneTest, RepeatedInitialisationRegistersOneForwarder) {
  AvScene* scene = listenedScene();
  for (int i = 0; i < 3; ++i) scene->reset();
  scene->setCharacterListener(&log);
  EXPECT_EQ(g_logger.GetNumListeners(), 1);
  log.lines.clear();
  LOG("once");
  EXPECT_EQ(log.lines.size(), 1u);
}

// Logging has to be harmless in both states: a scene without a character listener, and no scene at
// all. The test passes by getting through both LOG calls.
TEST_F(SceneTest, ForwarderDropsLinesWithoutSceneOrListener) {
  AvScene::getScene();  // no listener installed
  LOG("nobody hears this");
  AvScene::destroyScene();
  // The destroyed scene took its forwarder out of the log.
  EXPECT_EQ(g_logger.GetNumListeners(), 0);
  LOG("nor this");
}

// A listener that logs while it handles a line, as a script printing into the log does.
class EchoingListener : public AvCharacterListener {
 public:
  void OnLogMessage(const std::string& message) override {
    lines.push_back(message);
    // Without a guard in the forwarder this line would come straight back to OnLogMessage and
    // recurse without end.
    LOG("echo: %s", message.c_str());
  }
  std::vector<std::string> lines;
};

TEST_F(SceneTest, ForwarderDoesNotRecurseIntoAListenerThatLogs) {
  EchoingListener echo;
  AvScene::getScene()->setCharacterListener(&echo);
  LOG("one");
  LOG("two");
  // The echoes are dropped rather than queued: no "echo: one" appears. The second line still
  // arrives, so the guard is released after each line.
  EXPECT_EQ(echo.lines, (std::vector<std::string>{"one\n", "two\n"}));
  AvScene::getScene()->setCharacterListener(nullptr);  // it dies before the scene
}

// Switching on adds one console listener however often it is repeated. Switching off removes all
// listeners, and switching on again brings back the console alone, so the character listener then
// stays silent.
TEST_F(SceneTest, EnableConsoleLoggingAlwaysGivesConsoleOutput) {
  AvScene* scene = listenedScene();
  // The forwarder is installed, as it always is: true must still reach the console, once.
  for (int i = 0; i < 2; ++i) scene->setBoolAttribute("enableConsoleLogging", true);
  EXPECT_EQ(g_logger.GetNumListeners(), 2);
  // The capture has to start before the line is logged, and reading it ends the capture, so the
  // second half of the test starts another.
  testing::internal::CaptureStdout();
  LOG("to standard output and to the listener");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "to standard output and to the listener\n");
  EXPECT_EQ(log.lines.size(), 1u);

  scene->setBoolAttribute("enableConsoleLogging", false);
  EXPECT_EQ(g_logger.GetNumListeners(), 0) << "every listener goes, the forwarder too";
  scene->setBoolAttribute("enableConsoleLogging", true);
  EXPECT_EQ(g_logger.GetNumListeners(), 1);
  log.lines.clear();
  testing::internal::CaptureStdout();
  LOG("to standard output, not to the listener");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "to standard output, not to the listener\n");
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(SceneTest, ScriptsWithoutAHostSeeWarningsAndErrorsOnStandardError) {
  AvScene* scene = AvScene::getScene();  // no character listener: nobody hears the log
  // This switch is static and would outlast the scene, so it is turned off again before the
  // comparison; left on, it would add output to later tests.
  ForwardLogListener::setEchoProblemsToStandardError(true);
  testing::internal::CaptureStderr();
  LOG("routine information");
  LOG("WARNING: a warning");
  LOG("MeCtThing::method ERR: an older layer's error");
  LOG("Problem loading skeleton from file 'x'.");
  scene->setBoolAttribute("enableConsoleLogging", true);  // the console shows them already
  // Catches the console's copy of the next line, whose text is thrown away. What counts is that
  // the line is missing from the standard error capture, since the console already shows it.
  testing::internal::CaptureStdout();
  LOG("ERROR: on the console only");
  testing::internal::GetCapturedStdout();
  const std::string echoed = testing::internal::GetCapturedStderr();
  ForwardLogListener::setEchoProblemsToStandardError(false);
  // The routine line is left out. The other three are echoed although they mark a problem
  // differently: "WARNING:", "ERR:" and "Problem loading".
  EXPECT_EQ(echoed,
            "WARNING: a warning\nMeCtThing::method ERR: an older layer's error\n"
            "Problem loading skeleton from file 'x'.\n");
}

// An empty name is refused before anything is registered: null comes back, the count stays at 0
// and one error line is logged.
TEST_F(SceneTest, ACharacterNeedsAName) {
  AvScene* scene = listenedScene();
  EXPECT_EQ(scene->createCharacter("", "human"), nullptr);
  EXPECT_EQ(scene->getNumCharacters(), 0);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "ERROR: A character needs a name; none was created.\n");
}

TEST_F(SceneTest, ScaleAttributeAndSetScaleStayInStep) {
  AvScene* scene = AvScene::getScene();
  scene->setDoubleAttribute("scale", 1.0);
  EXPECT_FLOAT_EQ(scene->getScale(), 1.0f);
  EXPECT_FLOAT_EQ(AvSceneServices::get()->getScale(), 1.0f);

  auto* attribute = dynamic_cast<DoubleAttribute*>(scene->getAttribute("scale"));
  ASSERT_NE(attribute, nullptr);
  attribute->setMin(0.001);
  attribute->setMax(10.0);
  // The attribute is held to its maximum of 10 while the scene keeps the 50 it was given. The
  // limited value must not travel back from the attribute and overwrite the scene's own.
  scene->setScale(50.0f);
  EXPECT_FLOAT_EQ(scene->getScale(), 50.0f);
  EXPECT_DOUBLE_EQ(attribute->getValue(), 10.0);
}

TEST_F(SceneTest, DefaultCharacterAndRecipientSetTheirAttributes) {
  AvScene* scene = AvScene::getScene();
  scene->setDefaultCharacter("doctor");
  scene->setDefaultRecipient("brad");
  EXPECT_EQ(scene->getStringAttribute("defaultCharacter"), "doctor");
  EXPECT_EQ(scene->getStringAttribute("defaultRecipient"), "brad");
}

// A definition is stored under the name it was created with. A duplicate is refused with null and
// a log line, and an unknown name gives null on lookup and no change on removal.
TEST_F(SceneTest, FaceDefinitionRegistry) {
  AvScene* scene = listenedScene();
  AvFaceDefinition* face = scene->createFaceDefinition("utah");
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->getName(), "utah");
  scene->createFaceDefinition("Brad");
  EXPECT_EQ(scene->createFaceDefinition("utah"), nullptr);
  EXPECT_TRUE(log.saw("Face definition named 'utah' already exists."));
  EXPECT_EQ(scene->getFaceDefinition("utah"), face) << "the first definition stays";
  EXPECT_EQ(scene->getNumFaceDefinitions(), 2);
  EXPECT_EQ(scene->getFaceDefinitionNames(), (std::vector<std::string>{"Brad", "utah"}));
  // Each definition answers with the name it holds.
  face->setName("renamed");
  // The list is built from the definitions' current names, so it shows "renamed", but lookup still
  // uses the name given at creation: "utah" finds the same object.
  EXPECT_EQ(scene->getFaceDefinitionNames(), (std::vector<std::string>{"Brad", "renamed"}));
  EXPECT_EQ(scene->getFaceDefinition("utah"), face);

  EXPECT_EQ(scene->getFaceDefinition("nobody"), nullptr);
  EXPECT_TRUE(log.saw("Face definition named 'nobody' does not exist."));
  scene->removeFaceDefinition("nobody");
  scene->removeFaceDefinition("Brad");
  EXPECT_EQ(scene->getNumFaceDefinitions(), 1);

  scene->reset();  // cleanup frees the rest (the sanitizer run checks nothing leaks)
  EXPECT_EQ(scene->getNumFaceDefinitions(), 0);
}

// --- Extensions: fakes of higher-layer managers ---

std::vector<std::string> g_events;

// Records its stop and its deletion under its own name, so a test can check that services are
// stopped before they are uninstalled.
class FakeService : public AvService {
 public:
  explicit FakeService(const std::string& name) { setName(name); }
  ~FakeService() override { g_events.push_back("delete " + getName()); }
  void stop() override { g_events.push_back("stop " + getName()); }
};

// One object with two faces: the scene manages it as a service and sends through it as a message
// sender. Both pointers refer to the same object, so it must be deleted once.
class FakeMessageBus : public FakeService, public AvMessageSender {
 public:
  FakeMessageBus() : FakeService("Parlo") {}
  void send(const std::string& text) override { g_events.push_back("send " + text); }
  void send(const std::string& kind, const std::string& args) override {
    // The "send2" mark tells the two overloads apart, while a search for the prefix "send" still
    // finds both.
    g_events.push_back("send2 " + kind + "|" + args);
  }
};

class FakeCommands : public AvCommandProcessor {
 public:
  ~FakeCommands() override { g_events.push_back("delete commands"); }
  int execute(const char* command) override {
    g_events.push_back(std::string("execute ") + command);
    // A command that begins with "bad" fails with -1 and others return 0, which lets a test see
    // how the scene turns the result into true or false.
    return std::string(command).rfind("bad", 0) == 0 ? -1 : 0;
  }
  int executeLater(const char* command, float delay) override {
    g_events.push_back(std::string("later ") + command + " " + std::to_string(delay));
    return 0;
  }
  void runDueSequences(double) override {}
  void clearActiveSequences() override { g_events.push_back("clear active"); }
  void clearPendingSequences() override { g_events.push_back("clear pending"); }
};

class FakeAudio : public AvAudioPlayerControl {
 public:
  bool open() override {
    g_events.push_back("audio open");
    // Opening succeeds every time, so the tests see when the scene opens and closes the player,
    // not how it handles a failure.
    return true;
  }
  void close() override { g_events.push_back("audio close"); }
};

// The managers of these slots do not exist in this layer: a fake service stands in through the
// slot's service face, set with the slot's own typed setter.
template <class Manager>
void installService(AvScene& scene, const char* name,
                    void (AvScene::*setSlot)(Manager*, AvService*)) {
  // The event is recorded before the slot is filled. The manager pointer passed below is null, so
  // the slot is occupied through its service alone.
  g_events.push_back(std::string("install ") + name);
  (scene.*setSlot)(nullptr, new FakeService(name));
}
// The slot is a template argument, so one instance per slot can be passed directly as an uninstall
// hook. The service comes from the slot, and its name is recorded before the delete, while it can
// still be read.
template <AvSceneSlot Slot>
void uninstallService(AvScene& scene) {
  AvService* service = scene.getSlotService(Slot);
  g_events.push_back("uninstall " + service->getName());
  delete service;
}

// Stands in for a parser, whose class does not exist in this layer: only its address is used.
int g_parserToken = 7;

// Registers six extensions before a test first asks for the scene, so that getScene runs their
// install hooks. The hooks allocate new fakes on each install, except for the parser, and the
// matching uninstall hooks delete them.
class SceneExtensionTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    g_events.clear();
    // Registered out of order on purpose: the scene's manager list decides.
    reg(
        "test.dvx", AvSceneSlot::DVXManager,
        [](AvScene& s) { installService(s, "Data View Exchange", &AvScene::setDVXManager); },
        &uninstallService<AvSceneSlot::DVXManager>);
    reg(
        "test.steering", AvSceneSlot::SteerManager,
        [](AvScene& s) { installService(s, "steering", &AvScene::setSteerManager); },
        &uninstallService<AvSceneSlot::SteerManager>);
    reg(
        "test.collision", AvSceneSlot::CollisionManager,
        [](AvScene& s) { installService(s, "collision", &AvScene::setCollisionManager); },
        &uninstallService<AvSceneSlot::CollisionManager>);
    reg(
        "test.parlo", AvSceneSlot::ParloManager,
        [](AvScene& s) {
          g_events.push_back("install Parlo");
          auto* bus = new FakeMessageBus;
          s.setParloManager(nullptr, bus, bus);
        },
        [](AvScene& s) {
          g_events.push_back("uninstall Parlo");
          // The slot gives back the service face, so it is cast to the full type before the
          // delete. The sender face belongs to the same object and needs no delete of its own.
          delete static_cast<FakeMessageBus*>(s.getSlotService(AvSceneSlot::ParloManager));
        });
    reg(
        "test.commands", AvSceneSlot::CommandManager,
        [](AvScene& s) {
          g_events.push_back("install commands");
          auto* commands = new FakeCommands;
          s.setCommandManager(nullptr, commands);
        },
        [](AvScene& s) { delete s.getCommandProcessor(); });
    reg(
        "test.parser", AvSceneSlot::Parser,
        [](AvScene& s) {
          g_events.push_back("install parser");
          s.setParser(reinterpret_cast<AvParser*>(&g_parserToken));
        },
        [](AvScene&) { g_events.push_back("uninstall parser"); });
  }

  // The base teardown runs while the hooks are still registered. The names are unregistered
  // afterwards, because registrations belong to no single scene and would put these fakes into the
  // scenes of later tests.
  void TearDown() override {
    SceneTest::TearDown();
    for (const std::string& name : names) AvScene::unregisterExtension(name);
  }

  // Remembers the name once registration has succeeded, so TearDown unregisters exactly what this
  // fixture added.
  void reg(const std::string& name, AvSceneSlot slot, AvScene::ExtensionHook install,
           AvScene::ExtensionHook uninstall) {
    ASSERT_TRUE(AvScene::registerExtension(name, slot, install, uninstall));
    names.push_back(name);
  }

  // Matches at the start of the entry only, so "install" does not pick up "uninstall steering".
  // The order of the events is kept.
  std::vector<std::string> eventsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& e : g_events)
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }

  std::vector<std::string> names;
};

// "test.dvx" is taken by SetUp, the second call has an empty name and the third has no install
// hook. The last check shows that the refused "test.none" was not stored.
TEST_F(SceneExtensionTest, RegistrationRefusesDuplicatesAndEmptyHooks) {
  EXPECT_FALSE(AvScene::registerExtension(
      "test.dvx", AvSceneSlot::DVXManager, [](AvScene&) {}, nullptr));
  EXPECT_FALSE(AvScene::registerExtension(
      "", AvSceneSlot::DVXManager, [](AvScene&) {}, nullptr));
  EXPECT_FALSE(AvScene::registerExtension("test.none", AvSceneSlot::DVXManager, nullptr, nullptr));
  EXPECT_FALSE(AvScene::unregisterExtension("test.none"));
}

TEST_F(SceneExtensionTest, InstallsRunInManagerOrderAndServicesRegisterByName) {
  AvScene* scene = AvScene::getScene();
  // Data View Exchange was registered first yet is installed fifth, after the commands: the slot
  // decides the order, not the registration.
  EXPECT_EQ(eventsStartingWith("install"),
            (std::vector<std::string>{"install steering", "install collision", "install Parlo",
                                      "install commands", "install Data View Exchange",
                                      "install parser"}));
  // Services are listed by name, with capitals before small letters, so "Parlo" comes ahead of
  // "collision".
  EXPECT_EQ(scene->getServiceManager()->getServiceNames(),
            (std::vector<std::string>{"Data View Exchange", "Parlo", "collision", "steering"}));
  EXPECT_NE(scene->getSlotService(AvSceneSlot::SteerManager), nullptr);
  EXPECT_TRUE(scene->hasManager(AvSceneSlot::SteerManager));
  EXPECT_TRUE(scene->hasManager(AvSceneSlot::CommandManager));
  EXPECT_NE(scene->getCommandProcessor(), nullptr);
  EXPECT_NE(scene->getMessageSender(), nullptr);
  EXPECT_FALSE(scene->hasManager(AvSceneSlot::BmlProcessor));
}

// Cleanup first stops the services in name order, then releases the slots in an order of its own,
// in which Parlo comes last. The goodbye message depends on the bus service's enable attribute.
TEST_F(SceneExtensionTest, CleanupStopsServicesThenReleasesInOrderAndSaysGoodbyeOnlyWhenEnabled) {
  AvScene* scene = AvScene::getScene();
  scene->reset();
  EXPECT_TRUE(eventsStartingWith("send").empty()) << "a disabled message bus sends nothing";

  g_events.clear();
  // The first reset rebuilt the services, so the bus is looked up again. The attribute belongs to
  // this new object and is read by the reset that follows.
  scene->getServiceManager()->getService("Parlo")->setBoolAttribute("enable", true);
  scene->reset();
  std::vector<std::string> expected = {
      "clear active",
      "clear pending",
  };
  EXPECT_EQ(eventsStartingWith("stop"),
            (std::vector<std::string>{"stop Data View Exchange", "stop Parlo", "stop collision",
                                      "stop steering"}));
  EXPECT_EQ(eventsStartingWith("clear"), expected);
  EXPECT_EQ(eventsStartingWith("uninstall"),
            (std::vector<std::string>{"uninstall steering", "uninstall collision",
                                      "uninstall Data View Exchange", "uninstall Parlo"}));
  // Gives the position of an event, or the size of the list if it is missing. A missing event on
  // the left side of the comparisons below therefore fails them.
  auto at = [&](const std::string& e) {
    return std::find(g_events.begin(), g_events.end(), e) - g_events.begin();
  };
  EXPECT_LT(at("stop steering"), at("uninstall steering"));
  // The goodbye has to leave while the bus still exists, so it must be sent before the bus is
  // uninstalled.
  EXPECT_LT(at("send vrProcEnd avm"), at("uninstall Parlo"));
  EXPECT_LT(at("delete commands"), at("uninstall Data View Exchange"));
}

// Unlike the other extensions, the parser is installed once and kept through both resets with the
// same address. Its uninstall hook waits for the destruction of the scene.
TEST_F(SceneExtensionTest, ParserLivesAcrossResetsWithoutLeaking) {
  AvScene* scene = AvScene::getScene();
  AvParser* parser = scene->getParser();
  ASSERT_EQ(parser, reinterpret_cast<AvParser*>(&g_parserToken));
  scene->reset();
  scene->reset();
  EXPECT_EQ(scene->getParser(), parser);
  EXPECT_EQ(eventsStartingWith("install parser").size(), 1u);
  EXPECT_TRUE(eventsStartingWith("uninstall parser").empty());
  AvScene::destroyScene();
  EXPECT_EQ(eventsStartingWith("uninstall parser").size(), 1u);
}

// A result of 0 from the processor becomes true and -1 becomes false. Text, message kind and
// arguments must arrive unchanged.
TEST_F(SceneExtensionTest, CommandsAndMessagesGoThroughTheirSlots) {
  AvScene* scene = AvScene::getScene();
  EXPECT_TRUE(scene->command("echo hi"));
  EXPECT_FALSE(scene->command("bad command"));
  EXPECT_TRUE(scene->commandAt(0.5f, "echo later"));
  scene->sendParlo("vrAllCall");
  scene->sendParlo2("vrSpeak", "brad all 1");
  EXPECT_EQ(eventsStartingWith("execute"),
            (std::vector<std::string>{"execute echo hi", "execute bad command"}));
  EXPECT_EQ(eventsStartingWith("later").size(), 1u);
  EXPECT_EQ(eventsStartingWith("send"),
            (std::vector<std::string>{"send vrAllCall", "send2 vrSpeak|brad all 1"}));
}

// With no extension registered, both command calls return false and the message is dropped with a
// log line. Removing pending commands must also get by without a processor.
TEST_F(SceneTest, AbsentCommandAndMessageSubsystemsLogAndFail) {
  AvScene* scene = listenedScene();
  EXPECT_FALSE(scene->command("echo hi"));
  EXPECT_FALSE(scene->commandAt(0.0f, "echo hi"));
  scene->removePendingCommands();
  scene->sendParlo("vrAllCall");
  EXPECT_TRUE(log.saw("No command manager"));
  EXPECT_TRUE(log.saw("No message bus"));
}

// The player is a member of the fixture, so it is still alive during TearDown, should the scene
// close it then. The events are cleared because g_events is shared with other tests.
class AudioSceneTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    g_events.clear();
  }
  FakeAudio audio;
};

TEST_F(AudioSceneTest, InternalAudioSwitchesThePlayer) {
  AvScene* scene = AvScene::getScene();
  scene->setAudioPlayer(&audio);
  scene->setBoolAttribute("internalAudio", true);
  scene->setBoolAttribute("internalAudio", false);
  EXPECT_EQ(g_events, (std::vector<std::string>{"audio open", "audio close"}));
}

// A reset closes the player and opens it again if internalAudio was on when the reset began.
// Destruction closes it and leaves it closed, even when the attribute is on.
TEST_F(AudioSceneTest, CleanupReopensThePlayerOnlyWhenWantedAndNeverOnDestruction) {
  AvScene* scene = AvScene::getScene();
  scene->setAudioPlayer(&audio);
  scene->reset();
  EXPECT_EQ(g_events, (std::vector<std::string>{"audio close"}));

  scene->setBoolAttribute("internalAudio", true);
  g_events.clear();
  scene->reset();
  EXPECT_EQ(g_events, (std::vector<std::string>{"audio close", "audio open"}));

  // The last reset put the attribute back to false, so it is switched on again. The events are
  // then cleared because switching it on opens the player.
  scene->setBoolAttribute("internalAudio", true);
  g_events.clear();
  AvScene::destroyScene();
  EXPECT_EQ(g_events, (std::vector<std::string>{"audio close"}));
}

TEST_F(SceneTest, InternalAudioWithoutPlayerLogs) {
  AvScene* scene = listenedScene();
  scene->setBoolAttribute("internalAudio", true);
  EXPECT_TRUE(log.saw("No internal audio player"));
}

// --- Interpreter code ---

class RecordingRunner : public AvScriptRunner {
 public:
  bool runStatement(const std::string& statement) override {
    statements.push_back(statement);
    return result;
  }
  bool runFile(const std::string& path) override {
    files.push_back(path);
    return result;
  }
  // What both run methods return. A test changes it between calls to play a failing interpreter;
  // the call is recorded either way.
  bool result = true;
  std::vector<std::string> statements;
  std::vector<std::string> files;
};

TEST_F(SceneTest, RunWithoutInterpreterLogsAndFails) {
  AvScene* scene = listenedScene();
  EXPECT_FALSE(scene->run("print(1)"));
  EXPECT_TRUE(log.saw("No Python interpreter"));
}

// The scene passes the runner's result straight back, and a statement that fails has still been
// handed over in full.
TEST_F(SceneTest, RunReportsTheInterpretersResult) {
  AvScene* scene = AvScene::getScene();
  RecordingRunner runner;
  scene->setScriptRunner(&runner);
  EXPECT_TRUE(scene->run("x = 1"));
  runner.result = false;
  EXPECT_FALSE(scene->run("raise ValueError"));
  EXPECT_EQ(runner.statements, (std::vector<std::string>{"x = 1", "raise ValueError"}));
}

// The name is completed with ".py" where needed and looked up on the script paths, and the runner
// gets the resulting path through runFile. No statement has to be built around it, so quotes in a
// name need no escaping.
TEST_F(SceneTest, RunScriptFindsTheFileOnTheScriptPathsAndPassesItsPathAsData) {
  const std::string dir = std::string(AVATERA_TEST_DATA_DIR) + "/scene";
  // Made here: a file name with quotes is awkward to keep in the repository.
  const ScratchDir quoted("quoted_script");
  std::ofstream(quoted.file("quote\"d'name.py")) << "quoted = True\n";
  AvScene* scene = listenedScene();
  RecordingRunner runner;
  scene->setScriptRunner(&runner);
  // The scripts lie in two directories, so both paths are added and the search has to go through
  // the list.
  scene->getAssetManager()->addAssetPath("script", dir);
  scene->getAssetManager()->addAssetPath("script", quoted.str());

  struct Row {
    const char* name;
    bool found;
    const char* file;  // expected file name at the end of the path
  };
  const std::vector<Row> rows = {
      {"hello", true, "hello.py"},                  // ".py" appended
      {"hello.py", true, "hello.py"},               // unchanged
      {"quote\"d'name", true, "quote\"d'name.py"},  // quotes reach the runner untouched
      {"hello.pyc.txt", false, ""},                 // ".py" in the middle: looked up as it is
      {"missing", false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both records are cleared so that a file or a message from the row before cannot satisfy this
    // one.
    runner.files.clear();
    log.lines.clear();
    EXPECT_EQ(scene->runScript(row.name), row.found);
    if (row.found) {
      ASSERT_EQ(runner.files.size(), 1u);
      const std::string& path = runner.files[0];
      // The directory part differs between machines, so only the end of the path is compared: for
      // "hello.py" that is the last 8 characters.
      EXPECT_EQ(path.substr(path.size() - std::string(row.file).size()), row.file);
    } else {
      EXPECT_TRUE(runner.files.empty());
      EXPECT_TRUE(log.saw(std::string("Could not find Python script '") + row.name + "'"));
    }
  }
}

// Written by the uninstall hook below and read after the scene has gone, so it may be compared as
// an address but not dereferenced.
AvScene* g_sceneSeenAtUninstall = nullptr;

// The hook calls getScene while the scene is being destroyed. It must get the dying scene back,
// because a second one built at that moment would be left with no one to free it.
TEST_F(SceneTest, CleanupOfTheDyingSceneBuildsNoSecondScene) {
  ASSERT_TRUE(AvScene::registerExtension(
      "test.reach-back", AvSceneSlot::ReachManager, [](AvScene&) {},
      [](AvScene&) { g_sceneSeenAtUninstall = AvScene::getScene(); }));
  AvScene* scene = AvScene::getScene();
  AvScene::destroyScene();
  // This fixture keeps no list of extensions, so the test unregisters its own; otherwise the hook
  // would run again for later scenes.
  AvScene::unregisterExtension("test.reach-back");
  EXPECT_EQ(g_sceneSeenAtUninstall, scene);
  EXPECT_FALSE(AvSceneServices::exists());
}

TEST_F(SceneTest, DirectlyConstructedSceneComesOutInitialised) {
  {
    // The constructor alone must do the full initialisation, without getScene. The block ends the
    // scene's life before the listener count is checked, so the destructor has to remove the
    // forwarder itself.
    AvScene scene;
    expectDefaultAttributes(&scene);
    EXPECT_NE(scene.getSimulationManager(), nullptr);
    EXPECT_EQ(AvScene::peekScene(), nullptr) << "it is not the process-wide scene";
  }
  EXPECT_EQ(kcom::Log::g_logger.GetNumListeners(), 0) << "its forwarder left with it";
}

}  // namespace
