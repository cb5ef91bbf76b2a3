/*
 * Measures two speech back ends in a scene whose message sender drops what it is given: one
 * handles a ready-made ten-second reply and reads its visemes and marks back, the other takes in a
 * text of twenty marked pieces. Both benchmarks first build a Scene, which installs the sender and
 * registers the bench_done command that their requests name as callback. The id returned by
 * requestSpeechAudio ties the later calls together and ends with requestComplete. Allocation
 * scopes are read right after the measured calls, so the clean-up that follows is not counted.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <xercesc/util/XMLString.hpp>

#include "commands/av_command_manager.h"
#include "commands/gm_cmd_seq.h"
#include "scene/av_character.h"
#include "scene/av_message_sender.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_skeleton.h"
#include "speech/av_speech_manager.h"
#include "speech/remote_speech.h"
#include "speech/text_speech.h"
#include "speech/viseme_data.h"

// Every heap allocation of the process, so that a call's share can be reported.
#include "bench_allocation_counter.h"

namespace {

const int kVisemes = 120;
const int kMarks = 20;
const int kPieces = 20;

// The relay's side is not measured: requests go nowhere.
class DroppingSender : public AvMessageSender {
 public:
  void send(const std::string&) override {}
  void send(const std::string&, const std::string&) override {}
};

// Registered as bench_done, so that the callback line of a request finds a command that costs next
// to nothing.
int silentCallback(gmArgBuffer&, AvCommandManager*) { return 0; }

// Shared by the reply, the lookup list and the text request, so that the names looked up are the
// names sent.
std::string markName(int k) { return "w" + std::to_string(k); }

// A relay's answer for a 10 s utterance: a viseme every 83 ms, a word mark every 0.5 s.
std::string tenSecondReply() {
  std::string xml = "<speak><soundFile name=\"/tmp/relay/utt_bench.aiff\"/>";
  const char* types[] = {"Ih", "Aa", "BMP", "W", "open", "D"};
  // Starts run from 0 to about 9.917 s, and the six types take turns, 20 visemes each.
  for (int k = 0; k < kVisemes; ++k)
    xml += "<viseme start=\"" + std::to_string(10.0 * k / kVisemes) + "\" type=\"" +
           types[k % 6] + "\" articulation=\"1\"/>";
  for (int k = 0; k < kMarks; ++k)
    xml += "<mark name=\"" + markName(k) + "\" time=\"" + std::to_string(0.5 * k) + "\"/>";
  return xml + "</speak>";
}

struct Scene {
  Scene() {
    scene = AvScene::getScene();
    scene->setBoolAttribute("enableConsoleLogging", false);
    character = scene->createCharacter("anna", "");
    character->init(new AvSkeleton);
    scene->setParloManager(nullptr, nullptr, &sender);
    scene->getCommandManager()->insert("bench_done", silentCallback);
  }
  // The scene was given a pointer to the sender member, so it is taken back before the scene and
  // then the member go.
  ~Scene() {
    scene->setParloManager(nullptr, nullptr, nullptr);
    AvScene::destroyScene();
  }
  DroppingSender sender;
  AvScene* scene = nullptr;
  AvCharacter* character = nullptr;
};

std::vector<std::u16string> markNames() {
  std::vector<std::u16string> names;
  for (int k = 0; k < kMarks; ++k) {
    const std::string name = markName(k);
    names.emplace_back(name.begin(), name.end());
  }
  return names;
}

// A relay's reply handled (parsed, kept, the callback run), then its visemes and every mark read,
// as the speech behaviour does. The request is made and completed outside the timing.
void BM_RemoteReplyHandledAndRead(benchmark::State& state) {
  Scene bench;
  auto* remote = dynamic_cast<remote_speech*>(bench.scene->getSpeechManager()->speech_rvoice());
  const std::string reply = tenSecondReply();
  const std::vector<std::u16string> names = markNames();
  size_t allocations = 0;
  size_t visemes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int id = remote->requestSpeechAudio("anna", "voice", "<speech>Hello</speech>",
                                              "bench_done");
    state.ResumeTiming();
    // Opened after the request is made, so that only the reply's handling and the reads count.
    const bench_allocations::Scope scope;
    // SkipWithError marks the run as failed but does not leave the body, so the lines below still
    // run for this iteration.
    if (remote->handleReply(id, "anna", "OK:", reply) != 0) state.SkipWithError("reply refused");
    // unique_ptr frees only the vector; the records are deleted one by one below, while the timing
    // is paused.
    std::unique_ptr<std::vector<VisemeData*>> list(remote->getVisemes(id, bench.character));
    float last = 0.0f;
    for (const std::u16string& name : names) last = remote->getMarkTime(id, name.c_str());
    benchmark::DoNotOptimize(last);
    allocations += scope.count();
    state.PauseTiming();
    // Overwritten each time, so the counter shows the last reply's visemes, not a sum.
    visemes = list ? list->size() : 0;
    if (list)
      for (VisemeData* record : *list) delete record;
    remote->requestComplete(id);
    state.ResumeTiming();
  }
  state.counters["allocs_per_reply"] =
      double(allocations) / double(state.iterations() ? state.iterations() : 1);
  state.counters["visemes"] = double(visemes);
  state.counters["marks"] = kMarks;
}
BENCHMARK(BM_RemoteReplyHandledAndRead)->Unit(benchmark::kMicrosecond);

// A text-voice request of 20 pieces between word marks: parsed and scheduled.
void BM_TextRequestOfTwentyPieces(benchmark::State& state) {
  Scene bench;
  auto* text = dynamic_cast<text_speech*>(bench.scene->getSpeechManager()->speech_text());
  std::string utterance = "<speech type=\"application/ssml+xml\">";
  for (int k = 0; k < kPieces; ++k)
    utterance += "<mark name=\"" + markName(k) + "\" time=\"" + std::to_string(0.5 * k) +
                 "\"/>piece number " + std::to_string(k) + " of the utterance ";
  utterance += "</speech>";
  size_t allocations = 0;
  size_t pieces = 0;
  int frames = 0;
  for (auto _ : state) {
    const bench_allocations::Scope scope;
    const int id = text->requestSpeechAudio("anna", "", utterance, "bench_done");
    allocations += scope.count();
    state.PauseTiming();
    // The sequence has to be looked at before the update below, which runs the callback and
    // removes it.
    const gmCmdSeq* sequence = text->speechSequence(id);
    pieces = sequence ? size_t(sequence->get_count()) : 0;
    text->requestComplete(id);
    // The callback runs at the next update; its sequence goes then.
    bench.scene->getSimulationManager()->setTime(double(++frames) * 0.01);
    bench.scene->update();
    state.ResumeTiming();
  }
  state.counters["allocs_per_request"] =
      double(allocations) / double(state.iterations() ? state.iterations() : 1);
  state.counters["pieces"] = double(pieces);
}
BENCHMARK(BM_TextRequestOfTwentyPieces)->Unit(benchmark::kMicrosecond);

}  // namespace
