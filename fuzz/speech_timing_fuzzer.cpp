// A recorded voice's timing file through both readers, with and without curves, and the same
// bytes as a phoneme timing list. Checks: no crash; every viseme number is finite (numbers
// that are none read as 0); phoneme lists give pairs of records named by the index table.
#include <cmath>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "fuzz_support.h"
#include "scene_fuzz_support.h"
#include "speech/audio_file_speech.h"
#include "speech/av_speech_manager.h"

namespace {

void checkVisemes(const std::vector<VisemeData>& visemes, const char* reader) {
  for (const VisemeData& v : visemes) {
    if (v.isCurveMode) continue;
    if (!std::isfinite(v.weight) || !std::isfinite(v.time) || !std::isfinite(v.duration) ||
        !std::isfinite(v.rampIn) || !std::isfinite(v.rampOut))
      fuzzFail("a viseme number that is not finite", reader);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  installFuzzLayers();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AvCharacter* character = freshSceneWithSpeaker();
  AvScene* scene = AvScene::getScene();
  scene->setBoolAttribute("enableConsoleLogging", false);
  auto* audio = dynamic_cast<AudioFileSpeech*>(scene->getSpeechManager()->speech_audiofile());
  if (!audio) fuzzFail("no audio-file back-end");

  const std::string bytes = fuzzText(data, size);
  FuzzFile file("timing");
  const std::string& path = file.write(bytes);
  for (bool curves : {false, true}) {
    audio->setUseCurves(curves);
    AudioFileSpeech::SpeechRequestInfo dom;
    audio->readVisemeFile(path, dom, character);
    audio->readSyncFile(path, dom.marks);
    checkVisemes(dom.visemes, "dom");

    std::vector<char> text(bytes.begin(), bytes.end());
    text.push_back('\0');
    rapidxml::xml_document<char> document;
    if (AudioFileSpeech::parseInPlace(document, text, "fuzz input")) {
      AudioFileSpeech::SpeechRequestInfo fast;
      audio->readVisemeFileFast(path, fast, character, document);
      audio->readSyncFileFast(path, fast.marks, document);
      checkVisemes(fast.visemes, "fast");
    }
  }

  AudioFileSpeech::SpeechRequestInfo phonemes;
  if (!audio->readPhonemeTimingFile(path, phonemes)) fuzzFail("the phoneme list did not open");
  if (phonemes.visemes.size() % 2) fuzzFail("a phoneme without its end");
  for (size_t k = 0; k + 1 < phonemes.visemes.size(); k += 2)
    if (phonemes.visemes[k].id != phonemes.visemes[k + 1].id ||
        phonemes.visemes[k].weight != 1.0f || phonemes.visemes[k + 1].weight != 0.0f)
      fuzzFail("a phoneme's pair of records differs");
  return 0;
}
