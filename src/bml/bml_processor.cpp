/*
 * Takes behaviour requests as command messages, builds blocks from their XML, and starts,
 * interrupts and ends them. A text passes through handleRequestText to bml_request, which files
 * the block in _requests under character and message id. A block without speech is realized at
 * once; one with speech waits until speechReply brings the answer. An end message, an interrupt, a
 * reset or a failed realization takes it out again. _interrupted remembers interrupts that came
 * before their block, and _engineEnds the ends sent from here, so that late messages do not hit
 * the wrong block.
 */
#include "bml/bml_processor.h"

#include <iostream>
#include <sstream>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include "bml/av_bml_processor.h"
#include "bml/bml_exception.h"
#include "bml/bml_gaze_defaults.h"
#include "bml/bml_parser_memory.h"
#include "bml/bml_text.h"
#include "bml/bml_xml_constants.h"
#include "commands/av_command_manager.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"
#include "gm/xml_utils.h"
#include "scene/av_character.h"
#include "scene/av_message_sender.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "scene/hesk.h"

namespace BML {

namespace {

// Interrupts and engine-sent ends are remembered this long, in seconds of scene time.
constexpr double kRememberSeconds = 60.0;

// Without a scene or a simulation the time is 0, so callers can record and compare times without
// checking for either.
double sceneTimeOf(AvScene* scene) {
  AvSimulationManager* simulation = scene ? scene->getSimulationManager() : nullptr;
  return simulation ? simulation->getTime() : 0.0;
}

// The scene the commands work on: the one that exists, never a new one.
AvScene* commandScene() { return AvScene::peekScene(); }

std::string onOff(bool on) { return on ? "on" : "off"; }

// The document parser loses its tree with the next parse; releasing it at once keeps a large
// request from holding its memory until then.
struct DocumentRelease {
  xercesc::XercesDOMParser* parser;
  ~DocumentRelease() {
    if (parser) parser->resetDocumentPool();
  }
};

}  // namespace

// The key comes from the character's own name and not from actorId, so a null character gives a
// key with nothing before the bar. Null arguments become an empty buffer. The document is only
// pointed to and must outlive the message.
BmlProcessorMessage::BmlProcessorMessage(const std::string& actorId_, const std::string& msgId_,
                                         AvCharacter* character,
                                         const xercesc::DOMDocument* document,
                                         const char* remainingArguments)
    : actorId(actorId_),
      msgId(msgId_),
      actor(character),
      xml(document),
      requestId(Processor::buildRequestKey(character, msgId_)),
      args(remainingArguments ? remainingArguments : "") {}

// The XML library has to be running before its classes are used, and the error handler and the
// memory must exist before the parser that is given them. An exception ends the set-up with a log
// line and does not reach whoever creates the processor.
Processor::Processor() {
  try {
    // The scene initialises the XML library first; a processor made on its own must not
    // depend on that.
    if (!xercesc::XMLPlatformUtils::fgMemoryManager) xercesc::XMLPlatformUtils::Initialize();
    initBmlXmlConstants();
    _errorHandler = new xercesc::HandlerBase();
    _parserMemory = new BmlParserMemory();
    _parser = new xercesc::XercesDOMParser(nullptr, _parserMemory);
    _parser->setErrorHandler(_errorHandler);
    // Requests come from the bus: the parser reads the text it is given and nothing else.
    xml_utils::xml_make_parser_safe(_parser);
  } catch (const xercesc::XMLException& e) {
    LOG("ERROR: BML Processor:  XMLException during constructor: %s",
        toNarrow(e.getMessage()).c_str());
  } catch (const std::exception& e) {
    LOG("ERROR: BML Processor:  std::exception during constructor: %s", e.what());
  } catch (...) {
    LOG("ERROR: BML Processor:  UNKNOWN EXCEPTION DURING CONSTRUCTOR.     <<==================");
  }
}

// The parser must go before its memory, because its destructor hands its blocks back there. The
// error handler is deleted separately, as the parser does not own it.
Processor::~Processor() {
  _speeches.clear();
  _requests.clear();
  _interrupted.clear();
  delete _parser;
  delete _parserMemory;
  delete _errorHandler;
}

// Character "ann" and message "m1" give "ann|m1". Lookups in _requests, _interrupted and
// _engineEnds all depend on this one form.
std::string Processor::buildRequestKey(const std::string& characterName,
                                       const std::string& msgId) {
  return characterName + "|" + msgId;
}

std::string Processor::buildRequestKey(const AvCharacter* character, const std::string& msgId) {
  return buildRequestKey(character ? character->getName() : std::string(), msgId);
}

// Uses the speech request's number in place of the message id, as in "ann|7". These keys live in
// _speeches, apart from the block keys.
std::string Processor::buildSpeechKey(const AvCharacter* character, int speechRequestId) {
  return (character ? character->getName() : std::string()) + "|" +
         std::to_string(speechRequestId);
}

// Gives null when the scene, its front end or the processor is absent; the command functions test
// for that before they use the result.
Processor* Processor::ofScene(AvScene* scene) {
  AvBmlProcessor* front = scene ? scene->getBmlProcessor() : nullptr;
  return front ? front->getBMLProcessor() : nullptr;
}

void Processor::send(AvScene* scene, const std::string& kind, const std::string& text) {
  if (!scene) return;
  if (AvMessageSender* sender = scene->getMessageSender()) {
    sender->send(kind, text);
    return;
  }
  // No bus: the engine is its own only listener, and a message of a kind it handles runs here
  // as the bus would have delivered it.
  AvCommandManager* commands = scene->getCommandManager();
  if (!commands || kind.empty() || !commands->lookup(kind.c_str())) return;
  commands->execute_later((kind + " " + text).c_str(), 0.0f);
}

// The second comparison drops times that lie too far ahead, as happens when the scene clock starts
// again: at time 5, an entry stamped 300 is beyond 65 and goes.
void Processor::purgeEngineEnds(double now) {
  for (auto it = _engineEnds.begin(); it != _engineEnds.end();) {
    if (it->second < now - kRememberSeconds || it->second > now + kRememberSeconds)
      it = _engineEnds.erase(it);
    else
      ++it;
  }
}

// The end is recorded before it is sent, so that bml_end can recognise it however soon it comes
// back. A "?" stands for a missing name or id, which leaves no request to match, and is not
// recorded.
void Processor::sendEngineEnd(AvScene* scene, const std::string& actorId,
                              const std::string& msgId, const std::string& requestKey,
                              const std::string& text) {
  const double now = sceneTimeOf(scene);
  purgeEngineEnds(now);
  if (actorId != "?" && msgId != "?") _engineEnds.emplace(requestKey, now);
  send(scene, "vrAgentBML", text);
}

// A match is used up, so one recorded end excuses one returning message. The next error end with
// the same key acts on the block that then holds it.
bool Processor::consumeEngineEnd(const std::string& requestKey, double now) {
  purgeEngineEnds(now);
  const auto found = _engineEnds.find(requestKey);
  if (found == _engineEnds.end()) return false;
  _engineEnds.erase(found);
  return true;
}

// Sends two messages. For actor "ann", id "m1" and text "bad", vrSpeakFailed carries "ann
// RECIPIENT m1 bad" and vrAgentBML carries "ann m1 end error bad". Empty names become "?" so that
// the words after them keep their positions.
void Processor::reportRequestFailure(const std::string& actorId, const std::string& msgId,
                                     const char* text, AvScene* scene) {
  const std::string actor = actorId.empty() ? "?" : actorId;
  const std::string id = msgId.empty() ? "?" : msgId;
  const std::string reason = text ? text : "INVALID_ERROR_MESSAGE";
  // With the bus off the failure message reaches no one: the log always has it.
  LOG("ERROR: BML request %s %s failed: %s", actor.c_str(), id.c_str(), reason.c_str());
  send(scene, "vrSpeakFailed", actor + " RECIPIENT " + id + " " + reason);
  sendEngineEnd(scene, actor, id, buildRequestKey(actor, id),
                actor + " " + id + " end error " + reason);
}

void Processor::registerRequestCallback(RequestCallback callback, void* data) {
  _requestCallback = callback;
  _requestCallbackData = data;
}

// The entry holds the block weakly, so a block refused after its speech was registered is not kept
// alive from here. Registering the same key again replaces the earlier entry.
void Processor::registerSpeech(const std::string& speechKey, const BehaviorRequestPtr& speech,
                               const BmlRequestPtr& request) {
  _speeches[speechKey] = SpeechEntry{speech, request};
}

// The request is given its own shared pointer in a second step, because that pointer does not
// exist yet while the constructor runs.
BmlRequestPtr Processor::createBmlRequest(AvCharacter* character, const std::string& actorId,
                                          const std::string& requestId, const std::string& msgId,
                                          const xercesc::DOMDocument* xml) {
  auto request = std::make_shared<BmlRequest>(character, actorId, requestId, msgId, xml);
  request->init(request);
  return request;
}

void Processor::realizeRequest(const BmlRequestPtr& request, AvScene* scene) {
  try {
    request->realize(this, scene);
  } catch (...) {
    // A block that failed half-way must neither play on nor keep its key: undo what it
    // started, forget it, then let the caller report the failure.
    request->abortRealization(this, scene);
    // The table is searched again after the undoing, and the entry is erased only if it still
    // holds this block and not another under the same id.
    const auto found = _requests.find(request->requestId);
    if (found != _requests.end() && found->second == request) _requests.erase(found);
    throw;
  }
}

// Puts a message through its checks in order: duplicate id, process id, presence of a bml element,
// parsing, earlier interrupt. Only a block that passes them all is filed. Exceptions other than
// ParsingException go on to handleRequestText, which reports them.
void Processor::bml_request(BmlProcessorMessage& message, AvScene* scene) {
  const std::string& key = message.requestId;
  // A duplicate is dropped with a log line only. A failure message would carry the id of the block
  // already running, and listeners could take it for that block's end.
  if (_requests.count(key)) {
    LOG("Duplicate BML Request Message ID: %s", key.c_str());
    return;
  }
  const xercesc::DOMElement* root = message.xml ? message.xml->getDocumentElement() : nullptr;
  // A wrong root name is only a warning, and the search for a bml child goes on below it. With no
  // root at all the search finds nothing and the request fails there.
  if (!root || !xercesc::XMLString::equals(root->getTagName(), TAG_ACT)) {
    LOG("WARNING: BodyPlanner: Expected <act> tag as XML root.");
  } else {
    const std::string procid = toNarrow(root->getAttribute(ATTR_PROCID));
    const std::string& own = scene ? scene->getProcessId() : std::string();
    // The request is left to another process only when both ids are set and differ. If either is
    // empty it is handled here.
    if (!procid.empty() && !own.empty() && procid != own) return;
  }

  xercesc::DOMElement* bml = nullptr;
  for (xercesc::DOMNode* child = root ? xml_utils::getFirstChildElement(root) : nullptr; child;
       child = xml_utils::getNextElement(child)) {
    auto* element = static_cast<xercesc::DOMElement*>(child);
    // The first bml child is used, and later ones are ignored.
    if (xercesc::XMLString::equals(element->getTagName(), TAG_BML)) {
      bml = element;
      break;
    }
  }
  if (!bml) {
    LOG("ERROR: BML::Processor::bml_request(): %s", "No BML element found.");
    reportRequestFailure(message.actorId, message.msgId, "No BML element found.", scene);
    return;
  }

  BmlRequestPtr request =
      createBmlRequest(message.actor, message.actorId, key, message.msgId, message.xml);
  try {
    int behaviorCounter = 0;
    parseBML(bml, request, scene, behaviorCounter, false);
  } catch (const ParsingException& e) {
    // The failure is fully reported here and the function returns normally, so the command that
    // brought the text still gives 0. Failures that leave by exception make it give -1.
    const std::string text = std::string(e.type()) + ": " + e.what();
    LOG("ERROR: BML::Processor::bml_request(): %s", text.c_str());
    reportRequestFailure(message.actorId, message.msgId, text.c_str(), scene);
    return;
  }

  // A remembered interrupt cancels one block and is then forgotten, so the id can be used again.
  // The check follows the parse, so a malformed block reports its failure and leaves the mark in
  // place.
  const auto interrupted = _interrupted.find(key);
  if (interrupted != _interrupted.end()) {
    LOG("BML with id %s will not be processed because a recent interrupt request was made.",
        key.c_str());
    _interrupted.erase(interrupted);
    return;
  }
  // The block is filed before it is realized, so that whatever runs during the realization can
  // find it by its key. If that fails, realizeRequest takes the entry out again.
  _requests[key] = request;
  if (!request->hasSpeech()) realizeRequest(request, scene);
}

// Completes a block that was waiting for its speech: the answer goes into the speech behaviour
// first, and then the block is realized with it. An unknown key is ignored, which also covers a
// second reply, since the entry goes after the first.
void Processor::speechReply(gmArgBuffer& args, AvScene* scene, AvCharacter* character,
                            int speechRequestId) {
  const std::string key = buildSpeechKey(character, speechRequestId);
  const auto found = _speeches.find(key);
  if (found == _speeches.end()) return;
  // A copy, because realizing the block may change _speeches and invalidate the iterator. For the
  // same reason the entry is erased by key at the end.
  const SpeechEntry entry = found->second;
  BmlRequestPtr request = entry.request.lock();
  try {
    if (request && entry.speech) {
      entry.speech->speechResponse(args);
      realizeRequest(request, scene);
    } else if (entry.speech) {
      // Its block was refused meanwhile.
      entry.speech->cleanup(scene, nullptr);
    }
  } catch (const std::exception& e) {
    LOG("ERROR: BML::Processor::speechReply() exception:%s", e.what());
    // realizeRequest has already undone the block by the time its exception arrives here, so only
    // the report is left to do.
    reportRequestFailure(character ? character->getName() : std::string(),
                         request ? request->msgId : std::string(), e.what(), scene);
  }
  _speeches.erase(key);
}

// Stops a block that is in the table; otherwise it marks the id, so that bml_request refuses the
// block if it arrives later. Both cases return 0.
int Processor::interrupt(AvScene* scene, AvCharacter* character, const std::string& msgId,
                         double duration) {
  const std::string key = buildRequestKey(character, msgId);
  const auto found = _requests.find(key);
  if (found != _requests.end()) {
    // This shared pointer keeps the block alive while it is unscheduled, even if that removes its
    // table entry. The entry is therefore looked up again before it is erased.
    const BmlRequestPtr request = found->second;
    request->unschedule(this, scene, duration);
    // Its end never comes back to clean it up: the speech back-end's record goes now.
    if (request->speech_request) request->speech_request->cleanup(scene, request);
    const auto again = _requests.find(key);
    if (again != _requests.end() && again->second == request) _requests.erase(again);
    return 0;
  }
  const double now = sceneTimeOf(scene);
  _interrupted[key] = now;
  for (auto it = _interrupted.begin(); it != _interrupted.end();) {
    if (it->second < now - kRememberSeconds)
      it = _interrupted.erase(it);
    else
      ++it;
  }
  LOG("WARNING: BML::Processor::interrupt(..): No such BmlRequest for actor \"%s\" and "
      "performance_id %s.",
      character ? character->getName().c_str() : "", msgId.c_str());
  return 0;
}

// The ids are collected first because interrupt erases from _requests, which would invalidate an
// iterator still walking through it.
void Processor::interruptCharacter(AvCharacter* character, AvScene* scene, double duration) {
  std::vector<std::string> ids;
  for (const auto& entry : _requests)
    if (entry.second->actor == character) ids.push_back(entry.second->msgId);
  for (const std::string& id : ids) interrupt(scene, character, id, duration);
}

// Ends the block the message names. An end for an unknown key returns 0 silently, as an end may
// well arrive after its block was interrupted or had failed.
int Processor::bml_end(AvScene* scene, BmlProcessorMessage& message) {
  const std::string code = message.args.peek_string();
  std::string codeWord;
  {
    // The first word is read from a separate buffer, so message.args still stands at the end code
    // when it is read below.
    gmArgBuffer peek(code.c_str());
    codeWord = peek.read_token();
  }
  // An interrupted or error end the engine sent itself may come back after the id was reused;
  // it belongs to the earlier request and must not end the new one.
  if ((codeWord == "interrupted" || codeWord == "error" || codeWord == "ERROR") &&
      consumeEngineEnd(message.requestId, sceneTimeOf(scene))) {
    return 0;
  }
  const auto found = _requests.find(message.requestId);
  if (found == _requests.end()) return 0;
  const BmlRequestPtr request = found->second;

  const std::string endCode = message.args.read_token();
  // With "complete persistent" the second word is accepted silently, while "complete soon" is
  // logged. Unknown words of either kind are logged and the block is still cleaned up.
  if (endCode == "complete") {
    const std::string completeCode = message.args.read_token();
    if (!completeCode.empty() && completeCode != "persistent")
      LOG("ERROR: BodyPlannerImpl::bml_end(..): %s %s: Unknown end complete_code \"%s\". "
          "Treating as normal complete.",
          message.actorId.c_str(), message.msgId.c_str(), completeCode.c_str());
  } else if (endCode != "interrupted" && endCode != "ERROR" && endCode != "error") {
    LOG("ERROR: BodyPlannerImpl::bml_end(..): %s %s: Unknown end_code \"%s\". Treating as "
        "complete.\n",
        message.actorId.c_str(), message.msgId.c_str(), endCode.c_str());
  }
  request->cleanup(this, scene);
  // Cleaning up can run commands that change the table or reuse the id, so the earlier iterator is
  // not used and only this block's own entry is erased.
  const auto again = _requests.find(message.requestId);
  if (again != _requests.end() && again->second == request) _requests.erase(again);
  return 0;
}

// Only the blocks go. Speech entries stay, and a reply that finds its block gone cleans up the
// speech by itself.
void Processor::reset(AvScene* scene) {
  for (const auto& entry : _requests) entry.second->abortSequences(scene);
  _requests.clear();
}

// Returns the message id and not the key, and an empty string when no other block of the character
// has speech. With several, the first in table order is returned.
std::string Processor::otherSpeakingRequest(const AvCharacter* character,
                                            const std::string& excludedKey) const {
  const std::string name = character ? character->getName() : std::string();
  for (const auto& entry : _requests) {
    if (entry.first == excludedKey) continue;
    if (entry.second->actorId == name && entry.second->hasSpeech()) return entry.second->msgId;
  }
  return std::string();
}

// The current scene time is returned only when no other speech has a known end. At time 10, a
// single end of 8 gives 8 and not 10, and ends of 8 and 12 give 12. Speeches whose end is not set
// yet are passed over.
double Processor::lastOtherSpeechEnd(const AvCharacter* character,
                                     const std::string& excludedKey) const {
  const std::string name = character ? character->getName() : std::string();
  bool found = false;
  double last = sceneTimeOf(AvScene::peekScene());
  for (const auto& entry : _requests) {
    if (entry.first == excludedKey || entry.second->actorId != name ||
        !entry.second->hasSpeech())
      continue;
    const double end = entry.second->speechEndTime();
    if (!isTimeSet(end)) continue;
    if (!found || end > last) last = end;
    found = true;
  }
  return last;
}

// Builds a list of copies, which stays valid when the table changes later. A speech end that is
// not set is given as -1.
std::vector<AvBmlRequestInfo> Processor::getActiveRequests() {
  std::vector<AvBmlRequestInfo> list;
  list.reserve(_requests.size());
  for (const auto& entry : _requests) {
    AvBmlRequestInfo info;
    info.characterName = entry.second->actorId;
    info.messageId = entry.second->msgId;
    info.hasSpeech = entry.second->hasSpeech();
    const double end = entry.second->speechEndTime();
    info.speechEndTime = isTimeSet(end) ? end : -1.0;
    list.push_back(std::move(info));
  }
  return list;
}

// --- Commands ---

int Processor::handleRequestText(AvScene* scene, AvCharacter* character,
                                 const std::string& actorId, const std::string& msgId,
                                 const std::string& xmlText) {
  // These texts come from the bus: inline XML only, never the name of a file to open.
  const xercesc::DOMDocument* xml = xml_utils::parseMessageXmlText(_parser, xmlText.c_str());
  // Runs at each way out, including the one for a null document. The tree is gone once this
  // function returns, so pointers into it must not be used after that.
  DocumentRelease release{_parser};
  if (!xml) {
    reportRequestFailure(actorId, msgId, "XML parser returned NULL document.", scene);
    return -1;
  }
  try {
    BmlProcessorMessage message(actorId, msgId, character, xml, nullptr);
    bml_request(message, scene);
  } catch (const BmlException& e) {
    const std::string text = std::string(e.type()) + ": " + e.what();
    reportRequestFailure(actorId, msgId, text.c_str(), scene);
    return -1;
  } catch (const std::exception& e) {
    const std::string text = std::string("std::exception: ") + e.what();
    reportRequestFailure(actorId, msgId, text.c_str(), scene);
    return -1;
  }
  return 0;
}

namespace {

// Drops a pair of enclosing double quotes: the first character and the last.
void dropQuotes(std::string& text) {
  if (text.empty() || text[0] != '"') return;
  // The last character goes without being looked at, and a lone quote leaves an empty text.
  text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
}

}  // namespace

// Reads the agent, the message id and a subcommand, then treats the rest accordingly: "ann m1 end
// complete" ends block m1 of ann. An unknown agent gives a warning and 0, while an agent that is
// not initialized is reported as a failure and gives -1.
int Processor::vrAgentBML_cmd_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  AvScene* scene = commandScene();
  Processor* processor = ofScene(scene);
  const std::string agent = args.read_token();
  AvCharacter* character = scene ? scene->getCharacter(agent) : nullptr;
  if (!character) {
    LOG("WARNING: BmlProcessor: Unknown agent \"%s\".", agent.c_str());
    return 0;
  }
  const std::string msgId = args.read_token();
  const std::string command = args.read_token();
  if (!processor) {
    LOG("ERROR: vrAgentBML: the scene has no BML processor.");
    return -1;
  }
  if (!character->is_initialized()) {
    processor->reportRequestFailure(agent, msgId, "Uninitialized AvmCharacter.", scene);
    return -1;
  }
  if (equalsIgnoreCase(command, "request")) {
    // The raw remainder is taken because the XML holds spaces and quotes that reading it by tokens
    // would break up.
    std::string text = args.read_remainder_raw();
    if (text.empty()) {
      processor->reportRequestFailure(
          agent, msgId, "\"vrAgentBML .. request\" message incomplete (empty XML argument).",
          scene);
      return -1;
    }
    dropQuotes(text);
    return processor->handleRequestText(scene, character, agent, msgId, text);
  }
  if (equalsIgnoreCase(command, "start")) {
    // A start message only informs the character's Hesk; the block was started by its request and
    // is not touched here.
    if (Hesk* hesk = character->getHesk()) hesk->executeEvent(agent, msgId, "start");
    return 0;
  }
  if (equalsIgnoreCase(command, "end")) {
    int result = 0;
    try {
      // The words after "end" are passed on as the message's arguments, where bml_end reads the
      // end code.
      BmlProcessorMessage message(agent, msgId, character, nullptr, args.peek_string());
      result = processor->bml_end(scene, message);
    } catch (const BmlException& e) {
      LOG("vrAgentBML .. end: %s: %s\n", e.type(), e.what());
      return -1;
    } catch (const std::exception& e) {
      LOG("vrAgentBML .. end: std::exception: %s\n", e.what());
      return -1;
    }
    // Ending the block runs its commands, which may remove the character: look it up again.
    if (AvCharacter* still = scene->getCharacter(agent))
      if (Hesk* hesk = still->getHesk()) hesk->executeEvent(agent, msgId, "end");
    return result;
  }
  const std::string rest = args.read_remainder_raw();
  LOG("ERROR: vrAgentBML: Unknown subcommand \"%s\" in message:\n\tvrAgentBML %s %s %s %s",
      command.c_str(), agent.c_str(), msgId.c_str(), command.c_str(), rest.c_str());
  return -1;
}

// Carries the same XML as the request form of vrAgentBML, but with a recipient before the message
// id, which is read and dropped. Empty text is reported before the agent is looked up, so that
// failure goes out even for an unknown agent.
int Processor::vrSpeak_cmd_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  AvScene* scene = commandScene();
  Processor* processor = ofScene(scene);
  const std::string agent = args.read_token();
  args.read_token();  // the recipient
  const std::string msgId = args.read_token();
  std::string text = args.read_remainder_raw();
  if (!processor) {
    LOG("ERROR: vrSpeak: the scene has no BML processor.");
    return -1;
  }
  if (text.empty()) {
    processor->reportRequestFailure(agent, msgId,
                                    "vrSpeak message incomplete (empty XML argument).", scene);
    return -1;
  }
  dropQuotes(text);
  static const std::string kCacheOverwrite = "cache-overwrite";
  // The word must go before parsing, since a text that begins with it is not XML. The quotes come
  // off first because it stands inside them: "cache-overwrite <act>" becomes "<act>".
  if (text.compare(0, kCacheOverwrite.size(), kCacheOverwrite) == 0) {
    text.erase(0, kCacheOverwrite.size());
    if (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text.erase(0, 1);
  }
  AvCharacter* character = scene ? scene->getCharacter(agent) : nullptr;
  if (!character) {
    LOG("WARNING: BmlProcessor: Unknown agent \"%s\".", agent.c_str());
    return 0;
  }
  if (!character->is_initialized()) {
    processor->reportRequestFailure(agent, msgId, "Uninitialized agent.", scene);
    return -1;
  }
  return processor->handleRequestText(scene, character, agent, msgId, text);
}

// Returns 0 when a command was handled, -1 when something it needs is missing, and 1 for a command
// it does not know. An unknown actor is only a warning and gives 0.
int Processor::bp_cmd_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  AvScene* scene = commandScene();
  Processor* processor = ofScene(scene);
  const std::string command = args.read_token();
  if (!processor) {
    LOG("ERROR: bp: the scene has no BML processor.");
    return -1;
  }
  if (command == "reset") {
    processor->reset(scene);
    return 0;
  }
  if (command == "speech_ready") {
    const std::string actor = args.read_token();
    AvCharacter* character = scene ? scene->getCharacter(actor) : nullptr;
    if (!character) {
      LOG("WARNING: BML::Processor::bp_cmd_func(): Unknown actor \"%s\".  This is probably an "
          "error since the command \"bp speech_reply\" is not supposed to be sent over the "
          "network, thus it should not be coming from another AVM process.\n",
          actor.c_str());
      return 0;
    }
    // Any text reads as a number (0 when it is none); one beyond the int range names no
    // request the back-ends hand out.
    const double number = gm_atof(args.read_token());
    // The range is tested before the conversion because converting a double outside the int range
    // is undefined. A value that is not a number fails both comparisons and becomes 0; 7.9 becomes
    // 7.
    const int id = number >= -2147483648.0 && number <= 2147483647.0 ? int(number) : 0;
    gmArgBuffer reply(args.peek_string());
    processor->speechReply(reply, scene, character, id);
    return 0;
  }
  if (command == "interrupt") {
    const std::string actor = args.read_token();
    if (actor.empty()) {
      std::cout << "ERROR: bp interrupt: missing actor id." << std::endl;
      return -1;
    }
    AvCharacter* character = scene ? scene->getCharacter(actor) : nullptr;
    if (!character) {
      std::cout << "WARNING: bp interrupt: Unknown actor \"" << actor << "\"." << std::endl;
      return 0;
    }
    const std::string msgId = args.read_token();
    if (msgId.empty()) {
      std::cout << "ERROR: bp interrupt: missing performance id." << std::endl;
      return -1;
    }
    // A bad duration does not stop the interrupt: missing, unreadable or negative, it becomes 0
    // with a warning. A missing actor or message id, in contrast, ends the command with -1.
    const std::string durationText = args.read_token();
    double duration = 0.0;
    if (durationText.empty()) {
      std::cout << "WARNING: bp interrupt: missing transition duration argument.  Assuming zero."
                << std::endl;
    } else if (!readLeadingNumber(durationText, duration)) {
      std::cout << "WARNING: bp interrupt: failed to parse transition duration argument.  "
                   "Assuming zero."
                << std::endl;
      duration = 0.0;
    } else if (duration < 0.0) {
      std::cout << "WARNING: bp interrupt: transition duration \"" << durationText
                << "\" less than zero.  Reseting to zero." << std::endl;
      duration = 0.0;
    }
    return processor->interrupt(scene, character, msgId, duration);
  }
  if (command == "feedback") {
    // Any word other than "on", or none, turns the feedback off.
    processor->setBMLFeedback(std::string(args.read_token()) == "on");
    return 0;
  }
  return 1;
}

namespace {

// The word is matched exactly, in lower case. Anything else is logged and leaves the flag as it
// was.
int setOnOff(const std::string& attribute, const std::string& word, bool& flag) {
  if (word == "on") {
    flag = true;
  } else if (word == "off") {
    flag = false;
  } else {
    LOG("ERROR: BML::Processor::set_func(): expected \"on\" or \"off\" for %s.  Found \"%s\".",
        attribute.c_str(), word.c_str());
    return -1;
  }
  return 0;
}

// Reads pairs such as "min 0.5 max 2" in either order; a bound that is not named keeps its value,
// and a repeated one takes the last. The new values stay in local copies until everything has
// passed, so a faulty command changes neither bound.
int setControllerSpeed(Processor& processor, const std::string& attribute, gmArgBuffer& args,
                       float& minimum, float& maximum) {
  std::string word = args.read_token();
  if (word.empty()) {
    LOG("ERROR: Missing sub-attributes 'min <value>' or 'max <value>'.");
    return -1;
  }
  float newMin = processor.getControllerSpeedMin();
  float newMax = processor.getControllerSpeedMax();
  while (!word.empty()) {
    const bool isMin = word == "min";
    if (!isMin && word != "max") {
      LOG("ERROR: Unexpected sub_attribute \"%s\" for bp controller_speed.", word.c_str());
      return -1;
    }
    const std::string value = args.read_token();
    float parsed = 0.0f;
    if (value == "default") {
      parsed = isMin ? 0.25f : 4.0f;
    } else {
      double read = 0.0;
      if (value.empty() || !readLeadingNumber(value, read)) {
        LOG("ERROR: Invalid %s %s value string \"%s\".", attribute.c_str(), isMin ? "min" : "max",
            value.c_str());
        return -1;
      }
      parsed = float(read);
    }
    (isMin ? newMin : newMax) = parsed;
    word = args.read_token();
  }
  // The limits are 0 < min < 1 < max. The comparisons are written negated so that a value that is
  // not a number fails them too. A min of 1 or more returns at once, while the other two errors
  // are both logged before the return: "min -1 max 0.5" gives two lines.
  if (!(newMin < 1.0f)) {
    LOG("ERROR: controller_speed min must be less than 1.");
    return -1;
  }
  bool failed = false;
  if (!(newMin > 0.0f)) {
    LOG("ERROR: controller_speed min must be greater than 0.");
    failed = true;
  }
  if (!(newMax > 1.0f)) {
    LOG("ERROR: controller_speed max must be greater than 1.");
    failed = true;
  }
  if (failed) return -1;
  minimum = newMin;
  maximum = newMax;
  return 0;
}

}  // namespace

// Accepts each attribute name with underscores or hyphens. A bad value gives -1 and an unknown
// attribute 1, and the gaze settings return whatever their own setters do.
int Processor::set_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  Processor* processor = ofScene(commandScene());
  const std::string attribute = args.read_token();
  if (!processor) {
    LOG("ERROR: set bp: the scene has no BML processor.");
    return -1;
  }
  if (attribute == "auto_print_controllers" || attribute == "auto-print-controllers")
    return setOnOff(attribute, args.read_token(), processor->_autoPrintControllers);
  if (attribute == "auto_print_sequence" || attribute == "auto-print-sequence")
    return setOnOff(attribute, args.read_token(), processor->_autoPrintSequence);
  if (attribute == "log_sync_points" || attribute == "log-sync-points")
    return setOnOff(attribute, args.read_token(), processor->_logSyncPoints);
  if (attribute == "controller_speed" || attribute == "controller-speed")
    return setControllerSpeed(*processor, attribute, args, processor->_ctSpeedMin,
                              processor->_ctSpeedMax);
  if (attribute == "gaze") {
    const std::string what = args.read_token();
    if (what == "speed" || what == "smoothing") {
      float values[3];
      // Three numbers are read in order, and for speed the first two are added together: "gaze
      // speed 100 50 20" passes 150 and 20. Smoothing passes its three on separately.
      for (float& value : values) value = float(gm_atof(args.read_token()));
      if (what == "speed") return Gaze::set_default_speed(values[0] + values[1], values[2]);
      return Gaze::set_default_smoothing(values[0], values[1], values[2]);
    }
    LOG("ERROR: BML::Processor::set_func(): Unknown gaze attribute \"%s\".", what.c_str());
    return -1;
  }
  LOG("ERROR: BML::Processor::set_func(): Unknown attribute \"%s\".", attribute.c_str());
  return 1;
}

// Prints one setting to the standard output and changes nothing. The results follow set_func: 1
// for an unknown attribute, -1 for an unknown gaze word.
int Processor::print_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  Processor* processor = ofScene(commandScene());
  const std::string attribute = args.read_token();
  if (!processor) {
    LOG("ERROR: print bp: the scene has no BML processor.");
    return -1;
  }
  if (attribute == "auto_print_controllers" || attribute == "auto-print-controllers") {
    std::cout << "BML Processor auto_print_controllers: "
              << onOff(processor->_autoPrintControllers) << std::endl;
    return 0;
  }
  if (attribute == "auto_print_sequence" || attribute == "auto-print-sequence") {
    std::cout << "BML Processor auto_print_sequence: " << onOff(processor->_autoPrintSequence)
              << std::endl;
    return 0;
  }
  if (attribute == "log_syncpoints" || attribute == "log-syncpoints") {
    std::cout << "BML Processor log_syncpoints: " << onOff(processor->_logSyncPoints)
              << std::endl;
    return 0;
  }
  if (attribute == "controller_speed" || attribute == "controller-speed") {
    // The text is built in a stream of its own, so the number format set by gm_classic_numbers
    // does not stay on std::cout.
    std::ostringstream text;
    gm_classic_numbers(text);
    text << "BML Processor " << attribute << ": min=" << processor->_ctSpeedMin
         << ", max=" << processor->_ctSpeedMax << "\n";
    std::cout << text.str() << std::flush;
    return 0;
  }
  if (attribute == "gaze") {
    const std::string what = args.read_token();
    if (what == "joint-speed" || what == "speed") {
      Gaze::print_default_speed();
      return 0;
    }
    if (what == "speed-smoothing" || what == "smoothing") {
      Gaze::print_default_smoothing();
      return 0;
    }
    LOG("ERROR: BML::Processor::print_func(): Unknown gaze attribute \"%s\".", what.c_str());
    return -1;
  }
  LOG("ERROR: BML::Processor::print_func(): Unknown attribute \"%s\".", attribute.c_str());
  return 1;
}

}  // namespace BML
