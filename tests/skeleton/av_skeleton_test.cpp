/*
 * Checks AvSkeleton mainly on a four-joint rig parsed from text, whose names, channel sizes and
 * offsets can be read straight off that text. A skeleton is filled with loadFromString(), in most
 * cases followed by update(), and then queried, saved, scaled, turned or copied. Scaling and
 * turning are repeated or undone to show that their effects do not pile up. The fixture supplies
 * the asset manager, the captured log and a scratch directory.
 */
#include "skeleton/av_skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "av_asset_manager_fixture.h"
#include "gm/gm_quat.h"
#include "gm/vec3_attribute.h"
#include "skeleton/av_joint.h"
#include "skeleton/sk_joint_quat.h"

namespace {

using Strings = std::vector<std::string>;

class AvSkeletonTest : public AvAssetManagerFixture {
 protected:
  // base (XPos, Quat) -> spine1 (Quat) -> skullbase (Quat), spine1 -> l_arm (Quat, Swing end).
  static const char* rigText() {
    return "skeleton\n"
           "root base\n"
           "{ offset 0 0 0\n"
           "  channel XPos 0 free\n"
           "  channel Quat\n"
           "  joint spine1\n"
           "  { offset 0 10 0\n"
           "    channel Quat\n"
           "    joint skullbase\n"
           "    { offset 0 5 0\n"
           "      channel Quat\n"
           "    }\n"
           "    joint l_arm\n"
           "    { offset 3 0 0\n"
           "      channel Swing\n"
           "    }\n"
           "  }\n"
           "}\n";
  }

  static void expectNear(const GmQuat& a, const GmQuat& b) {
    // q and -q are the same rotation.
    float d = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
    // For unit quaternions this is the cosine of half the angle between them, so a tolerance of
    // 1e-5 lets through a difference of about half a degree.
    EXPECT_NEAR(d, 1.0f, 1e-5f);
  }
};

TEST_F(AvSkeletonTest, JointAndChannelQueriesAreRangeChecked) {
  AvSkeleton skeleton;
  skeleton.loadFromString(rigText());
  skeleton.update();
  EXPECT_EQ(skeleton.getNumJoints(), 4);
  EXPECT_EQ(skeleton.getJoint(-1), nullptr);
  EXPECT_EQ(skeleton.getJoint(4), nullptr);
  ASSERT_NE(skeleton.getJointByName("l_arm"), nullptr);
  EXPECT_EQ(skeleton.getJointByName("nobody"), nullptr);

  // base has two channels and the other three joints one each, which makes 5. Index 5 is therefore
  // just past the end and gives an empty type name.
  ASSERT_EQ(skeleton.getNumChannels(), 5);
  EXPECT_EQ(skeleton.getChannelType(0), "XPos");
  EXPECT_EQ(skeleton.getChannelType(skeleton.getNumChannels()), "");
  std::vector<int> sizes;
  for (int i = 0; i < skeleton.getNumChannels(); i++) sizes.push_back(skeleton.getChannelSize(i));
  // Sizes are in floats, in rig order: 1 for XPos, 4 for each of the three Quat channels and 2 for
  // Swing.
  EXPECT_EQ(sizes, (std::vector<int>{1, 4, 4, 4, 2}));
  EXPECT_EQ(skeleton.getChannelSize(-1), 0);
}

TEST_F(AvSkeletonTest, UpperBodyIsSpine1AndItsDescendants) {
  AvSkeleton skeleton;
  skeleton.loadFromString(rigText());
  skeleton.update();
  // spine1 itself comes first, and base, its parent, is left out.
  EXPECT_EQ(skeleton.getUpperBodyJointNames(), (Strings{"spine1", "skullbase", "l_arm"}));

  AvSkeleton empty;
  // A skeleton with no spine1 gives an empty list and a warning.
  EXPECT_TRUE(empty.getUpperBodyJointNames().empty());
  EXPECT_TRUE(logged("AvSkeleton::getUpperBodyJointNames WARNING: cannot find spine1"));
}

TEST_F(AvSkeletonTest, LoadFromStringLeavesReportingToTheReader) {
  AvSkeleton skeleton;
  skeleton.loadFromString("skeleton root base { offset 0 0 0 channel XPos 0 free }");
  EXPECT_EQ(skeleton.getNumJoints(), 1);
  // A failed load does not keep the earlier rig: the joint loaded above is gone and the count is
  // 0.
  skeleton.loadFromString("not a skeleton");
  EXPECT_EQ(skeleton.getNumJoints(), 0);
  EXPECT_FALSE(logged("Problem loading skeleton"));
}

TEST_F(AvSkeletonTest, LoadSaveAndRegisteredNames) {
  AvSkeleton original;
  original.loadFromString(rigText());
  original.update();
  const std::string file = (scratch / "rig.sk").string();
  ASSERT_TRUE(original.save(file));
  EXPECT_TRUE(logged("Skeleton saved to file " + file + "."));
  EXPECT_FALSE(original.saveToString().empty());

  // Starts empty, so the names and channels compared below must have come from the file.
  AvSkeleton loaded;
  ASSERT_TRUE(loaded.load(file));
  EXPECT_EQ(loaded.getJointNames(), original.getJointNames());
  EXPECT_EQ(loaded.getNumChannels(), original.getNumChannels());

  // Failure is reported twice, by the false return and by a log line. The same holds for saving
  // into a directory that was not created.
  EXPECT_FALSE(loaded.load((scratch / "missing.sk").string()));
  EXPECT_TRUE(logged("No skeleton found for file"));
  EXPECT_FALSE(original.save((scratch / "no_dir" / "x.sk").string()));
  EXPECT_TRUE(logged("Can't create skeleton file"));

  // A registered name is copied without touching the file system.
  AvSkeleton* definition = manager->addSkeletonDefinition("virtual_rig");
  definition->loadFromString(rigText());
  definition->update();
  AvSkeleton fromRegistry;
  ASSERT_TRUE(fromRegistry.load("virtual_rig"));
  EXPECT_EQ(fromRegistry.getNumJoints(), 4);
}

TEST_F(AvSkeletonTest, RescaleThereAndBackRestoresOffsets) {
  AvSkeleton skeleton;
  skeleton.loadFromString(rigText());
  skeleton.update();
  skeleton.rescale(2.0f);
  EXPECT_FLOAT_EQ(skeleton.getJointByName("spine1")->offset().y, 20.0f);
  EXPECT_EQ(skeleton.getScale(), 2.0f);
  // The argument is an absolute scale, not a further factor. Going from 2 to 1 multiplies by 0.5,
  // so y goes 10, 20, 10; a cumulative rescale(1) would have left it at 20.
  skeleton.rescale(1.0f);
  EXPECT_FLOAT_EQ(skeleton.getJointByName("spine1")->offset().y, 10.0f);
  EXPECT_FLOAT_EQ(skeleton.getJointByName("l_arm")->offset().x, 3.0f);
}

TEST_F(AvSkeletonTest, RescaleScalesEveryJointOnceWhenTheListDoesNotStartAtTheRoot) {
  AvSkeleton skeleton;
  skeleton.loadFromString(rigText());
  // The new root goes above base although base was loaded first, so walking down from the first
  // joint in the list would miss world.
  SkJoint* top = skeleton.insert_new_root_joint(SkJoint::TypeQuat);
  top->name("world");
  top->offset(GmVec(0, 1, 0));
  skeleton.getJointByName("base")->offset(GmVec(1, 0, 0));
  skeleton.rescale(2.0f);
  EXPECT_FLOAT_EQ(skeleton.getJointByName("world")->offset().y, 2.0f);
  // An offset of 1 becomes 2. A joint reached twice, once from the list and once through its
  // parent, would show 4.
  EXPECT_FLOAT_EQ(skeleton.getJointByName("base")->offset().x, 2.0f);
  EXPECT_FLOAT_EQ(skeleton.getJointByName("spine1")->offset().y, 20.0f);
}

TEST_F(AvSkeletonTest, OrientationAlwaysStartsFromTheFirstSavedPreRotation) {
  AvSkeleton skeleton;
  skeleton.loadFromString(rigText());
  skeleton.update();
  SkJointQuat* rootRotation = skeleton.root()->quat();
  const GmQuat initial = rootRotation->prerot();
  // The three numbers are degrees about x, y and z, and setting them changes the root's
  // pre-rotation at once.
  skeleton.setVec3Attribute("orientation", 0, 90, 0);
  const GmQuat first = rootRotation->prerot();
  skeleton.setVec3Attribute("orientation", 0, 0, 0);
  // Zero brings back the saved pre-rotation. Had the call built on the current one, the 90 degrees
  // would still be there.
  expectNear(rootRotation->prerot(), initial);
  skeleton.setVec3Attribute("orientation", 0, 90, 0);
  expectNear(rootRotation->prerot(), first);
  // The quaternion takes its angle in radians, hence the conversion of 90 degrees about y.
  expectNear(first, GmQuat(GmVec(0, 1, 0), 90 * 3.14159f / 180));
}

TEST_F(AvSkeletonTest, CopiesAreDeepAndHaveNoOrientationAttribute) {
  AvSkeleton original;
  original.loadFromString(rigText());
  original.update();
  AvSkeleton copy(original);
  EXPECT_FALSE(copy.hasAttribute("orientation"));
  EXPECT_TRUE(original.hasAttribute("orientation"));
  EXPECT_EQ(copy.getJointNames(), original.getJointNames());
  // Moving spine1 in the copy must leave the original at 10, which shows that the joints are not
  // shared.
  copy.getJointByName("spine1")->offset(GmVec(0, 99, 0));
  EXPECT_FLOAT_EQ(original.getJointByName("spine1")->offset().y, 10.0f);
}

TEST_F(AvSkeletonTest, WithoutPreRotationKeepsGlobalPositions) {
  AvSkeleton source;
  source.loadFromString(rigText());
  source.update();
  source.setFileName("rigs/rig.sk");
  // The result is a separate skeleton that the caller deletes, as done at the end of this test.
  AvSkeleton* flat = source.createSkelWithoutPreRot("flat.sk");
  EXPECT_EQ(flat->getName(), "flat.sk");
  // The new name replaces the file part and the directory of the source's file name is kept.
  EXPECT_EQ(flat->getFileName(), "rigs/flat.sk");
  // Both skeletons need their global matrices computed before gmat() can be compared.
  source.update_global_matrices();
  flat->update_global_matrices();
  for (const std::string& name : source.getJointNames()) {
    const GmMat& a = source.getJointByName(name)->gmat();
    const GmMat& b = flat->getJointByName(name)->gmat();
    // Elements 12 to 14 are the translation. The rotation part is left out of the comparison,
    // because removing pre-rotations may change how a joint is turned while its position stays.
    for (int i = 12; i < 15; i++) EXPECT_NEAR(a.get(i), b.get(i), 1e-5f) << name;
  }
  delete flat;
}

}  // namespace
