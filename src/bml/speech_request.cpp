/*
 * Carries an utterance from its XML element to timed lip and audio commands. parse_bml_speech
 * collects the word marks and sends the element to a voice or its backup; the answer comes back
 * through speech_response, whose error text schedule turns into an exception. schedule fetches
 * commands, visemes and mark times and sets the sync points, and realize_impl then plays what
 * schedule stored as one sequence, so the order of the two matters. unschedule and cleanup each
 * act once, and cleanup tells the back-end that the request is finished.
 */
#include "bml/speech_request.h"

#include <cmath>
#include <sstream>

#include <xercesc/dom/DOM.hpp>

#include "bml/bml_exception.h"
#include "bml/bml_request.h"
#include "bml/diphone_lipsync.h"
#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"
#include "gm/xml_utils.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "speech/audio_file_speech.h"
#include "speech/speech_interface.h"
#include "speech/viseme_data.h"

namespace BML {

const char* const kSpeechReadyCallback = "bp speech_ready ";

namespace {

AvCharacter* characterOf(const std::shared_ptr<BmlRequest>& request) {
  AvScene* scene = AvScene::getScene();
  return request && scene ? scene->getCharacter(request->actorId) : nullptr;
}

std::string numberText(double value) {
  std::ostringstream text;
  gm_classic_numbers(text);
  text << value;
  return text.str();
}

bool isSilence(const VisemeData* v) { return v->id == "_"; }

// The marks of the element's direct children, by the utterance's type.
std::vector<SpeechMark> collectMarks(const xercesc::DOMElement* element) {
  std::vector<SpeechMark> marks;
  const xercesc::DOMAttr* typeNode = element->getAttributeNode(u"type");
  // A missing type attribute gives no marks, while an empty one is read as plain text.
  if (!typeNode) {
    LOG("ERROR: SpeechRequest::SpeechRequest(..): Speech behavior lacks type attribute");
    return marks;
  }
  const std::string type = xml_utils::xml_translate_string(typeNode->getValue());
  const char16_t* tag = nullptr;
  const char16_t* nameAttribute = nullptr;
  const char* what = nullptr;
  if (type.empty() || type == "text/plain") {
    tag = u"tm";
    nameAttribute = u"id";
    what = "<tm> id=";
  } else if (type == "application/ssml+xml") {
    tag = u"mark";
    nameAttribute = u"name";
    what = "<mark> name=";
  } else {
    LOG("ERROR: SpeechRequest::SpeechRequest(..): Unrecognized speech behavior type=\"%s\"",
        type.c_str());
    return marks;
  }
  for (xercesc::DOMNode* node = xml_utils::getFirstChildElement(element); node;
       node = xml_utils::getNextElement(node)) {
    auto* child = static_cast<xercesc::DOMElement*>(node);
    if (!xercesc::XMLString::equals(child->getTagName(), tag)) continue;
    const XMLCh* name = child->getAttribute(nameAttribute);
    if (!name || !*name) continue;
    if (!isValidSyncPointName(name)) {
      LOG("ERROR: Invalid %s\"%s\"", what, toNarrow(name).c_str());
      continue;
    }
    marks.push_back({XmlString(name), TIME_UNSET});
  }
  return marks;
}

}  // namespace

SpeechRequest::SpeechRequest(const std::string& uniqueId, const std::string& localId,
                             const BehaviorSyncPoints& syncPoints, SpeechInterface* speechImpl,
                             SpeechInterface* speechImplBackup, int speechRequestId,
                             const std::string& policy, const std::vector<SpeechMark>& marks,
                             const std::shared_ptr<BmlRequest>& /*request*/)
    : SequenceRequest(uniqueId, localId, syncPoints, 0, 0, 0, 0, 0),
      speech_impl(speechImpl),
      speech_impl_backup(speechImplBackup),
      speech_request_id(speechRequestId),
      policy(policy) {
  // Marks get their sync points from the trigger of the start point. Without a start point or
  // trigger they stay in marks but get no sync point, and schedule does not time them.
  const SyncPointPtr start = behav_syncs.standard(0);
  trigger = start ? start->trigger() : nullptr;
  for (const SpeechMark& mark : marks) {
    this->marks.push_back(mark);
    SyncPointPtr point = trigger ? trigger->addSyncPoint() : nullptr;
    if (!point) continue;
    behav_syncs.insert(mark.id, point, behav_syncs.sp_stroke_end);
    // Of two marks with the same id, the map keeps the first point and the second is logged.
    if (!wbToSync.emplace(mark.id, point).second)
      LOG("ERROR: SpeechRequest(..): Failed to insert word break SyncPoint \"%s\" into wbToSync "
          "map.",
          toNarrow(mark.id).c_str());
  }
}

// clearVisemes empties its list, so a cleanup before destruction does not lead to a second delete;
// the phonemes are freed only here.
SpeechRequest::~SpeechRequest() {
  clearVisemes();
  for (VisemeData* v : phonemes) delete v;
}

void SpeechRequest::clearVisemes() {
  for (VisemeData* v : visemes) delete v;
  visemes.clear();
}

// speechError doubles as the status: empty means success, and schedule throws on any text. That is
// why an ERROR without a message and an unknown status word both store a placeholder. An answer of
// "ERROR", some blanks and "no voice" stores "no voice" without the leading blanks.
void SpeechRequest::speech_response(gmArgBuffer& args) {
  const std::string status = args.read_token();
  if (status == "SUCCESS") {
    speechError.clear();
  } else if (status == "ERROR") {
    std::string rest = args.read_remainder_raw();
    const size_t first = rest.find_first_not_of(" \t\r\n");
    rest = first == std::string::npos ? std::string() : rest.substr(first);
    speechError = rest.empty() ? "!!NO ERROR MESSAGE!!" : rest;
  } else {
    speechError = "!!INVALID SPEECH CALLBACK SUBCOMMAND (bml_old_processor)!!";
  }
}

void SpeechRequest::schedule(double now) {
  behav_syncs.applyParentTimesOf(unique_id);
  const std::shared_ptr<BmlRequest> request = trigger ? trigger->request() : nullptr;
  AvCharacter* character = characterOf(request);
  if (!speechError.empty()) throw SchedulingException("SpeechInterface error: " + speechError);
  if (!speech_impl) throw SchedulingException("SpeechInterface error: no speech back-end");

  const char* play = speech_impl->getSpeechPlayCommand(speech_request_id, character);
  // Copied into strings because realize_impl and unschedule use them later; null becomes empty,
  // which both treat as no command.
  audioPlay = play ? play : "";
  const char* stop = speech_impl->getSpeechStopCommand(speech_request_id, character);
  audioStop = stop ? stop : "";

  std::vector<VisemeData*>* list = speech_impl->getVisemes(speech_request_id, character);
  if (!list && speech_impl_backup) list = speech_impl->getVisemes(speech_request_id, nullptr);
  std::unique_ptr<std::vector<VisemeData*>> owned(list ? list : new std::vector<VisemeData*>);
  // The request takes over the list and its records. releaseRecords is declared after owned and so
  // is destroyed first, while the vector still exists; it frees whatever records the list holds by
  // then, also when an exception leaves the method.
  struct ListRecords {
    std::vector<VisemeData*>& list;
    ~ListRecords() {
      for (VisemeData* v : list) delete v;
    }
  } releaseRecords{*owned};

  // The phonemes are copied first because processDiphones gets the list itself to work on.
  for (const VisemeData* v : *owned) phonemes.push_back(new VisemeData(v->id, v->time));
  const bool useDiphone = character && character->isUseDiphone();
  if (useDiphone) processDiphones(owned.get(), character->getDiphoneScale(), character);

  clearVisemes();
  const float minimum = character ? character->getMinVisemeTime() : 0.0f;
  for (const VisemeData* v : *owned) {
    if (!v) continue;
    // With a minimum of 0.05 a viseme of 0.03 s is dropped; with diphones in use no length is too
    // short.
    if (v->duration < minimum && !useDiphone) continue;
    VisemeData* copy = nullptr;
    if (v->isFloatCurveMode) {
      copy = new VisemeData(v->id, v->time);
      copy->copyCurveData(v->floatCurve, v->numKeys, v->floatsPerKey);
    } else if (v->isTrapezoidMode) {
      copy = new VisemeData(v->id, v->weight, v->time, v->duration, v->rampIn, v->rampOut);
    } else if (v->isCurveMode) {
      copy = new VisemeData(v->id, v->numKeys, v->curveInfo);
    } else {
      copy = new VisemeData(v->id, v->weight, v->time);
    }
    visemes.push_back(copy);
  }

  // These are offsets from the utterance start, and silence counts only towards lastEnd and
  // maxDuration. Silence from 0 to 0.1, an open viseme from 0.1 to 0.4 and silence from 0.4 to 0.6
  // give firstOpen 0.1, lastOpenEnd 0.4 and lastEnd 0.6.
  double firstOpen = TIME_UNSET, lastOpenEnd = TIME_UNSET, lastEnd = TIME_UNSET,
         maxDuration = TIME_UNSET;
  for (const VisemeData* v : visemes) {
    const double end = double(v->time) + double(v->duration);
    if (!isSilence(v)) {
      if (!isTimeSet(firstOpen)) firstOpen = v->time;
      lastOpenEnd = end;
    }
    lastEnd = end;
    if (!isTimeSet(maxDuration) || v->duration > maxDuration) maxDuration = v->duration;
  }
  if (isTimeSet(maxDuration) && isTimeSet(lastOpenEnd) && maxDuration > lastOpenEnd) {
    lastOpenEnd = maxDuration;
    lastEnd = maxDuration;
  }

  const SyncPointPtr start = behav_syncs.standard(0);
  // A start time already set wins over now; an unset one is filled in, so that the other points
  // and the commands share one origin.
  double T = now;
  if (start) {
    if (isTimeSet(start->time))
      T = start->time;
    else
      start->time = now;
  }
  const auto set = [this](int k, double time) {
    if (const SyncPointPtr point = behav_syncs.standard(k)) point->time = time;
  };
  // Without visemes every point falls on T. With silence alone ready stays at T and the later
  // points go to T + lastEnd. Otherwise offsets of 0.1, 0.4 and 0.6 with T = 5 give ready 5.1,
  // stroke end 5.4 and end 5.6.
  double ready = T, strokeEnd = T, end = T;
  if (isTimeSet(lastEnd)) {
    if (!isTimeSet(firstOpen)) {
      strokeEnd = end = T + lastEnd;
    } else {
      ready = T + firstOpen;
      strokeEnd = T + lastOpenEnd;
      end = T + lastEnd;
    }
  }
  set(1, ready);
  set(2, ready);
  set(3, ready);
  set(4, strokeEnd);
  set(5, strokeEnd);
  set(6, end);

  for (auto& [name, point] : wbToSync) {
    if (!point) continue;
    if (point->parent() && isTimeSet(point->parent()->time))
      LOG("ERROR: BodyPlannerImpl::speechReply(): Unhandled case of Wordbreak SyncPoint \"%s\" "
          "with scheduled parent SyncPoint.  Ignoring offset.",
          toNarrow(name).c_str());
    float t = speech_impl->getMarkTime(speech_request_id, name.c_str());
    if (t < 0.0f) {
      // A negative time means that no time was found under this name, so the other form is tried:
      // "sp1:w3" becomes "w3", and "w3" in speech "sp1" becomes "sp1:w3". If that fails too, the
      // point keeps the time it had.
      const size_t colon = name.find(u':');
      XmlString second = colon != XmlString::npos ? name.substr(colon + 1)
                                                  : toXmlString(local_id) + u":" + name;
      if (second.size() > 255) second.resize(255);
      t = speech_impl->getMarkTime(speech_request_id, second.c_str());
    }
    if (t < 0.0f) {
      LOG("ERROR: BodyPlannerImpl::speechReply(): No audioTime for Wordbreak SyncPoint \"%s\"",
          toNarrow(name).c_str());
      continue;
    }
    // Mark times count from the start of the utterance: T = 5 and t = 0.7 give 5.7.
    point->time = T + t;
  }
}

void SpeechRequest::realize_impl(const std::shared_ptr<BmlRequest>& request, AvScene* scene) {
  const SyncPointPtr startPoint = behav_syncs.standard(0);
  const double start = startPoint && isTimeSet(startPoint->time) ? startPoint->time : 0.0;
  AvCharacter* character = characterOf(request);
  const std::string name = request ? request->actorId : std::string();
  commands.clear();
  if (visemes.empty())
    LOG("WARNING: BodyPlannerImpl::realizeRequest(..): SpeechRequest has no visemes.");
  for (const VisemeData* v : visemes) {
    double time = start + v->time;
    std::ostringstream text;
    gm_classic_numbers(text);
    text << "char " << name << " viseme " << v->id;
    if (v->isFloatCurveMode) {
      text << " curve " << v->numKeys << " ";
      // Only the first two floats of each key are written: with floatsPerKey 4, indexes 0, 1, 4
      // and 5 go out, and a count of 0 or less is read as pairs. The check in the loop stops it
      // before it reads past the end of the curve data.
      const size_t stride = size_t(v->floatsPerKey > 0 ? v->floatsPerKey : 2);
      for (int k = 0; k < v->numKeys; ++k) {
        const size_t at = size_t(k) * stride;
        if (at + 1 >= v->floatCurve.size()) break;
        text << v->floatCurve[at] << " " << v->floatCurve[at + 1] << " ";
      }
    } else if (v->isCurveMode) {
      text << " curve " << v->numKeys << " " << v->curveInfo;
    } else {
      float duration = v->duration;
      // A viseme without a length gets 0.1 s centred on its time: at 1.0 it runs from 0.95 to
      // 1.05.
      if (duration <= 0.0f) {
        duration = 0.1f;
        time -= 0.05;
      }
      text << " trap " << v->weight << " " << duration << " " << v->rampIn << " " << v->rampOut
           << " ";
    }
    commands.emplace_back(text.str(), time);
  }
  // The delay moves the audio alone, so the lips keep their times: start 5 and delay 0.2 play the
  // sound at 5.2.
  const float soundDelay = character ? character->getSoundDelay() : 0.0f;
  if (!audioPlay.empty())
    commands.emplace_back(audioPlay, start + soundDelay);
  else
    LOG("WARNING: BodyPlannerImpl::realizeRequest(..): SpeechRequest has no audioPlay command.");

  std::vector<std::unique_ptr<AvmCommand>> list;
  list.reserve(commands.size());
  for (const auto& [text, time] : commands)
    list.push_back(std::make_unique<AvmCommand>(text, time));
  realize_sequence(list, scene);
}

void SpeechRequest::unschedule(AvScene* scene, const std::shared_ptr<BmlRequest>& request,
                               double duration) {
  // The block reaches its speech both as its speech and as one of its behaviours.
  if (_unscheduled) return;
  _unscheduled = true;
  // The sequence is aborted first, so that none of its pending visemes follows the command that
  // closes the lips.
  SequenceRequest::unschedule(scene, request, duration);
  AvCommandManager* manager = scene ? scene->getCommandManager() : nullptr;
  if (!manager) return;
  AvCharacter* character = characterOf(request);
  const std::string name = request ? request->actorId : std::string();
  manager->execute_later(("char " + name + " viseme ALL 0 " + numberText(duration)).c_str(),
                         0.0f);
  // The stop command is held back by the same sound delay as the play command.
  if (!audioStop.empty())
    manager->execute_later(audioStop.c_str(), character ? character->getSoundDelay() : 0.0f);
  else
    LOG("WARNING: SpeechRequest::unschedule(): unique_id \"%s\": Missing audioStop.",
        unique_id.c_str());
}

void SpeechRequest::cleanup(AvScene* scene, const std::shared_ptr<BmlRequest>& request) {
  if (_cleanedUp) return;
  // This flag is separate from _unscheduled, so cleanup still does its work after an unschedule,
  // while requestComplete is sent at most once.
  _cleanedUp = true;
  clearVisemes();
  SequenceRequest::cleanup(scene, request);
  if (speech_impl) speech_impl->requestComplete(speech_request_id);
}

std::shared_ptr<SpeechRequest> parse_bml_speech(const xercesc::DOMElement* element,
                                                const std::string& uniqueId,
                                                const BehaviorSyncPoints& syncPoints,
                                                const std::shared_ptr<BmlRequest>& request,
                                                AvScene* scene, const char* callbackCmd) {
  if (!element || !request) return nullptr;
  AvCharacter* character = scene ? scene->getCharacter(request->actorId) : nullptr;
  if (!character || !character->getFaceController()) {
    LOG("Character %s does not have a face controller, so cannot create speech.",
        request->actorId.c_str());
    return nullptr;
  }
  const std::string localId = xml_utils::xml_parse_string_default(u"id", element, "");
  request->localSpeechId = localId;
  const std::string policy = xml_utils::xml_parse_string_default(u"policy", element, "");
  const std::vector<SpeechMark> marks = collectMarks(element);

  SpeechInterface* voice = character->getSpeechBackend();
  std::string voiceCode = character->getVoiceCode();
  SpeechInterface* backup = character->getSpeechBackupBackend();
  std::string backupCode = character->getVoiceBackupCode();
  // The backup moves up when there is no main voice, which leaves no second voice to fall back on.
  if (!voice && backup) {
    voice = backup;
    voiceCode = backupCode;
    backup = nullptr;
  }
  if (!voice)
    throw ParsingException("No voice defined for actor \"" + request->actorId +
                           "\".  Cannot perform behavior \"" + uniqueId + "\".");
  const bool curves = character->isUseVisemeCurves();
  // Set before the request on both candidates, as either may end up speaking; dynamic_cast of a
  // null backup gives null.
  for (SpeechInterface* used : {voice, backup})
    if (auto* audioFile = dynamic_cast<AudioFileSpeech*>(used)) audioFile->setUseCurves(curves);

  // A back-end refuses with an id of 0 or below: the relays answer -1 for a refusal.
  int id = 0;
  // Any exception from the first voice counts as a refusal, so the backup still gets its turn; one
  // from the backup call passes to the caller.
  try {
    id = voice->requestSpeechAudio(request->actorId.c_str(), voiceCode, element, callbackCmd);
  } catch (const std::exception& e) {
    LOG("ERROR: BML::parse_bml_speech(): speech back-end failed: %s", e.what());
    id = 0;
  } catch (...) {
    id = 0;
  }
  if (id <= 0) {
    if (!backup) throw ParsingException("No backup speech available");
    // The id belongs to the back-end that issued it, so the new behaviour must be given the backup
    // as its main voice from here on.
    voice = backup;
    backup = nullptr;
    id = voice->requestSpeechAudio(request->actorId.c_str(), backupCode, element, callbackCmd);
    if (id <= 0) throw ParsingException("No backup speech available");
  }
  return std::make_shared<SpeechRequest>(uniqueId, localId, syncPoints, voice, backup, id, policy,
                                         marks, request);
}

}  // namespace BML
