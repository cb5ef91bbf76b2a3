/*
 * Checks how events are routed by type to handlers, who owns those handlers, and how the basic
 * handler turns an event into a command. An event made by the manager stays with the caller;
 * handling it looks up the handler registered for its type and runs that handler's action.
 * Handlers that are added are only borrowed and must outlive their registration, while adopted
 * ones are deleted by the manager. The basic handler puts the event's parameters into its action
 * text and passes the result to the scene's command manager, which the scene tests replace with a
 * recorder.
 */
#include "scene/av_event_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scene/av_basic_handler.h"
#include "scene/av_command_processor.h"
#include "scene/av_event_handler.h"
#include "scene_test_support.h"
#include "skeleton/av_event.h"
#include "skeleton/av_motion_event.h"

namespace {

class RecordingHandler : public AvEventHandler {
 public:
  void executeAction(AvEvent* event) override { seen.push_back(event->getParameters()); }
  std::vector<std::string> seen;
};

TEST(AvEventManagerTest, EventsReachTheHandlerOfTheirType) {
  AvEventManager manager;
  RecordingHandler reach, locomotion;
  manager.addEventHandler("reach", &reach);
  manager.addEventHandler("locomotion", &locomotion);
  std::unique_ptr<AvEvent> event(manager.createEvent("reach", "brad grab"));
  manager.handleEvent(event.get(), 0.0);
  std::unique_ptr<AvEvent> unhandled(manager.createEvent("bmlstatus", "x"));
  manager.handleEvent(unhandled.get(), 0.0);  // ignored, not deleted
  EXPECT_EQ(unhandled->getType(), "bmlstatus");
  EXPECT_EQ(reach.seen, (std::vector<std::string>{"brad grab"}));
  EXPECT_TRUE(locomotion.seen.empty());
}

TEST(AvEventManagerTest, ReplacingAndRemovingDeleteNothing) {
  AvEventManager manager;
  RecordingHandler first, second;
  manager.addEventHandler("reach", &first);
  manager.addEventHandler("reach", &second);
  // A second handler for the same type takes the place of the first, so the count stays at one.
  EXPECT_EQ(manager.getNumEventHandlers(), 1);
  EXPECT_EQ(manager.getEventHandler("reach"), &second);
  manager.removeEventHandler("reach");
  // Removing a type that was never registered has no effect.
  manager.removeEventHandler("never");
  EXPECT_EQ(manager.getEventHandler("reach"), nullptr);
  // Both handlers are still alive and usable.
  std::unique_ptr<AvEvent> event(manager.createEvent("t", "p"));
  first.executeAction(event.get());
  EXPECT_EQ(first.seen.size(), 1u);
}

// "Reach" sorts before "reach" because R is 0x52 and r is 0x72, so the index follows neither the
// order of registration nor the alphabet without case. Indices outside 0 and 1 give null.
TEST(AvEventManagerTest, HandlersByIndexFollowByteOrderOfTypes) {
  AvEventManager manager;
  RecordingHandler lower, upper;
  manager.addEventHandler("reach", &lower);
  manager.addEventHandler("Reach", &upper);
  struct Row {
    int index;
    AvEventHandler* expected;
  };
  for (const Row& row : std::vector<Row>{{0, &upper}, {1, &lower}, {2, nullptr}, {-1, nullptr}})
    EXPECT_EQ(manager.getEventHandlerByIndex(row.index), row.expected) << row.index;
}

TEST(AvEventTest, MotionEventDefaultsAndVirtualAccessors) {
  AvMotionEvent event;
  EXPECT_EQ(event.getTime(), 0.0);
  EXPECT_FALSE(event.getIsOnceOnly());
  EXPECT_TRUE(event.isEnabled());
  EXPECT_EQ(event.getMotionName(), "");
  AvEvent& base = event;
  base.setType("reach");
  base.setParameters("a b");
  EXPECT_EQ(base.getType(), "reach");
  EXPECT_EQ(base.getParameters(), "a b");
  // Deleting through the base destroys the whole motion event.
  std::unique_ptr<AvEvent> owned(new AvMotionEvent);
  owned.reset();
}

TEST(AvBasicHandlerTest, DollarOneIsReplacedEverywhereWithoutRescanning) {
  struct Row {
    const char* action;
    const char* parameters;
    const char* expected;
  };
  // Inserted text is not searched again, so parameters of "$1" end up literally in the result. In
  // "$$11" the first dollar is followed by another dollar and stays; then $1 becomes a and the
  // last 1 is plain text, giving "$a1". A lone dollar at the end is kept.
  const std::vector<Row> rows = {
      {"char $1 prune", "brad", "char brad prune"},
      {"$1 and $1", "x", "x and x"},
      {"no placeholder", "brad", "no placeholder"},
      {"say $1.", "", "say ."},
      {"nested $1", "$1", "nested $1"},
      {"$$11", "a", "$a1"},
      {"$", "a", "$"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(AvBasicHandler::expandAction(row.action, row.parameters), row.expected) << row.action;
}

// Points to the recorder of the current scene. The extension's first callback sets it and the
// second deletes the recorder and resets it, so it is null outside that span.
CommandRecorder* g_recorder = nullptr;

class BasicHandlerSceneTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The extension owns the recorder: the scene is only given the pointer, and the second
    // callback deletes it.
    ASSERT_TRUE(AvScene::registerExtension(
        "test.recorder", AvSceneSlot::CommandManager,
        [](AvScene& scene) {
          g_recorder = new CommandRecorder;
          scene.setCommandManager(nullptr, g_recorder);
        },
        [](AvScene&) {
          delete g_recorder;
          g_recorder = nullptr;
        }));
  }
  void TearDown() override {
    // The base class goes first, so that the extension is still registered while the fixture is
    // taken down.
    SceneTest::TearDown();
    AvScene::unregisterExtension("test.recorder");
  }
};

TEST_F(BasicHandlerSceneTest, RunsTheExpandedActionAsOneCommand) {
  AvScene* scene = AvScene::getScene();
  AvBasicHandler handler;
  handler.setAction("char $1 prune");
  scene->getEventManager()->addEventHandler("reach", &handler);
  std::unique_ptr<AvEvent> event(scene->getEventManager()->createEvent("reach", "brad"));
  scene->getEventManager()->handleEvent(event.get(), 1.0);
  ASSERT_NE(g_recorder, nullptr);
  EXPECT_EQ(g_recorder->commands, (std::vector<std::string>{"char brad prune"}));
  EXPECT_EQ(scene->getEventHandlerNames(), (std::vector<std::string>{"reach"}));
  // The handler is a local that was only borrowed, so it has to leave the manager before this
  // function returns.
  scene->getEventManager()->removeEventHandler("reach");
}

TEST_F(BasicHandlerSceneTest, RefusesParametersWithLineBreaksOrControlCharacters) {
  listenedScene();
  AvBasicHandler handler;
  handler.setAction("char $1 prune");
  // Each string would otherwise reach the command line intact; besides the line breaks they hold a
  // tab, an escape and DEL, 0x7f, which lies above the usual control range.
  for (const char* bad : {"brad\nquit", "brad\r", "a\tb", "x\x1b[2J", "del\x7f"}) {
    log.lines.clear();
    AvEvent event("reach", bad);
    handler.executeAction(&event);
    EXPECT_TRUE(log.saw("line break or control character")) << bad;
  }
  EXPECT_TRUE(g_recorder->commands.empty());
  // Text outside ASCII is not a control character.
  AvEvent accented("reach", "Jos\xc3\xa9");
  // The bytes 0xc3 and 0xa9 are negative where char is signed, so a plain comparison with 0x20
  // would wrongly refuse them.
  handler.executeAction(&accented);
  EXPECT_EQ(g_recorder->commands, (std::vector<std::string>{"char Jos\xc3\xa9 prune"}));
}

// Uses the plain scene fixture, which does not register the recorder, so there is nobody to take
// the command and the handler logs instead.
TEST_F(SceneTest, BasicHandlerWithoutCommandManagerLogs) {
  listenedScene();
  AvBasicHandler handler;
  handler.setAction("echo $1");
  AvEvent event("t", "p");
  handler.executeAction(&event);
  EXPECT_TRUE(log.saw("No command manager"));
}

}  // namespace

namespace {

// Lives in the test rather than in the objects, so it can be read after they are deleted.
struct DestructionFlags {
  bool handler = false;
  bool event = false;
};

class FlaggedHandler : public AvBasicHandler {
 public:
  explicit FlaggedHandler(DestructionFlags* flags) : _flags(flags) {}
  ~FlaggedHandler() override { _flags->handler = true; }

 private:
  DestructionFlags* _flags;
};

class FlaggedEvent : public AvMotionEvent {
 public:
  explicit FlaggedEvent(DestructionFlags* flags) : _flags(flags) {}
  ~FlaggedEvent() override { _flags->event = true; }

 private:
  DestructionFlags* _flags;
};

TEST(AvEventTest, HandlersAndEventsDeletedThroughTheirBaseAreDestroyedCompletely) {
  DestructionFlags flags;
  AvEventHandler* handler = new FlaggedHandler(&flags);
  AvEvent* event = new FlaggedEvent(&flags);
  delete handler;
  delete event;
  EXPECT_TRUE(flags.handler);
  EXPECT_TRUE(flags.event);
}

}  // namespace

namespace {

// Counts its deletions and, when told to, replaces itself from inside its own action.
class SelfReplacingHandler : public AvEventHandler {
 public:
  SelfReplacingHandler(AvEventManager* manager, int* deletions, bool replaceItself)
      : _manager(manager), _deletions(deletions), _replaceItself(replaceItself) {}
  // The counter is shared by every instance of a test, replacements included.
  ~SelfReplacingHandler() override { ++*_deletions; }
  void executeAction(AvEvent* event) override {
    if (_replaceItself) {
      // The replacement is created with replaceItself false, so a later event does not start
      // another round.
      _manager->adoptEventHandler(event->getType(),
                                  new SelfReplacingHandler(_manager, _deletions, false));
      // Still alive after its replacement: ASan would report this read otherwise.
      seenAfterReplacement = _replaceItself;
    }
  }
  bool seenAfterReplacement = false;

 private:
  AvEventManager* _manager;
  int* _deletions;
  bool _replaceItself;
};

TEST(AvEventManagerTest, AdoptedHandlersAreDeletedWhenReplacedRemovedOrWithTheManager) {
  int deletions = 0;
  {
    AvEventManager manager;
    manager.adoptEventHandler("a", new SelfReplacingHandler(&manager, &deletions, false));
    manager.adoptEventHandler("a", new SelfReplacingHandler(&manager, &deletions, false));
    EXPECT_EQ(deletions, 1);
    // A plain handler replacing an adopted one also lets it go, and is not deleted itself.
    RecordingHandler plain;
    manager.addEventHandler("a", &plain);
    EXPECT_EQ(deletions, 2);
    manager.adoptEventHandler("b", new SelfReplacingHandler(&manager, &deletions, false));
    manager.removeEventHandler("b");
    EXPECT_EQ(deletions, 3);
    manager.adoptEventHandler("c", new SelfReplacingHandler(&manager, &deletions, false));
    // The plain handler is declared after the manager and so is destroyed before it; removing it
    // here keeps the manager from holding a dead pointer. It is not adopted, so the count stays at
    // 3.
    manager.removeEventHandler("a");
  }
  // The fourth deletion is "c", which was still registered when the manager went out of scope.
  EXPECT_EQ(deletions, 4);
}

TEST(AvEventManagerTest, AHandlerReplacingItselfIsDeletedOnlyAfterItsDispatch) {
  // Declared before the manager, so it still exists when the manager's destructor deletes the last
  // handler and counts it.
  int deletions = 0;
  AvEventManager manager;
  auto* first = new SelfReplacingHandler(&manager, &deletions, true);
  manager.adoptEventHandler("t", first);
  AvEvent event("t", "");
  manager.handleEvent(&event, 0.0);
  EXPECT_EQ(deletions, 1);
  // Only the address of the deleted handler is compared. The replacement was allocated while the
  // first was still alive, so the two addresses cannot coincide.
  EXPECT_NE(manager.getEventHandler("t"), first);
  manager.handleEvent(&event, 0.0);
  // The second event ran the replacement, which stays registered, so nothing more was deleted.
  EXPECT_EQ(deletions, 1);
}

}  // namespace
