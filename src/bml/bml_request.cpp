/*
 * Carries one block of behaviours for one character from named sync points to running sequences
 * and back out again. Registration files the behaviours and their named points, and references
 * such as "g1:start+0.5" become new child points tied to those. Realizing fixes the block start,
 * lets the behaviours schedule themselves, moves all times together where needed, then starts a
 * start sequence, the behaviours and a cleanup sequence, in that order. The running flags and the
 * count of realized behaviours record how far this got, so that a failed start, an interruption or
 * a normal end can undo it. init must run before any of this.
 */
#include "bml/bml_request.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <sstream>

#include "bml/bml_exception.h"
#include "bml/bml_processor.h"
#include "bml/bml_xml_constants.h"
#include "commands/av_command_manager.h"
#include "commands/gm_cmd_seq.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"

namespace BML {

namespace {

// Falls back to time 0 without a scene or a simulation manager, so callers need no check of their
// own.
double sceneTimeOf(AvScene* scene) {
  AvSimulationManager* simulation = scene ? scene->getSimulationManager() : nullptr;
  return simulation ? simulation->getTime() : 0.0;
}

AvCommandManager* commandsOf(AvScene* scene) {
  return scene ? scene->getCommandManager() : nullptr;
}

// A float offset; out of the float range is no offset.
bool readLeadingFloat(const std::string& text, float& value) {
  // The number is read as a double first so that the range check comes before the narrowing; on
  // failure value keeps what it had.
  double read = 0.0;
  if (!readLeadingNumber(text, read) || read < -FLT_MAX || read > FLT_MAX) return false;
  value = float(read);
  return true;
}

std::string timeText(double t) {
  std::ostringstream text;
  gm_classic_numbers(text);
  text << t;
  return text.str();
}

void printSequence(const gmCmdSeq* seq) {
  for (const gmCmdSeq::event_t* e = seq->first(); e; e = e->next)
    std::printf("%f  %s\n", double(e->time), e->cmd);
}

// Looks a sequence up and writes its events, as the print flags ask. lookup_seq also stops an
// active sequence of that name.
void printSequenceNamed(AvCommandManager* commands, const std::string& name) {
  gmCmdSeq* seq = commands ? commands->lookup_seq(name.c_str()) : nullptr;
  if (seq) {
    // The sequence that lookup_seq hands back is deleted here after printing, unlike the active
    // ones that realize prints through getSequence and leaves alone.
    printSequence(seq);
    delete seq;
  } else {
    std::printf("WARNING: Cannot find sequence \"%s\"\n", name.c_str());
  }
}

}  // namespace

// A failed command is only logged, with caller naming the method that asked for the print; without
// a command manager nothing happens.
void BmlRequest::printSchedule(AvCommandManager* commands, const char* caller) const {
  if (!commands) return;
  const std::string command = "print character " + actorId + " schedule";
  if (commands->execute(command.c_str()) != 0)
    LOG("WARNING: BML::BmlRequest::%s(..): msgId=\"%s\": Failed to execute \"%s\" command",
        caller, msgId.c_str(), command.c_str());
}

// Only stores its arguments: the request cannot hold a weak pointer to itself until a shared
// pointer owns it, so init completes the set-up.
BmlRequest::BmlRequest(AvCharacter* actor_, const std::string& actorId_,
                       const std::string& requestId_, const std::string& msgId_,
                       const xercesc::DOMDocument* xmlDocument)
    : actor(actor_), actorId(actorId_), requestId(requestId_), msgId(msgId_), doc(xmlDocument) {}

// A trigger may be held elsewhere for longer than the request, so each one is told to drop its
// reference before the list goes.
BmlRequest::~BmlRequest() {
  for (const TriggerEventPtr& trigger : triggers) trigger->clearRequest();
  start_trigger.reset();
  bml_start.reset();
}

void BmlRequest::init(const std::shared_ptr<BmlRequest>& self) {
  // The self pointer comes first because createTrigger copies it into the trigger made on the next
  // line.
  _self = self;
  start_trigger = createTrigger(SYNC_BML_START ? XmlString(SYNC_BML_START) : XmlString(u"bml:start"));
  bml_start = start_trigger->addSyncPoint();
  // Filing the block start by name lets references such as "bml:start+1" resolve through the same
  // map as the points of behaviours.
  syncPointsByName[start_trigger->name()] = bml_start;
}

// The trigger needs a weak pointer to itself to hand to its points. Those points hold it weakly as
// well, so the entry in triggers is what keeps it alive for them.
TriggerEventPtr BmlRequest::createTrigger(const XmlString& name) {
  auto trigger = std::make_shared<TriggerEvent>(name, _self);
  trigger->setSelf(trigger);
  triggers.push_back(trigger);
  return trigger;
}

std::string BmlRequest::buildUniqueId(const std::string& tagName, const std::string& elementId,
                                      int ordinal) const {
  // Built in place: the chain of sums would allocate at nearly every step.
  char number[16];
  // An int takes at most 11 characters with its sign, so 16 hold it with the terminator. Actor
  // "brad", message "m1", ordinal 2, tag "gaze" and id "g" give BML_brad_m1_#2_<gaze>_"g".
  const int digits = std::snprintf(number, sizeof number, "%d", ordinal);
  std::string id;
  id.reserve(16 + actorId.size() + msgId.size() + size_t(digits) + tagName.size() +
             elementId.size());
  id.append("BML_").append(actorId).append("_").append(msgId).append("_#");
  id.append(number, size_t(digits)).append("_<").append(tagName).append(">");
  if (!elementId.empty()) id.append("_\"").append(elementId).append("\"");
  return id;
}

// The duplicate check precedes every change, so a refused behaviour leaves the block as it was. An
// empty id is accepted any number of times, but such a behaviour gets no entry by id and its
// points no full names.
bool BmlRequest::registerBehavior(const XmlString& id, const BehaviorRequestPtr& behavior) {
  if (!id.empty() && behaviorsById.count(id)) {
    LOG("ERROR: BmlRequest::registerBehavior(..): BehaviorRequest id \"%s\" is already in use!",
        toNarrow(id).c_str());
    return false;
  }
  // A new behaviour can widen the block, so the cached span is dropped and getSpan works it out
  // again.
  _span = BehaviorSpan();
  behaviors.push_back(behavior);
  if (!id.empty()) {
    behaviorsById[id] = behavior;
    // In the order of their names, as a name that composes to another's full name loses.
    std::vector<const NamedSyncPoint*> entries;
    entries.reserve(behavior->getSyncPoints().size());
    for (const NamedSyncPoint& entry : behavior->getSyncPoints()) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const NamedSyncPoint* a, const NamedSyncPoint* b) { return a->name < b->name; });
    for (const NamedSyncPoint* entry : entries) {
      XmlString fullName = composeSyncPointName(id, entry->name);
      if (fullName.empty()) continue;
      // A name already in the map keeps its first point. The clash is logged, yet the behaviour
      // stays registered and the result is still true.
      const SyncPointPtr& sync = entry->sync;
      // The name moves into the map; a refused one stays for the log.
      if (!syncPointsByName.try_emplace(std::move(fullName), sync).second) {
        LOG("ERROR: BmlRequest::registerBehavior(..): Failed to insert BehaviorRequest SyncPoint "
            "\"%s\".",
            toNarrow(fullName).c_str());
      }
    }
  }
  return true;
}

// A valid reference yields a new point whose parent is the named one, not the named point itself,
// so the caller can place its own offset without moving the original.
SyncPointPtr BmlRequest::getSyncPoint(const XmlString& reference) {
  const std::string text = toNarrow(reference);
  const size_t plus = text.rfind('+');
  const size_t minus = text.rfind('-');
  size_t sign = std::string::npos;
  if (plus != std::string::npos) sign = plus;
  // The later of the two signs splits the text: in "g1:start+0.5" it is at index 8, which leaves
  // the name "g1:start" and the offset "+0.5".
  if (minus != std::string::npos && (sign == std::string::npos || minus > sign)) sign = minus;

  const auto childOf = [](const SyncPointPtr& parent, float offset) -> SyncPointPtr {
    // Points hold their trigger weakly, so it can be gone while the point is still in the map; no
    // child can be made then.
    TriggerEventPtr trigger = parent->trigger();
    if (!trigger) {
      LOG("WARNING: parent sync does not have a valid trigger.");
      return nullptr;
    }
    return trigger->addSyncPoint(parent, offset);
  };

  // A colon without a sign means a plain name, which becomes a child with offset 0.
  if (sign == std::string::npos && text.find(':') != std::string::npos) {
    const auto found = syncPointsByName.find(reference);
    if (found == syncPointsByName.end() || !found->second) {
      LOG("WARNING: Unknown sync for notation \"%s\"", text.c_str());
      return nullptr;
    }
    return childOf(found->second, 0.0f);
  }
  // A sign at index 0 belongs to the number itself, so both "2" and "-0.5" count from the block
  // start, giving 2 seconds after it and half a second before it.
  if (sign == std::string::npos || sign == 0) {
    float offset = 0.0f;
    if (!readLeadingFloat(text, offset)) {
      LOG("ERROR: Invalid SyncPoint numeric notation \"%s\".", text.c_str());
      return nullptr;
    }
    return start_trigger->addSyncPoint(bml_start, offset);
  }
  // The sign stays in the offset text, so "-0.5" reads as a negative number and one addition
  // serves both directions.
  const std::string offsetText = text.substr(sign);
  float offset = 0.0f;
  if (!readLeadingFloat(offsetText, offset)) {
    LOG("ERROR: Invalid offset \"%s\" in notation \"%s\"", offsetText.c_str(), text.c_str());
    return nullptr;
  }
  const XmlString name = reference.substr(0, sign);
  const auto found = syncPointsByName.find(name);
  if (found == syncPointsByName.end()) {
    LOG("WARNING: BmlRequest::getSyncPoint: BML offset refers to unknown %s point.  Ignoring...",
        toNarrow(name).c_str());
    return nullptr;
  }
  if (!found->second) {
    LOG("ERROR: Map returned invalid parent for key \"%s\"", toNarrow(name).c_str());
    return nullptr;
  }
  return childOf(found->second, offset);
}

BehaviorSpan BmlRequest::getSpan() {
  // A set start marks the cached span as valid. Behaviours without a start are left out, and if
  // none has one the span stays unset and is worked out again on the next call.
  if (!isTimeSet(_span.start)) {
    for (const BehaviorRequestPtr& behavior : behaviors) {
      const BehaviorSpan span = behavior->getBehaviorSpan();
      if (isTimeSet(span.start)) _span.unionWith(span);
    }
  }
  return _span;
}

double BmlRequest::speechEndTime() const {
  return speech_request ? speech_request->getSyncPoints().standardTime(6) : TIME_UNSET;
}

void BmlRequest::realize(Processor* processor, AvScene* scene) {
  const double now = sceneTimeOf(scene);
  // The block start needs its time before any behaviour is scheduled, since points tied to it take
  // their time from it.
  bml_start->time = now;

  double earliest = DBL_MAX;
  for (const BehaviorRequestPtr& behavior : behaviors) {
    try {
      behavior->schedule(now);
      behavior->getSyncPoints().validate();
    } catch (const SchedulingException& e) {
      // Rethrown with the id of the behaviour, so a caller has one exception type to catch and the
      // message tells which behaviour could not be placed.
      throw RealizingException("BehaviorRequest \"" + behavior->getUniqueId() +
                               "\" SchedulingException: " + e.what());
    }
    const double start = behavior->getSyncPoints().standardTime(0);
    // Unset and negative starts do not count. If no behaviour has a usable start, earliest stays
    // at DBL_MAX and the test below does not move the block.
    if (isTimeSet(start) && start >= 0.0) earliest = std::min(earliest, start);
  }

  // Adds one offset to each set time, which keeps the distances between behaviours. The cached
  // span holds the old times, so it must be dropped here.
  const auto shiftAll = [this](double offset) {
    for (const BehaviorRequestPtr& behavior : behaviors)
      for (NamedSyncPoint& entry : behavior->getSyncPoints())
        if (entry.sync && isTimeSet(entry.sync->time)) entry.sync->time += offset;
    _span = BehaviorSpan();
  };

  // A block that would start in the past (its speech waited for the back-end) is moved so that
  // its earliest behaviour starts now; a hundredth of a second is not worth moving for.
  if (scene && scene->getBoolAttribute("delaySpeechIfNeeded") && earliest < now - 0.01)
    shiftAll(now - earliest);

  AvCharacter* character = scene ? scene->getCharacter(actorId) : nullptr;
  if (character) {
    for (const BehaviorRequestPtr& behavior : behaviors) {
      if (!behavior->isSpeech()) continue;
      // The behaviour's own policy wins over the character's attribute, which is read when the
      // behaviour gives none.
      std::string policy = behavior->utterancePolicy();
      if (policy.empty()) policy = character->getStringAttribute("utterancePolicy");
      if (policy == "none") continue;
      // Another block of this character that speaks; this block itself never counts, whatever
      // the order of their keys.
      const std::string current = processor->otherSpeakingRequest(character, requestId);
      if (current.empty()) continue;
      if (policy == "ignore") {
        // Thrown before any sequence or behaviour of this block has started.
        throw RealizingException(
            "BML block will not be executed since character " + actorId +
            " is already performing an utterance and the 'utterancePolicy' is set to 'ignore', "
            "msgId=\"" +
            msgId + "\"");
      }
      if (policy == "queue") {
        // The block moves by the time the other speech still needs: if that ends at 14 and now is
        // 10, a behaviour at 10.5 goes to 14.5. The loop then stops, so that a second speech
        // cannot move the block again.
        shiftAll(processor->lastOtherSpeechEnd(character, requestId) - now);
        break;
      }
      if (policy == "interrupt") {
        processor->interrupt(scene, character, current, 0.0);
        break;
      }
    }
  }

  // The callback comes after the last shift and before anything starts, so it sees the final
  // times.
  if (processor->getRequestCallback())
    processor->getRequestCallback()(this, processor->getRequestCallbackData());

  const std::shared_ptr<BmlRequest> self = _self.lock();
  const BehaviorSpan span = getSpan();
  // A block without timed behaviours starts and ends at the current time, so its start and end
  // messages are still queued.
  const double start = isTimeSet(span.start) ? span.start : sceneTimeOf(scene);
  const double end = isTimeSet(span.end) ? span.end : sceneTimeOf(scene);
  AvCommandManager* commands = commandsOf(scene);
  if (!commands) throw RealizingException("No command manager to play BmlRequest sequences.");

  const auto insertOrWarn = [this](gmCmdSeq* seq, float time, const std::string& command,
                                   const char* what, const char* ending) {
    // A message that cannot be inserted is logged and the block plays on, whereas a sequence that
    // cannot be started at all ends the realization below.
    if (seq->insert(time, command.c_str()) != 0)
      LOG("WARNING: BML::BmlRequest::realize(..): msgId=\"%s\": Failed to insert %s\"%s\"%s",
          msgId.c_str(), what, command.c_str(), ending);
  };
  // The kind must bring its own trailing space, as the actor follows directly: "blockstart " with
  // actor "brad", message "m1", speech id "s1" and time 12.5 gives "blockstart brad m1:s1 12.5"
  // between the quotes.
  const auto statusEvent = [this](const char* kind, double time) {
    return "avm triggerevent bmlstatus \"" + std::string(kind) + actorId + " " + msgId + ":" +
           localSpeechId + " " + timeText(time) + "\"";
  };
  const auto startSequence = [&](gmCmdSeq* seq, const std::string& name) {
    if (commands->execute_seq(seq, name.c_str()) != 0) {
      // A refused sequence still belongs to this method and is deleted before the throw; after a
      // successful start it is not touched here again.
      delete seq;
      throw RealizingException("Failed to execute BmlRequest sequence \"" + name +
                               "\" (actorId=\"" + actorId + "\", msgId=\"" + msgId + "\")");
    }
  };

  auto* startSeq = new gmCmdSeq();
  startSeq->offset(0.0f);
  insertOrWarn(startSeq, float(start), "send vrAgentBML " + actorId + " " + msgId + " start", "",
               " command.");
  if (processor->getBMLFeedback())
    insertOrWarn(startSeq, float(start), statusEvent("blockstart ", start), "feedback ",
                 " command.");
  start_seq_name = actorId + ":" + msgId + ":seq-start";
  startSequence(startSeq, start_seq_name);
  // Set only once the sequence is running, so abortRealization does not try to stop one that was
  // refused.
  _startSequenceRunning = true;

  gestureRequestProcess();
  speechRequestProcess();

  for (const BehaviorRequestPtr& behavior : behaviors) {
    // Counted before the call, so that a behaviour that throws halfway through is also unscheduled
    // and cleaned up by abortRealization.
    ++_realizedBehaviors;
    behavior->realize(self, scene);
  }

  auto* cleanupSeq = new gmCmdSeq();
  cleanupSeq->offset(0.0f);
  insertOrWarn(cleanupSeq, float(end),
               "send vrAgentBML " + actorId + " " + msgId + " end complete" +
                   (span.persistent ? " persistent" : ""),
               "", " command.");
  if (processor->getBMLFeedback())
    insertOrWarn(cleanupSeq, float(end), statusEvent("blockend ", end), "feedback ",
                 " command.");
  if (processor->get_auto_print_controllers())
    insertOrWarn(cleanupSeq, 0.0f, "print character " + actorId + " schedule", "", " command");
  cleanup_seq_name = actorId + ":" + msgId + ":seq-cleanup";
  startSequence(cleanupSeq, cleanup_seq_name);
  _cleanupSequenceRunning = true;

  if (processor->get_auto_print_sequence()) {
    LOG("DEBUG: BML::BmlRequest::realize(..): Sequence\"%s\":", start_seq_name.c_str());
    if (const gmCmdSeq* seq = commands->getActiveSequences()->getSequence(start_seq_name.c_str()))
      printSequence(seq);
    LOG("DEBUG: BML::BmlRequest::realize(..): Sequence \"%s\": ", cleanup_seq_name.c_str());
    if (const gmCmdSeq* seq =
            commands->getActiveSequences()->getSequence(cleanup_seq_name.c_str()))
      printSequence(seq);
  }
}

void BmlRequest::abortRealization(Processor* processor, AvScene* scene) {
  const std::shared_ptr<BmlRequest> self = _self.lock();
  for (size_t k = 0; k < _realizedBehaviors && k < behaviors.size(); ++k) {
    // Each behaviour has its own try block, so one that fails to stop does not keep the rest from
    // being undone.
    try {
      behaviors[k]->unschedule(scene, self, 0.0);
      behaviors[k]->cleanup(scene, self);
    } catch (const std::exception& e) {
      LOG("WARNING: BML::BmlRequest::abortRealization(..): msgId=\"%s\": %s", msgId.c_str(),
          e.what());
    }
  }
  _realizedBehaviors = 0;
  // A speech refused before its turn still holds its utterance at the back-end.
  if (speech_request) speech_request->cleanup(scene, self);
  AvCommandManager* commands = commandsOf(scene);
  if (commands && _startSequenceRunning) commands->abortSequence(start_seq_name.c_str());
  if (commands && _cleanupSequenceRunning) commands->abortSequence(cleanup_seq_name.c_str());
  _startSequenceRunning = _cleanupSequenceRunning = false;
  (void)processor;
}

// The flags are cleared after the stop, so a second call does nothing.
void BmlRequest::abortSequences(AvScene* scene) {
  AvCommandManager* commands = commandsOf(scene);
  if (!commands) return;
  if (_startSequenceRunning) commands->abortSequence(start_seq_name.c_str());
  if (_cleanupSequenceRunning) commands->abortSequence(cleanup_seq_name.c_str());
  _startSequenceRunning = _cleanupSequenceRunning = false;
}

void BmlRequest::unschedule(Processor* processor, AvScene* scene, double duration) {
  const std::shared_ptr<BmlRequest> self = _self.lock();
  if (processor->get_auto_print_controllers() || processor->get_auto_print_sequence())
    LOG("BmlRequest::unschedule(..) %s %s", actorId.c_str(), requestId.c_str());
  if (speech_request) speech_request->unschedule(scene, self, duration);
  for (const BehaviorRequestPtr& behavior : behaviors) behavior->unschedule(scene, self, duration);

  AvCommandManager* commands = commandsOf(scene);
  const bool printSequences = processor->get_auto_print_sequence();
  // The start message must not follow the interruption; with the print flag on, the lookup
  // below stops the start sequence as well.
  if (commands && !printSequences && _startSequenceRunning)
    commands->abortSequence(start_seq_name.c_str());
  // The cleanup sequence holds the "end complete" message, so it must stop before the interrupted
  // end is sent below, or the block could report two ends.
  if (commands && !cleanup_seq_name.empty()) commands->abortSequence(cleanup_seq_name.c_str());
  _startSequenceRunning = _cleanupSequenceRunning = false;

  processor->sendEngineEnd(scene, actorId, msgId, requestId, actorId + " " + msgId + " end interrupted");

  if (processor->get_auto_print_controllers()) printSchedule(commands, "unschedule");
  if (printSequences) {
    LOG("DEBUG: BML::BmlRequest::unschedule(..): Sequence \"%s\"", start_seq_name.c_str());
    printSequenceNamed(commands, start_seq_name);
    LOG("DEBUG: BML::BmlRequest::unschedule(..): Sequence \"%s\":", cleanup_seq_name.c_str());
    printSequenceNamed(commands, cleanup_seq_name);
  }
}

void BmlRequest::cleanup(Processor* processor, AvScene* scene) {
  const std::shared_ptr<BmlRequest> self = _self.lock();
  if (processor->get_auto_print_controllers() || processor->get_auto_print_sequence())
    LOG("BmlRequest::cleanup(..) %s %s", actorId.c_str(), requestId.c_str());
  if (speech_request) speech_request->cleanup(scene, self);
  bool prune = false;
  for (const BehaviorRequestPtr& behavior : behaviors) {
    // Asked before the behaviour is cleaned up; one that needs pruning is enough for the whole
    // block.
    if (behavior->requiresPrune()) prune = true;
    behavior->cleanup(scene, self);
  }
  AvCommandManager* commands = commandsOf(scene);
  if (prune && commands) {
    const std::string command = "char " + actorId + " prune";
    // A single deferred command serves all behaviours of the block, and a failure to queue it does
    // not stop the rest of the cleanup.
    if (commands->execute_later(command.c_str(), 0.0f) != 0)
      LOG("WARNING: BML::BmlRequest::cleanup(..): msgId=\"%s\": Failed to execute_later \"%s\".",
          msgId.c_str(), command.c_str());
  }
  abortSequences(scene);
  if (processor->get_auto_print_controllers()) printSchedule(commands, "cleanup");
  if (processor->get_auto_print_sequence()) {
    for (const std::string& name : {start_seq_name, cleanup_seq_name}) {
      std::printf("%s\n", name.c_str());
      printSequenceNamed(commands, name);
    }
  }
}

}  // namespace BML
