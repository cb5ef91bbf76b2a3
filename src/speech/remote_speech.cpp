/*
 * Sends speech requests as "RemoteSpeechCmd" messages and serves visemes, marks and sound commands
 * from the XML replies. requestSpeechAudio files a request under a new id, sends it and arms a
 * time-out; handleReply stores the parsed document and runs the callback. The getters read that
 * stored request until requestComplete erases it, which also ends the life of the strings and
 * marks taken from it. The local variant changes how the message is sent and how its time-out is
 * named. The commands at the end route incoming replies and time-outs to the right back-end.
 */
#include "speech/remote_speech.h"

#include <time.h>

#include <cmath>
#include <cstdio>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "commands/gm_cmd_seq.h"
#include "commands/sequence_manager.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_clock.h"
#include "gm/kcom_log.h"
#include "gm/xml_utils.h"
#include "scene/av_character.h"
#include "scene/av_message_sender.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "speech/av_speech_manager.h"
#include "speech/speech_reply_reading.h"
#include "speech/speech_request_text.h"
#include "speech/viseme_data.h"

using xercesc::DOMDocument;
using xercesc::DOMElement;
using xercesc::DOMNodeList;

namespace {

// The relays write their audio under this folder; the audio file names handed out leave it off.
constexpr size_t kCachePrefixLength = 23;  // "../../data/cache/audio/"

// The audio file a relay is to write, named by the local date and time of the request.
std::string audioFileName(const std::string& agent, int id) {
  long seconds = 0, nanoseconds = 0;
  kcom::GetClock().WallTime(seconds, nanoseconds);
  const time_t now = time_t(seconds);
  struct tm local = {};
  localtime_r(&now, &local);
  char stamp[32];
  // tm_year counts from 1900, so 2024 is 124, and 124 % 100 prints 24 after the fixed "20".
  std::snprintf(stamp, sizeof stamp, "20%02d%02d%02d_%02d%02d%02d", local.tm_year % 100,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  // The id keeps requests made within the same second apart. The folder must stay as long as
  // kCachePrefixLength says, because getSpeechAudioFilename cuts by count.
  return "../../data/cache/audio/utt_" + std::string(stamp) + "_" + agent + "_" +
         std::to_string(id) + ".aiff";
}

}  // namespace

std::string rewriteTextMarks(std::string utterance) {
  // Only utterances that mention text/plain are rewritten; others pass through unchanged.
  if (utterance.find("text/plain") == std::string::npos) return utterance;
  for (size_t at = utterance.find("<tm id"); at != std::string::npos;
       at = utterance.find("<tm id", at)) {
    // For example, <tm id="T1">x</tm> becomes <mark name="T1">x</mark>. The replacement no longer
    // matches the search, so the loop moves on to the next mark.
    utterance.replace(at, 6, "<mark name");
    // The search starts from the beginning, but closings already handled no longer match, so this
    // finds the first one left. A self-closing mark may have none.
    const size_t close = utterance.find("</tm");
    if (close != std::string::npos) utterance.replace(close, 4, "</mark");
  }
  return utterance;
}

std::string remoteSpeechRequestText(const std::string& agent, int id, const std::string& voiceCode,
                                    const std::string& file, const std::string& xml) {
  // The XML goes last so that its blanks do not disturb the fields before it.
  return "speak " + agent + " " + std::to_string(id) + " " + voiceCode + " " + file + " " + xml;
}

void remote_speech::DocumentDeleter::operator()(DOMDocument* document) const {
  // Xerces documents are given back with release() rather than delete.
  if (document) document->release();
}

remote_speech::remote_speech(float timeOutSeconds)
    : _parser(std::make_unique<xercesc::XercesDOMParser>()), _timeOut(timeOutSeconds) {
  // One parser serves every reply of this back-end, so it is configured once, before anything is
  // parsed.
  xml_utils::xml_make_parser_safe(_parser.get());
}

remote_speech::~remote_speech() {
  // The reply documents were adopted from the parser: they go first.
  _requests.clear();
}

int remote_speech::requestSpeechAudio(const char* agentName, std::string voiceCode,
                                      std::string text, const char* callbackCmd) {
  // The id is taken before the agent is checked, so a refused request leaves a gap in the
  // numbering.
  const int id = ++_counter;
  const std::string agent = agentName ? agentName : "";
  const std::string utterance = rewriteTextMarks(text);
  const std::string file = audioFileName(agent, id);
  AvScene* scene = AvScene::getScene();
  // Checked before anything is stored or sent: a return of -1 leaves no request and no time-out
  // behind.
  if (!scene || !scene->getCharacter(agent)) {
    LOG("Unknown agent \"%s\".", agent.c_str());
    return -1;
  }
  // Stored before the command goes out, because the local variant executes it at once and a reply
  // arriving within that call must find its request.
  Request& request = _requests[id];
  request.audioFile = file;
  request.agent = agent;
  request.callback = callbackCmd ? callbackCmd : "";
  sendSpeechCommand(remoteSpeechRequestText(agent, id, voiceCode, file, utterance));
  // If a successful reply came during the send, this time-out later finds the reply stored or the
  // request gone, and does nothing.
  rVoiceTimeOut(id);
  return id;
}

int remote_speech::requestSpeechAudio(const char* agentName, std::string voiceCode,
                                      const XERCES_CPP_NAMESPACE::DOMNode* node,
                                      const char* callbackCmd) {
  return requestSpeechAudio(agentName, voiceCode,
                            speechRequestText(node, SpeechTextEncoding::Document), callbackCmd);
}

void remote_speech::sendSpeechCommand(const std::string& text) {
  AvScene* scene = AvScene::getScene();
  if (!scene) return;
  if (AvMessageSender* sender = scene->getMessageSender()) {
    sender->send("RemoteSpeechCmd", text);
    return;
  }
  // No bus: the message runs here as the bus would have delivered it back.
  if (AvCommandManager* commands = speechCommandManager())
    commands->execute_later(("RemoteSpeechCmd " + text).c_str(), 0.0f);
}

std::string remote_speech::timeOutSequenceName(int requestId) const {
  return "RemoteSpeechTimeOut" + std::to_string(requestId);
}

// The event is a command line with the id as a separate word, "RemoteSpeechTimeOut 7", whereas the
// sequence name joins them as "RemoteSpeechTimeOut7".
std::string remote_speech::timeOutEvent(int requestId) const {
  return "RemoteSpeechTimeOut " + std::to_string(requestId);
}

void remote_speech::rVoiceTimeOut(int requestId) {
  AvCommandManager* commands = speechCommandManager();
  if (!commands) return;
  auto* sequence = new gmCmdSeq();
  // Makes the time-out relative to now: armed at scene time 42 with a limit of 10 seconds, the
  // event is due at 52.
  sequence->offset(float(speechSceneTime()));
  sequence->insert(_timeOut, timeOutEvent(requestId).c_str());
  const std::string name = timeOutSequenceName(requestId);
  SequenceManager* active = commands->getActiveSequences();
  // Clears any earlier sequence of this name first, so that it cannot stand in the way of the new
  // one.
  active->removeSequence(name, true);
  if (!active->addSequence(name, sequence)) {
    LOG("remote_speech::rVoiceTimeOut ERR:insert Rvoice timeoutCheck into active_seq_map FAILED, "
        "msgId=%d\n",
        requestId);
    // A refused sequence still belongs to this method; an accepted one is left to the active
    // sequences.
    delete sequence;
  }
}

void remote_speech::disarmTimeOut(int requestId) {
  if (AvCommandManager* commands = speechCommandManager())
    commands->getActiveSequences()->removeSequence(timeOutSequenceName(requestId), true);
}

void remote_speech::runCallback(const std::string& line) {
  if (AvCommandManager* commands = speechCommandManager()) commands->execute(line.c_str());
}

bool remote_speech::timeOut(int requestId) {
  const auto found = _requests.find(requestId);
  // A stored reply means the request was answered, so a late time-out is ignored.
  if (found == _requests.end() || found->second.reply) return false;
  LOG("remote_speech::rVoiceTimeOut ERR: RemoteSpeechReply Message NOT RECIEVED for utterance #%d "
      ". Please check if the remote speech process is on and is accessable by AVM.",
      requestId);
  // Composed before requestComplete, which destroys the entry these strings come from. With
  // callback "cb", agent "a" and id 7 it reads "cb a 7 ERROR Remote speech process timed out".
  const std::string line = found->second.callback + " " + found->second.agent + " " +
                           std::to_string(requestId) + " ERROR Remote speech process timed out";
  requestComplete(requestId);
  runCallback(line);
  return true;
}

// Returns 0 when the reply was dealt with, even if it reported an error, and -1 when the request
// is not this back-end's or the document is unusable. The reply command takes -1 as the signal to
// try the local back-end.
int remote_speech::handleReply(int requestId, const std::string& character,
                               const std::string& status, const std::string& rest) {
  const auto found = _requests.find(requestId);
  // Only the agent that asked may answer for its request.
  if (found == _requests.end() || found->second.agent != character) return -1;
  // A separate copy, so it stays valid even if the callback completes the request and erases its
  // entry.
  const std::string prefix =
      found->second.callback + " " + character + " " + std::to_string(requestId);
  if (status != "OK:") {
    // The answer is in: the time-out must not report it again.
    disarmTimeOut(requestId);
    runCallback(prefix + " ERROR " + rest);
    return 0;
  }
  try {
    // Adopting takes the document away from the parser, so it survives the next parse. When
    // parsing yields nothing, whatever the parser holds is dropped by resetting its pool.
    DOMDocument* parsed = xml_utils::parseMessageXmlText(_parser.get(), rest.c_str());
    std::unique_ptr<DOMDocument, DocumentDeleter> document(parsed ? _parser->adoptDocument()
                                                                  : nullptr);
    if (!parsed) _parser->resetDocumentPool();
    if (!document || !document->getDocumentElement()) {
      LOG("%sERROR::remote_speech Remote speech process returns NULL document", prefix.c_str());
      // The time-out stays armed on this path, so the request can still be reported as failed
      // later.
      return -1;
    }
    Request& request = found->second;
    // A repeated reply for the same id does not replace the first document, because the marks
    // point into it; the callback still runs again.
    if (!request.reply) {
      const DOMNodeList* sounds = document->getElementsByTagName(u"soundFile");
      if (sounds && sounds->getLength() > 0) {
        // The first attribute of the first soundFile element is taken whatever its name, and
        // replaces the file name chosen at request time.
        const xercesc::DOMNamedNodeMap* attributes = sounds->item(0)->getAttributes();
        if (attributes && attributes->getLength() > 0)
          request.audioFile = xml_utils::xml_translate_string(attributes->item(0)->getNodeValue());
      }
      // The request has to own the document from here on, since the marks collected next are plain
      // pointers into it.
      request.reply = std::move(document);
      const DOMNodeList* marks = request.reply->getElementsByTagName(u"mark");
      const XMLSize_t count = marks ? marks->getLength() : 0;
      for (XMLSize_t k = 0; k < count; ++k)
        request.marks.push_back(static_cast<const DOMElement*>(marks->item(k)));
    }
    // Disarmed before the callback runs. After the callback nothing touches the request, which may
    // be gone by then.
    disarmTimeOut(requestId);
    runCallback(prefix + " SUCCESS");
  } catch (const std::exception& e) {
    LOG("vrSpeakSeq: std::exception: %s", e.what());
    runCallback(prefix + " ERROR XercesC error: " + e.what());
  }
  return 0;
}

// Builds one record per typed viseme element and derives its ramps from the distance to its
// neighbours. The caller owns the returned records. A missing document or root gives an empty
// list.
std::vector<VisemeData*> remote_speech::extractVisemes(const DOMDocument* document,
                                                       const AvmCharacter* character) {
  std::vector<VisemeData*> list;
  const DOMElement* root = document ? document->getDocumentElement() : nullptr;
  if (!root) return list;
  // Without a character, the plateau shape is used.
  const bool plateau = !character || character->isVisemePlateau();
  std::vector<const DOMElement*> elements;
  // A tag search on an element covers only its descendants, so a root that is itself a viseme is
  // added by hand.
  if (xercesc::XMLString::equals(root->getTagName(), u"viseme")) elements.push_back(root);
  const DOMNodeList* found = root->getElementsByTagName(u"viseme");
  // The length of a tag list walks the whole document: it is taken once.
  const XMLSize_t count = found ? found->getLength() : 0;
  for (XMLSize_t k = 0; k < count; ++k)
    elements.push_back(static_cast<const DOMElement*>(found->item(k)));
  for (const DOMElement* element : elements) {
    const std::string type = speechAttribute(element, u"type");
    if (type.empty()) {
      LOG("ERROR: remote_speech::extractVisemes(..): <viseme> without type= attribute found... "
          "Ignoring");
      continue;
    }
    float start = speechDecimal(speechAttribute(element, u"start"), 0.0f);
    const float weight = speechDecimal(speechAttribute(element, u"articulation"), 1.0f);
    auto record = std::make_unique<VisemeData>(type, weight, start, 0.0f, 0.0f, 0.0f);
    if (!list.empty()) {
      // Records at the same moment as the new one are compared through the latest one before.
      size_t p = list.size() - 1;
      while (p > 0 && std::fabs(list[p]->time - start) < 0.001f) --p;
      // With records at 0, 0.5 and 0.5, a new one at 0.5 is measured against the record at 0. If
      // all share the moment, the first record is used.
      VisemeData* previous = list[p];
      if (previous->time > start) {
        LOG("WARNING: Viseme %s has played at time %f comes before previous viseme %s at time "
            "%f. Reassigning start time to previous time.",
            type.c_str(), start, previous->id.c_str(), previous->time);
        start = previous->time;
        record->time = start;
      }
      float gap = start - previous->time;
      // The floor of 0.1 keeps ramps from shrinking to zero when visemes coincide or nearly do.
      if (gap <= 0.1f) gap = 0.1f;
      if (plateau) {
        // Each neighbour gets half the gap. For a gap of 0.4 and a previous ramp-in of 0.1, both
        // facing ramps become 0.2 and the previous duration is (0.2 + 0.1) * 1.5 = 0.45.
        const float half = gap * 0.5f;
        record->rampIn = half;
        previous->rampOut = half;
        previous->duration = (half + previous->rampIn) * 1.5f;
      } else {
        // Here both ramps span the whole gap: with 0.4 and a previous ramp-in of 0.1, the previous
        // duration is 0.5.
        record->rampIn = gap;
        previous->rampOut = gap;
        previous->duration = gap + previous->rampIn;
      }
    }
    // Released only now, so a record is freed automatically if anything above throws.
    list.push_back(record.release());
  }
  // A lone viseme has no neighbour to measure against, so it gets fixed ramps.
  if (list.size() == 1) {
    list[0]->rampIn = list[0]->rampOut = 0.1f;
    list[0]->duration = 0.2f;
  } else if (list.size() > 1) {
    VisemeData* first = list.front();
    // The loop above gave the first record no ramp-in, so it mirrors its ramp-out; records at the
    // same moment then take the same values.
    first->rampIn = first->rampOut;
    first->duration = 2.0f * first->rampOut;
    for (size_t k = 1; k < list.size() && std::fabs(list[k]->time - first->time) <= 0.001f; ++k) {
      list[k]->rampIn = first->rampIn;
      list[k]->duration = first->duration;
    }
    VisemeData* last = list.back();
    // The last record has no successor, so its ramp-out mirrors its ramp-in.
    last->rampOut = last->rampIn;
    last->duration = 2.0f * last->rampIn;
    // The test compares before it decrements, so the walk starts at the last but one and stops
    // after index 0 without the unsigned index wrapping.
    for (size_t k = list.size() - 1; k-- > 0 && std::fabs(list[k]->time - last->time) <= 0.001f;) {
      list[k]->rampOut = last->rampIn;
      list[k]->duration = last->duration;
    }
  }
  return list;
}

// Null means no reply is stored, while an empty list means the reply held no usable visemes. The
// caller owns both the list and its records.
std::vector<VisemeData*>* remote_speech::getVisemes(int requestId, AvmCharacter* character) {
  const auto found = _requests.find(requestId);
  if (found == _requests.end() || !found->second.reply) return nullptr;
  auto* list = new std::vector<VisemeData*>(extractVisemes(found->second.reply.get(), character));
  // Of several records at one moment, only the latest gets a ramp-out and duration from the next
  // viseme. The others may still have duration 0, which is raised here to the sum of their ramps.
  for (VisemeData* v : *list)
    if (v->duration < v->rampIn + v->rampOut) v->duration = v->rampIn + v->rampOut;
  return list;
}

const char* remote_speech::getSpeechPlayCommand(int requestId, AvmCharacter* character) {
  const auto found = _requests.find(requestId);
  if (found == _requests.end() || found->second.audioFile.empty()) return nullptr;
  Request& request = found->second;
  // Kept in the request so that the returned pointer outlives this call; it is good until the next
  // call for the same id or until requestComplete. The quotes let the file name hold blanks.
  request.playCommand = "send PlaySound \"" + request.audioFile + "\"";
  if (character) request.playCommand += " " + character->getName();
  return request.playCommand.c_str();
}

const char* remote_speech::getSpeechStopCommand(int requestId, AvmCharacter* character) {
  const auto found = _requests.find(requestId);
  if (found == _requests.end() || found->second.audioFile.empty()) return nullptr;
  Request& request = found->second;
  // The streaming client names a character's entry after the character.
  request.stopCommand = "send StopSound \"" + request.audioFile + "\" " +
                        (character ? character->getName() : std::string());
  return request.stopCommand.c_str();
}

const char* remote_speech::getSpeechAudioFilename(int requestId) {
  const auto found = _requests.find(requestId);
  if (found == _requests.end() || found->second.audioFile.empty()) return nullptr;
  const std::string& name = found->second.audioFile;
  // Points into the stored name, past the cache folder. A name no longer than that prefix gives an
  // empty string, while null is kept for an unknown request or one without a file.
  return name.size() <= kCachePrefixLength ? "" : name.c_str() + kCachePrefixLength;
}

// Returns -1 when there is no time to give: a null name, no stored reply, or no matching mark that
// has a time.
float remote_speech::getMarkTime(int requestId, const XMLCh* markName) {
  if (!markName) return -1.0f;
  const std::string name = xml_utils::xml_translate_string(markName);
  // Names containing a plus or minus sign are turned away before any mark is compared.
  if (name.find_first_of("+-") != std::string::npos) return -1.0f;
  const auto found = _requests.find(requestId);
  if (found == _requests.end() || !found->second.reply) return -1.0f;
  for (const DOMElement* mark : found->second.marks) {
    // Each mark answers for itself: one without a time gives none.
    if (!xercesc::XMLString::equals(mark->getAttribute(u"name"), markName) ||
        !mark->getAttributeNode(u"time"))
      continue;
    // The first matching mark that has a time decides; later ones of the same name are not read.
    return speechDecimal(speechAttribute(mark, u"time"), 0.0f);
  }
  return -1.0f;
}

// The time-out stays armed: it may be the sequence running this very call, and it finds nothing
// once the request is gone.
void remote_speech::requestComplete(int requestId) { _requests.erase(requestId); }

std::string local_speech::timeOutSequenceName(int requestId) const {
  // A prefix of its own keeps a local request from displacing a remote one with the same id among
  // the active sequences.
  return "LocalSpeechTimeOut" + std::to_string(requestId);
}

std::string local_speech::timeOutEvent(int requestId) const {
  // The trailing word tells the shared time-out command to pick the local back-end.
  return "RemoteSpeechTimeOut " + std::to_string(requestId) + " local";
}

// Runs the command immediately instead of queueing it, so its handler finishes before
// requestSpeechAudio arms the time-out.
void local_speech::sendSpeechCommand(const std::string& text) {
  if (AvCommandManager* commands = speechCommandManager())
    commands->execute("RemoteSpeechCmd", text.c_str());
}

namespace {

AvSpeechManager* speechManager() {
  AvScene* scene = AvScene::getScene();
  return scene ? scene->getSpeechManager() : nullptr;
}

// The id word of a command; false for one that is no id.
bool readId(gmArgBuffer& args, int& id) {
  const std::string word = args.read_token();
  double number = 0.0;
  // Accepts whole numbers from 1 to the largest int: 7 passes, while 0, -3 and 2.5 fail. NaN fails
  // too, being unequal to its own floor. The range test comes before the cast, which would be
  // undefined for larger values.
  if (!gm_parse_number(word.c_str(), number) || number != std::floor(number) || number < 1 ||
      number > 2147483647.0)
    return false;
  id = int(number);
  return true;
}

int remoteSpeechReplyCommand(gmArgBuffer& args, AvCommandManager*) {
  // The words are read in message order: character, id, status, then the rest of the line, which
  // is the XML or an error text.
  const std::string character = args.read_token();
  AvScene* scene = AvScene::getScene();
  AvSpeechManager* speech = speechManager();
  if (!scene || !speech || !scene->getCharacter(character)) return 0;
  int id = 0;
  if (!readId(args, id)) {
    LOG("RemoteSpeechReply: %s: the request id is no number; reply dropped.", character.c_str());
    return 0;
  }
  const std::string status = args.read_token();
  std::string rest = args.read_remainder_raw();
  // Leading blanks go first, since the quote test below looks only at the first character.
  const size_t first = rest.find_first_not_of(" \t");
  rest = first == std::string::npos ? std::string() : rest.substr(first);
  // A quoted rest loses its quotes; a lone quote leaves nothing.
  if (!rest.empty() && rest.front() == '"')
    rest = rest.size() > 1 ? rest.substr(1, rest.size() - 2) : std::string();
  auto* remote = dynamic_cast<remote_speech*>(speech->speech_rvoice());
  int result = remote ? remote->handleReply(id, character, status, rest) : -1;
  if (result == -1) {
    LOG("Not for the remote speech, handle with local speech");
    // The local back-end is reached through the remote type, whose handleReply it shares.
    if (auto* local = dynamic_cast<remote_speech*>(speech->speech_localvoice()))
      result = local->handleReply(id, character, status, rest);
  }
  return result;
}

int remoteSpeechTimeOutCommand(gmArgBuffer& args, AvCommandManager*) {
  AvSpeechManager* speech = speechManager();
  int id = 0;
  if (!speech || !readId(args, id)) return 0;
  const std::string which = args.read_token();
  auto* backend = dynamic_cast<remote_speech*>(which == "local" ? speech->speech_localvoice()
                                                                : speech->speech_rvoice());
  // A false result needs no handling: it means the request was already answered or completed.
  if (backend) backend->timeOut(id);
  return 0;
}

int remoteSpeechReplyRecievedCommand(gmArgBuffer& args, AvCommandManager*) {
  const std::string agent = args.read_token();
  const double id = gm_atof(args.read_token());
  const std::string status = args.read_token();
  remote_speech scratch(10.0f);
  // Checked before the cast, because converting an infinite, NaN or out-of-range double to int is
  // undefined; such ids become 0.
  const int number = std::isfinite(id) && std::fabs(id) < 2147483647.0 ? int(id) : 0;
  if (status != "SUCCESS") {
    LOG("ERROR: Speech %s %d failed: %s", agent.c_str(), number, args.read_remainder_raw());
  } else {
    // The scratch object holds no requests, so this yields null, and deleting null does nothing.
    delete scratch.getVisemes(number, nullptr);
  }
  scratch.requestComplete(number);
  return 1;
}

// A diagnostic of the reply parser: its fixed text is no XML, so it never yields a document.
int rhetCommand(gmArgBuffer&, AvCommandManager*) {
  try {
    xercesc::XercesDOMParser parser;
    // The parser owns whatever it made.
    xml_utils::parseMessageXmlText(&parser, "rhet: no reply here");
  } catch (const std::exception& e) {
    LOG("remote_speech: std::exception: %s", e.what());
    return -1;
  }
  return 0;
}

}  // namespace

void avAddRemoteSpeechCommands(AvCommandManager& manager) {
  manager.insert("RemoteSpeechReply", remoteSpeechReplyCommand);
  // Must match the first word written by timeOutEvent, or an armed time-out would not reach its
  // handler.
  manager.insert("RemoteSpeechTimeOut", remoteSpeechTimeOutCommand);
  // The spelling is the relays'.
  manager.insert("RemoteSpeechReplyRecieved", remoteSpeechReplyRecievedCommand);
  manager.insert_test_cmd("rhet", rhetCommand);
}
