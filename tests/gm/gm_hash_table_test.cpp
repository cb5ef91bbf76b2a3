/*
 * Exercises the string-keyed hash table from the hash function up to insertion, lookup, removal
 * and rehashing. The stored values are addresses of local variables, so a lookup is checked by
 * pointer identity, not by content. Several tests read lastid() right after an insert, because it
 * reports the slot of the latest attempt and the next insert replaces it. Slots below size() are
 * the buckets themselves, and colliding entries go into overflow slots numbered from size()
 * upward.
 */
#include "gm/gm_hash_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two distinct keys that fall into the same bucket of a table of `size` buckets.
std::pair<std::string, std::string> collidingKeys(int size, int skip = 0) {
  // Entry b holds the number of the first key seen in bucket b, or -1 while the bucket is
  // unclaimed. At most `size` keys can claim a bucket, so the open-ended loop ends within size + 1
  // + skip keys.
  std::vector<int> first(size, -1);
  for (int i = 0;; ++i) {
    const std::string k = "key" + std::to_string(i);
    const int b = gm_hash_string(k.c_str(), size);
    if (first[b] >= 0) {
      // Repeats are counted down through `skip`: 0 returns the first pair found, 1 passes over
      // that pair and returns the next.
      if (skip-- == 0) return {"key" + std::to_string(first[b]), k};
      continue;
    }
    first[b] = i;
  }
}

TEST(GmHashTable, HashFoldsCaseAndTakesMagnitude) {
  // The hash is 97 * 31 + 98 = 3105, and 3105 % 256 gives bucket 33.
  EXPECT_EQ(gm_hash_string("ab", 256), (97 * 31 + 98) % 256);
  EXPECT_EQ(gm_hash_string("AB", 256), gm_hash_string("ab", 256));
  EXPECT_EQ(gm_hash_string("aB", 1000), gm_hash_string("Ab", 1000));
  // A byte above 127 counts as negative: h = -23, whose magnitude is 23.
  EXPECT_EQ(gm_hash_string("\xe9", 256), 23);
  EXPECT_EQ(gm_hash_string("anything", 0), 0);
  EXPECT_EQ(gm_hash_string("", 256), 0);
}

TEST(GmHashTable, FirstInsertCreatesBucketsAndDuplicatesIgnoreCase) {
  GmHashTableBase table;
  EXPECT_EQ(table.size(), 0);
  int a = 1, b = 2;
  EXPECT_TRUE(table.insert("Foo", &a));
  EXPECT_EQ(table.size(), 256);
  const int first = table.lastid();
  // A refused duplicate leaves the first key spelling and the first value in place, and lastid()
  // then names the existing entry, so a caller can still reach it.
  EXPECT_FALSE(table.insert("FOO", &b));
  EXPECT_EQ(table.lastid(), first);
  EXPECT_EQ(table.lookup("foo"), &a);
  EXPECT_EQ(table.elements(), 1);
  EXPECT_STREQ(table.key(first), "Foo");

  EXPECT_FALSE(table.insert(nullptr, &a));
  EXPECT_EQ(table.lastid(), -1);
  EXPECT_EQ(table.lookup(nullptr), nullptr);
  EXPECT_EQ(table.lookup_index(nullptr), -1);
}

TEST(GmHashTable, OwnedKeysAreCopiesStaticKeysAreNot) {
  GmHashTable<int*> table(16);
  int v = 7;
  char buffer[] = "walk";
  EXPECT_TRUE(table.insert(buffer, &v));
  buffer[0] = 't';  // the table kept its own copy
  EXPECT_EQ(table.lookup("walk"), &v);
  EXPECT_EQ(table.lookup("talk"), nullptr);

  static const char kStatic[] = "run";
  EXPECT_TRUE(table.insertstat(kStatic, &v));
  // This compares addresses, not text: insertstat stores the caller's pointer, so the key has to
  // outlive the table.
  EXPECT_EQ(table.key(table.lastid()), kStatic);
  EXPECT_EQ(table.remove("RUN"), &v);
  EXPECT_EQ(table.elements(), 1);
}

TEST(GmHashTable, CollisionsChainAndFreedSlotsAreReused) {
  GmHashTableBase table(256);
  const auto [k1, k2] = collidingKeys(256);
  // The second pair has to come from another bucket, or the slot numbers and collision counts
  // below would differ.
  const auto [k3, k4] = collidingKeys(256, 1);
  int d1 = 1, d2 = 2, d3 = 3;

  ASSERT_TRUE(table.insert(k1.c_str(), &d1));
  const int bucket = table.lastid();
  EXPECT_LT(bucket, 256);
  ASSERT_TRUE(table.insert(k2.c_str(), &d2));
  const int overflow = table.lastid();
  EXPECT_EQ(overflow, 256);
  EXPECT_EQ(table.collidingid(bucket), overflow);
  EXPECT_EQ(table.collisions(), 1);
  EXPECT_EQ(table.longest_entry(), 2);

  // Removing the chain head moves the follower into the bucket slot.
  EXPECT_EQ(table.remove(k1.c_str()), &d1);
  EXPECT_EQ(table.lookup_index(k2.c_str()), bucket);
  EXPECT_EQ(table.lookup(k2.c_str()), &d2);
  EXPECT_EQ(table.collisions(), 0);
  EXPECT_EQ(table.key(overflow), nullptr);

  // The freed overflow slot serves the next collision, whichever bucket it belongs to.
  ASSERT_TRUE(table.insert(k1.c_str(), &d1));
  EXPECT_EQ(table.lastid(), overflow);
  // k3 starts its own bucket, so just k4 needs an overflow slot. Slot 256 is taken again by k1,
  // which makes the new one 257.
  ASSERT_TRUE(table.insert(k3.c_str(), &d3));
  ASSERT_TRUE(table.insert(k4.c_str(), &d3));
  EXPECT_EQ(table.lastid(), 257);
  EXPECT_EQ(table.collisions(), 2);

  // Removing from the middle of a chain relinks it and frees the slot.
  EXPECT_EQ(table.remove(k1.c_str()), &d1);
  EXPECT_EQ(table.collisions(), 1);
  EXPECT_EQ(table.lookup(k2.c_str()), &d2);
  EXPECT_EQ(table.lookup(k4.c_str()), &d3);
  EXPECT_EQ(table.elements(), 3);
}

TEST(GmHashTable, RemoveOfAbsentKeyChangesNothing) {
  GmHashTableBase never;
  // Removing from a table without buckets must not create them, so size() stays 0.
  EXPECT_EQ(never.remove("x"), nullptr);
  EXPECT_EQ(never.size(), 0);

  GmHashTableBase table;
  int d = 1;
  table.insert("present", &d);
  EXPECT_EQ(table.remove("absent"), nullptr);
  EXPECT_EQ(table.remove(nullptr), nullptr);
  EXPECT_EQ(table.elements(), 1);
  EXPECT_EQ(table.lookup("PRESENT"), &d);
}

TEST(GmHashTable, LongestEntryAndRehashKeepEverything) {
  GmHashTableBase table(1024);
  EXPECT_EQ(table.longest_entry(), 0);
  std::vector<int> values(40);
  std::vector<std::string> keys;
  for (int i = 0; i < 40; ++i) keys.push_back("Joint_" + std::to_string(i));
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(table.insert(keys[i].c_str(), &values[i]));

  table.rehash(7);
  EXPECT_EQ(table.size(), 7);
  EXPECT_EQ(table.elements(), 40);
  // Forty keys in 7 buckets force a chain of at least 6, since chains of 5 would hold just 35.
  EXPECT_GE(table.longest_entry(), 6);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(table.lookup(keys[i].c_str()), &values[i]) << keys[i];

  table.init(0);
  EXPECT_EQ(table.elements(), 0);
  EXPECT_EQ(table.longest_entry(), 0);
  EXPECT_EQ(table.lookup("joint_0"), nullptr);
}

TEST(GmHashTable, DistinctBucketsGiveChainsOfOne) {
  GmHashTableBase table;
  int d = 0;
  // One-letter keys hash to their character codes, 97 to 100, so they land in four different
  // buckets of the default 256.
  for (const char* k : {"a", "b", "c", "d"}) table.insert(k, &d);
  EXPECT_EQ(table.longest_entry(), 1);
  EXPECT_EQ(table.collisions(), 0);
}

}  // namespace
