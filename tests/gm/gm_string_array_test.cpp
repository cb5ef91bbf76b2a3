/*
 * Tests an array that owns copies of its strings, from storage handling through sorted lookup to
 * path lists. Entries may be null inside but read as empty text, and the helper entries relies on
 * that to turn an array into comparable strings. Several calls pass the array one of its own
 * entries, which works only if the text is copied before the old storage is released or moved. The
 * last test expects a bad index to end the process, so it runs in child processes.
 */
#include "gm/gm_string_array.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> entries(const GmStringArray& a) {
  std::vector<std::string> v;
  for (int i = 0; i < a.size(); i++) v.push_back(a.get(i));
  return v;
}

using Strings = std::vector<std::string>;

// The assertion report goes to standard output and then waits for a key: send it to standard
// error, where the death test looks, and give it an empty standard input.
void route_fatal_report() {
  std::freopen("/dev/null", "r", stdin);
  dup2(2, 1);
}

}  // namespace

TEST(GmStringArray, OwnsCopiesAndReadsNullAsEmpty) {
  GmStringArray a(2);
  EXPECT_EQ(a.size(), 2);
  EXPECT_STREQ(a.get(0), "");
  EXPECT_EQ(a.top(), nullptr);
  char text[] = "abc";
  a.set(0, text);
  text[0] = 'X';
  EXPECT_STREQ(a[0], "abc");
  // The source is the very buffer being replaced, so freeing it before copying would read freed
  // memory.
  a.set(0, a.get(0));  // an entry set from itself
  EXPECT_STREQ(a[0], "abc");

  GmStringArray copy(a);
  EXPECT_EQ(copy.capacity(), 2);
  // The base class getter returns the raw pointer, which shows a null that the derived getter
  // would hide behind empty text.
  EXPECT_EQ(copy.GmArray<char*>::get(1) != nullptr, true);  // a null entry is copied as ""
  EXPECT_STREQ(copy.get(1), "");
  GmStringArray assigned;
  assigned.push("old");
  assigned = a;
  EXPECT_EQ(entries(assigned), (Strings{"abc", ""}));
  assigned = assigned;
  EXPECT_EQ(entries(assigned), (Strings{"abc", ""}));

  a.push("last");
  EXPECT_STREQ(a.top(), "last");
  a.pop();
  a.pop();
  a.pop();
  a.pop();  // nothing left to drop
  EXPECT_EQ(a.size(), 0);
}

TEST(GmStringArray, SizeInsertRemove) {
  GmStringArray a;
  a.push("a");
  a.push("b");
  // Growing adds null entries, which read as empty text.
  a.size(4);
  EXPECT_EQ(a.capacity(), 4);
  EXPECT_STREQ(a.get(3), "");
  a.size(1);
  EXPECT_EQ(entries(a), (Strings{"a"}));
  a.insert(0, "x", 2);
  a.insert(3, "end");
  EXPECT_EQ(entries(a), (Strings{"x", "x", "a", "end"}));
  // The argument points to an entry of the array that the insertion shifts.
  a.insert(1, a.get(3));
  EXPECT_EQ(entries(a), (Strings{"x", "end", "x", "a", "end"}));
  a.remove(1, 2);
  EXPECT_EQ(entries(a), (Strings{"x", "a", "end"}));
  // The source is itself one of the entries being overwritten.
  a.setall(a.get(1));
  EXPECT_EQ(entries(a), (Strings{"a", "a", "a"}));
  // A capacity below the size drops the entries that no longer fit.
  a.capacity(2);
  EXPECT_EQ(a.size(), 2);
  a.compress();
  EXPECT_EQ(a.capacity(), 2);

  GmStringArray b;
  b.take_data(a);
  EXPECT_EQ(a.size(), 0);
  EXPECT_EQ(entries(b), (Strings{"a", "a"}));
  a.capacity(-1);
  EXPECT_EQ(a.capacity(), 0);
}

TEST(GmStringArray, SortAndSearchIgnoreCase) {
  GmStringArray a;
  for (const char* s : {"delta", "Bravo", "alpha", "charlie"}) a.push(s);
  a.push(nullptr);
  EXPECT_EQ(a.lsearch("BRAVO"), 1);
  EXPECT_EQ(a.lsearch(""), 4);
  EXPECT_EQ(a.lsearch("echo"), -1);
  a.sort();
  EXPECT_EQ(entries(a), (Strings{"", "alpha", "Bravo", "charlie", "delta"}));

  struct Row {
    const char* key;
    int found;
    int pos;
  };
  // When nothing matches, pos is the place where the key would keep the order: "b" belongs before
  // "Bravo" at 2, and "zulu" at 5, the size of the array.
  for (const Row& r : std::vector<Row>{{"CHARLIE", 3, 3}, {"b", -1, 2}, {"zulu", -1, 5}, {"", 0, 0}}) {
    SCOPED_TRACE(r.key);
    int pos = -7;
    EXPECT_EQ(a.bsearch(r.key, &pos), r.found);
    EXPECT_EQ(pos, r.pos);
  }
  // An equal entry, ignoring case, is refused with -1 unless duplicates are allowed, in which case
  // the new one goes in at the position found, here before "alpha".
  EXPECT_EQ(a.insort("ALPHA", false), -1);
  EXPECT_EQ(a.size(), 5);
  EXPECT_EQ(a.insort("ALPHA", true), 1);
  EXPECT_EQ(a.insort("beta", false), 3);
  EXPECT_EQ(entries(a), (Strings{"", "ALPHA", "alpha", "beta", "Bravo", "charlie", "delta"}));
  GmStringArray empty;
  int pos = -1;
  EXPECT_EQ(empty.bsearch("a", &pos), -1);
  EXPECT_EQ(pos, 0);
}

TEST(GmStringArray, PushPathRefusesDuplicates) {
  GmStringArray a;
  EXPECT_EQ(a.push_path("data"), 0);
  // Paths are compared in their stored form, with forward slashes and a closing slash, so "data"
  // and "data/" are the same. Case counts, so "Data" is a new entry.
  EXPECT_EQ(a.push_path("data/"), -1);
  EXPECT_EQ(a.push_path("Data"), 1);
  EXPECT_EQ(a.push_path("x\\y"), 2);
  EXPECT_EQ(a.push_path(""), -1);
  EXPECT_EQ(a.push_path(nullptr), -1);
  EXPECT_EQ(entries(a), (Strings{"data/", "Data/", "x/y/"}));
}

TEST(GmStringArrayDeathTest, IndexOutsideTheArrayIsFatal) {
  GmStringArray a(1);
  const char* report = "GM_ASSERT failure in .*gm_string_array.*::[0-9]+ !";
  // The comma expression runs in the child alone, so redirecting the streams does not disturb this
  // process.
  EXPECT_EXIT((route_fatal_report(), a.get(1)), ::testing::ExitedWithCode(1), report);
  EXPECT_EXIT((route_fatal_report(), a.set(-1, "x")), ::testing::ExitedWithCode(1), report);
  // Inserting at the size itself is allowed, but 3 is beyond a size of 1. The base array makes
  // this check, so the report names a different file.
  EXPECT_EXIT((route_fatal_report(), a.insert(3, "x")), ::testing::ExitedWithCode(1),
              "GM_ASSERT failure in .*gm_array.*::[0-9]+ !");
}
