// Lip-sync input, one statement a line, in a fresh scene:
//   curve <numKeys> <curve text>        a curve-text viseme record
//   diphone <from> <to> <viseme> t w... keys of a diphone of the character's set
//   phoneme <name> <time>               the back-end's phoneme list, in order
//   scale <s> / window <w>              the character's diphone scale and smoothing window
//   a t v t v... / b t v... / times t.. two curves and phoneme times for merge and smooth
// Checks: no crash; no NaN comes of finite numbers; merged curves keep every key of both, and
// sorted curves merge sorted and as the merge without shortcuts does; smoothing only removes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bml/diphone_lipsync.h"
#include "fuzz_support.h"
#include "gm/gm_number_text.h"
#include "scene/av_character.h"
#include "scene_fuzz_support.h"
#include "skeleton/av_skeleton.h"
#include "speech/av_diphone.h"
#include "speech/av_diphone_manager.h"
#include "speech/viseme_data.h"

namespace {

using Floats = std::vector<float>;

struct Input {
  Floats a, b, times;
  std::vector<VisemeData*> phonemes;
  float scale = 1.0f;
  float window = 0.0f;
  bool finite = true;

  ~Input() {
    for (VisemeData* record : phonemes) delete record;
  }
};

float number(const std::string& word, bool& finite) {
  float value = 0.0f;
  if (gm_read_number(word.c_str(), value) == word.c_str()) value = 0.0f;
  if (!std::isfinite(value)) finite = false;
  return value;
}

Floats numbers(std::istringstream& words, bool& finite) {
  Floats values;
  for (std::string word; words >> word;) values.push_back(number(word, finite));
  return values;
}

bool sortedByTime(const Floats& keys) {
  for (size_t k = 2; k + 1 < keys.size(); k += 2)
    if (!(keys[k] >= keys[k - 2])) return false;
  return keys.size() < 2 || keys[0] == keys[0];
}

bool hasNaN(const Floats& values) {
  return std::any_of(values.begin(), values.end(), [](float v) { return std::isnan(v); });
}

void checkMerge(const Input& input) {
  const Floats merged = mergeDiphoneCurves(input.a, input.b);
  const size_t keysA = input.a.size() / 2, keysB = input.b.size() / 2;
  if (keysA == 0 || keysB == 0) {
    if (!merged.empty()) fuzzFail("a merge with an empty curve is not empty");
    return;
  }
  if (merged.size() != 2 * (keysA + keysB)) fuzzFail("the merge lost or added keys");
  if (input.finite && hasNaN(merged)) fuzzFail("NaN in the merge of finite curves");
  if (sortedByTime(input.a) && sortedByTime(input.b)) {
    if (!sortedByTime(merged)) fuzzFail("sorted curves merged unsorted");
    // Bit for bit, since NaN values of the input pass through.
    const Floats plain = diphone_lipsync_detail::mergeCurvesInInputOrder(input.a, input.b);
    if (plain.size() != merged.size() ||
        std::memcmp(plain.data(), merged.data(), merged.size() * sizeof(float)) != 0)
      fuzzFail("the merge of sorted curves differs from the merge without shortcuts");
  }
}

void checkSmooth(const Input& input) {
  Floats keys = input.a;
  smoothDiphoneCurve(keys, input.times, input.window);
  // What is left is a subsequence of the complete keys.
  size_t at = 0;
  for (size_t k = 0; k + 1 < keys.size(); k += 2) {
    while (at + 1 < input.a.size() && std::memcmp(&input.a[at], &keys[k], 2 * sizeof(float)))
      at += 2;
    if (at + 1 >= input.a.size()) fuzzFail("smoothing made a key");
    at += 2;
  }
}

void checkDiphones(Input& input, AvCharacter* character) {
  processDiphones(&input.phonemes, input.scale, character);
  for (const VisemeData* curve : input.phonemes) {
    if (!curve->isFloatCurveMode || curve->floatsPerKey != 2 ||
        curve->numKeys != int(curve->floatCurve.size() / 2) || curve->floatCurve.size() % 2)
      fuzzFail("a lip-sync curve of the wrong form", curve->id);
    if (input.finite && hasNaN(curve->floatCurve)) fuzzFail("NaN in a curve of finite input");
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
  AvDiphoneManager& diphones = *scene->getDiphoneManager();
  character->setStringAttribute("diphoneSetName", "fuzz");

  Input input;
  std::istringstream lines(fuzzText(data, size));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "curve") {
      std::string count;
      words >> count;
      std::string rest;
      std::getline(words, rest);
      const double keys = gm_atof(count.c_str());
      const int numKeys = std::isfinite(keys) ? int(std::max(-1e9, std::min(keys, 1e9))) : 0;
      const VisemeData viseme("fuzz", numKeys, rest);
      if (std::isnan(viseme.duration) && rest.find_first_of("nN") == std::string::npos)
        fuzzFail("NaN duration from a text without one");
    } else if (kind == "diphone") {
      std::string from, to, viseme;
      words >> from >> to >> viseme;
      const Floats keys = numbers(words, input.finite);
      AvDiphone* diphone = diphones.createDiphone(from, to, "fuzz");
      for (size_t k = 0; k + 1 < keys.size(); k += 2) diphone->addKey(viseme, keys[k], keys[k + 1]);
    } else if (kind == "phoneme") {
      std::string name, time;
      words >> name >> time;
      input.phonemes.push_back(new VisemeData(name, 1.0f, number(time, input.finite)));
    } else if (kind == "scale" || kind == "window") {
      std::string value;
      words >> value;
      (kind == "scale" ? input.scale : input.window) = number(value, input.finite);
    } else if (kind == "a" || kind == "b" || kind == "times") {
      (kind == "a" ? input.a : kind == "b" ? input.b : input.times) = numbers(words, input.finite);
    }
  }
  character->setDoubleAttribute("diphoneSmoothWindow", input.window);

  checkMerge(input);
  checkSmooth(input);
  checkDiphones(input, character);
  AvScene::destroyScene();
  return 0;
}
