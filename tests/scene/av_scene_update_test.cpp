/*
 * Runs whole scene frames with step() and checks what happened in them and in what order. Stub
 * services, scripts, controllers, brains, a command processor and a debugger append lines to the
 * shared g_trace from their hooks, and the first three tests compare that list with the expected
 * frame. The later tests read results instead: joint values, a placement attribute, the calls a
 * fake streamer recorded. The scene is given the stubs by address, so the order of set-up and
 * removal matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controllers/av_controller.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_curve_writer.h"
#include "controllers/me_ct_scheduler2.h"
#include "controllers/me_frame_data.h"
#include "fake_skeleton_streamer.h"
#include "gm/kcom_log.h"
#include "pawn_test_support.h"
#include "scene/av_character.h"
#include "scene/av_command_processor.h"
#include "scene/av_mini_brain.h"
#include "scene/av_pawn.h"
#include "scene/av_remote_debugger.h"
#include "scene/av_script.h"
#include "scene/av_service.h"
#include "scene/av_service_manager.h"
#include "scene/av_skeleton_streamer.h"
#include "skeleton/sk_channel_array.h"

namespace {

using Names = std::vector<std::string>;

// A namespace variable outlives each test, so a comparison has to start from a cleared list.
Names g_trace;

class TraceService : public AvService {
 public:
  TraceService(const std::string& name, bool enabled) {
    setName(name);
    setEnable(enabled);
  }
  void beforeUpdate(double) override { g_trace.push_back("before " + getName()); }
  void update(double) override { g_trace.push_back("update " + getName()); }
  void afterUpdate(double) override { g_trace.push_back("after " + getName()); }
};

class TraceScript : public AvScript {
 public:
  explicit TraceScript(const std::string& name) { setName(name); }
  void beforeUpdate(double) override { g_trace.push_back("before script " + getName()); }
  void update(double) override { g_trace.push_back("update script " + getName()); }
  void afterUpdate(double) override { g_trace.push_back("after script " + getName()); }
};

class TraceCommands : public AvCommandProcessor {
 public:
  int execute(const char*) override { return 0; }
  int executeLater(const char*, float) override { return 0; }
  void runDueSequences(double time) override {
    g_trace.push_back("sequences " + std::to_string(int(time)));
  }
  void clearActiveSequences() override {}
  void clearPendingSequences() override {}
};

// A top-level controller that notes each evaluation of the tree it sits in.
class TraceController : public AvController {
 public:
  explicit TraceController(const std::string& label) : _label(label) {}
  bool controller_evaluate(double, MeFrameData&) override {
    g_trace.push_back("evaluate " + _label);
    return true;
  }

 private:
  std::string _label;
};

class TraceBrain : public AvMiniBrain {
 public:
  // Records the time step, not the time. std::to_string writes six decimals, so a step of 1.0 ends
  // the line with "1.000000".
  void update(AvCharacter* character, double, double dt) override {
    g_trace.push_back("brain " + character->getName() + " " + std::to_string(dt));
  }
};

// Notes the characters the frame gives their character steps, by their name then.
class NameBrain : public AvMiniBrain {
 public:
  void update(AvCharacter* character, double, double) override {
    g_trace.push_back("brain " + character->getName());
  }
};

// Notes its evaluation, and runs its action at the first.
class ActionController : public AvController {
 public:
  ActionController(const std::string& label, std::function<void()> action)
      : _label(label), _action(std::move(action)) {}
  bool controller_evaluate(double, MeFrameData&) override {
    g_trace.push_back("evaluate " + _label);
    // The member is emptied before the call, because a moved-from std::function has no specified
    // content. Later evaluations, even one started from inside the action, then only trace.
    if (std::function<void()> action = std::move(_action)) {
      _action = nullptr;
      action();
    }
    return true;
  }

 private:
  std::string _label;
  std::function<void()> _action;
};

class TraceDebugger : public AvRemoteDebugger {
 public:
  void updateClient() override { g_trace.push_back("debugger client"); }
  void sendActiveCamera() override { g_trace.push_back("debugger camera"); }
  void updateServer() override { g_trace.push_back("debugger server"); }
};

class SceneUpdateTest : public PawnSceneTest {
 protected:
  void SetUp() override {
    PawnSceneTest::SetUp();
    g_trace.clear();
  }
  // Everything here still uses the scene, so the base tear-down comes last. The services and
  // scripts are fixture members that die after this method, so the scene must let go of them
  // first.
  void TearDown() override {
    scene->removeAllCharacters();
    scene->removeAllPawns();
    for (TraceService* service : {&steering, &collision, &dvx})
      scene->getServiceManager()->removeService(service->getName());
    for (const char* name : {"b", "a"})
      if (scene->getNumScripts()) scene->getScripts().erase(name);
    PawnSceneTest::TearDown();
  }

  void addTrace(AvPawn* pawn, const std::string& label) {
    pawn->ct_tree_root()->addController(new TraceController(label), MeControllerTreeRoot::kAppend);
  }

  // collision starts disabled to show which passes skip a disabled service. The capital D puts
  // Data View Exchange ahead of the lower-case names in byte order, although it is added last.
  TraceService steering{"steering", true}, collision{"collision", false},
      dvx{"Data View Exchange", true};
  TraceScript scriptA{"a"}, scriptB{"b"};
};

// One frame runs the before hooks, due sequences, pawns, debugger, update hooks and after hooks.
// Within a pass, scripts come ahead of services. The disabled script b and service collision
// appear in the update pass alone. Pawns follow creation order, so zed comes before amy.
TEST_F(SceneUpdateTest, StepsRunInTheirOrder) {
  // Added out of name order; scripts and services run by name all the same.
  scene->getServiceManager()->addService(&steering);
  scene->getServiceManager()->addService(&collision);
  scene->getServiceManager()->addService(&dvx);
  scene->addScript("b", &scriptB);
  scene->addScript("a", &scriptA);
  scriptB.setEnable(false);
  TraceCommands commands;
  scene->setCommandManager(nullptr, &commands);
  TraceDebugger debugger;
  scene->setRemoteDebugger(&debugger);

  AvPawn* zed = scene->createPawn("zed");
  AvCharacter* amy = scene->createCharacter("amy", "");
  addTrace(zed, "zed");
  addTrace(amy, "amy");
  amy->setMiniBrain(std::make_unique<TraceBrain>());

  // Sets the time the frame counts from: 2.0 - 1.0 gives the dt of 1.0 that the brain line shows.
  setTime(1.0);
  step(2.0);
  EXPECT_EQ(g_trace, (Names{
                         "before script a",
                         "before Data View Exchange",
                         "before steering",
                         "sequences 2",
                         "evaluate zed",
                         "evaluate amy",
                         "brain amy " + std::to_string(1.0),
                         "debugger camera",
                         "debugger server",
                         "update script a",
                         "update script b",
                         "update Data View Exchange",
                         "update collision",
                         "update steering",
                         "after script a",
                         "after Data View Exchange",
                         "after steering",
                     }));
  // commands is a local and dies when the test returns, before TearDown uses the scene again, so
  // the scene must drop its address here.
  scene->setCommandManager(nullptr, nullptr);
}

// The frame walks the pawn list as it stands at each pawn: a controller of the first character
// removes, renames or adds characters, renames its own or takes a later one's skeleton away
// (the frame looks ahead at later pawns), and the rest of that frame and the next follow the
// registry as changed, each character's step going to the character its name finds.
TEST_F(SceneUpdateTest, RegistryChangesDuringAFrameReachTheRestOfIt) {
  struct Row {
    const char* what;
    std::function<void(AvScene*)> action;
    Names frame;
    Names next;
  };
  // The evaluate line carries a label fixed when the controller was made, the brain line the
  // character's current name. Renaming c to e thus gives "evaluate c", "brain e": the same
  // character, still stepped in its old place.
  const std::vector<Row> rows = {
      {"remove a later character", [](AvScene* s) { s->removeCharacter("c"); },
       {"evaluate a", "brain a", "evaluate b", "brain b", "evaluate d", "brain d"},
       {"evaluate a", "brain a", "evaluate b", "brain b", "evaluate d", "brain d"}},
      {"rename a later character", [](AvScene* s) { s->getCharacter("c")->setName("e"); },
       {"evaluate a", "brain a", "evaluate b", "brain b", "evaluate c", "brain e", "evaluate d",
        "brain d"},
       {"evaluate a", "brain a", "evaluate b", "brain b", "evaluate c", "brain e", "evaluate d",
        "brain d"}},
      {"rename itself", [](AvScene* s) { s->getCharacter("a")->setName("z"); },
       {"evaluate a", "brain z", "evaluate b", "brain b", "evaluate c", "brain c", "evaluate d",
        "brain d"},
       {"evaluate a", "brain z", "evaluate b", "brain b", "evaluate c", "brain c", "evaluate d",
        "brain d"}},
      {"add a character",
       [](AvScene* s) {
         // n joins the end of the list while a is being processed, so the walk still reaches it in
         // this frame and runs both its tree and its brain.
         AvCharacter* added = s->createCharacter("n", "");
         added->ct_tree_root()->addController(new TraceController("n"),
                                              MeControllerTreeRoot::kAppend);
         added->setMiniBrain(std::make_unique<NameBrain>());
       },
       {"evaluate a", "brain a", "evaluate b", "brain b", "evaluate c", "brain c", "evaluate d",
        "brain d", "evaluate n", "brain n"},
       {"evaluate a", "brain a", "evaluate b", "brain b", "evaluate c", "brain c", "evaluate d",
        "brain d", "evaluate n", "brain n"}},
      {"take a later character's name for a plain pawn",
       [](AvScene* s) {
         // The rename comes first to free the name c for the pawn. That pawn has no tracing
         // controller and no brain, so it adds no lines.
         s->getCharacter("c")->setName("e");
         s->createPawn("c");
       },
       {"evaluate a", "brain a", "evaluate b", "brain b", "evaluate c", "brain e", "evaluate d",
        "brain d"},
       {"evaluate a", "brain a", "evaluate b", "brain b", "evaluate c", "brain e", "evaluate d",
        "brain d"}},
      {"take a later character's skeleton away",
       [](AvScene* s) { s->getCharacter("c")->init(nullptr); },
       {"evaluate a", "brain a", "evaluate b", "brain b", "evaluate c", "brain c", "evaluate d",
        "brain d"},
       {"evaluate a", "brain a", "evaluate b", "brain b", "evaluate c", "brain c", "evaluate d",
        "brain d"}},
  };
  // Runs on across the rows so that time keeps moving forward: the first row steps at 1 and 2, the
  // second at 3 and 4.
  double time = 0.0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const char* name : {"a", "b", "c", "d"}) {
      AvCharacter* character = scene->createCharacter(name, "");
      ASSERT_NE(character, nullptr);
      character->setMiniBrain(std::make_unique<NameBrain>());
      if (name[0] == 'a') {
        // The action sits in the controller of a, the first character evaluated, so b, c and d are
        // still ahead when it runs. row can be captured by reference because rows outlives the
        // step that calls the action.
        character->ct_tree_root()->addController(
            new ActionController("a", [this, &row] { row.action(scene); }),
            MeControllerTreeRoot::kAppend);
      } else {
        addTrace(character, name);
      }
    }
    g_trace.clear();
    step(time += 1.0);
    EXPECT_EQ(g_trace, row.frame);
    g_trace.clear();
    step(time += 1.0);
    EXPECT_EQ(g_trace, row.next);
    scene->removeAllCharacters();
    scene->removeAllPawns();
  }
}

// The service and the script are registered and enabled, yet leave no lines: a remote frame runs
// the debugger's client hook and the pawn's tree without their passes.
TEST_F(SceneUpdateTest, RemoteModeOnlyMirrorsAndTakesTheSkeletonIntoTheBuffer) {
  scene->getServiceManager()->addService(&steering);
  scene->addScript("a", &scriptA);
  TraceDebugger debugger;
  scene->setRemoteDebugger(&debugger);
  AvPawn* pawn = scene->createPawn("p");
  pawn->setSkeleton(makeTestSkeleton());
  addTrace(pawn, "p");
  scene->setRemoteMode(true);

  SkJoint* hips = pawn->getSkeleton()->search_joint("hips");
  // Written straight into the joint, with no controller setting it. Finding 42 in the buffer after
  // the step shows that the frame read the skeleton into the tree's data.
  hips->pos()->value(0, 42.0f);
  step(1.0);
  EXPECT_EQ(g_trace, (Names{"debugger client", "evaluate p"}));
  MeControllerTreeRoot* root = pawn->ct_tree_root();
  // search gives a channel number, and buffer_index turns it into a position in the buffer. The
  // assert keeps a negative number, meaning no such channel, from being used for the lookup.
  const int channel = root->channels().search("hips", SkChannel::XPos);
  ASSERT_GE(channel, 0);
  EXPECT_EQ(root->getFrameData().buffer()[root->buffer_index(channel)], 42.0f);
  EXPECT_EQ(hips->pos()->value(0), 42.0f);
}

// A pawn's tree plays a scheduled curve into its skeleton, frame by frame, beside its world
// offset.
TEST_F(SceneUpdateTest, ScheduledCurveAnimatesTheJointAndTheWorldOffsetMoves) {
  AvCharacter* character = scene->createCharacter("c", "");
  character->setSkeleton(makeTestSkeleton());
  auto* scheduler = new MeCtScheduler2;
  scheduler->stays_active(true);
  character->ct_tree_root()->addController(scheduler, MeControllerTreeRoot::kAppend);
  SkChannelArray channels;
  channels.add("head", SkChannel::XRot);
  auto* curve = new MeCtCurveWriter;
  ASSERT_TRUE(curve->init(nullptr, channels));
  // Two keys, value 0 at time 0 and value 1 at time 2, rise by 0.5 a second, so the frame at 0.5
  // expects 0.25 and the one at 1.5 expects 0.75.
  curve->curve(0).insert(0.0, 0.0);
  curve->curve(0).insert(2.0, 1.0);
  // The track's interval is the curve's two seconds, so the curve plays at scene speed.
  scheduler->schedule(curve, 0.0, 2.0, 0.0f, 0.0f);

  character->setPosition(GmVec(5.0f, 0.0f, -5.0f));
  const SkJoint* head = character->getSkeleton()->search_joint("head");
  struct Row {
    double time;
    float angle;
  };
  for (const Row& row : std::vector<Row>{{0.0, 0.0f}, {0.5, 0.25f}, {1.0, 0.5f}, {1.5, 0.75f}}) {
    SCOPED_TRACE(row.time);
    step(row.time);
    EXPECT_NEAR(head->euler()->angle(0), row.angle, 1e-5);
    EXPECT_FLOAT_EQ(character->get_world_offset_joint()->pos()->value(0), 5.0f);
    EXPECT_FLOAT_EQ(character->get_world_offset_joint()->pos()->value(2), -5.0f);
    // The frame's late hook mirrors the world offset into the placement attributes.
    EXPECT_DOUBLE_EQ(character->getDoubleAttribute("posX"), 5.0);
  }
}

TEST_F(SceneUpdateTest, CharactersStreamAndAFailingEntryDropsEveryEntry) {
  FakeStreamer streamer;
  scene->setSkeletonStreamer(&streamer);
  AvCharacter* first = scene->createCharacter("first", "");
  // Without a streamer in place second gets no entry, while first registered as it was created.
  // The move below sends nothing by itself: its 7 goes out with the next step.
  scene->setSkeletonStreamer(nullptr);
  AvCharacter* second = scene->createCharacter("second", "");
  scene->setSkeletonStreamer(&streamer);
  first->setPosition(GmVec(7.0f, 0.0f, 0.0f));
  EXPECT_EQ(streamer.calls, Names{"create first"});

  streamer.calls.clear();
  step(1.0);
  // The second character, created without streaming, registers once the client is open.
  EXPECT_EQ(streamer.calls, (Names{"send first", "pos first 7", "create second"}));

  streamer.calls.clear();
  // Only first fails, and the pass does not stop there: second is still sent, and then both
  // entries are deleted and the client is closed.
  streamer.errors["first"] = 4;
  step(2.0);
  EXPECT_EQ(streamer.calls, (Names{"send first", "pos first 7", "send second", "pos second 0",
                                   "delete first", "delete second", "close"}));
  EXPECT_EQ(first->getStreamEntry(), nullptr);
  EXPECT_EQ(second->getStreamEntry(), nullptr);

  // With the client closed nobody registers again.
  streamer.calls.clear();
  step(3.0);
  EXPECT_TRUE(streamer.calls.empty());
  // The streamer is a local, so the characters go while it still exists, and the scene drops its
  // address before it is destroyed.
  scene->removeAllCharacters();
  scene->setSkeletonStreamer(nullptr);
}

TEST_F(SceneUpdateTest, AFailingPlainPawnEntryKeepsLaterCharactersFromRegistering) {
  FakeStreamer streamer;
  scene->setSkeletonStreamer(&streamer);
  AvPawn* pawn = scene->createPawn("prop");
  pawn->setStreamEntry(streamer.createActor("prop", "", false));
  streamer.errors["prop"] = 5;
  // As in the test above, late is created without a streamer, so it could register only during the
  // step.
  scene->setSkeletonStreamer(nullptr);
  scene->createCharacter("late", "");
  scene->setSkeletonStreamer(&streamer);

  streamer.calls.clear();
  listener.lines.clear();
  // No "create late" appears: the failing prop closes the client before a later character can
  // register, whereas second in the test above was taken in.
  step(1.0);
  // Closed once the client streams nobody, and again with the end-of-pass drop.
  EXPECT_EQ(streamer.calls, (Names{"delete prop", "close", "close"}));
  EXPECT_TRUE(listener.logged("Rigcast cannot connect to server. Removing pawn prop"));
  EXPECT_EQ(pawn->getStreamEntry(), nullptr);
  scene->removeAllCharacters();
  scene->removeAllPawns();
  scene->setSkeletonStreamer(nullptr);
}

}  // namespace
