/*
 * Runs the event commands as text lines through the command manager, then checks their effects on
 * the scene's event manager and on the events held by motions. Two separate stores are involved.
 * Handlers tie an event name to an action line that runs when the event is triggered, and the
 * actions here use rec so that recordedTexts() shows what ran. Motion events are timed entries
 * inside one motion, which the add, remove, enable and disable commands edit by motion name or
 * with "*". Refused lines must answer -1 and leave both stores as they were.
 */
#include "commands/av_event_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "av_motion_command_fixture.h"
#include "scene/av_basic_handler.h"
#include "scene/av_event_manager.h"
#include "skeleton/av_motion_event.h"

namespace {

using EventCommandsTest = AvMotionCommandTest;

TEST_F(EventCommandsTest, RegisteredActionsRunWhenTheirEventIsTriggered) {
  // Triggering an event that has no handler is not an error, so a sender need not know whether
  // anybody registered for it.
  EXPECT_EQ(manager->execute("triggerevent nobody listens"), 0);
  // The handler keeps its action with $1 unfilled and fills it at each trigger. The quoted "brad
  // and rachel" comes in as one parameter, giving the record "first brad and rachel".
  EXPECT_EQ(manager->execute("registerevent greet \"rec first $1\""), 0);
  EXPECT_EQ(manager->execute("triggerevent greet \"brad and rachel\""), 0);
  // A second registration replaces the first handler.
  EXPECT_EQ(manager->execute("registerevent greet \"rec second $1\""), 0);
  EXPECT_EQ(manager->execute("triggerevent greet x"), 0);
  // Two registrations under one name count once, because handlers are kept per event name.
  EXPECT_EQ(scene->getEventManager()->getNumEventHandlers(), 1);
  EXPECT_EQ(manager->execute("unregisterevent greet"), 0);
  EXPECT_EQ(manager->execute("triggerevent greet y"), 0);
  // The missing y shows that unregistering took effect, since the trigger answers 0 either way.
  EXPECT_EQ(recordedTexts(), (std::vector<std::string>{"first brad and rachel", "second x"}));
  EXPECT_EQ(scene->getEventManager()->getNumEventHandlers(), 0);
}

TEST_F(EventCommandsTest, AnActionMayReplaceOrRemoveItsOwnHandler) {
  // The running handler is let go by its own action; the sanitizer run checks it is not used
  // after it is freed.
  EXPECT_EQ(manager->execute("registerevent a \"unregisterevent a\""), 0);
  // The action takes away the handler it is running from, so the action text must stay usable
  // until the command has finished.
  EXPECT_EQ(manager->execute("triggerevent a"), 0);
  EXPECT_EQ(scene->getEventManager()->getEventHandler("a"), nullptr);
  EXPECT_EQ(manager->execute("registerevent b \"registerevent b rec\""), 0);
  // This trigger only swaps the handler for a plain rec and records nothing itself. The next one
  // runs that rec, and as the new action has no $1, the parameter p is not passed on and a single
  // empty text is recorded.
  EXPECT_EQ(manager->execute("triggerevent b"), 0);
  EXPECT_EQ(manager->execute("triggerevent b p"), 0);
  EXPECT_EQ(recordedTexts(), (std::vector<std::string>{""}));
}

TEST_F(EventCommandsTest, HelpPrintsEachUsage) {
  const std::pair<const char*, const char*> cases[] = {
      {"triggerevent help", "Use: triggerevent <event> <parameters>"},
      {"registerevent help", "Use: registerevent <eventtype> <action>"},
      {"unregisterevent help", "Use: unregisterevent <eventtype>"},
      {"addevent help", "Use: addevent <motion> <time> <event> <parameters> [once]"},
      {"removeevent help", "Use: removeevent <motion|*>"},
      {"enableevents help", "Use: enableevents <motion|*>"},
      {"disableevents help", "Use: disableevents <motion|*>"},
  };
  for (const auto& c : cases) {
    // Clearing the log first ties each usage text to its own command rather than to an earlier
    // case.
    log->lines.clear();
    EXPECT_EQ(manager->execute(c.first), 0) << c.first;
    EXPECT_TRUE(logged(c.second)) << c.first;
  }
  // The word help was taken as a request and not as an event name, so no handler came from
  // "registerevent help".
  EXPECT_EQ(scene->getEventManager()->getNumEventHandlers(), 0);
}

TEST_F(EventCommandsTest, AddEventStoresSortedEventsAndRefusesBadWords) {
  AvMotion* walk = addMotion("walk");
  // The rows share one motion and run in order. Only the first two add an event; the others fail
  // on the option word, the time or the motion name. A time must be a number as a whole, so "0.1x"
  // is refused rather than read as 0.1.
  expectCommands({
      {"addevent walk 0.5 footstep left once", 0, "Event 'footstep/left' added to motion 'walk'"},
      {"addevent walk 0.25 footstep \"right foot\"", 0, "Event 'footstep/right foot' added"},
      {"addevent walk 0.1 footstep left twice", -1,
       "Event option 'twice' was not understood, expected 'once'. No event type 'footstep' with "
       "parameters 'left' added for motion walk at time"},
      {"addevent walk 0.1x footstep left", -1, "Event time '0.1x' is not a number"},
      {"addevent walk", -1, "Event time '' is not a number"},
      {"addevent run 0.1 footstep left", -1, "Motion run not found, no event added."},
  });
  // The list is ordered by time, not by insertion: 0.25 was added second but comes first. The size
  // is asserted before the indexing below, which would otherwise read past the end.
  const std::vector<AvMotionEvent*>& events = walk->getMotionEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_FLOAT_EQ(float(events[0]->getTime()), 0.25f);
  EXPECT_EQ(events[0]->getParameters(), "right foot");
  EXPECT_FALSE(events[0]->getIsOnceOnly());
  EXPECT_FLOAT_EQ(float(events[1]->getTime()), 0.5f);
  EXPECT_EQ(events[1]->getType(), "footstep");
  EXPECT_TRUE(events[1]->getIsOnceOnly());
  EXPECT_TRUE(events[1]->isEnabled());
}

TEST_F(EventCommandsTest, EventsOfOneOrEveryMotionAreDisabledEnabledAndRemoved) {
  // "*" names every motion only when there is one.
  EXPECT_EQ(manager->execute("removeevent *"), -1);
  EXPECT_TRUE(logged("Motion * not found, no events removed."));

  // Walk gets two events, run one and idle none. Idle still counts as a motion, hence "3 motion
  // events in 3 motions" below.
  AvMotion* walk = addMotion("walk");
  AvMotion* run = addMotion("run");
  addMotion("idle");
  for (const char* line : {"addevent walk 0.1 a x", "addevent walk 0.2 b y", "addevent run 0 c z"})
    ASSERT_EQ(manager->execute(line), 0);

  // Each event of walk then run as 1 (enabled) or 0 (disabled); "-" once there is none.
  const auto states = [&] {
    std::string text;
    for (AvMotion* m : {walk, run}) {
      for (AvMotionEvent* e : m->getMotionEvents()) text += e->isEnabled() ? '1' : '0';
      // Each motion ends with a space, so walk disabled and run emptied reads "00 - ". The
      // expected strings need that trailing space too.
      text += m->getMotionEvents().empty() ? "- " : " ";
    }
    return text;
  };
  struct Step {
    const char* line;
    int result;
    const char* logs;
    const char* statesAfter;
  };
  // Each step starts from the state the previous one left, so the order matters. The refused jog
  // lines and the removal from the eventless idle keep "00 1 ". By the last step run has lost its
  // event, which is why "*" removes 2 and not 3.
  const Step steps[] = {
      {"disableevents walk", 0, "2 motion events have been disabled from motion walk.", "00 1 "},
      {"enableevents *", 0, "3 motion events in 3 motions have been enabled.", "11 1 "},
      {"disableevents *", 0, "3 motion events in 3 motions have been disabled.", "00 0 "},
      {"enableevents run", 0, "1 motion events have been enabled from motion run.", "00 1 "},
      {"enableevents jog", -1, "Motion jog not found, no events enabled.", "00 1 "},
      {"disableevents jog", -1, "Motion jog not found, no events disabled.", "00 1 "},
      {"removeevent jog", -1, "Motion jog not found, no events removed.", "00 1 "},
      {"removeevent idle", 0, "0 motion events removed from motion idle.", "00 1 "},
      {"removeevent run", 0, "1 motion events removed from motion run.", "00 - "},
      {"removeevent *", 0, "2 motion events in 3 motions have been removed.", "- - "},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    log->lines.clear();
    EXPECT_EQ(manager->execute(step.line), step.result);
    EXPECT_TRUE(logged(step.logs));
    EXPECT_EQ(states(), step.statesAfter);
  }
  EXPECT_TRUE(walk->getMotionEvents().empty());
  EXPECT_TRUE(run->getMotionEvents().empty());
}

}  // namespace
