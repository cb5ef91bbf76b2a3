/*
 * Exercises a process-wide block pool, then the GmFramePooled base class and GmBuffer, which are
 * expected to get aligned memory. Requests are rounded up to a block size, and a released block is
 * handed out again for a request of the same block size. Callers pass the size again on release,
 * and it must belong to the same block size as the request. The pool's counters are shared by the
 * whole process, so tests compare them with readings taken at their start or skip when earlier
 * tests used too much. Where the pool is disabled, checks on reuse and counting are left out.
 */
#include "gm/gm_frame_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "gm/gm_buffer.h"

namespace {

bool alignedTo(const void* p, std::size_t alignment) {
  return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}
bool onLine(const void* p) { return alignedTo(p, GmFramePool::kLine); }

TEST(GmFramePoolTest, BlocksAreAlignedForTheirSizeAndAFreedBlockGoesToTheNextOfItsSize) {
  struct Case {
    std::size_t bytes;
    std::size_t alignment;
    std::size_t sameSize;   // another request served by the same size of block
    std::size_t otherSize;  // the smallest request served by the next size
  };
  // Small blocks step by 16 bytes: 40 is served by 48, which covers 33 to 48. From 49 bytes on,
  // blocks are whole 64-byte lines, so 200 is served by 256 and 257 needs the next size. The 0 in
  // the last row marks that the pool has no larger block.
  const std::vector<Case> cases = {
      {0, 16, 16, 17},    {1, 16, 16, 17},    {16, 16, 9, 17},    {40, 16, 48, 49},
      {48, 16, 33, 49},   {63, 64, 64, 65},   {64, 64, 49, 65},   {65, 64, 128, 129},
      {200, 64, 256, 257}, {512, 64, 449, 513},
      {GmFramePool::kLargestBlock, 64, GmFramePool::kLargestBlock - 63, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    void* first = GmFramePool::allocate(c.bytes);
    EXPECT_TRUE(alignedTo(first, c.alignment));
    // Writes the full requested length, so a block shorter than asked for would damage its
    // neighbour.
    std::memset(first, 0xab, c.bytes);
    if (!GmFramePool::enabled()) {
      GmFramePool::release(first, c.bytes);
      continue;
    }
    // The next size does not take the freed block; another request of the same size does.
    GmFramePool::release(first, c.bytes);
    if (c.otherSize != 0) {
      void* other = GmFramePool::allocate(c.otherSize);
      EXPECT_NE(other, first);
      GmFramePool::release(other, c.otherSize);
    }
    // Read after the request for the other size, because that one may have taken fresh memory.
    const std::size_t takenBefore = GmFramePool::bytesTaken();
    void* again = GmFramePool::allocate(c.sameSize);
    EXPECT_EQ(again, first);
    EXPECT_EQ(GmFramePool::bytesTaken(), takenBefore) << "a reused block takes nothing more";
    GmFramePool::release(again, c.sameSize);
  }
}

// Small blocks made one after another share lines, as the C heap would pack them.
TEST(GmFramePoolTest, SmallBlocksMadeTogetherSharePlace) {
  if (!GmFramePool::enabled()) GTEST_SKIP() << "the pool hands every block to the heap here";
  // Blocks freed earlier in this process come back first: take them until blocks are fresh.
  std::vector<char*> blocks = {static_cast<char*>(GmFramePool::allocate(16))};
  // Earlier frees can come back in any order, so the loop runs until three blocks in a row lie 16
  // bytes apart. The limit ends it if that does not happen, and the check below then fails.
  for (int i = 0; i < 100000; i++) {
    blocks.push_back(static_cast<char*>(GmFramePool::allocate(16)));
    const std::size_t n = blocks.size();
    if (n >= 4 && blocks[n - 1] - blocks[n - 2] == 16 && blocks[n - 2] - blocks[n - 3] == 16) break;
  }
  const std::size_t n = blocks.size();
  EXPECT_EQ(blocks[n - 1] - blocks[n - 3], 32) << "three fresh 16-byte blocks fill 48 bytes";
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks[n - 1]) % 16, 0u);
  // A packed block of any size is whole grains on a 16-byte boundary, where a block of whole
  // lines would leave the rest of its last line empty.
  EXPECT_TRUE(GmFramePool::samePackedBlock(100, 112));
  // 100 bytes fill seven grains of 16, which is 112, so 113 needs an eighth. In whole lines, 100
  // takes two lines, 128 bytes.
  EXPECT_FALSE(GmFramePool::samePackedBlock(100, 113));
  EXPECT_TRUE(GmFramePool::sameBlock(100, 128));
  // A packed block goes back through releasePacked, since its size is rounded differently from an
  // ordinary block's.
  void* packed = GmFramePool::allocatePacked(100);
  EXPECT_TRUE(alignedTo(packed, 16));
  GmFramePool::releasePacked(packed, 100);
  for (char* block : blocks) GmFramePool::release(block, 16);
}

TEST(GmFramePoolTest, ItCountsWhatItTakesAndLeavesLargeBlocksToTheHeap) {
  if (!GmFramePool::enabled()) GTEST_SKIP() << "the pool hands every block to the heap here";
  const std::size_t takenBefore = GmFramePool::bytesTaken();
  const std::size_t blocksBefore = GmFramePool::blocksHandedOut();
  const std::size_t inUseBefore = GmFramePool::bytesInUse();
  std::vector<void*> blocks;
  for (int i = 0; i < 40; i++) blocks.push_back(GmFramePool::allocate(1000));  // 16 lines each
  // This is an upper bound, because blocks freed by earlier tests may serve some requests without
  // taking memory.
  EXPECT_LE(GmFramePool::bytesTaken() - takenBefore, 40u * 1024u + 2 * GmFramePool::kLargestBlock)
      << "at most the blocks and a chunk's tail";
  EXPECT_EQ(GmFramePool::blocksHandedOut() - blocksBefore, 40u);
  EXPECT_EQ(GmFramePool::bytesInUse() - inUseBefore, 40u * 1024u);
  for (std::size_t i = 1; i < blocks.size(); i++) EXPECT_NE(blocks[i], blocks[i - 1]);
  // Freed and asked for again, the same blocks come back and nothing more is taken.
  for (void* block : blocks) GmFramePool::release(block, 1000);
  const std::size_t takenAfterFirst = GmFramePool::bytesTaken();
  // The loop variable is a reference, so the released pointers are replaced by the new ones that
  // are freed at the end.
  for (void*& block : blocks) block = GmFramePool::allocate(1000);
  EXPECT_EQ(GmFramePool::bytesTaken(), takenAfterFirst);

  const std::size_t beforeLarge = GmFramePool::bytesTaken();
  // One byte above the largest block bypasses the pool: its count stays the same, yet the block
  // must still start on a line.
  void* large = GmFramePool::allocate(GmFramePool::kLargestBlock + 1);
  EXPECT_TRUE(onLine(large));
  std::memset(large, 1, GmFramePool::kLargestBlock + 1);
  EXPECT_EQ(GmFramePool::bytesTaken(), beforeLarge);
  GmFramePool::release(large, GmFramePool::kLargestBlock + 1);
  for (void* block : blocks) GmFramePool::release(block, 1000);
  EXPECT_EQ(GmFramePool::bytesInUse(), inUseBefore);
}

TEST(GmFramePoolTest, HugePagesAreAskedForOnlyOnceTheBlocksOutgrowASmallScene) {
  if (!GmFramePool::enabled()) GTEST_SKIP() << "the pool hands every block to the heap here";
  // The request for huge pages is remembered for the process, so this test needs a nearly unused
  // pool to see the change happen.
  if (GmFramePool::hugePagesRequested() || GmFramePool::bytesTaken() > (std::size_t(1) << 20))
    GTEST_SKIP() << "earlier tests in this process filled the pool";
  std::vector<void*> blocks;
  // The blocks must stay held while the loop runs. Releasing them here would hand the same block
  // back each time, and bytesTaken() would stop growing.
  while (GmFramePool::bytesTaken() < (std::size_t(3) << 20))
    blocks.push_back(GmFramePool::allocate(4096));
  EXPECT_FALSE(GmFramePool::hugePagesRequested());
  // No request at 3 MiB and one at 5 MiB places the switch between the two, without fixing the
  // exact point.
  while (GmFramePool::bytesTaken() < (std::size_t(5) << 20))
    blocks.push_back(GmFramePool::allocate(4096));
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
  // Each thread writes its own element and the main thread reads after join(), so no lock is
  // needed.
  std::vector<int> faults(kThreads, 0);
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([t, &faults] {
      std::vector<std::pair<unsigned char*, std::size_t>> held;
      for (int i = 0; i < kRounds; i++) {
        // Sizes cycle through 64 to 320 bytes. Adding t shifts the cycle, so threads ask for
        // different sizes in the same round.
        const std::size_t bytes = std::size_t(64 * (1 + (i + t) % 5));
        auto* block = static_cast<unsigned char*>(GmFramePool::allocate(bytes));
        std::memset(block, t + 1, bytes);
        held.emplace_back(block, bytes);
        // Up to eight blocks stay held; a ninth has the oldest checked and released. A byte other
        // than t + 1 means that another thread wrote into a block this one still held.
        if (held.size() > 8) {
          // The pair is copied, so the pointer and size stay usable until the entry is erased
          // below.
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

// The virtual destructor lets a delete through this type pass the size of the real object to
// operator delete.
struct PooledBase : GmFramePooled {
  virtual ~PooledBase() = default;
  int value = 1;
};

// The payload makes this class several lines larger than its base, so the two fall into different
// block sizes.
struct PooledDerived : PooledBase {
  char payload[300] = {};
};

// Needs more than the 64-byte line alignment that a block gives by itself.
struct alignas(128) OverAligned : GmFramePooled {
  int value = 2;
};

// At 32 bytes it would fit a small block, whose start is only sure to be a multiple of 16.
struct alignas(32) SmallAligned : GmFramePooled {
  int value = 3;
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
  EXPECT_TRUE(alignedTo(wide, 128));
  delete wide;
  std::vector<std::unique_ptr<SmallAligned>> small;
  // Holding the earlier objects forces a different address each time, so one lucky block cannot
  // satisfy the check.
  for (int i = 0; i < 3; i++) {
    small.push_back(std::make_unique<SmallAligned>());
    EXPECT_TRUE(alignedTo(small.back().get(), 32));
  }
}

TEST(GmFramePoolTest, ABufferKeepsItsValuesAcrossSizesInAndPastThePool) {
  GmBuffer<float> buffer;
  // The order mixes growing and shrinking, and passes through 0, after which nothing is kept. The
  // 3000 floats take 12000 bytes.
  const std::vector<int> sizes = {1, 16, 17, 3000, 1, 2100, 0, 5};
  int kept = 0;
  for (int size : sizes) {
    SCOPED_TRACE(size);
    buffer.size(size);
    // The shorter of the old and new lengths is the prefix that must survive a resize.
    for (int i = 0; i < std::min(kept, size); i++) ASSERT_EQ(buffer[i], float(i));
    for (int i = 0; i < size; i++) buffer[i] = float(i);
    if (size > 0) {
      EXPECT_TRUE(alignedTo(buffer.data(), 16));
    }
    kept = size;
  }
  GmBuffer<float> copy(buffer);
  ASSERT_EQ(copy.size(), 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(copy[i], float(i));
  // The gap of 4000 starts at index 2, so old elements 2 and 4 move to 4002 and 4004 while element
  // 1 stays.
  buffer.insert(2, 4000);
  EXPECT_EQ(buffer[1], 1.0f);
  EXPECT_EQ(buffer[4002], 2.0f);
  EXPECT_EQ(buffer[4004], 4.0f);
}

}  // namespace
