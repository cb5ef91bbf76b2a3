/*
 * Measures the cost of streaming skeleton poses to a renderer, and separately that of a bare UDP
 * send. A counting socket takes the place of the network, so the streaming figures cover the
 * manager's work and the bytes it hands over. streamFrames opens the connection, creates the
 * characters and sends some untimed frames before it times and counts the rest. The loopback
 * benchmark uses real sockets and none of the manager.
 */
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench_allocation_counter.h"
#include "gm/gm_quat.h"
#include "net/av_rigcast_manager.h"
#include "net/rigcast_client.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_joint_quat.h"

// Building each frame's packets for 100 characters of 60 joints, animated (every value changes
// every frame) and static (nothing changes after the first frames).
namespace {

constexpr int kCharacters = 100;
constexpr int kJoints = 60;

// Counts what would go out; sends nothing.
class CountingSocket : public rigcast::RigcastSocket {
 public:
  bool open(const std::string&, int, int) override {
    _open = true;
    // Goes up with each open, so a reopened socket has a different number from before.
    ++_generation;
    return true;
  }
  void close() override { _open = false; }
  bool isOpen() const override { return _open; }
  unsigned long generation() const override { return _generation; }
  // Reports success every time, so no send ever fails in the measurement.
  bool sendDatagram(const void*, size_t size) override {
    datagramBytes += size;
    ++datagrams;
    return true;
  }
  bool sendText(const char*, size_t size) override {
    textBytes += size;
    return true;
  }
  long receive(char*, size_t) override { return 0; }
  int lastError() const override { return 0; }

  size_t datagramBytes = 0, datagrams = 0, textBytes = 0;

 private:
  bool _open = false;
  unsigned long _generation = 0;
};

// Builds one chain, each joint the child of the one before. The phase shifts every joint's
// rotation and x position: joint 3 has angle 0.03 and x 3 at phase 0, but 0.53 and 3.5 at phase
// 0.5. The caller owns the result.
AvSkeleton* makeSkeleton(float phase) {
  auto* skeleton = new AvSkeleton;
  for (int i = 0; i < kJoints; ++i) {
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, i == 0 ? -1 : i - 1);
    joint->name("joint" + std::to_string(i));
    joint->quat()->active(true);
    for (int axis = 0; axis < 3; ++axis) joint->pos()->limits(axis, false);
    const float angle = 0.01f * float(i) + phase;
    // Cosine and sine of the same angle keep the quaternion at unit length.
    joint->quat()->value(GmQuat(std::cos(angle), std::sin(angle), 0.0f, 0.0f));
    joint->pos()->value(0, phase + float(i));
  }
  skeleton->resetSearchJoint();
  return skeleton;
}

void streamFrames(benchmark::State& state, bool animated) {
  auto socket = std::make_unique<CountingSocket>();
  // Taken before the socket is moved into the manager, because the unique_ptr is empty afterwards;
  // the byte counts are read through it.
  CountingSocket* counter = socket.get();
  AvRigcastManager manager(std::move(socket));
  manager.getRigcast().OpenConnection("renderer");
  std::vector<rigcast::RigcastCharacter*> characters;
  for (int c = 0; c < kCharacters; ++c)
    characters.push_back(manager.getRigcast().CreateActor("c" + std::to_string(c), "man", true));
  AvSkeleton* poses[2] = {makeSkeleton(0.0f), makeSkeleton(0.5f)};
  // The announcements, the repeats of the static case, and every buffer at its size.
  int frame = 0;
  // The frame number carries on into the timed loop. The last warm-up frame, 7, uses pose 1 and
  // the first timed one, 8, uses pose 0, so the animated case changes there too.
  for (; frame < 8; ++frame)
    for (auto* character : characters)
      manager.NetworkSendSkeleton(character, poses[animated ? frame % 2 : 0]);
  // Subtracted later to leave the warm-up traffic out of the average.
  const size_t bytesBefore = counter->datagramBytes;
  bench_allocations::Scope counted;
  for (auto _ : state) {
    AvSkeleton* pose = poses[animated ? frame % 2 : 0];
    for (auto* character : characters) manager.NetworkSendSkeleton(character, pose);
    ++frame;
  }
  const double frames = double(state.iterations());
  // The inverted rate is time per item, in seconds: 50 frames in 10 ms are 5000 character frames,
  // or 0.000002 s each.
  state.counters["us_per_character_frame"] = benchmark::Counter(
      frames * kCharacters, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_character_frame"] =
      double(counter->datagramBytes - bytesBefore) / (frames * kCharacters);
  state.counters["allocations_per_frame"] = double(counted.count()) / frames;
  state.SetItemsProcessed(state.iterations() * kCharacters);
  for (AvSkeleton* pose : poses) delete pose;
}

void BM_RigcastFrameAnimated(benchmark::State& state) { streamFrames(state, true); }
BENCHMARK(BM_RigcastFrameAnimated)->Unit(benchmark::kMicrosecond);

void BM_RigcastFrameStatic(benchmark::State& state) { streamFrames(state, false); }
BENCHMARK(BM_RigcastFrameStatic)->Unit(benchmark::kMicrosecond);

// What one real datagram costs on loopback, apart from building it.
void BM_LoopbackSendto(benchmark::State& state) {
  const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
  // Zeroed, so the port is 0 and bind picks a free one; getsockname then writes it back here for
  // sendto to use.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ::bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length);
  const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
  char packet[1036] = {};
  char sink[2048];
  constexpr int kBatch = 64;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i)
      ::sendto(sender, packet, sizeof(packet), 0, reinterpret_cast<sockaddr*>(&address),
               sizeof(address));
    // Empties the receiver's queue off the clock, so that datagrams do not pile up over the
    // batches. MSG_DONTWAIT makes recv fail once nothing is left, which ends the loop. Pausing
    // once per 64 sends keeps the timer's own cost small.
    state.PauseTiming();
    while (::recv(receiver, sink, sizeof(sink), MSG_DONTWAIT) > 0) {
    }
    state.ResumeTiming();
  }
  state.counters["us_per_sendto"] =
      benchmark::Counter(double(state.iterations()) * kBatch,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  ::close(sender);
  ::close(receiver);
}
BENCHMARK(BM_LoopbackSendto)->Unit(benchmark::kMicrosecond);

}  // namespace
