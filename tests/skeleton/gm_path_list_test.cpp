/*
 * Checks an ordered list of search paths that is walked with a cursor, and the helpers that
 * combine a path with the media path. The media path lives in the shared AvSceneServices object,
 * so tests that depend on it set it first, and the fixture discards that object around each test.
 * A walk starts with reset() and ends when an empty string comes back.
 */
#include "skeleton/gm_path_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skeleton/av_scene_services.h"

namespace {

class GmPathListTest : public ::testing::Test {
 protected:
  // Destroying the services on both sides keeps a media path set by one test from reaching the
  // next; the last test relies on this to see the default.
  void SetUp() override { AvSceneServices::destroy(); }
  void TearDown() override { AvSceneServices::destroy(); }

  static std::vector<std::string> walk(gmPathList& list, bool useMedia) {
    std::vector<std::string> out;
    list.reset();
    // An empty result can mark the end because an empty entry is returned as ".", so it does not
    // cut the walk short.
    for (std::string p = list.next_path(useMedia); !p.empty(); p = list.next_path(useMedia))
      out.push_back(p);
    return out;
  }
};

TEST_F(GmPathListTest, InsertKeepsOrderAndRefusesExactDuplicates) {
  gmPathList list;
  EXPECT_TRUE(list.insert(""));
  EXPECT_FALSE(list.insert(""));
  EXPECT_TRUE(list.insert("../data"));
  // Compared as stored: the backslash form is another entry, though both walk the same way.
  EXPECT_TRUE(list.insert("..\\data"));
  EXPECT_FALSE(list.insert("../data"));
  EXPECT_EQ(list.size(), 3);
  AvSceneServices::get()->setMediaPath("");
  EXPECT_EQ(walk(list, false), (std::vector<std::string>{".", "../data", "../data"}));
}

// Removing "a" moves "b" to index 0 and "c" to index 1, so a walk already at index 1 never returns
// "b".
TEST_F(GmPathListTest, RemoveTakesTheFirstEqualPathAndLeavesTheCursor) {
  gmPathList list;
  list.insert("a");
  list.insert("b");
  list.insert("c");
  // With an empty media path the entries come back bare even though next_path is asked to use it.
  AvSceneServices::get()->setMediaPath("");
  list.reset();
  EXPECT_EQ(list.next_path(true), "a");
  EXPECT_TRUE(list.remove("a"));
  EXPECT_FALSE(list.remove("a"));
  // The cursor stayed at 1, which is now "c".
  EXPECT_EQ(list.next_path(true), "c");
  EXPECT_EQ(list.next_path(true), "");
  EXPECT_EQ(list.next_path(true), "");
  list.remove_all();
  list.reset();
  EXPECT_EQ(list.next_path(true), "");
}

struct ResolveCase {
  std::string media;
  std::string path;
  bool useMedia;
  std::string expected;
};

TEST_F(GmPathListTest, ResolvesAgainstTheMediaPathAndNormalises) {
  // Rooted paths ignore the media path. Backslashes become slashes, repeated and trailing
  // separators are dropped, but "." and ".." parts stay unresolved.
  const std::vector<ResolveCase> cases = {
      {"C:/media", "motions", true, "C:/media/motions"},
      {"C:/media", "D:/x", true, "D:/x"},
      {"C:/media", "motions", false, "motions"},
      {"/data", "/abs/seq", true, "/abs/seq"},
      {"/data/", "scripts", true, "/data/scripts"},
      {"", "scripts", true, "scripts"},
      {"", "a//b\\\\c/", true, "a/b/c"},
      {".", "motions", true, "./motions"},
      {"", "../x/./y", true, "../x/./y"},
      {"", "", true, "."},
      {"media\\root", "sub\\dir", true, "media/root/sub/dir"},
  };
  for (const ResolveCase& c : cases) {
    AvSceneServices::get()->setMediaPath(c.media);
    gmPathList list;
    list.insert(c.path);
    list.reset();
    EXPECT_EQ(list.next_path(c.useMedia), c.expected) << "media '" << c.media << "' path '"
                                                      << c.path << "'";
  }
}

TEST_F(GmPathListTest, NextFilenameJoinsEachPathWithTheName) {
  AvSceneServices::get()->setMediaPath("");
  gmPathList list;
  list.insert("a");
  list.insert("b/");
  list.reset();
  EXPECT_EQ(list.next_filename("walk.skm"), "a/walk.skm");
  // The trailing slash of "b/" does not lead to a double separator.
  EXPECT_EQ(list.next_filename("walk.skm"), "b/walk.skm");
  EXPECT_EQ(list.next_filename("walk.skm"), "");
}

// A drive name alone counts as a root but not as a root directory, as "C:x" shows.
TEST_F(GmPathListTest, RootNamesAndRootDirectories) {
  struct RootCase {
    std::string path;
    bool hasRoot;
    bool hasRootDirectory;
    std::string prefixed;  // with the media path "/data"
  };
  // Prefixing is plain joining with a slash and no clean-up, hence "/data//abs".
  const std::vector<RootCase> cases = {
      {"/abs", true, true, "/data//abs"},
      {"\\abs", true, true, "/data/\\abs"},
      {"C:/x", true, true, "/data/C:/x"},
      {"C:x", true, false, "/data/C:x"},
      {"rel/x", false, false, "/data/rel/x"},
      {"", false, false, "/data/"},
  };
  AvSceneServices::get()->setMediaPath("/data");
  for (const RootCase& c : cases) {
    EXPECT_EQ(gm_path_has_root(c.path), c.hasRoot) << c.path;
    EXPECT_EQ(gm_path_has_root_directory(c.path), c.hasRootDirectory) << c.path;
    EXPECT_EQ(gm_path_prefix_media(c.path), c.prefixed) << c.path;
    // Joining differs from prefixing only for rooted paths, which it returns unchanged.
    EXPECT_EQ(gm_path_join_media(c.path), c.hasRoot ? c.path : c.prefixed) << c.path;
  }
  AvSceneServices::get()->setMediaPath("");
  // No slash is added for an empty media path; "/rel" would turn a relative path into a rooted
  // one.
  EXPECT_EQ(gm_path_prefix_media("rel"), "rel");
}

TEST_F(GmPathListTest, TheDefaultMediaPathIsTheWorkingDirectory) {
  EXPECT_EQ(AvSceneServices::get()->getMediaPath(), ".");
}

}  // namespace
