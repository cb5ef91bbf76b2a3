// Speech relay replies and text-voice utterances, one statement a line, in a fresh scene whose
// relay and local voices each have one pending request of the character "speaker":
//   reply <status> <rest>     "RemoteSpeechReply speaker <pending id> <status> <rest>"
//   local <status> <rest>     the same for the local voice's pending request
//   line <arguments>          "RemoteSpeechReply <arguments>" as it stands
//   mark <name>               a mark asked of both pending requests and of the text request
//   text <utterance>          a text-voice request (completed by the next one)
//   frame <seconds>           a scene update at that time (time-outs, callbacks)
// Then the queries: visemes, marks, audio file, play and stop commands of every request.
// Checks: no crash; finite viseme start times never go back; every record has a name; replies in
// another character's name are never taken.
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands/av_command_manager.h"
#include "fuzz_support.h"
#include "gm/gm_number_text.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_skeleton.h"
#include "scene_fuzz_support.h"
#include "speech/av_speech_manager.h"
#include "speech/remote_speech.h"
#include "speech/text_speech.h"
#include "speech/viseme_data.h"

namespace {

int silentCallback(gmArgBuffer&, AvCommandManager*) { return 0; }

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Relay voices move a viseme that starts before the one ahead of it to that one's time; a text
// voice's visemes keep the times and order its utterance gives them.
void checkVisemes(std::vector<VisemeData*>* list, const char* voice, bool ordered) {
  std::unique_ptr<std::vector<VisemeData*>> owned(list);
  if (!owned) return;
  float last = -INFINITY;
  for (VisemeData* record : *owned) {
    if (record->id.empty()) fuzzFail("a viseme without a name", voice);
    if (ordered && std::isfinite(record->time) && std::isfinite(last) && record->time < last)
      fuzzFail("viseme start times went back", voice);
    if (std::isfinite(record->time)) last = record->time;
  }
  for (VisemeData* record : *owned) delete record;
}

void query(SpeechInterface* voice, int id, AvCharacter* character,
           const std::vector<std::string>& marks, const char* name) {
  if (id < 0) return;
  const bool ordered = dynamic_cast<text_speech*>(voice) == nullptr;
  checkVisemes(voice->getVisemes(id, character), name, ordered);
  checkVisemes(voice->getVisemes(id, nullptr), name, ordered);
  for (const std::string& mark : marks) voice->getMarkTime(id, wide(mark).c_str());
  voice->getSpeechAudioFilename(id);
  voice->getSpeechPlayCommand(id, character);
  voice->getSpeechPlayCommand(id, nullptr);
  voice->getSpeechStopCommand(id, character);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  installFuzzLayers();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AvCharacter* character = freshSceneWithSpeaker();
  AvScene* scene = AvScene::getScene();
  scene->createCharacter("listener", "")->init(new AvSkeleton);
  scene->setBoolAttribute("enableConsoleLogging", false);
  AvCommandManager* commands = scene->getCommandManager();
  commands->insert("fuzz_done", silentCallback);
  AvSpeechManager* speech = scene->getSpeechManager();
  auto* remote = dynamic_cast<remote_speech*>(speech->speech_rvoice());
  auto* local = dynamic_cast<remote_speech*>(speech->speech_localvoice());
  auto* text = dynamic_cast<text_speech*>(speech->speech_text());
  if (!remote || !local || !text) fuzzFail("a speech back-end is missing");

  const char* utterance = "<speech type=\"text/plain\">Hello <tm id=\"w1\"/>there</speech>";
  const int remoteId = remote->requestSpeechAudio("speaker", "voice", utterance, "fuzz_done");
  const int localId = local->requestSpeechAudio("speaker", "voice", utterance, "fuzz_done");
  int textId = -1;
  bool speakerAnswered = false;
  std::vector<std::string> marks;

  std::istringstream lines(fuzzText(data, size));
  for (std::string line; std::getline(lines, line);) {
    const size_t blank = line.find(' ');
    const std::string kind = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    if (kind == "reply" || kind == "local") {
      const int id = kind == "reply" ? remoteId : localId;
      speakerAnswered = true;
      commands->execute(
          ("RemoteSpeechReply speaker " + std::to_string(id) + " " + rest).c_str());
    } else if (kind == "line") {
      std::istringstream words(rest);
      std::string who;
      words >> who;
      if (who == "speaker") speakerAnswered = true;
      commands->execute(("RemoteSpeechReply " + rest).c_str());
    } else if (kind == "mark") {
      marks.push_back(rest);
    } else if (kind == "text") {
      if (textId >= 0) text->requestComplete(textId);
      textId = text->requestSpeechAudio("speaker", "", rest, "fuzz_done");
      if (textId < 0) fuzzFail("a text request without an id");
    } else if (kind == "frame") {
      double time = 0.0;
      if (gm_read_number(rest.c_str(), time) == rest.c_str() || !std::isfinite(time)) time = 0.0;
      scene = AvScene::getScene();
      scene->getSimulationManager()->setTime(time);
      scene->update();
    }
  }
  // Replies in another character's name (the listener's included) reach none of the speaker's
  // requests.
  if (!speakerAnswered && remote->hasRequest(remoteId)) {
    std::unique_ptr<std::vector<VisemeData*>> list(remote->getVisemes(remoteId, character));
    const bool taken = list && !list->empty();
    if (list)
      for (VisemeData* record : *list) delete record;
    if (taken) fuzzFail("a reply in another character's name was taken");
  }

  query(remote, remote->hasRequest(remoteId) ? remoteId : -1, character, marks, "remote");
  query(local, local->hasRequest(localId) ? localId : -1, character, marks, "local");
  query(text, textId, character, marks, "text");
  if (textId >= 0) {
    text->requestComplete(textId);
    text->play(textId);
    query(text, textId, character, marks, "text after completion");
  }
  AvScene::destroyScene();
  return 0;
}
