// How the text readers and writers scale with the size of their input: each runs at n, 2n and
// 4n, and Google Benchmark fits the complexity (it should come out as O(N)); the time per
// item is in the items_per_second column. Memory per input byte for huge lines, and heap
// allocations per frame of the command-sequence pass, come from counting the program's
// allocations.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench_allocation_counter.h"
#include "commands/av_command_manager.h"
#include "commands/gm_cmd_seq.h"
#include "gm/gm_input.h"
#include "gm/gm_string.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/parser_asf_amc.h"
#include "skeleton/parser_bvh.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"
#include "support/scratch_dir.h"

namespace {

std::string benchPath(const std::string& name) {
  return processScratchDir().file(name);
}

// Written once per name and size.
const std::string& fileFor(const std::string& name, int n, std::string (*make)(int)) {
  static std::map<std::string, std::string> paths;
  const std::string key = name + std::to_string(n);
  auto found = paths.find(key);
  if (found != paths.end()) return found->second;
  const std::string path = benchPath(key);
  std::ofstream(path, std::ios::binary) << make(n);
  return paths.emplace(key, path).first->second;
}

void linear(benchmark::State& state, int n) {
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}

// n joints under the root, one frame.
std::string bvhText(int n) {
  std::string t = "HIERARCHY\nROOT root\n{\n\tOFFSET 0 0 0\n"
                  "\tCHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation\n";
  for (int j = 0; j < n; j++)
    t += "\tJOINT j" + std::to_string(j) +
         "\n\t{\n\t\tOFFSET 0 1 0\n\t\tCHANNELS 3 Zrotation Yrotation Xrotation\n"
         "\t\tEnd Site\n\t\t{\n\t\t\tOFFSET 0 1 0\n\t\t}\n\t}\n";
  t += "}\nMOTION\nFrames: 1\nFrame Time: 0.033333\n0 0 0 0 0 0";
  for (int j = 0; j < n; j++) t += " 1 2 3";
  return t + "\n";
}

void BM_BvhJoints(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string& path = fileFor("joints.bvh", n, bvhText);
  for (auto _ : state) {
    SkSkeleton skeleton;
    SkMotion motion;
    std::ifstream file(path);
    if (!ParserBVH::parse(skeleton, motion, "bench", file, 1.0f)) state.SkipWithError("parse");
  }
  linear(state, n);
}
BENCHMARK(BM_BvhJoints)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();

// n bones in a chain, two frames.
std::string asfText(int n) {
  std::string t = ":version 1.10\n:name chain\n:units\n  angle deg\n:documentation\n:root\n"
                  "  order TX TY TZ RX RY RZ\n  axis XYZ\n  position 0 0 0\n  orientation 0 0 0\n"
                  ":bonedata\n";
  for (int b = 0; b < n; b++)
    t += "  begin\n    id " + std::to_string(b) + "\n    name b" + std::to_string(b) +
         "\n    direction 0 1 0\n    length 1\n    axis 0 0 0 XYZ\n    dof rx ry rz\n  end\n";
  t += ":hierarchy\n  begin\n    root b0\n";
  for (int b = 1; b < n; b++) t += "    b" + std::to_string(b - 1) + " b" + std::to_string(b) + "\n";
  return t + "  end\n";
}

std::string amcText(int n) {
  std::string t = ":FULLY-SPECIFIED\n:DEGREES\n";
  for (int f = 1; f <= 2; f++) {
    t += std::to_string(f) + "\nroot 0 0 0 0 0 0\n";
    for (int b = 0; b < n; b++) t += "b" + std::to_string(b) + " 1 2 3\n";
  }
  return t;
}

void BM_AsfAmcBones(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string& asfPath = fileFor("bones.asf", n, asfText);
  const std::string& amcPath = fileFor("bones.amc", n, amcText);
  for (auto _ : state) {
    SkSkeleton skeleton;
    SkMotion motion;
    std::ifstream asf(asfPath);
    std::ifstream amc(amcPath);
    if (!ParserASFAMC::parse(amc, skeleton, motion, asf, 1.0f)) state.SkipWithError("parse");
  }
  linear(state, n);
}
BENCHMARK(BM_AsfAmcBones)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();

// n one-float channels, one frame.
std::string skmText(int n) {
  std::string t = "SkMotion\nchannels " + std::to_string(n) + "\n";
  for (int c = 0; c < n; c++) t += "j" + std::to_string(c) + " XRot\n";
  t += "frames 1\nkt 0 fr";
  for (int c = 0; c < n; c++) t += " 1.5";
  return t + "\n";
}

void BM_SkmChannels(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string text = skmText(n);
  for (auto _ : state) {
    SkMotion motion;
    GmInput in(text.c_str(), 0);
    if (!motion.load(in)) state.SkipWithError("load");
  }
  linear(state, n);
}
BENCHMARK(BM_SkmChannels)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

// n events written latest first, the order that makes placing each event walk the list.
std::string seqText(int n) {
  std::string t;
  for (int e = n; e > 0; e--) t += std::to_string(e) + " echo event\n";
  return t;
}

void BM_SeqEvents(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string& path = fileFor("events.seq", n, seqText);
  for (auto _ : state) {
    gmCmdSeq seq;
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file || seq.read_file(file) != 0) state.SkipWithError("read");
    if (file) std::fclose(file);
  }
  linear(state, n);
}
BENCHMARK(BM_SeqEvents)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_EchoTimes(benchmark::State& state) {
  const int n = int(state.range(0));
  AvCommandManager manager;
  std::string line = "echo";
  for (int i = 0; i < n; i++) line += " $time";
  for (auto _ : state) manager.execute(line.c_str());
  linear(state, n);
}
BENCHMARK(BM_EchoTimes)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMicrosecond)->Complexity();

void BM_GetlineBytes(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string text = std::string(size_t(n), 'x') + "\n";
  for (auto _ : state) {
    GmInput in(text.c_str(), 0);
    GmString line;
    in.getline(line);
    benchmark::DoNotOptimize(line.len());
  }
  linear(state, n);
}
BENCHMARK(BM_GetlineBytes)->Arg(100000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond)->Complexity();

// A chain of n joints written as .sk text: every level indents its lines further.
void BM_SkeletonSaveToStringDepth(benchmark::State& state) {
  const int n = int(state.range(0));
  AvSkeleton skeleton;
  for (int j = 0; j < n; j++) {
    SkJoint* joint = skeleton.add_joint(SkJoint::TypeQuat, j - 1);
    joint->name("j" + std::to_string(j));
    joint->quat()->active(true);
  }
  skeleton.make_active_channels();
  size_t bytes = 0;
  for (auto _ : state) bytes = skeleton.saveToString().size();
  state.counters["text_bytes"] = double(bytes);
  // Text grows with the square of the depth (indentation), so the time per byte is the measure.
  state.SetComplexityN(int64_t(bytes));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_SkeletonSaveToStringDepth)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

int noopCommand(gmArgBuffer&, AvCommandManager*) { return 0; }

// n sequences of one due event each: the pass runs them all and drops the emptied sequences.
void BM_SequencePassDueEvents(benchmark::State& state) {
  const int n = int(state.range(0));
  AvCommandManager manager;
  manager.insert("noop", noopCommand);
  for (auto _ : state) {
    state.PauseTiming();
    for (int s = 0; s < n; s++) {
      auto* seq = new gmCmdSeq;
      seq->insert(0.0f, "noop");
      manager.execute_seq(seq, ("s" + std::to_string(s)).c_str());
    }
    state.ResumeTiming();
    manager.runDueSequences(1.0);
  }
  linear(state, n);
}
BENCHMARK(BM_SequencePassDueEvents)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMicrosecond)->Complexity();

// n sequences waiting for a later event: the steady state of a frame, which allocates nothing.
void BM_SequencePassPendingEvents(benchmark::State& state) {
  const int n = int(state.range(0));
  AvCommandManager manager;
  manager.insert("noop", noopCommand);
  for (int s = 0; s < n; s++) {
    auto* seq = new gmCmdSeq;
    seq->insert(1e6f, "noop");
    manager.execute_seq(seq, ("s" + std::to_string(s)).c_str());
  }
  manager.runDueSequences(0.0);
  bench_allocations::Scope allocations;
  double time = 0.0;
  for (auto _ : state) manager.runDueSequences(time += 1.0 / 60.0);
  state.counters["allocations_per_frame"] = double(allocations.count()) / double(state.iterations());
  linear(state, n);
}
BENCHMARK(BM_SequencePassPendingEvents)->Arg(50)->Arg(100)->Arg(200)->Complexity();

// A header line of n bytes of two-letter words: the bytes held at once while it is read, per
// byte of the line (the line itself is one byte per byte).
std::string hugeBvhHeader(int n) {
  std::string t = "HIERARCHY";
  t.reserve(size_t(n) + 100);
  while (int(t.size()) < n) t += " ab";
  return t + "\nROOT a\n{\n\tOFFSET 0 0 0\n\tCHANNELS 1 Xposition\n}\nMOTION\nFrames: 0\nFrame Time: 1\n";
}

std::string hugeAsfLine(int n) {
  std::string t = ":version 1.10";
  t.reserve(size_t(n) + 100);
  while (int(t.size()) < n) t += " ab";
  return t + "\n";
}

void BM_HugeLineMemory(benchmark::State& state, bool bvh) {
  const int n = int(state.range(0));
  const std::string& path = bvh ? fileFor("huge.bvh", n, hugeBvhHeader) : fileFor("huge.asf", n, hugeAsfLine);
  long long peak = 0;
  for (auto _ : state) {
    SkSkeleton skeleton;
    SkMotion motion;
    bench_allocations::PeakScope memory;
    std::ifstream file(path);
    if (bvh) {
      ParserBVH::parse(skeleton, motion, "bench", file, 1.0f);
    } else {
      std::ifstream amc;
      ParserASFAMC::parse(amc, skeleton, motion, file, 1.0f);
    }
    peak = memory.peak();
  }
  state.counters["peak_bytes_per_line_byte"] = double(peak) / double(n);
  linear(state, n);
}
BENCHMARK_CAPTURE(BM_HugeLineMemory, bvh_header, true)->Arg(4 << 20)->Arg(8 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_CAPTURE(BM_HugeLineMemory, asf, false)->Arg(4 << 20)->Arg(8 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
