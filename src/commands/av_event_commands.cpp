/*
 * Runs the text commands that raise scene events, tie actions to event types and edit the events
 * stored on motions. Each command takes its words from the argument buffer in order and answers
 * "help" with a usage line before it touches the scene. It then fetches the event manager or the
 * asset manager and gives up with -1 when there is none. Removing, enabling and disabling share
 * one routine, editMotionEvents, steered by a constant record of message texts and a function
 * pointer. The words take effect once registerEventCommands has entered them in a manager.
 */
#include "commands/av_event_commands.h"

#include <string>
#include <vector>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "commands/gm_arg_number.h"
#include "gm/kcom_log.h"
#include "scene/av_basic_handler.h"
#include "scene/av_event_manager.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_event.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_motion_event.h"

namespace {

// Logs and gives null when either the scene or its event manager is missing, so a caller only has
// to return -1; command is the word that opens the log line.
AvEventManager* sceneEventManager(const char* command) {
  AvScene* scene = AvScene::getScene();
  AvEventManager* events = scene ? scene->getEventManager() : nullptr;
  if (!events) LOG("%s ERR: the scene has no event manager.", command);
  return events;
}

AvAssetManager* sceneAssets(const char* command) {
  AvScene* scene = AvScene::getScene();
  AvAssetManager* assets = scene ? scene->getAssetManager() : nullptr;
  if (!assets) LOG("%s ERR: the scene has no asset manager.", command);
  return assets;
}

// One of the three edits "removeevent", "enableevents" and "disableevents" make to every event
// of a motion; apply returns the number of events the motion had.
struct MotionEventsEdit {
  const char* command;
  // Completes both "have been %s." for all motions and "no events %s." for an unknown motion, so
  // it has to be a bare participle.
  const char* done;           // "removed": what happened to the events
  // Stands between the count and "from motion", as in "3 motion events have been enabled from
  // motion walk."
  const char* doneOneMotion;  // the same in the one-motion report
  int (*apply)(AvMotion& motion);
};

int removeAll(AvMotion& motion) { return motion.removeMotionEvents(); }

// The count includes events that already had the wanted state: a motion with 4 events, 3 of them
// enabled, still gives 4.
int setEnabled(AvMotion& motion, bool enabled) {
  const std::vector<AvMotionEvent*>& events = motion.getMotionEvents();
  for (AvMotionEvent* event : events) event->setEnabled(enabled);
  return static_cast<int>(events.size());
}

int enableAll(AvMotion& motion) { return setEnabled(motion, true); }
int disableAll(AvMotion& motion) { return setEnabled(motion, false); }

const MotionEventsEdit kRemove = {"removeevent", "removed", "removed", removeAll};
const MotionEventsEdit kEnable = {"enableevents", "enabled", "have been enabled", enableAll};
const MotionEventsEdit kDisable = {"disableevents", "disabled", "have been disabled",
                                   disableAll};

// Edits one motion or, for "*", all registered ones. As "help" is tested first, a motion of that
// name cannot be addressed.
int editMotionEvents(gmArgBuffer& args, const MotionEventsEdit& edit) {
  const std::string name = args.read_token();
  if (name == "help") {
    LOG("Use: %s <motion|*>", edit.command);
    return 0;
  }
  AvAssetManager* assets = sceneAssets(edit.command);
  if (!assets) return -1;
  // "*" names every motion only while there are motions; otherwise it is looked up like a name.
  if (name == "*" && assets->getNumMotions() > 0) {
    // With three motions holding 2, 0 and 5 events, "removeevent *" reports 7 motion events in 3
    // motions: a motion without events still counts.
    int events = 0;
    int motions = 0;
    for (const std::string& motionName : assets->getMotionNames()) {
      AvMotion* motion = assets->getMotion(motionName);
      // A name with no motion behind it is passed over and stays out of the motion count.
      if (!motion) continue;
      events += edit.apply(*motion);
      motions++;
    }
    LOG("%d motion events in %d motions have been %s.", events, motions, edit.done);
    return 0;
  }
  AvMotion* motion = assets->getMotion(name);
  if (!motion) {
    LOG("Motion %s not found, no events %s.", name.c_str(), edit.done);
    return -1;
  }
  const int count = edit.apply(*motion);
  LOG("%d motion events %s from motion %s.", count, edit.doneOneMotion,
      motion->getName().c_str());
  return 0;
}

}  // namespace

int triggerEventCommand(gmArgBuffer& args, AvCommandManager* manager) {
  const std::string type = args.read_token();
  if (type == "help") {
    LOG("Use: triggerevent <event> <parameters>");
    return 0;
  }
  const std::string parameters = args.read_token();
  AvEventManager* events = sceneEventManager("triggerevent");
  if (!events) return -1;
  // The event lives on the stack and ends with this command, so the pointer given to handleEvent
  // is good only during that call.
  AvEvent event;
  event.setType(type);
  event.setParameters(parameters);
  const double time = AvCommandManager::sceneTimeOf(manager);
  events->handleEvent(&event, time);
  return 0;
}

int registerEventCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string type = args.read_token();
  if (type == "help") {
    LOG("Use: registerevent <eventtype> <action>");
    return 0;
  }
  const std::string action = args.read_token();
  AvEventManager* events = sceneEventManager("registerevent");
  if (!events) return -1;
  // Allocated here and handed over: the command neither uses nor deletes the handler after
  // adoptEventHandler. The type is set on the handler and also passed as the key, which is what
  // "unregisterevent" later removes by.
  auto* handler = new AvBasicHandler;
  handler->setType(type);
  handler->setAction(action);
  events->adoptEventHandler(type, handler);
  return 0;
}

int unregisterEventCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string type = args.read_token();
  if (type == "help") {
    LOG("Use: unregisterevent <eventtype>");
    return 0;
  }
  AvEventManager* events = sceneEventManager("unregisterevent");
  if (!events) return -1;
  events->removeEventHandler(type);
  return 0;
}

int addEventCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string motionName = args.read_token();
  if (motionName == "help") {
    LOG("Use: addevent <motion> <time> <event> <parameters> [once]");
    return 0;
  }
  AvAssetManager* assets = sceneAssets("addevent");
  if (!assets) return -1;
  AvMotion* motion = assets->getMotion(motionName);
  if (!motion) {
    LOG("Motion %s not found, no event added.", motionName.c_str());
    return -1;
  }
  // All four words are read before any is checked, so the messages below can repeat the type and
  // parameters of a refused event.
  const std::string timeWord = args.read_token();
  const std::string type = args.read_token();
  const std::string parameters = args.read_token();
  const std::string option = args.read_token();
  float time = 0.0f;
  if (!gmParseArgFloat(timeWord, time)) {
    LOG("Event time '%s' is not a number. No event type '%s' with parameters '%s' added for "
        "motion %s.",
        timeWord.c_str(), type.c_str(), parameters.c_str(), motionName.c_str());
    return -1;
  }
  // The option may be left out, but any word other than the exact "once" refuses the command, so a
  // misspelling cannot quietly add an event without the once-only flag.
  if (!option.empty() && option != "once") {
    LOG("Event option '%s' was not understood, expected 'once'. No event type '%s' with "
        "parameters '%s' added for motion %s at time %f.",
        option.c_str(), type.c_str(), parameters.c_str(), motionName.c_str(), time);
    return -1;
  }
  // Created only after every check has passed, so no failing path has an event to free.
  auto* event = new AvMotionEvent;
  event->setTime(time);
  event->setIsOnceOnly(option == "once");
  event->setType(type);
  event->setParameters(parameters);
  event->setMotionName(motion->getName());
  motion->addMotionEvent(event);
  LOG("Event '%s/%s' added to motion '%s' at time %f", type.c_str(), parameters.c_str(),
      motionName.c_str(), time);
  return 0;
}

int removeEventsCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  return editMotionEvents(args, kRemove);
}

int enableEventsCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  return editMotionEvents(args, kEnable);
}

int disableEventsCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  return editMotionEvents(args, kDisable);
}

// The words for the three edits also stand in kRemove, kEnable and kDisable, whose usage lines
// print them; a renamed command needs both places changed.
void registerEventCommands(AvCommandManager& manager) {
  manager.insert("triggerevent", triggerEventCommand);
  manager.insert("addevent", addEventCommand);
  manager.insert("removeevent", removeEventsCommand);
  manager.insert("enableevents", enableEventsCommand);
  manager.insert("disableevents", disableEventsCommand);
  manager.insert("registerevent", registerEventCommand);
  manager.insert("unregisterevent", unregisterEventCommand);
}
