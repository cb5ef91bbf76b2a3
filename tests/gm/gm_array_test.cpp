/*
 * Fixes the exact behaviour of GmArray: growth, resizing, inserting and removing, handing over its
 * block, circular indexes and searching. Many checks compare capacities as well as contents, so a
 * change of growth policy shows up here even when the elements are right. The death tests run a
 * fatal error in a child process and match its exit code and message, after
 * route_console_to_stderr has redirected the child's output.
 */
#include "gm/gm_array.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "gm/gm.h"

namespace {

int compare_ints(const void* a, const void* b) {
  return gm_compare(static_cast<const int*>(a), static_cast<const int*>(b));
}

// Pushing one at a time leaves spare room: three values give capacity 6, not 3, and later tests
// rely on that.
GmArray<int> make(std::initializer_list<int> values) {
  GmArray<int> a;
  for (int v : values) a.push(v);
  return a;
}

std::vector<int> contents(const GmArray<int>& a) {
  return std::vector<int>(a.data(), a.data() + a.size());
}

// The failure report goes to standard output; death tests match standard error.
void route_console_to_stderr() {
  // The fatal report waits for a key; with /dev/null as input that read ends at once instead of
  // hanging the test.
  if (!freopen("/dev/null", "r", stdin)) exit(2);
  dup2(2, 1);
}

}  // namespace

TEST(GmArray, DefaultIsEmptyAndGrowthDoublesTheNeededSize) {
  GmArray<int> a;
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(a.size(), 0);
  EXPECT_EQ(a.capacity(), 0);
  EXPECT_TRUE(a.empty());

  // Growth reserves twice the size needed after the push: 1 needs 2, and going from 2 to 3
  // elements gives 6.
  a.push(1);
  EXPECT_EQ(a.capacity(), 2);
  a.push(2);
  a.push(3);  // full at size 2
  EXPECT_EQ(a.capacity(), 6);

  struct Row {
    int size, expected_capacity;
  };
  for (const Row& r : std::vector<Row>{{2, 6}, {3, 8}, {4, 10}}) {
    GmArray<int> b(r.size);  // capacity == size
    ASSERT_EQ(b.capacity(), r.size);
    b.push(0);
    EXPECT_EQ(b.capacity(), r.expected_capacity) << "push onto full size " << r.size;
  }

  // A multi-element insert doubles the new size too.
  GmArray<int> c;
  c.insert(0, 5);
  EXPECT_EQ(c.size(), 5);
  EXPECT_EQ(c.capacity(), 10);
}

TEST(GmArray, SizeCapacityAndCompress) {
  GmArray<int> a(0, 4);
  EXPECT_EQ(a.capacity(), 4);
  // Setting the size reserves just what is asked, 10 and not 20; shrinking it afterwards keeps the
  // block.
  a.size(10);
  EXPECT_EQ(a.capacity(), 10);
  a.size(2);
  EXPECT_EQ(a.size(), 2);
  EXPECT_EQ(a.capacity(), 10);
  a.compress();
  EXPECT_EQ(a.capacity(), 2);
  // A negative size counts as 0 and still keeps the block; the compress below is what frees it.
  a.size(-4);
  EXPECT_EQ(a.size(), 0);
  EXPECT_EQ(a.capacity(), 2);
  a.compress();
  EXPECT_EQ(a.capacity(), 0);
  EXPECT_EQ(a.data(), nullptr);

  GmArray<int> b = make({1, 2, 3, 4, 5});
  // A capacity below the size cuts off the tail, and 0 or a negative one frees the block.
  b.capacity(3);
  EXPECT_EQ(b.size(), 3);
  EXPECT_EQ(b.capacity(), 3);
  EXPECT_EQ(contents(b), (std::vector<int>{1, 2, 3}));
  b.capacity(0);
  EXPECT_EQ(b.data(), nullptr);
  EXPECT_EQ(b.size(), 0);
  EXPECT_EQ(b.capacity(), 0);

  GmArray<int> c = make({1, 2});
  c.capacity(-3);
  EXPECT_EQ(c.data(), nullptr);
  EXPECT_EQ(c.size(), 0);
  EXPECT_EQ(c.capacity(), 0);

  GmArray<int> d(2, 7);
  EXPECT_EQ(d.size(), 2);
  EXPECT_EQ(d.capacity(), 7);
}

TEST(GmArray, InsertRemoveMove) {
  GmArray<int> a = make({1, 2, 3});
  // Opens two slots before index 1 and moves 2 and 3 up; the slots are filled before the contents
  // are compared.
  a.insert(1, 2);
  a[1] = 10;
  a[2] = 11;
  EXPECT_EQ(contents(a), (std::vector<int>{1, 10, 11, 2, 3}));
  // insert returns a reference to the new element, so it can be assigned directly.
  a.insert(a.size(), 1) = 99;  // insert at the end appends
  EXPECT_EQ(contents(a), (std::vector<int>{1, 10, 11, 2, 3, 99}));
  a.insert(0) = -1;
  EXPECT_EQ(contents(a), (std::vector<int>{-1, 1, 10, 11, 2, 3, 99}));

  int capacity = a.capacity();
  // The arguments are a start index and a count: 1, 10 and 11 go, and the capacity stays.
  a.remove(1, 3);
  EXPECT_EQ(contents(a), (std::vector<int>{-1, 2, 3, 99}));
  EXPECT_EQ(a.capacity(), capacity);
  a.remove(3);
  EXPECT_EQ(contents(a), (std::vector<int>{-1, 2, 3}));

  // Copies two elements from index 1 to index 0. The size does not change, so the old last 3
  // remains and appears twice.
  a.move(0, 1, 2);
  EXPECT_EQ(contents(a), (std::vector<int>{2, 3, 3}));

  EXPECT_EQ(a.pop(), 3);
  EXPECT_EQ(a.top(), 3);
  EXPECT_EQ(a.size(), 2);
  a.setall(7);
  EXPECT_EQ(contents(a), (std::vector<int>{7, 7}));
  a.set(0, 4);
  EXPECT_EQ(a.const_get(0), 4);
}

// The first push fits into capacity 2. The second has to grow, so the pushed value must be fetched
// before the old block is given up.
TEST(GmArray, PushingOwnElementSurvivesReallocation) {
  GmArray<int> a = make({42});
  ASSERT_EQ(a.capacity(), 2);
  a.push(a[0]);
  a.push(a[1]);  // reallocates while reading a[1]
  EXPECT_EQ(contents(a), (std::vector<int>{42, 42, 42}));
}

TEST(GmArray, CopyAssignTakeLeave) {
  GmArray<int> src = make({1, 2, 3});
  ASSERT_EQ(src.capacity(), 6);
  GmArray<int> copied(src);
  // The copy constructor reserves only the 3 elements in use, while assignment below takes over
  // the source's capacity of 6.
  EXPECT_EQ(copied.capacity(), 3);
  EXPECT_EQ(contents(copied), contents(src));

  GmArray<int> assigned;
  assigned = src;
  EXPECT_EQ(assigned.capacity(), 6);
  EXPECT_EQ(contents(assigned), contents(src));
  EXPECT_NE(assigned.data(), src.data());

  const int* before = assigned.data();
  GmArray<int>& self = assigned;
  assigned = self;
  // Self-assignment must keep the block: freeing it first would destroy the source as well.
  EXPECT_EQ(assigned.data(), before);
  EXPECT_EQ(contents(assigned), (std::vector<int>{1, 2, 3}));

  GmArray<int> taker;
  taker.take_data(src);
  EXPECT_EQ(contents(taker), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(src.data(), nullptr);
  EXPECT_EQ(src.size(), 0);
  EXPECT_EQ(src.capacity(), 0);

  // From here the caller holds the block and the array is empty; giving it back takes the element
  // count and the real capacity, 3 and 6.
  int* block = taker.leave_data();
  EXPECT_EQ(taker.data(), nullptr);
  EXPECT_EQ(taker.size(), 0);
  EXPECT_EQ(taker.capacity(), 0);
  EXPECT_EQ(block[2], 3);
  taker.take_data(block, 3, 6);  // adopt it back
  EXPECT_EQ(contents(taker), (std::vector<int>{1, 2, 3}));
}

TEST(GmArray, ValidateIsCircular) {
  GmArray<int> a(5);
  struct Row {
    int i, expected;
  };
  // Indexes wrap in both directions for size 5: 7 gives 2, -1 gives 4, and -6 gives 4, where C++'s
  // % alone would leave -1. The exact multiple -5 gives 0, not 5.
  for (const Row& r : std::vector<Row>{{-1, 4}, {7, 2}, {-6, 4}, {-5, 0}, {12, 2}, {0, 0}, {4, 4}})
    EXPECT_EQ(a.validate(r.i), r.expected) << "validate(" << r.i << ")";
}

TEST(GmArray, SearchSortAndInsort) {
  GmArray<int> empty;
  // -7 is no possible position, so the check on pos proves that bsearch writes it even for an
  // empty array.
  int key = 5, pos = -7;
  EXPECT_EQ(empty.bsearch(&key, compare_ints, &pos), -1);
  EXPECT_EQ(pos, 0);

  GmArray<int> a = make({10, 20, 30});
  struct Row {
    int key, result, pos;
  };
  // On a miss the result is -1 and pos is where the key would go: 25 belongs before 30, at 2. On a
  // hit both are the index found.
  for (const Row& r : std::vector<Row>{{25, -1, 2}, {20, 1, 1}, {5, -1, 0}, {35, -1, 3}, {10, 0, 0},
                                       {30, 2, 2}}) {
    int p = -7;
    EXPECT_EQ(a.bsearch(&r.key, compare_ints, &p), r.result) << "key " << r.key;
    EXPECT_EQ(p, r.pos) << "key " << r.key;
  }

  key = 20;
  // With false a key already present is refused and the array is left alone.
  EXPECT_EQ(a.insort(&key, compare_ints, false), -1);
  EXPECT_EQ(contents(a), (std::vector<int>{10, 20, 30}));
  // insort only opens the slot and returns its index; the caller has to store the element there.
  int i = a.insort(&key, compare_ints, true);
  EXPECT_EQ(i, 1);  // before the match
  a[i] = key;
  EXPECT_EQ(contents(a), (std::vector<int>{10, 20, 20, 30}));
  key = 25;
  i = a.insort(&key, compare_ints, false);
  a[i] = key;
  EXPECT_EQ(contents(a), (std::vector<int>{10, 20, 20, 25, 30}));

  // lsearch scans, so it works on this unsorted array, where bsearch could miss the key.
  GmArray<int> b = make({5, 3, 9, 1});
  key = 9;
  EXPECT_EQ(b.lsearch(&key, compare_ints), 2);
  key = 4;
  EXPECT_EQ(b.lsearch(&key, compare_ints), -1);
  b.sort(compare_ints);
  EXPECT_EQ(contents(b), (std::vector<int>{1, 3, 5, 9}));
}

TEST(GmArrayDeath, InvalidInsertsEndThroughTheAssertion) {
  struct Row {
    const char* name;
    int i, n;
  };
  // The array holds one element, so 1 is the last valid insert position and 2 is the first one
  // past the end.
  const std::vector<Row> rows = {{"past the end", 2, 1}, {"negative index", -1, 1}, {"zero count", 0, 0},
                                 {"negative count", 0, -2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EXIT(
        {
          route_console_to_stderr();
          GmArray<int> a = make({1});
          a.insert(r.i, r.n);
        },
        testing::ExitedWithCode(1),
        "\nGM Fatal Error !\nGM_ASSERT failure in .*src/gm/gm_array\\.cpp::[0-9]+ !\n\nPress any key to "
        "exit\\.\\.\\.\n");
  }
}

// Wrapping an index takes a remainder by the size, so size 0 has to be caught by the assertion
// before that.
TEST(GmArrayDeath, ValidateOnEmptyArrayIsFatalNotADivisionByZero) {
  EXPECT_EXIT(
      {
        route_console_to_stderr();
        GmArray<int> a;
        a.validate(3);
      },
      testing::ExitedWithCode(1), "GM_ASSERT failure in .*gm_array\\.cpp");
}

TEST(GmArrayDeath, ExhaustedAllocatorEndsWithAMessage) {
  // At one mebibyte per element, 1 << 30 elements need 2 to the power of 50 bytes, while the count
  // itself still fits an int.
  struct Big {
    char bytes[1 << 20];
  };
  EXPECT_EXIT(
      {
        route_console_to_stderr();
        GmArray<Big> a;
        a.size(1 << 30);  // a petabyte
      },
      testing::ExitedWithCode(1), "GM Fatal Error !\nout of memory");
  // Reaches the allocator through growth instead of an exact size. The needed size is 2^30 + 1,
  // and doubling that goes past the int range, yet the expected end is the same message.
  EXPECT_EXIT(
      {
        route_console_to_stderr();
        GmArray<Big> a;
        a.push();
        a.insert(0, 1 << 30);
      },
      testing::ExitedWithCode(1), "out of memory");
}
