/*
 * Turns an utterance's XML into a timed sequence of commands, one for each text piece, and keeps
 * it under a new request id. Until requestComplete the parsed document answers getVisemes and
 * getMarkTime; afterwards only the sequence is left, for play. Playing hands a copy to the active
 * sequences, whose commands come back to textSpeechCommand: the form with an agent sends its text
 * to the skeleton streamer, the form with an id alone starts the playback. The success reply is a
 * separate sequence holding one event.
 */
#include "speech/text_speech.h"

#include <cmath>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "commands/gm_cmd_seq.h"
#include "commands/sequence_manager.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"
#include "gm/xml_utils.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "scene/av_skeleton_streamer.h"
#include "speech/av_speech_manager.h"
#include "speech/remote_speech.h"
#include "speech/speech_reply_reading.h"
#include "speech/speech_request_text.h"
#include "speech/viseme_data.h"

using xercesc::DOMDocument;
using xercesc::DOMElement;
using xercesc::DOMNode;
using xercesc::DOMNodeList;

// A Xerces document adopted from the parser is given back with release, which also frees its
// nodes; the default deleter of unique_ptr would use delete.
void text_speech::DocumentDeleter::operator()(DOMDocument* document) const {
  if (document) document->release();
}

text_speech::text_speech() : _parser(std::make_unique<xercesc::XercesDOMParser>()) {
  xml_utils::xml_make_parser_safe(_parser.get());
}

text_speech::~text_speech() { _requests.clear(); }

// The entry is made before the text is parsed, so a failed parse still leaves an id with an empty
// sequence, and the SUCCESS reply goes out all the same.
int text_speech::requestSpeechAudio(const char* agentName, std::string /*voiceCode*/,
                                    std::string text, const char* callbackCmd) {
  const int id = ++_counter;
  const std::string agent = agentName ? agentName : "";
  Request& request = _requests[id];
  request.agent = agent;
  request.sequence = std::make_unique<gmCmdSeq>();
  const std::string utterance = rewriteTextMarks(text);
  // Utterances come from BML: inline XML only.
  if (xml_utils::parseMessageXmlText(_parser.get(), utterance.c_str()))
    request.document.reset(_parser->adoptDocument());
  else
    _parser->resetDocumentPool();
  const DOMElement* root = request.document ? request.document->getDocumentElement() : nullptr;
  // Text before the first timed mark is spoken at 0. For id 3 and agent bob, "Hi", a mark with
  // time 0.5 and "there" give "text_speech 3 bob Hi" at 0 and "text_speech 3 bob there" at 0.5.
  float current = 0.0f;
  const std::string prefix = "text_speech " + std::to_string(id) + " " + agent + " ";
  for (const DOMNode* node = root ? root->getFirstChild() : nullptr; node;
       node = node->getNextSibling()) {
    if (node->getNodeType() == DOMNode::ELEMENT_NODE) {
      const auto* element = static_cast<const DOMElement*>(node);
      // A mark without a time leaves the current time alone, so the text after it shares the time
      // of the piece before.
      if (xercesc::XMLString::equals(element->getTagName(), u"mark") &&
          element->getAttributeNode(u"time"))
        current = speechDecimal(speechAttribute(element, u"time"), 0.0f);
    } else if (node->getNodeType() == DOMNode::TEXT_NODE) {
      const std::string piece = xml_utils::xml_translate_string(node->getNodeValue());
      request.sequence->insert(current, (prefix + piece).c_str());
    }
  }

  AvCommandManager* commands = speechCommandManager();
  if (commands) {
    // This name has no underscore before the id, unlike the one play uses, so the reply and the
    // playback of one request never compete for a name.
    const std::string name = "text_speech" + std::to_string(id);
    SequenceManager* active = commands->getActiveSequences();
    active->removeSequence(name, true);
    auto* callback = new gmCmdSeq();
    callback->offset(float(speechSceneTime()));
    // Nothing separates the callback from the agent, so callbackCmd must end in its own space:
    // "reply " gives "reply bob 3 SUCCESS".
    const std::string line = std::string(callbackCmd ? callbackCmd : "") + agent + " " +
                             std::to_string(id) + " SUCCESS";
    callback->insert(0.0f, line.c_str());
    // The active sequences own the callback only once they accept it; a refused one is still ours
    // to delete.
    if (!active->addSequence(name, callback)) delete callback;
  }
  return id;
}

int text_speech::requestSpeechAudio(const char* agentName, std::string voiceCode,
                                    const XERCES_CPP_NAMESPACE::DOMNode* node,
                                    const char* callbackCmd) {
  return requestSpeechAudio(agentName, voiceCode, speechRequestUtf8Text(node), callbackCmd);
}

// Null means an unknown id or a request without a document, either unparsed or already completed.
// Otherwise the caller owns the new list and its records, and the list may be empty.
std::vector<VisemeData*>* text_speech::getVisemes(int requestId, AvmCharacter*) {
  const auto found = _requests.find(requestId);
  if (found == _requests.end() || !found->second.document) return nullptr;
  auto* list = new std::vector<VisemeData*>;
  const DOMNodeList* elements = found->second.document->getElementsByTagName(u"viseme");
  // The length of a tag list walks the whole document: it is taken once.
  const XMLSize_t count = elements ? elements->getLength() : 0;
  for (XMLSize_t k = 0; k < count; ++k) {
    const auto* element = static_cast<const DOMElement*>(elements->item(k));
    const std::string type = speechAttribute(element, u"type");
    if (type.empty()) {
      LOG("ERROR: text_speech::extractVisemes(..): <viseme> without type= attribute found... "
          "Ignoring");
      continue;
    }
    const float start = speechDecimal(speechAttribute(element, u"start"), 0.0f);
    // The last record is the opening one of the previous viseme, since each pass pushes that last.
    // "Ah" at 0.1, "_" at 0.3 and "Oh" at 0.5 give Ah 1 at 0.1, Ah 0 at 0.3, _ 1 at 0.3 and Oh 1
    // at 0.5.
    if (!list->empty() && list->back()->id.compare(0, 1, "_") != 0)
      list->push_back(new VisemeData(list->back()->id, 0.0f, start));
    list->push_back(new VisemeData(type, 1.0f, start));
  }
  return list;
}

// The pointer leads into _playCommand and holds only until the next call, for whichever request;
// copy the text to keep it.
const char* text_speech::getSpeechPlayCommand(int requestId, AvmCharacter*) {
  _playCommand = "text_speech " + std::to_string(requestId);
  return _playCommand.c_str();
}

const char* text_speech::getSpeechStopCommand(int, AvmCharacter*) { return ""; }

float text_speech::getMarkTime(int requestId, const XMLCh* markName) {
  const std::string name = markName ? xml_utils::xml_translate_string(markName) : std::string();
  // A name with a plus or minus sign is turned down before the search and without a log line,
  // unlike a name that is not found.
  if (name.find_first_of("+-") != std::string::npos) return -1.0f;
  const auto found = _requests.find(requestId);
  if (found != _requests.end() && found->second.document) {
    const DOMNodeList* marks = found->second.document->getElementsByTagName(u"mark");
    const XMLSize_t count = marks ? marks->getLength() : 0;
    for (XMLSize_t k = 0; k < count; ++k) {
      // Each mark answers for itself: one without a time gives none.
      const auto* mark = static_cast<const DOMElement*>(marks->item(k));
      if (speechAttribute(mark, u"name") == name && mark->getAttributeNode(u"time"))
        return speechDecimal(speechAttribute(mark, u"time"), 0.0f);
    }
  }
  LOG("ERROR: text_speech::getMarkTime(%d,\"%s\"): Mark Id Not Found\n", requestId, name.c_str());
  return -1.0f;
}

// A second call for the same id stops at the missing document, so an id enters _completed only
// once.
void text_speech::requestComplete(int requestId) {
  const auto found = _requests.find(requestId);
  if (found == _requests.end() || !found->second.document) return;
  found->second.document.reset();
  // The pieces stay for replay, for the latest completed requests only.
  _completed.push_back(requestId);
  // The 65th completion erases the request completed first; speechSequence then returns null for
  // it and play returns false.
  while (_completed.size() > kMaxCompletedSequences) {
    _requests.erase(_completed.front());
    _completed.pop_front();
  }
}

// The sequence stays owned by the request, so the pointer is good only until that request is
// erased.
const gmCmdSeq* text_speech::speechSequence(int requestId) const {
  const auto found = _requests.find(requestId);
  return found == _requests.end() ? nullptr : found->second.sequence.get();
}

bool text_speech::play(int requestId) {
  const gmCmdSeq* pieces = speechSequence(requestId);
  AvCommandManager* commands = speechCommandManager();
  if (!pieces || !commands) return false;
  // The active sequences delete what they hold: they get a copy, and the pieces stay here.
  auto* copy = new gmCmdSeq();
  for (const gmCmdSeq::event_t* e = pieces->first(); e; e = e->next) copy->insert(e->time, e->cmd);
  copy->offset(float(speechSceneTime()));
  if (!commands->getActiveSequences()->addSequence("text_speech_" + std::to_string(requestId),
                                                   copy)) {
    delete copy;
    return false;
  }
  return true;
}

namespace {

int textSpeechCommand(gmArgBuffer& args, AvCommandManager*) {
  const std::string idWord = args.read_token();
  double number = 0.0;
  // Only whole numbers that fit an int pass, which keeps the cast below defined: 1.5 and NaN
  // differ from their floor, and infinity exceeds the limit.
  if (!gm_parse_number(idWord.c_str(), number) || number != std::floor(number) ||
      std::fabs(number) > 2147483647.0) {
    LOG("text_speech: \"%s\" is no request id.", idWord.c_str());
    return 0;
  }
  const int id = int(number);
  const std::string agent = args.read_token();
  AvScene* scene = AvScene::getScene();
  if (agent.empty()) {
    AvSpeechManager* speech = scene ? scene->getSpeechManager() : nullptr;
    // Playback needs this back-end to be the one the speech manager currently holds; with another
    // one the command does nothing.
    if (auto* text = speech ? dynamic_cast<text_speech*>(speech->speech_text()) : nullptr)
      text->play(id);
    return 0;
  }
  std::string rest = args.read_remainder_raw();
  // Only the one space that separates the agent from the text is dropped; further leading spaces
  // belong to the text.
  if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
  if (AvSkeletonStreamer* streamer = scene ? scene->getSkeletonStreamer() : nullptr)
    streamer->speakText(id, agent, rest);
  return 0;
}

}  // namespace

// The stored pieces and the play command are plain command text, so they have an effect only in a
// manager where this has registered their handler.
void avAddTextSpeechCommands(AvCommandManager& manager) {
  manager.insert("text_speech", textSpeechCommand);
}
