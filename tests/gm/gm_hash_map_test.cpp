/*
 * Exercises a string-keyed hash table with 128 chained buckets, as the untyped gmHashMapBase and
 * the typed gmHashMap. Data pointers stay the caller's unless an insert into the typed map claims
 * them. Iteration uses a cursor inside the map, so reset(), next(), remove() and
 * decrement_iterator() depend on each other's effects. Misuse is reported through log lines, which
 * the tests collect with AvTestLogCapture and compare word for word. Tests on the base class empty
 * the map before it is destroyed, since leftover entries are logged as a leak.
 */
#include "gm/gm_hash_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"

namespace {

// Counts destructor calls in an integer owned by the test, which must outlive the object.
struct Counted {
  explicit Counted(int* deaths) : deaths(deaths) {}
  ~Counted() { ++*deaths; }
  int* deaths;
};

// Keys that share one bucket, so chain order and cursor steps can be checked.
std::vector<std::string> keys_in_one_bucket(size_t count) {
  std::vector<std::string> keys;
  // "k0" sets the bucket and is also the first key found; later numbers are tried until enough
  // share it.
  const unsigned int target = gmHashMapBase::hash("k0") % gmHashMapBase::kBucketCount;
  for (int n = 0; keys.size() < count; n++) {
    const std::string key = "k" + std::to_string(n);
    if (gmHashMapBase::hash(key.c_str()) % gmHashMapBase::kBucketCount == target) {
      keys.push_back(key);
    }
  }
  return keys;
}

// Three keys chained in one bucket plus two in buckets of their own; returns the chained keys.
std::vector<std::string> fill_mixed(gmHashMapBase& map, int* data) {
  const std::vector<std::string> chain = keys_in_one_bucket(3);
  for (const std::string& key : chain) map.insert(key.c_str(), data);
  map.insert("zz", data);
  map.insert("a", data);
  return chain;
}

std::vector<std::string> iterate_keys(gmHashMapBase& map) {
  std::vector<std::string> keys;
  // The cursor belongs to the map, so a walk has to start by rewinding it. next() returns the data
  // pointer, which means that an entry with null data would end this loop early.
  map.reset();
  const char* key = nullptr;
  while (map.next(&key)) keys.push_back(key);
  return keys;
}

TEST(GmHashMapTest, HashMatchesRuleIncludingSignExtension) {
  struct Row {
    std::string key;
    unsigned int expected;
  };
  // h = (h >> 23) ^ (h << 9) ^ c, with c the byte sign-extended.
  const std::vector<Row> rows = {
      {"", 0u},
      {"a", 97u},
      {"ab", (97u << 9) ^ 98u},
      {"\xE9", 0xFFFFFFE9u},
      {"a\x80", (97u << 9) ^ 0xFFFFFF80u},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(gmHashMapBase::hash(row.key.c_str()), row.expected) << row.key;
  }
  // The byte 0xE9 is negative as a signed char, which sets the upper 24 bits. The bucket comes
  // from the low seven bits, here 105.
  EXPECT_EQ(gmHashMapBase::hash("\xE9") % 128u, 0xFFFFFFE9u % 128u);
}

TEST(GmHashMapTest, InsertLookupRemove) {
  gmHashMapBase map;
  int a = 1, b = 2;
  EXPECT_EQ(map.bucket_count(), 128u);
  EXPECT_EQ(map.insert("python", &a), 0);
  EXPECT_EQ(map.insert("Python", &b), 0);  // case-sensitive: a different key
  EXPECT_EQ(map.insert("python", &b), -1);  // duplicate keeps the first
  EXPECT_EQ(map.entry_count(), 2);
  EXPECT_EQ(map.lookup("python"), &a);
  EXPECT_EQ(map.lookup("Python"), &b);
  EXPECT_EQ(map.lookup("pyth"), nullptr);

  // Starts at a value the map does not use, so the 0 read below must have been written by
  // remove(): it is the tag of an insert that gave none.
  int tag = -5;
  EXPECT_EQ(map.remove("python", &tag), &a);
  EXPECT_EQ(tag, 0);
  EXPECT_EQ(map.remove("python"), nullptr);
  EXPECT_EQ(map.entry_count(), 1);
  map.remove_all_entries();
  EXPECT_EQ(map.entry_count(), 0);
}

TEST(GmHashMapTest, KeyIsCopied) {
  gmHashMapBase map;
  int a = 1;
  char key[] = "echo";
  map.insert(key, &a);
  // Changing the caller's array after the insert must not change the stored key.
  key[0] = 'X';
  EXPECT_EQ(map.lookup("echo"), &a);
  EXPECT_EQ(map.lookup("Xcho"), nullptr);
}

TEST(GmHashMapTest, NullDataEntryCountsAsAbsentAndIsShadowed) {
  gmHashMapBase map;
  int a = 1;
  EXPECT_EQ(map.insert("x", nullptr), 0);
  EXPECT_EQ(map.lookup("x"), nullptr);
  // lookup() returns null both for a missing key and for null data, so this insert is not refused
  // as a duplicate. The new entry goes in front of the old one in the chain and is the one found,
  // while both are counted.
  EXPECT_EQ(map.insert("x", &a), 0);
  EXPECT_EQ(map.lookup("x"), &a);
  EXPECT_EQ(map.entry_count(), 2);
  map.remove_all_entries();
}

TEST(GmHashMapTest, NullKeysAreRefusedWithMessages) {
  AvTestLogCapture log;
  gmHashMapBase map;
  int a = 1;
  EXPECT_EQ(map.insert(nullptr, &a), -1);
  EXPECT_EQ(map.lookup(nullptr), nullptr);
  EXPECT_EQ(map.remove(nullptr), nullptr);
  EXPECT_EQ(map.find_table_data(nullptr, "k"), nullptr);
  const std::vector<std::string> expected = {
      "gmHashMapBase::insert ERR: NULL key \n\n",
      "gmHashMapBase::lookup ERR: key is NULL \n\n",
      "gmHashMapBase::remove ERR: key is NULL \n\n",
      "gmHashMapBase::find_table_data ERR: bucket_p is NULL \n\n",
  };
  EXPECT_EQ(log.lines, expected);
}

TEST(GmHashMapTest, TableWithoutBucketsLogsAndFails) {
  gmHashMap<int> source;
  // Moving from a map takes its bucket array away, which is how this test gets a table without
  // buckets.
  gmHashMap<int> moved(std::move(source));
  AvTestLogCapture log;
  int a = 1;
  EXPECT_FALSE(source.has_buckets());
  EXPECT_EQ(source.insert("a", &a), -1);
  EXPECT_EQ(source.lookup("a"), nullptr);
  EXPECT_EQ(source.remove("a"), nullptr);
  EXPECT_EQ(source.next(), nullptr);
  // Emptying the map goes through pull, which is why the last expected message names that method.
  source.remove_all();
  const std::vector<std::string> expected = {
      "gmHashMapBase::insert ERR: bucket_pp is NULL \n\n",
      "gmHashMapBase::lookup ERR: bucket_pp is NULL \n\n",
      "gmHashMapBase::remove ERR: bucket_pp is NULL \n\n",
      "gmHashMapBase::next ERR: bucket_pp is NULL \n\n",
      "gmHashMapBase::pull ERR: bucket_pp is NULL \n\n",
  };
  EXPECT_EQ(log.lines, expected);
  EXPECT_TRUE(moved.has_buckets());
}

TEST(GmHashMapTest, IterationVisitsBucketsInOrderAndChainsFromHead) {
  gmHashMapBase map;
  int a = 1;
  const std::vector<std::string> chain = fill_mixed(map, &a);

  std::vector<std::string> seen = iterate_keys(map);
  ASSERT_EQ(seen.size(), 5u);
  std::vector<unsigned int> buckets;
  // Keys from different buckets come in bucket order, so the bucket numbers must not decrease;
  // equal neighbours come from the shared chain.
  for (const std::string& key : seen) buckets.push_back(gmHashMapBase::hash(key.c_str()) % 128u);
  EXPECT_TRUE(std::is_sorted(buckets.begin(), buckets.end()));
  // Newest first within the shared bucket.
  std::vector<std::string> in_chain;
  for (const std::string& key : seen) {
    if (std::find(chain.begin(), chain.end(), key) != chain.end()) in_chain.push_back(key);
  }
  EXPECT_EQ(in_chain, (std::vector<std::string>{chain[2], chain[1], chain[0]}));
  EXPECT_EQ(map.next(), nullptr);  // stays at the end
  map.remove_all_entries();
}

TEST(GmHashMapTest, RemovingCursorEntryKeepsIterationGoing) {
  gmHashMapBase map;
  int a = 1;
  fill_mixed(map, &a);
  const std::vector<std::string> order = iterate_keys(map);

  // Remove every visited entry as it is reached: all must still be visited once.
  std::vector<std::string> visited;
  map.reset();
  const char* key = nullptr;
  while (map.next(&key)) {
    // The key pointer refers to memory of the map's entry, so the text is copied before remove()
    // takes the entry away.
    const std::string copy = key;
    visited.push_back(copy);
    // This removes the entry the cursor stands on. The cursor must be left so that the next call
    // gives the following entry, neither skipping nor repeating one.
    map.remove(copy.c_str());
  }
  EXPECT_EQ(visited, order);
  EXPECT_EQ(map.entry_count(), 0);
}

TEST(GmHashMapTest, DecrementIteratorStepsBackAcrossBuckets) {
  gmHashMapBase map;
  int a = 1;
  map.insert("a", &a);  // bucket 97
  map.insert("b", &a);  // bucket 98
  map.reset();
  const char* key = nullptr;
  map.next(&key);
  map.next(&key);
  EXPECT_STREQ(key, "b");
  // The cursor stands on "b"; one step back puts it on "a", so next() gives "b" again.
  map.decrement_iterator();
  EXPECT_STREQ(map.next(&key) ? key : "", "b");
  map.decrement_iterator();
  map.decrement_iterator();
  EXPECT_STREQ(map.next(&key) ? key : "", "a");  // back before the first, so "a" comes again
}

TEST(GmHashMapTest, TypedMapDeletesOnlyClaimedData) {
  int deaths = 0;
  // Declared after deaths, so it is destroyed first and its destructor can still write the
  // counter.
  Counted unowned(&deaths);
  {
    gmHashMap<Counted> map;
    // The last argument claims the object: the map deletes it when the entry is cleared or the map
    // is destroyed.
    map.insert("owned1", new Counted(&deaths), true);
    map.insert("owned2", new Counted(&deaths), true);
    map.insert("borrowed", &unowned, false);
    EXPECT_EQ(map.lookup("borrowed"), &unowned);
    map.remove_all();
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(map.entry_count(), 0);
    // Left in the map on purpose of the count: the destructor at the end of the block must raise
    // deaths from 2 to 3.
    map.insert("owned3", new Counted(&deaths), true);
  }
  EXPECT_EQ(deaths, 3);
}

TEST(GmHashMapTest, DestructorReportsEntriesOnlyWhenLeft) {
  AvTestLogCapture log;
  int a = 1;
  {
    // The typed map clears its entries before the base destructor counts them, so nothing is
    // logged. The data was not claimed, so the local a is not deleted.
    gmHashMap<int> typed;
    typed.insert("a", &a);
  }
  EXPECT_TRUE(log.lines.empty());
  {
    gmHashMapBase base;
    base.insert("a", &a);
    base.insert("b", &a);
  }
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "gmHashMapBase::~gmHashMapBase ERR: leaking 2 entries\n\n"}));
}

TEST(GmHashMapTest, ShallowViewSharesEntriesAndFreesNothing) {
  AvTestLogCapture log;
  int deaths = 0;
  gmHashMap<Counted> map;
  map.insert("x", new Counted(&deaths), true);
  {
    // The view uses the entries of map without owning them, so it has to end first; its destructor
    // must neither delete data nor log a leak.
    gmHashMap<Counted> view(map, gmHashMapBase::shallow_t{});
    EXPECT_TRUE(view.shallow());
    EXPECT_EQ(view.lookup("x"), map.lookup("x"));
    view.reset();
    EXPECT_NE(view.next(), nullptr);
  }
  EXPECT_EQ(deaths, 0);
  EXPECT_NE(map.lookup("x"), nullptr);
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace
