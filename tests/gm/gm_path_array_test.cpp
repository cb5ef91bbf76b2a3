/*
 * These tests check how a file name is searched for through a list of directories and a base
 * directory. The fixture builds a small tree, makes it the working directory and lets tests place
 * files in it, so the name a file opens under reveals which candidate won. The same search is then
 * checked without opening, where it rewrites a name in place, and the base directory is also
 * derived from a file name.
 */
#include "gm/gm_path_array.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "gm/gm_input.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

// A temporary directory that is also the working directory, so that the last fallback of a
// search (the bare file name) can be seen.
class GmPathArrayFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    fs::create_directories(root_ / "base" / "p1");
    fs::create_directories(root_ / "base" / "p2");
    fs::create_directories(root_ / "abs");
    fs::current_path(root_);
  }
  // Runs before the members are destroyed, so the process has left the scratch directory by the
  // time scratch_ goes away.
  void TearDown() override {
    fs::current_path(old_cwd_);
  }
  // Relative paths land under root_, because SetUp made it the working directory.
  void write(const fs::path& p, const char* word) {
    FILE* f = std::fopen(p.c_str(), "w");
    std::fputs(word, f);
    std::fclose(f);
  }
  // Opens x.sk through the paths and returns the name it opened under ("" when none).
  std::string opened(const GmPathArray& paths) {
    GmInput in;
    if (!paths.open(in, "x.sk")) return "";
    EXPECT_TRUE(in.valid());
    return in.filename();
  }

  fs::path old_cwd_;
  ScratchDir scratch_{"gm_path_array_test"};
  // Bound to the path of scratch_, so scratch_ must be declared first.
  const fs::path& root_ = scratch_.path();
};

TEST_F(GmPathArrayFiles, CandidatesInOrder) {
  GmPathArray paths;
  paths.push("p1");
  // The backslash is stored as a slash, and entries without a final separator gain one.
  paths.push("p2\\");
  paths.basedir("base");
  EXPECT_STREQ(paths.basedir(), "base/");

  // Files are added from the weakest candidate to the strongest, so each new one must take over:
  // the bare name, then the base directory, then p2, then p1, which was pushed first.
  EXPECT_EQ(opened(paths), "");
  write("x.sk", "cwd");
  EXPECT_EQ(opened(paths), "x.sk");
  write("base/x.sk", "base");
  EXPECT_EQ(opened(paths), "base/x.sk");
  write("base/p2/x.sk", "p2");
  EXPECT_EQ(opened(paths), "base/p2/x.sk");
  write("base/p1/x.sk", "p1");
  EXPECT_EQ(opened(paths), "base/p1/x.sk");

  // The opened input reads the file that won.
  GmInput in;
  ASSERT_TRUE(paths.open(in, "x.sk"));
  EXPECT_STREQ(in.gets(), "p1");
}

TEST_F(GmPathArrayFiles, AbsoluteNamesAndEntries) {
  std::string abs_dir = (root_ / "abs").string();
  write(root_ / "abs" / "x.sk", "abs");
  write("base/x.sk", "base");

  // An absolute entry gets no base-directory prefix.
  GmPathArray paths;
  paths.basedir("base");
  // base/x.sk exists too, so the expected name shows that the absolute entry is tried before the
  // base directory.
  paths.push(abs_dir.c_str());
  EXPECT_EQ(opened(paths), abs_dir + "/x.sk");

  // An absolute file name is tried alone.
  GmPathArray any;
  any.push("base");
  GmInput in;
  std::string missing = (root_ / "missing.sk").string();
  EXPECT_FALSE(any.open(in, missing.c_str()));
  EXPECT_FALSE(in.valid());
  std::string present = (root_ / "base" / "x.sk").string();
  EXPECT_TRUE(any.open(in, present.c_str()));
  EXPECT_STREQ(in.filename(), present.c_str());
  EXPECT_FALSE(any.open(in, nullptr));
}

TEST_F(GmPathArrayFiles, AdjustPathAndCopies) {
  write("base/p2/x.sk", "p2");
  GmPathArray paths;
  paths.push("p1");
  paths.push("p2");
  paths.basedir("base");
  GmString name("x.sk");
  // base/p1 has no x.sk, so the search moves on to p2 and rewrites name; a failed search leaves
  // its argument as it was.
  EXPECT_TRUE(paths.adjust_path(name));
  EXPECT_STREQ(name, "base/p2/x.sk");
  GmString absent("none.sk");
  EXPECT_FALSE(paths.adjust_path(absent));
  EXPECT_STREQ(absent, "none.sk");

  GmPathArray copy(paths);
  // Changed after the copy was made, to show that the copy holds its own base directory and
  // entries.
  paths.basedir("elsewhere");
  EXPECT_STREQ(copy.basedir(), "base/");
  EXPECT_EQ(copy.size(), 2);
  EXPECT_STREQ(copy.get(1), "p2/");
  GmString again("x.sk");
  EXPECT_TRUE(copy.adjust_path(again));
  // The path is already in the list as "p1/", and pushing it again returns -1.
  EXPECT_EQ(paths.push("p1"), -1);
}

TEST(GmPathArray, BasedirFromFilename) {
  struct Row {
    const char* filename;
    const char* basedir;
  };
  // The text is cut after its last separator. "model.sk" has none, so the whole name becomes the
  // base directory "model.sk/".
  for (const Row& r : {Row{"dir\\sub/model.sk", "dir/sub/"}, Row{"/abs/m.sk", "/abs/"},
                       Row{"model.sk", "model.sk/"}, Row{"dir/", "dir/"}}) {
    SCOPED_TRACE(r.filename);
    GmPathArray p;
    p.basedir_from_filename(r.filename);
    EXPECT_STREQ(p.basedir(), r.basedir);
  }
  GmPathArray p;
  p.basedir("keep");
  // Null leaves the base directory alone in both setters, hence "keep/" at the end.
  p.basedir(nullptr);
  p.basedir_from_filename(nullptr);
  EXPECT_STREQ(p.basedir(), "keep/");
}
