/*
 * Exercises a resizable array whose size is exact, both through the typed GmBuffer and through the
 * raw gm_buffer functions on untyped blocks. The typed tests build buffers with make() and compare
 * them as vectors through contents(). In the raw tests the block pointer and its size travel
 * together: a call updates size by reference and returns the block to use from then on. Size 0
 * goes with a null pointer in both forms. The last test runs out of memory in a child process and
 * matches the report.
 */
#include "gm/gm_buffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

std::vector<int> contents(const GmBuffer<int>& b) {
  // An empty buffer has null data and size 0, which gives an empty range and so an empty vector.
  return std::vector<int>(b.data(), b.data() + b.size());
}

GmBuffer<int> make(std::initializer_list<int> values) {
  GmBuffer<int> b(int(values.size()));
  int i = 0;
  for (int v : values) b[i++] = v;
  return b;
}

// The failure report goes to standard output; death tests match standard error.
void route_console_to_stderr() {
  // With standard input at end of file, a wait for a key in the failure path cannot hang. Exit
  // code 2 differs from the expected 1, so a failed reopen shows up as a test failure.
  if (!freopen("/dev/null", "r", stdin)) exit(2);
  dup2(2, 1);
}

}  // namespace

TEST(GmBuffer, SizeIsExactAndKeepsThePrefix) {
  GmBuffer<int> b;
  EXPECT_EQ(b.size(), 0);
  EXPECT_EQ(b.data(), nullptr);
  b.size(3);
  b[0] = 1;
  b[1] = 2;
  b[2] = 3;
  b.size(5);
  EXPECT_EQ(b.size(), 5);
  b.size(2);
  // The first two values survive both the growth to 5 and the cut to 2; elements 3 and 4 were
  // never written and are not read.
  EXPECT_EQ(contents(b), (std::vector<int>{1, 2}));
  b.size(0);
  EXPECT_EQ(b.data(), nullptr);
  EXPECT_EQ(b.size(), 0);
}

TEST(GmBuffer, CopyAssignSwapSetall) {
  GmBuffer<int> a = make({1, 2, 3});
  GmBuffer<int> copied(a);
  EXPECT_EQ(contents(copied), contents(a));
  EXPECT_NE(copied.data(), a.data());

  GmBuffer<int> assigned = make({9});
  assigned = a;
  EXPECT_EQ(contents(assigned), (std::vector<int>{1, 2, 3}));
  const int* block = assigned.data();
  GmBuffer<int>& self = assigned;
  // Assigning a buffer to itself must keep the same block, since freeing it first would lose the
  // source values.
  assigned = self;
  EXPECT_EQ(assigned.data(), block);
  EXPECT_EQ(contents(assigned), (std::vector<int>{1, 2, 3}));

  GmBuffer<int> empty;
  assigned = empty;
  EXPECT_EQ(assigned.size(), 0);
  EXPECT_EQ(assigned.data(), nullptr);

  GmBuffer<int> x = make({1, 2}), y = make({7, 8, 9});
  x.swap(y);
  EXPECT_EQ(contents(x), (std::vector<int>{7, 8, 9}));
  EXPECT_EQ(contents(y), (std::vector<int>{1, 2}));
  x.setall(4);
  EXPECT_EQ(contents(x), (std::vector<int>{4, 4, 4}));
}

TEST(GmBuffer, InsertAndRemoveKeepNoSpareRoom) {
  GmBuffer<int> b = make({1, 2, 3});
  // Opens a gap of two at index 1 and moves 2 and 3 up to indices 3 and 4; the caller fills the
  // gap.
  b.insert(1, 2);
  ASSERT_EQ(b.size(), 5);
  b[1] = 10;
  b[2] = 11;
  EXPECT_EQ(contents(b), (std::vector<int>{1, 10, 11, 2, 3}));
  // An index equal to the size is valid and appends.
  b.insert(5, 1);
  b[5] = 99;
  EXPECT_EQ(contents(b), (std::vector<int>{1, 10, 11, 2, 3, 99}));
  b.remove(0, 2);
  EXPECT_EQ(contents(b), (std::vector<int>{11, 2, 3, 99}));
  b.remove(3, 1);
  EXPECT_EQ(contents(b), (std::vector<int>{11, 2, 3}));
  b.remove(0, 3);
  EXPECT_EQ(b.size(), 0);
  EXPECT_EQ(b.data(), nullptr);
}

TEST(GmBufferRaw, BlockFunctions) {
  int size = 0;
  void* buf = gm_buffer_size(nullptr, sizeof(int), size, 4);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(size, 4);
  for (int i = 0; i < 4; i++) static_cast<int*>(buf)[i] = i;

  EXPECT_EQ(gm_buffer_size(buf, sizeof(int), size, 4), buf);  // same size: untouched
  // Source and destination are the same block here, so the copy must return it unchanged.
  EXPECT_EQ(gm_buffer_copy(buf, sizeof(int), size, buf, size), buf);
  EXPECT_EQ(size, 4);

  int src[2] = {7, 8};
  buf = gm_buffer_copy(buf, sizeof(int), size, src, 2);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(static_cast<int*>(buf)[0], 7);
  EXPECT_EQ(static_cast<int*>(buf)[1], 8);

  buf = gm_buffer_remove(buf, sizeof(int), size, 0, 0);  // nothing
  EXPECT_EQ(size, 2);
  buf = gm_buffer_remove(buf, sizeof(int), size, 0, 2);
  EXPECT_EQ(buf, nullptr);
  EXPECT_EQ(size, 0);

  // The null block and size 0 left by the removal are a valid start for an insertion.
  buf = gm_buffer_insert(nullptr, sizeof(int), size, 0, 3);
  EXPECT_EQ(size, 3);
  buf = gm_buffer_size(buf, sizeof(int), size, 0);
  EXPECT_EQ(buf, nullptr);
  EXPECT_EQ(size, 0);
}

TEST(GmBufferDeath, ExhaustedAllocatorEndsWithAMessage) {
  struct Big {
    char bytes[1 << 20];
  };
  struct Row {
    const char* name;
    void (*grow)(GmBuffer<Big>&);
  };
  // Both rows ask for 2^30 elements of 2^20 bytes, 2^50 bytes in total. The count still fits an
  // int, but the byte total needs a 64-bit type.
  const std::vector<Row> rows = {{"size", [](GmBuffer<Big>& b) { b.size(1 << 30); }},
                                 {"insert", [](GmBuffer<Big>& b) { b.insert(0, 1 << 30); }}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EXIT(
        {
          route_console_to_stderr();
          GmBuffer<Big> b(1);
          r.grow(b);
        },
        testing::ExitedWithCode(1), "GM Fatal Error !\nout of memory");
  }
}
