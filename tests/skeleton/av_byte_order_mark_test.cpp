// Text files that an editor started with a UTF-8 byte-order mark read as the same files without
// it, through every reader: BVH (as skeleton and as motion), .sk, .skm, ASF and AMC, in files
// and from memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "av_asset_manager_fixture.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"

namespace {

const std::string kMark = "\xEF\xBB\xBF";

class AvByteOrderMarkTest : public AvAssetManagerFixture {
 protected:
  // The data file, with the mark in front when asked, under the name given.
  std::string placeMarked(const std::string& dataName, const std::string& relative, bool marked) {
    return write(relative, (marked ? kMark : std::string()) + readData(dataName));
  }
};

struct Shape {
  int skeletonChannels = -1;
  int motionFrames = -1;
  int motionChannels = -1;
  std::vector<std::string> log;  // with the folder's name taken out
};

std::string withoutFolder(std::string line, const std::string& folder) {
  for (size_t at = line.find(folder); at != std::string::npos; at = line.find(folder))
    line.erase(at, folder.size());
  return line;
}

TEST_F(AvByteOrderMarkTest, EveryFileReaderSkipsALeadingMark) {
  struct Case {
    const char* label;
    std::vector<const char*> files;  // data files copied side by side, the first one loaded
    bool asSkeleton;
    bool asMotion;
  };
  const std::vector<Case> cases = {
      {"bvh", {"walk.bvh"}, true, true},
      {"sk", {"arm_only.sk"}, true, false},
      {"skm", {"wave.skm"}, false, true},
      {"asf", {"arm.asf"}, true, false},
      {"amc", {"reach.amc", "arm.asf"}, false, true},
  };
  for (const Case& c : cases) {
    Shape shapes[2];
    for (int marked = 0; marked < 2; ++marked) {
      SCOPED_TRACE(std::string(c.label) + (marked ? " with the mark" : " without it"));
      const std::string folder = std::string(c.label) + (marked ? "_marked/" : "_plain/");
      std::string first;
      for (const char* file : c.files) {
        const std::string path = placeMarked(file, folder + file, marked != 0);
        if (first.empty()) first = path;
      }
      log.lines.clear();
      Shape& shape = shapes[marked];
      // A manager per reading: each registers its assets under the files' names.
      AvAssetManager assets;
      if (c.asSkeleton) {
        ASSERT_EQ(assets.load_skeleton_path(first, false, "", 1.0), 0);
        ASSERT_EQ(assets.getNumSkeletons(), 1);
        shape.skeletonChannels = assets.getSkeleton(assets.getSkeletonNames()[0])->getNumChannels();
      }
      if (c.asMotion) {
        ASSERT_EQ(assets.load_motion_path(first, false, "", 1.0), 0);
        ASSERT_EQ(assets.getNumMotions(), 1);
        AvMotion* motion = assets.getMotion(assets.getMotionNames()[0]);
        ASSERT_NE(motion, nullptr);
        shape.motionFrames = motion->getNumFrames();
        shape.motionChannels = motion->getNumChannels();
      }
      // The readers' routine notes are the same with the mark as without it.
      for (const std::string& line : log.lines) shape.log.push_back(withoutFolder(line, folder));
    }
    SCOPED_TRACE(c.label);
    EXPECT_GT(shapes[0].skeletonChannels + shapes[0].motionFrames, 0);
    EXPECT_EQ(shapes[1].skeletonChannels, shapes[0].skeletonChannels);
    EXPECT_EQ(shapes[1].motionFrames, shapes[0].motionFrames);
    EXPECT_EQ(shapes[1].motionChannels, shapes[0].motionChannels);
    EXPECT_EQ(shapes[1].log, shapes[0].log);
  }
}

TEST_F(AvByteOrderMarkTest, TextFromMemorySkipsALeadingMarkAndFailuresNameTheSource) {
  const std::string skeleton = kMark + readData("arm_only.sk");
  const std::string motion = kMark + readData("wave.skm");
  EXPECT_EQ(manager->load_skeleton(skeleton.data(), int(skeleton.size()), "rig.sk"), 0);
  EXPECT_EQ(manager->load_motion(motion.data(), int(motion.size()), "wave.skm"), 0);
  EXPECT_NE(manager->getSkeleton("rig.sk"), nullptr);
  EXPECT_NE(manager->getMotion("wave"), nullptr);

  // Only part of a mark is no mark: the text is refused, and the log says where it came from.
  const std::string broken = "\xEF\xBB" + readData("arm_only.sk");
  log.lines.clear();
  EXPECT_EQ(manager->load_skeleton(broken.data(), int(broken.size()), ""), -1);
  EXPECT_TRUE(logged("Problem loading skeleton from memory.")) << ::testing::PrintToString(log.lines);
  EXPECT_EQ(manager->load_skeleton(broken.data(), int(broken.size()), "host.sk"), -1);
  EXPECT_TRUE(logged("Problem loading skeleton 'host.sk' from memory."));
  const std::string notMotion = "\xEF\xBB" + readData("wave.skm");
  EXPECT_EQ(manager->load_motion(notMotion.data(), int(notMotion.size()), "host.skm"), -1);
  EXPECT_TRUE(logged("Problem loading motion 'host.skm' from memory."));
}

}  // namespace
