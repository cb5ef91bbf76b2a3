#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"
#include "bml/behavior_request.h"
#include "bml/behavior_span.h"
#include "bml/bml_sync_point.h"
#include "bml/bml_text.h"

class AvCharacter;
class AvCommandManager;
class AvScene;

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
XERCES_CPP_NAMESPACE_END

namespace BML {

class Processor;

// One BML block addressed to one character, from its acceptance by the processor until its
// end message returns or it is interrupted. The processor's request table holds the only
// long-lived strong pointer to it; its triggers, sync points and behaviours refer back to it
// weakly or for the length of a call. The character belongs to the scene and may be removed
// while the request lives: the realizer reaches characters by name (actorId) and only compares
// the actor pointer.
class AVATERA_API BmlRequest {
 public:
  BmlRequest(AvCharacter* actor, const std::string& actorId, const std::string& requestId,
             const std::string& msgId, const XERCES_CPP_NAMESPACE::DOMDocument* xmlDocument);
  virtual ~BmlRequest();
  BmlRequest(const BmlRequest&) = delete;
  BmlRequest& operator=(const BmlRequest&) = delete;

  // Once, right after construction: the self pointer, the start trigger "bml:start" and the
  // block start.
  void init(const std::shared_ptr<BmlRequest>& self);

  TriggerEventPtr createTrigger(const XmlString& name);
  // "BML_<actor>_<msgId>_#<ordinal>_<<tag>>", then _"<elementId>" when it is not empty.
  std::string buildUniqueId(const std::string& tagName, const std::string& elementId,
                            int ordinal) const;
  // False (logged) for an id already used in the block; a behaviour with an id makes its sync
  // points reachable as "<id>:<name>".
  bool registerBehavior(const XmlString& id, const BehaviorRequestPtr& behavior);
  // Resolves a sync-point reference: a number (seconds after the block start), "<id>:<name>"
  // or either followed by "+" or "-" and a number of seconds. Empty (logged) when invalid.
  SyncPointPtr getSyncPoint(const XmlString& reference);
  BehaviorSpan getSpan();

  // Schedules and starts the block: its start sequence, its behaviours and its cleanup
  // sequence, which sends the end message. Throws RealizingException.
  void realize(Processor* processor, AvScene* scene);
  // Undoes what a failed realize started: the behaviours it realized and the sequences it
  // registered. Never throws.
  void abortRealization(Processor* processor, AvScene* scene);
  // Hooks of the gesture transition pass and the speech gesture report; empty until those
  // behaviours exist.
  void gestureRequestProcess();
  void speechRequestProcess();
  // Interruption: fades the behaviours out over duration seconds and sends "end interrupted".
  void unschedule(Processor* processor, AvScene* scene, double duration);
  // The block ended: behaviours are cleaned up, the sequences stopped, the tree pruned when a
  // controller behaviour took part.
  void cleanup(Processor* processor, AvScene* scene);
  // Stops the block's two sequences, if running.
  void abortSequences(AvScene* scene);

  AvCharacter* actor;
  std::string actorId;
  std::string requestId;
  std::string msgId;
  std::string localSpeechId;
  const XERCES_CPP_NAMESPACE::DOMDocument* doc;

  std::vector<TriggerEventPtr> triggers;
  TriggerEventPtr start_trigger;
  SyncPointPtr bml_start;
  std::vector<BehaviorRequestPtr> behaviors;
  std::map<XmlString, BehaviorRequestPtr> behaviorsById;
  std::map<XmlString, SyncPointPtr> syncPointsByName;
  BehaviorRequestPtr speech_request;

  std::string start_seq_name;
  std::string cleanup_seq_name;

  TriggerEventPtr startTrigger() const { return start_trigger; }
  bool hasSpeech() const { return speech_request != nullptr; }
  // The end time of the speech behaviour, unset without one.
  double speechEndTime() const;

 private:
  void printSchedule(AvCommandManager* commands, const char* caller) const;

  std::weak_ptr<BmlRequest> _self;
  BehaviorSpan _span;
  // What realize has started so far, for abortRealization.
  bool _startSequenceRunning = false;
  bool _cleanupSequenceRunning = false;
  size_t _realizedBehaviors = 0;
};

using BmlRequestPtr = std::shared_ptr<BmlRequest>;

}  // namespace BML
