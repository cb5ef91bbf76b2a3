/*
 * Checks a priority queue that keeps the element with the lowest cost in front. Elements go in
 * with their cost, top() and lowest_cost() read the front pair, and remove() drops it. Draining
 * must therefore give the costs in ascending order.
 */
#include "gm/gm_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(GmHeap, LowestCostStaysInFront) {
  GmHeap<int, float> h;
  EXPECT_TRUE(h.empty());
  h.insert(1, 5);
  h.insert(2, 3);
  h.insert(3, 8);
  h.insert(4, 3);
  EXPECT_EQ(h.lowest_cost(), 3);
  EXPECT_EQ(h.top(), 2);  // an equal cost never passes the earlier one
  h.remove();
  EXPECT_EQ(h.lowest_cost(), 3);
  EXPECT_EQ(h.top(), 4);
  h.remove();
  EXPECT_EQ(h.lowest_cost(), 5);
  h.remove();
  EXPECT_EQ(h.lowest_cost(), 8);
  h.remove();
  EXPECT_TRUE(h.empty());
}

TEST(GmHeap, DrainsInCostOrder) {
  GmHeap<int, int> h;
  const std::vector<int> costs = {9, 4, 7, 1, 8, 2, 6, 3, 5, 0, 4, 7};
  for (size_t i = 0; i < costs.size(); i++) h.insert(int(i), costs[i]);
  std::vector<int> drained;
  while (!h.empty()) {
    // The elements are indices into costs, which ties each drained element to its own cost even
    // where 4 and 7 occur twice.
    EXPECT_EQ(costs[h.top()], h.lowest_cost());
    drained.push_back(h.lowest_cost());
    h.remove();
  }
  std::vector<int> expected = costs;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(drained, expected);

  h.insert(1, 3);
  h.init();
  EXPECT_TRUE(h.empty());
}

TEST(GmHeap, InsertingItsOwnFrontElementIsSafe) {
  GmHeap<int, int> h;
  h.insert(11, 4);
  h.insert(22, 2);  // capacity 2 is now full: the next insert reallocates
  // The argument comes from the heap itself, so its value 22 must survive the reallocation.
  h.insert(h.top(), 1);
  EXPECT_EQ(h.top(), 22);
  EXPECT_EQ(h.lowest_cost(), 1);
  EXPECT_EQ(h.size(), 3);
}
