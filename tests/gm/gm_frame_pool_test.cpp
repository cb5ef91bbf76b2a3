#include "gm/gm_frame_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "gm/gm_buffer.h"

namespace {

bool onLine(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % GmFramePool::kLine == 0; }

TEST(GmFramePoolTest, BlocksAreLineAlignedAndAFreedBlockGoesToTheNextOfItsSize) {
  struct Case {
    std::size_t bytes;
    std::size_t lines;
  };
  const std::vector<Case> cases = {{0, 1}, {1, 1}, {64, 1}, {65, 2}, {200, 4}, {512, 8},
                                   {GmFramePool::kLargestBlock, GmFramePool::kLargestBlock / 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    void* first = GmFramePool::allocate(c.bytes);
    EXPECT_TRUE(onLine(first));
    std::memset(first, 0xab, c.bytes);
    if (!GmFramePool::enabled()) {
      GmFramePool::release(first, c.bytes);
      continue;
    }
    // Another size does not take the freed block; the same size does.
    GmFramePool::release(first, c.bytes);
    void* other = GmFramePool::allocate(c.lines * 64 + 64);
    EXPECT_NE(other, first);
    const std::size_t takenBefore = GmFramePool::bytesTaken();
    void* again = GmFramePool::allocate(c.lines * 64);
    EXPECT_EQ(again, first);
    EXPECT_EQ(GmFramePool::bytesTaken(), takenBefore) << "a reused block takes nothing more";
    GmFramePool::release(again, c.lines * 64);
    GmFramePool::release(other, c.lines * 64 + 64);
  }
}

TEST(GmFramePoolTest, ItCountsWhatItTakesAndLeavesLargeBlocksToTheHeap) {
  if (!GmFramePool::enabled()) GTEST_SKIP() << "the pool hands every block to the heap here";
  const std::size_t takenBefore = GmFramePool::bytesTaken();
  const std::size_t blocksBefore = GmFramePool::blocksHandedOut();
  const std::size_t inUseBefore = GmFramePool::bytesInUse();
  std::vector<void*> blocks;
  for (int i = 0; i < 100; i++) blocks.push_back(GmFramePool::allocate(100));  // two lines each
  const std::size_t taken = GmFramePool::bytesTaken() - takenBefore;
  EXPECT_GE(taken, 100u * 128u);
  EXPECT_LE(taken, 100u * 128u + 2 * GmFramePool::kLargestBlock) << "at most a chunk's tail";
  EXPECT_EQ(GmFramePool::blocksHandedOut() - blocksBefore, 100u);
  EXPECT_EQ(GmFramePool::bytesInUse() - inUseBefore, 100u * 128u);
  for (std::size_t i = 1; i < blocks.size(); i++) EXPECT_NE(blocks[i], blocks[i - 1]);

  const std::size_t beforeLarge = GmFramePool::bytesTaken();
  void* large = GmFramePool::allocate(GmFramePool::kLargestBlock + 1);
  EXPECT_TRUE(onLine(large));
  std::memset(large, 1, GmFramePool::kLargestBlock + 1);
  EXPECT_EQ(GmFramePool::bytesTaken(), beforeLarge);
  GmFramePool::release(large, GmFramePool::kLargestBlock + 1);
  for (void* block : blocks) GmFramePool::release(block, 100);
  EXPECT_EQ(GmFramePool::bytesInUse(), inUseBefore);
}

TEST(GmFramePoolTest, HugePagesAreAskedForOnlyOnceTheBlocksOutgrowASmallScene) {
  if (!GmFramePool::enabled()) GTEST_SKIP() << "the pool hands every block to the heap here";
  // This test runs in a process of its own, so the pool starts empty.
  std::vector<void*> blocks;
  while (GmFramePool::bytesTaken() < (std::size_t(3) << 20)) blocks.push_back(GmFramePool::allocate(4096));
  EXPECT_FALSE(GmFramePool::hugePagesRequested());
  while (GmFramePool::bytesTaken() < (std::size_t(5) << 20)) blocks.push_back(GmFramePool::allocate(4096));
  EXPECT_TRUE(GmFramePool::hugePagesRequested());
  for (void* block : blocks) {
    std::memset(block, 7, 4096);
    GmFramePool::release(block, 4096);
  }
}

// Threads allocating and freeing blocks of several sizes each get blocks no other thread holds.
TEST(GmFramePoolTest, BlocksHeldOnSeveralThreadsAtOnceNeverOverlap) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  std::vector<int> faults(kThreads, 0);
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([t, &faults] {
      std::vector<std::pair<unsigned char*, std::size_t>> held;
      for (int i = 0; i < kRounds; i++) {
        const std::size_t bytes = std::size_t(64 * (1 + (i + t) % 5));
        auto* block = static_cast<unsigned char*>(GmFramePool::allocate(bytes));
        std::memset(block, t + 1, bytes);
        held.emplace_back(block, bytes);
        if (held.size() > 8) {
          auto [oldest, size] = held.front();
          for (std::size_t k = 0; k < size; k++)
            if (oldest[k] != t + 1) faults[size_t(t)]++;
          GmFramePool::release(oldest, size);
          held.erase(held.begin());
        }
      }
      for (auto [block, size] : held) GmFramePool::release(block, size);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; t++) EXPECT_EQ(faults[size_t(t)], 0) << "thread " << t;
}

struct PooledBase : GmFramePooled {
  virtual ~PooledBase() = default;
  int value = 1;
};

struct PooledDerived : PooledBase {
  char payload[300] = {};
};

struct alignas(128) OverAligned : GmFramePooled {
  int value = 2;
};

TEST(GmFramePoolTest, APooledObjectDeletedThroughItsBaseGoesBackAtItsOwnSize) {
  PooledBase* object = new PooledDerived;
  EXPECT_TRUE(onLine(object));
  delete object;
  // Had the base's size come back, a block of the derived class's size would not be this one.
  auto* again = new PooledDerived;
  if (GmFramePool::enabled()) {
    EXPECT_EQ(static_cast<void*>(again), static_cast<void*>(object));
  }
  delete again;

  auto* wide = new OverAligned;
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % 128, 0u);
  delete wide;
}

TEST(GmFramePoolTest, ABufferKeepsItsValuesAcrossSizesInAndPastThePool) {
  GmBuffer<float> buffer;
  const std::vector<int> sizes = {1, 16, 17, 3000, 1, 2100, 0, 5};
  int kept = 0;
  for (int size : sizes) {
    SCOPED_TRACE(size);
    buffer.size(size);
    for (int i = 0; i < std::min(kept, size); i++) ASSERT_EQ(buffer[i], float(i));
    for (int i = 0; i < size; i++) buffer[i] = float(i);
    if (size > 0) {
      EXPECT_TRUE(onLine(buffer.data()));
    }
    kept = size;
  }
  GmBuffer<float> copy(buffer);
  ASSERT_EQ(copy.size(), 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(copy[i], float(i));
  buffer.insert(2, 4000);
  EXPECT_EQ(buffer[1], 1.0f);
  EXPECT_EQ(buffer[4002], 2.0f);
  EXPECT_EQ(buffer[4004], 4.0f);
}

}  // namespace
