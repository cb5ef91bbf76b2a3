// BML requests through "vrAgentBML" at a sustained rate: 10 characters, 1000 requests per
// second, 60 frames per second, 600 simulated seconds, the bus off (the engine's own messages
// come back as later commands, as they would from the bus).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_allocation_counter.h"
#include "commands/av_command_manager.h"
#include "gm/gm_vec.h"
#include "scene/av_bml_requests.h"
#include "scene/av_character.h"
#include "scene/av_message_sender.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

namespace {

// Drives the command manager with a steady flow of request commands and reports time, allocations
// and heap growth per request. A frame sets the clock, updates the scene and then issues its share
// of the requests, so their results show up at the next update. What the engine sends goes through
// LoopBackSender, which queues it as a command again and counts the start messages. Measuring
// begins after a warm-up inside the same loop, and one last update settles the final frame's
// requests before the closing figures are read.
constexpr int kCharacters = 10;
constexpr double kFps = 60.0;
constexpr double kRequestsPerSecond = 1000.0;
constexpr double kSeconds = 600.0;
constexpr double kWarmUpSeconds = 10.0;

AvSkeleton* makeSkeleton() {
  auto* skeleton = new AvSkeleton;
  for (int i = 0; i < 5; i++) {
    // Joint 0 gets parent -1 and becomes the root, and the others hang from the one before, which
    // makes a single chain.
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, i - 1);
    joint->name("j" + std::to_string(i));
    joint->offset(GmVec(0.0f, 10.0f, 0.0f));
    joint->quat()->active(true);
  }
  skeleton->resetSearchJoint();
  // The channels are made last, once the joints are named and their quaternions switched on.
  skeleton->make_active_channels();
  return skeleton;
}

// The bus as the engine sees it: every message it sends comes back as a command at once.
// Counts the start messages, and those that did not come at the update after their request.
class LoopBackSender : public AvMessageSender {
 public:
  void send(const std::string& text) override { run(text); }
  void send(const std::string& kind, const std::string& arguments) override {
    // Reusing the member string keeps its capacity, so joining the two parts stops allocating once
    // the longest line has been seen.
    _line.assign(kind).append(" ").append(arguments);
    // The test wants a space before the word and at least one character before that: "x start"
    // counts, while "xstart" and a bare " start" do not.
    if (_line.size() > 6 && _line.compare(_line.size() - 6, 6, " start") == 0) {
      starts++;
      if (frame != requestFrame + 1) lateStarts++;
    }
    run(_line);
  }
  long starts = 0;
  long lateStarts = 0;
  long frame = 0;
  long requestFrame = 0;

 private:
  void run(const std::string& line) {
    AvScene::getScene()->getCommandManager()->execute_later(line.c_str(), 0.0f);
  }
  std::string _line;
};

void BM_BmlRequestsSustained(benchmark::State& state) {
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  scene->setBoolAttribute("enableConsoleLogging", false);
  std::vector<std::string> names;
  for (int c = 0; c < kCharacters; c++) {
    names.push_back("c" + std::to_string(c));
    scene->createCharacter(names.back(), "")->setSkeleton(makeSkeleton());
  }
  LoopBackSender sender;
  // The sender is a local object, so it is taken out of the scene again before the function ends.
  scene->setParloManager(nullptr, nullptr, &sender);
  AvCommandManager* commands = scene->getCommandManager();
  AvSimulationManager* clock = scene->getSimulationManager();

  const std::string block = " request <act><bml/></act>";
  std::string line;
  // Room for the longest line up front, so that building commands adds nothing to the allocation
  // count.
  line.reserve(128);
  long requests = 0, measuredRequests = 0;
  long long heapAfterWarmUp = 0, heapAtEnd = 0;
  std::size_t measuredAllocations = 0;
  double requestNs = 0.0;
  double totalNs = 0.0;
  for (auto _ : state) {
    double owed = 0.0;
    const long frames = long(kSeconds * kFps);
    bench_allocations::Scope* allocations = nullptr;
    auto measuredStart = std::chrono::steady_clock::now();
    for (long f = 0; f < frames; f++) {
      const double time = double(f) / kFps;
      sender.frame = f;
      clock->setTime(time);
      scene->update();
      // Right after an update no request is in flight: the state to come back to.
      if (f == long(kWarmUpSeconds * kFps)) {
        allocations = new bench_allocations::Scope;
        // Read after the Scope itself was allocated, and read again before it is deleted, so its
        // own block cancels out of the difference.
        heapAfterWarmUp = bench_allocations::g_live;
        measuredStart = std::chrono::steady_clock::now();
      }
      // This frame's share of the rate, each to the next character in turn.
      sender.requestFrame = f;
      // The fraction carries over: 1000 / 60 is 16.67, so the first frame sends 16 requests and
      // keeps 0.67, and three frames send about 50.
      owed += kRequestsPerSecond / kFps;
      const auto before = std::chrono::steady_clock::now();
      for (; owed >= 1.0; owed -= 1.0, requests++) {
        // Request 13 goes to character 13 % 10 and reads "c3 m13" followed by the block text,
        // whose leading space separates it from the id.
        line.assign(names[size_t(requests % kCharacters)]).append(" m");
        char id[24];
        std::snprintf(id, sizeof id, "%ld", requests);
        line.append(id).append(block);
        commands->execute("vrAgentBML", line.c_str());
        if (allocations) measuredRequests++;
      }
      if (allocations)
        requestNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() -
                                                              before)
                         .count();
    }
    sender.frame = frames;
    clock->setTime(kSeconds);
    scene->update();
    totalNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() -
                                                        measuredStart)
                  .count();
    measuredAllocations = allocations ? allocations->count() : 0;
    heapAtEnd = bench_allocations::g_live;
    delete allocations;
  }
  // Includes the warm-up requests, unlike the per-request figures, which divide by
  // measuredRequests.
  state.counters["requests"] = double(requests);
  state.counters["ns_per_request_command"] = requestNs / double(measuredRequests);
  state.counters["ns_per_request_with_frames"] = totalNs / double(measuredRequests);
  state.counters["allocations_per_request"] = double(measuredAllocations) / double(measuredRequests);
  state.counters["heap_end_minus_after_warmup_bytes"] = double(heapAtEnd - heapAfterWarmUp);
  state.counters["starts"] = double(sender.starts);
  state.counters["late_starts"] = double(sender.lateStarts);
  state.counters["live_requests_at_end"] =
      double(scene->getBmlRequests() ? scene->getBmlRequests()->getActiveRequests().size() : 0);
  scene->setParloManager(nullptr, nullptr, nullptr);
  AvScene::destroyScene();
}
// Keep this at one iteration: totalNs and measuredAllocations are overwritten by each pass, while
// measuredRequests and requestNs add up.
BENCHMARK(BM_BmlRequestsSustained)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
