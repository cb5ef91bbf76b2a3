// Recorded speech: 10 characters speaking 10 s utterances (10 visemes active each, as curves
// from the timing file) against the same visemes set by viseme commands, per character-frame;
// and one request with its visemes and marks from a 10 s timing file by each reader.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_allocation_counter.h"
#include "bench_humanoid_skeleton.h"
#include "commands/av_command_manager.h"
#include "controllers/av_face_definition.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_skeleton.h"
#include "speech/audio_file_speech.h"
#include "speech/av_speech_manager.h"
#include "speech/speech_interface.h"
#include "speech/viseme_data.h"
#include "support/scratch_dir.h"

namespace {

constexpr int kCharacters = 10;
constexpr int kVisemes = 10;
constexpr double kSeconds = 10.0;
constexpr double kFps = 60.0;
// The num_keys attribute, the count in the curve command and the loop in curveText all take the
// number from here, so that they agree.
constexpr int kKeys = 100;

std::string visemeName(int v) { return "v" + std::to_string(v); }

// kKeys keys over the utterance, time and value, four numbers a key as the curve text has them.
std::string curveText(int v) {
  std::ostringstream text;
  // The classic locale keeps a point as the decimal mark and no digit grouping, whatever global
  // locale the process has set.
  text.imbue(std::locale::classic());
  for (int k = 0; k < kKeys; ++k) {
    // Dividing by kKeys - 1 puts the first key at 0 and the last at 10 s; with 100 keys the step
    // is 10/99, about 0.101 s.
    const double t = kSeconds * k / (kKeys - 1);
    text << t << " " << 0.5 + 0.5 * std::sin(t * 3.0 + v) << " 0 0 ";
  }
  return text.str();
}

// A 10 s timing file: the curves, 120 lips and 20 marks.
std::string timingFile() {
  std::ostringstream bml;
  bml.imbue(std::locale::classic());
  bml << "<bml>\n<speech><text>";
  for (int m = 0; m < 20; ++m) bml << "<sync id=\"w" << m << "\" time=\"" << m * 0.5 << "\"/>";
  bml << "</text></speech>\n<curves>\n";
  for (int v = 0; v < kVisemes; ++v)
    bml << "<curve name=\"" << visemeName(v) << "\" num_keys=\"" << kKeys << "\">"
        << curveText(v) << "</curve>\n";
  bml << "</curves>\n";
  for (int l = 0; l < 120; ++l) {
    // Lips start every 10/120 s, about 0.083 s, and last 0.08 s, so one ends just before the next
    // begins; the last runs from about 9.917 to 9.997 s, inside the utterance.
    const double start = l * kSeconds / 120;
    bml << "<lips viseme=\"" << visemeName(l % kVisemes) << "\" articulation=\"1\" start=\""
        << start << "\" relax=\"" << start + 0.04 << "\" end=\"" << start + 0.08 << "\"/>\n";
  }
  bml << "</bml>\n";
  return bml.str();
}

// Holds the scene for one benchmark: ten characters built from one face definition, each with a
// skeleton of its own. The voice command passes the scratch folder on as a path, so the folder has
// to outlive this object; both users declare it first.
struct SpeakingScene {
  explicit SpeakingScene(const ScratchDir& folder) {
    // Drops any scene left from before, so that getScene starts from a fresh one.
    AvScene::destroyScene();
    scene = AvScene::getScene();
    scene->setBoolAttribute("enableConsoleLogging", false);
    AvFaceDefinition face("face");
    for (int v = 0; v < kVisemes; ++v) face.setViseme(visemeName(v), "");
    for (int c = 0; c < kCharacters; ++c) {
      names.push_back("c" + std::to_string(c));
      AvCharacter* character = scene->createCharacter(names.back(), "");
      AvSkeleton* skeleton = makeBenchSkeleton();
      // Holds a reference of its own across initCharacter and gives it up afterwards, so that the
      // skeleton cannot go while it is being handed over.
      skeleton->ref();
      character->initCharacter(skeleton, &face, nullptr, "");
      skeleton->unref();
      const std::string& name = names.back();
      scene->command(("set character " + name + " voice audiofile " + folder.str()).c_str());
      scene->command(("char " + names.back() + " viseme curveon").c_str());
    }
    clock = scene->getSimulationManager();
    commands = scene->getCommandManager();
  }
  ~SpeakingScene() { AvScene::destroyScene(); }
  void frame(double time) {
    clock->setTime(time);
    scene->update();
  }

  AvScene* scene = nullptr;
  AvSimulationManager* clock = nullptr;
  AvCommandManager* commands = nullptr;
  std::vector<std::string> names;
};

// Frames over the utterance after the visemes have started: ns per character-frame, and the
// allocations of the frames in which no command is due.
enum class Lips { None, BySpeech, ByCommands };

void runFrames(benchmark::State& state, Lips lips) {
  ScratchDir folder("speech_behaviour_bench");
  // The stream is a temporary, closed and flushed at the end of this statement, before the scene
  // can look for the file.
  std::ofstream(folder.file("utt.bml")) << timingFile();
  SpeakingScene world(folder);
  std::vector<std::string> curveCommands;
  for (int v = 0; v < kVisemes; ++v)
    curveCommands.push_back(" viseme " + visemeName(v) + " curve " + std::to_string(kKeys) + " " +
                            curveText(v));
  double totalNs = 0.0;
  long frames = 0;
  std::size_t allocations = 0;
  double start = 0.0;
  for (auto _ : state) {
    // 15 s per iteration leave room for the utterance and the drain: the first starts at 15 and
    // drains to just under 27, the second sends its requests after the frame at 29 and starts at
    // 30, so time never runs backwards.
    start += kSeconds + 5.0;
    world.frame(start - 1.0);
    for (const std::string& name : world.names) {
      if (lips == Lips::BySpeech) {
        // The start time makes the request name unique, u15, then u30 and u45, and ref names the
        // utt.bml written above.
        world.commands->execute(("vrAgentBML " + name + " u" + std::to_string(long(start)) +
                                 " request <act><bml><speech ref=\"utt\" type=\"text/plain\">"
                                 "words</speech></bml></act>")
                                    .c_str());
      } else if (lips == Lips::ByCommands) {
        for (const std::string& command : curveCommands)
          world.commands->execute(("char " + name + command).c_str());
      }
    }
    // The answer and the block's start, then the visemes' first frame.
    world.frame(start);
    world.frame(start + 1.0 / kFps);
    // 9.5 s at 60 frames per second make 570 frames; frames 0 and 1 are run above, so 568 are
    // timed. The last half second is left to the drain, so that the end of the utterance stays out
    // of the figures.
    const long count = long((kSeconds - 0.5) * kFps);
    bench_allocations::Scope scope;
    const auto before = std::chrono::steady_clock::now();
    for (long f = 2; f < count; ++f) world.frame(start + f / kFps);
    totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - before)
                   .count();
    allocations += scope.count();
    frames += count - 2;
    // Past the end, so the blocks end and the next iteration starts from an idle scene.
    for (double t = start + kSeconds - 0.5; t < start + kSeconds + 2.0; t += 1.0 / kFps)
      world.frame(t);
  }
  // Time is shared out over frames and characters, allocations over frames only, so the second
  // figure covers all ten characters. The library's own time column also takes in the requests and
  // the drain.
  state.counters["ns_per_character_frame"] = totalNs / double(frames * kCharacters);
  state.counters["allocations_per_frame"] = double(allocations) / double(frames);
}

// The face without visemes: what the two below add to.
void BM_FaceAlonePerCharacterFrame(benchmark::State& state) { runFrames(state, Lips::None); }
BENCHMARK(BM_FaceAlonePerCharacterFrame)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SpeechVisemesPerCharacterFrame(benchmark::State& state) {
  runFrames(state, Lips::BySpeech);
}
BENCHMARK(BM_SpeechVisemesPerCharacterFrame)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_VisemeCommandsPerCharacterFrame(benchmark::State& state) {
  runFrames(state, Lips::ByCommands);
}
BENCHMARK(BM_VisemeCommandsPerCharacterFrame)->Iterations(3)->Unit(benchmark::kMillisecond);

// Dom and DomCached make the same request and differ only in the scene's cache attributes; Fast
// calls a request method of its own.
enum class Reader { Dom, DomCached, Fast };

// One request of a 10 s timing file with its visemes and marks read back, then completed.
void readTiming(benchmark::State& state, Reader reader) {
  ScratchDir folder("speech_timing_bench");
  std::ofstream(folder.file("utt.bml")) << timingFile();
  SpeakingScene world(folder);
  world.scene->setBoolAttribute("useXMLCache", reader == Reader::DomCached);
  world.scene->setBoolAttribute("useXMLCacheAuto", reader == Reader::DomCached);
  auto* audio = dynamic_cast<AudioFileSpeech*>(world.scene->getSpeechManager()->speech_audiofile());
  AvCharacter* character = world.scene->getCharacter("c0");
  const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><speech ref=\"utt\" "
                           "type=\"text/plain\">words</speech>";
  std::vector<std::u16string> marks;
  for (int m = 0; m < 20; ++m) {
    const std::string name = "w" + std::to_string(m);
    marks.emplace_back(name.begin(), name.end());
  }
  long visemes = 0;
  double time = 0.0;
  for (auto _ : state) {
    const int id = reader == Reader::Fast
                       ? audio->requestSpeechAudioFast("c0", folder.str(), text, "bp speech_ready ")
                       : audio->requestSpeechAudio("c0", folder.str(), text, "bp speech_ready ");
    // The caller owns both the list and its records: unique_ptr frees the vector, the loop below
    // each VisemeData, inside the timing.
    std::unique_ptr<std::vector<VisemeData*>> list(audio->getVisemes(id, character));
    float sum = 0.0f;
    for (const std::u16string& mark : marks) sum += audio->getMarkTime(id, mark.c_str());
    benchmark::DoNotOptimize(sum);
    if (list) {
      visemes += long(list->size());
      for (VisemeData* v : *list) delete v;
    }
    audio->requestComplete(id);
    state.PauseTiming();
    // The clock moves on 10 ms per request, with the timing paused so that the scene's update is
    // not charged to the reader.
    world.frame(time += 0.01);  // runs the success line
    state.ResumeTiming();
  }
  state.counters["visemes_per_request"] = double(visemes) / double(state.iterations());
}

void BM_TimingFileDom(benchmark::State& state) { readTiming(state, Reader::Dom); }
BENCHMARK(BM_TimingFileDom)->Unit(benchmark::kMicrosecond);
void BM_TimingFileDomCached(benchmark::State& state) { readTiming(state, Reader::DomCached); }
BENCHMARK(BM_TimingFileDomCached)->Unit(benchmark::kMicrosecond);
void BM_TimingFileFast(benchmark::State& state) { readTiming(state, Reader::Fast); }
BENCHMARK(BM_TimingFileFast)->Unit(benchmark::kMicrosecond);

}  // namespace
