#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"
#include "bml/behavior_request.h"
#include "bml/bml_request.h"
#include "commands/gm_arg_buffer.h"
#include "scene/av_bml_requests.h"

class AvCharacter;
class AvCommandManager;
class AvScene;

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
class HandlerBase;
class XercesDOMParser;
XERCES_CPP_NAMESPACE_END

namespace BML {

class BmlParserMemory;

// One incoming request as the handlers pass it on. It owns its key and its arguments; the
// document belongs to the processor's parser and lives until the handler returns.
struct AVATERA_API BmlProcessorMessage {
  BmlProcessorMessage(const std::string& actorId, const std::string& msgId,
                      AvCharacter* character, const XERCES_CPP_NAMESPACE::DOMDocument* xml,
                      const char* remainingArguments);

  std::string actorId;
  std::string msgId;
  AvCharacter* actor;
  const XERCES_CPP_NAMESPACE::DOMDocument* xml;
  std::string requestId;
  gmArgBuffer args;
};

// The intake and bookkeeping of the BML realizer: parses incoming requests, keeps every live
// request by key ("<character>|<message id>") until its end message returns, continues requests
// whose speech the back-end has answered, interrupts requests, remembers interrupts that came
// before their request, and reports failures to the sender as messages. Everything runs on the
// thread that executes commands.
class AVATERA_API Processor : public AvBmlRequests {
 public:
  using RequestCallback = void (*)(BmlRequest* request, void* data);
  using RequestTable = std::map<std::string, BmlRequestPtr>;

  Processor();
  ~Processor() override;
  Processor(const Processor&) = delete;
  Processor& operator=(const Processor&) = delete;

  static std::string buildRequestKey(const std::string& characterName, const std::string& msgId);
  static std::string buildRequestKey(const AvCharacter* character, const std::string& msgId);
  // The character's name, "|" and the back-end's request id: with no separator two names could
  // give the same key (anna1 with 2 and anna with 12).
  static std::string buildSpeechKey(const AvCharacter* character, int speechRequestId);

  // The command handlers; each finds the scene's processor itself.
  static int vrAgentBML_cmd_func(gmArgBuffer& args, AvCommandManager* manager);
  static int vrSpeak_cmd_func(gmArgBuffer& args, AvCommandManager* manager);
  static int bp_cmd_func(gmArgBuffer& args, AvCommandManager* manager);
  static int set_func(gmArgBuffer& args, AvCommandManager* manager);
  static int print_func(gmArgBuffer& args, AvCommandManager* manager);

  // Accepts or refuses one request; may throw BmlException for a request that failed after it
  // was accepted (the request is then already undone and forgotten).
  void bml_request(BmlProcessorMessage& message, AvScene* scene);
  BmlRequestPtr createBmlRequest(AvCharacter* character, const std::string& actorId,
                                 const std::string& requestId, const std::string& msgId,
                                 const XERCES_CPP_NAMESPACE::DOMDocument* xml);
  // Turns the elements of a <bml> block into behaviours of the request, in document order;
  // "required" groups are walked with required on, where a child that gives no behaviour
  // fails the block (BmlException). With feedback on, elements without id get one, written
  // into the document.
  void parseBML(XERCES_CPP_NAMESPACE::DOMElement* bml, const BmlRequestPtr& request,
                AvScene* scene, int& behaviorCounter, bool required);
  // "body" and "torso": a posture from a loaded motion. "head": nods, shakes, tosses, wiggles
  // and waggles. Empty (logged) when the element gives no behaviour.
  std::shared_ptr<BehaviorRequest> parse_bml_body(const XERCES_CPP_NAMESPACE::DOMElement* element,
                                                  const std::string& uniqueId,
                                                  const BehaviorSyncPoints& syncPoints,
                                                  const BmlRequestPtr& request, AvScene* scene);
  std::shared_ptr<BehaviorRequest> parse_bml_head(const XERCES_CPP_NAMESPACE::DOMElement* element,
                                                  const std::string& uniqueId,
                                                  const BehaviorSyncPoints& syncPoints,
                                                  const BmlRequestPtr& request, AvScene* scene);
  void speechReply(gmArgBuffer& args, AvScene* scene, AvCharacter* character,
                   int speechRequestId);
  int interrupt(AvScene* scene, AvCharacter* character, const std::string& msgId,
                double duration);
  void interruptCharacter(AvCharacter* character, AvScene* scene, double duration);
  int bml_end(AvScene* scene, BmlProcessorMessage& message);
  // Sends "vrSpeakFailed" and "vrAgentBML ... end error" with the text, and logs it.
  void reportRequestFailure(const std::string& actorId, const std::string& msgId,
                            const char* text, AvScene* scene);
  void registerRequestCallback(RequestCallback callback, void* data);

  // A speech behaviour waiting for its back-end's reply, under its speech key.
  void registerSpeech(const std::string& speechKey, const BehaviorRequestPtr& speech,
                      const BmlRequestPtr& request);

  // "bp reset": every request is forgotten, its behaviours left alone; its two sequences are
  // stopped, so no message of a forgotten request goes out and a re-sent id can start again.
  void reset(AvScene* scene);

  // How the realizer sends a message: through the scene's message sender when the bus layer
  // installed one; else a kind that is a top-level command runs later as a command, and any
  // other is dropped.
  static void send(AvScene* scene, const std::string& kind, const std::string& text);
  // Sends an "end interrupted" or "end error" message of a key and remembers it, so that the
  // message coming back cannot end a later request that reuses the id.
  void sendEngineEnd(AvScene* scene, const std::string& actorId, const std::string& msgId,
                     const std::string& requestKey, const std::string& text);

  // The message id of the first request (in key order) of the character, other than the one
  // under excludedKey, that has a speech behaviour; empty when none.
  std::string otherSpeakingRequest(const AvCharacter* character,
                                   const std::string& excludedKey) const;
  // The latest speech end among those other requests; the scene time when there is none.
  double lastOtherSpeechEnd(const AvCharacter* character, const std::string& excludedKey) const;

  std::vector<AvBmlRequestInfo> getActiveRequests() override;

  const RequestTable& getBMLRequestMap() const { return _requests; }
  const std::map<std::string, double>& getRecentlyInterrupted() const { return _interrupted; }
  size_t pendingEngineEnds() const { return _engineEnds.size(); }
  size_t pendingSpeechCount() const { return _speeches.size(); }

  bool get_auto_print_controllers() const { return _autoPrintControllers; }
  bool get_auto_print_sequence() const { return _autoPrintSequence; }
  bool get_log_syncpoints() const { return _logSyncPoints; }
  bool getBMLFeedback() const { return _feedback; }
  void set_auto_print_controllers(bool on) { _autoPrintControllers = on; }
  void set_auto_print_sequence(bool on) { _autoPrintSequence = on; }
  void set_log_syncpoints(bool on) { _logSyncPoints = on; }
  void setBMLFeedback(bool on) { _feedback = on; }
  float getControllerSpeedMin() const { return _ctSpeedMin; }
  float getControllerSpeedMax() const { return _ctSpeedMax; }
  RequestCallback getRequestCallback() const { return _requestCallback; }
  void* getRequestCallbackData() const { return _requestCallbackData; }
  // Suffix of the behaviour ids the document parser generates; incremented by each use.
  int nextGeneratedId() { return _generatedIdCounter++; }

  XERCES_CPP_NAMESPACE::XercesDOMParser* getXMLParser() const { return _parser; }

  // The processor the commands use: the one of the scene's BML front; null without one.
  static Processor* ofScene(AvScene* scene);

 protected:
  // For processors built on this one: the live requests by key.
  RequestTable& requestTable() { return _requests; }

 private:
  struct SpeechEntry {
    BehaviorRequestPtr speech;
    std::weak_ptr<BmlRequest> request;
  };

  // Realizes an entered request; on failure undoes it, forgets its key and rethrows.
  void realizeRequest(const BmlRequestPtr& request, AvScene* scene);
  // True (and forgotten) when the engine itself sent this key's interrupted or error end.
  bool consumeEngineEnd(const std::string& requestKey, double now);
  void purgeEngineEnds(double now);

  // One sync-point progress event per standard point of the behaviour (feedback on).
  void addProgressEvents(const BehaviorRequestPtr& behavior, const BmlRequestPtr& request,
                         AvScene* scene);

  int handleRequestText(AvScene* scene, AvCharacter* character, const std::string& actorId,
                        const std::string& msgId, const std::string& xmlText);

  XERCES_CPP_NAMESPACE::HandlerBase* _errorHandler = nullptr;
  std::map<std::string, SpeechEntry> _speeches;
  RequestTable _requests;
  std::map<std::string, double> _interrupted;
  // Interrupted and error ends the engine sent, by key, with the times they went out.
  std::multimap<std::string, double> _engineEnds;
  bool _autoPrintControllers = false;
  bool _autoPrintSequence = false;
  bool _logSyncPoints = false;
  bool _feedback = false;
  // The parser's own memory, which outlives it and its documents.
  BmlParserMemory* _parserMemory = nullptr;
  XERCES_CPP_NAMESPACE::XercesDOMParser* _parser = nullptr;
  float _ctSpeedMin = 0.25f;
  float _ctSpeedMax = 4.0f;
  int _generatedIdCounter = 0;
  RequestCallback _requestCallback = nullptr;
  void* _requestCallbackData = nullptr;
};

}  // namespace BML
