#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bml/diphone_lipsync.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "skeleton/av_skeleton.h"
#include "speech/av_diphone.h"
#include "speech/av_diphone_manager.h"
#include "speech/viseme_data.h"

// Every heap allocation of the process, so that a call's share can be reported.
#include "bench_allocation_counter.h"

namespace {

const int kPhonemes = 120;
const float kUtteranceSeconds = 10.0f;

struct Phoneme {
  std::string id;
  float time;
};

// A 10 s utterance: phonemes of the common set about every 83 ms, silence at both ends.
std::vector<Phoneme> makeUtterance(const std::vector<std::string>& common) {
  std::mt19937 random(47);
  std::uniform_int_distribution<size_t> pick(1, common.size() - 1);
  std::uniform_real_distribution<float> jitter(-0.02f, 0.02f);
  std::vector<Phoneme> utterance;
  for (int i = 0; i < kPhonemes; ++i) {
    const bool silent = i == 0 || i == kPhonemes - 1;
    const float time = kUtteranceSeconds * float(i) / float(kPhonemes) + (i ? jitter(random) : 0);
    utterance.push_back({silent ? common[0] : common[pick(random)], time});
  }
  return utterance;
}

// Every pair of the common phonemes, each moving three visemes with four keys.
void makeDiphoneSet(AvDiphoneManager& manager, const std::string& set) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const std::vector<std::string>& common = manager.getCommonPhonemes();
  for (const std::string& from : common)
    for (const std::string& to : common) {
      AvDiphone* diphone = manager.createDiphone(from, to, set);
      for (const char* viseme : {"open", "BMP", "W"})
        for (float t : {0.0f, 0.3f, 0.7f, 1.0f}) diphone->addKey(viseme, t, unit(random));
    }
}

void fill(std::vector<VisemeData*>& list, const std::vector<Phoneme>& utterance) {
  for (VisemeData* record : list) delete record;
  list.clear();
  for (const Phoneme& phoneme : utterance) list.push_back(new VisemeData(phoneme.id, 1.0f, phoneme.time));
}

// The diphone pass of one speech request, merging and smoothing included; the back-end's
// phoneme list is rebuilt outside the timing.
void BM_ProcessDiphones(benchmark::State& state) {
  AvScene* scene = AvScene::getScene();
  AvDiphoneManager& manager = *scene->getDiphoneManager();
  makeDiphoneSet(manager, "bench");
  AvCharacter* character = scene->createCharacter("speaker", "");
  character->init(new AvSkeleton);
  character->setStringAttribute("diphoneSetName", "bench");
  character->setDoubleAttribute("diphoneSmoothWindow", 0.2);
  const std::vector<Phoneme> utterance = makeUtterance(manager.getCommonPhonemes());

  std::vector<VisemeData*> list;
  size_t allocations = 0;
  size_t keys = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fill(list, utterance);
    state.ResumeTiming();
    const bench_allocations::Scope scope;
    processDiphones(&list, 1.0f, character);
    allocations += scope.count();
    benchmark::DoNotOptimize(list.data());
  }
  for (const VisemeData* curve : list) keys += curve->floatCurve.size() / 2;
  fill(list, {});
  state.counters["allocs_per_call"] =
      double(allocations) / double(state.iterations() ? state.iterations() : 1);
  state.counters["phonemes"] = kPhonemes;
  state.counters["curve_keys"] = double(keys);
  AvScene::destroyScene();
}
BENCHMARK(BM_ProcessDiphones)->Unit(benchmark::kMicrosecond);

}  // namespace
