/*
 * Checks that AvRetarget carries joint rotations and translations from one skeleton to another,
 * and that AvRetargetManager keeps retargets by source and target name. initRetarget() has to come
 * first: it compares the two skeletons and sets up a height ratio for translations and entries for
 * joint rotations. Values are then mapped, mapped back, or sent through motion playback and
 * compared with the source pose. Tests that use the shared scene services destroy that instance
 * before and after, so nothing leaks from one to the next.
 */
#include "skeleton/av_retarget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion_build.h"
#include "skeleton/av_retarget_manager.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/av_test_rig.h"

namespace {

using SkeletonPtr = std::unique_ptr<AvSkeleton>;
using MotionPtr = std::unique_ptr<AvMotion>;

// Three differences at once, so that each correction has work to do. The scale is the 1.5 that
// height ratios, translations and joint positions are checked against.
AvTestRigOptions otherProportions() {
  AvTestRigOptions options;
  options.scale = 1.5f;
  options.preRotations = true;
  options.leftArmDown = true;
  return options;
}

}  // namespace

TEST(AvRetargetTest, OntoAnIdenticalCopyEverythingIsIdentity) {
  SkeletonPtr a(avTestRig("a")), b(avTestRig("b"));
  AvRetarget retarget("a", "b");
  std::vector<std::string> none;
  ASSERT_TRUE(retarget.initRetarget(a.get(), b.get(), none, none));
  EXPECT_NEAR(retarget.getHeightRatio(), 1.0f, 1e-6f);
  // A turn of 0.8 radians about a slanted axis, so that swapped axes or a flipped sign would
  // change the result.
  const GmQuat q(normalize(GmVec(0.2f, 1, 0.3f)), 0.8f);
  for (SkJoint* j : a->joints()) {
    ASSERT_TRUE(retarget.hasEntry(j->name()));
    avExpectSameRotation(retarget.applyRetargetJointRotation(j->name(), q), q, 1e-5f);
  }
}

TEST(AvRetargetTest, InverseUndoesTheMappingAndUnknownJointsGiveIdentity) {
  SkeletonPtr a(avTestRig("a")), b(avTestRig("b", otherProportions()));
  AvRetarget retarget("a", "b");
  std::vector<std::string> none;
  ASSERT_TRUE(retarget.initRetarget(a.get(), b.get(), none, none));
  // Target height over source height. The same factor applies to each joint, so the translation of
  // 2 below becomes 3.
  EXPECT_NEAR(retarget.getHeightRatio(), 1.5f, 1e-5f);
  const GmQuat q(normalize(GmVec(1, -0.4f, 0.3f)), 1.1f);
  for (SkJoint* j : a->joints()) {
    const GmQuat mapped = retarget.applyRetargetJointRotation(j->name(), q);
    // Only the round trip is checked, since the mapped rotation itself depends on how both
    // skeletons stand at rest.
    avExpectSameRotation(retarget.applyRetargetJointRotationInverse(j->name(), mapped), q);
    EXPECT_NEAR(retarget.applyRetargetJointTranslation(j->name(), 2.0f), 3.0f, 1e-5f);
  }
  // Without an entry, q is not passed through: both directions give the identity whatever the
  // input. A translation, by contrast, comes back as it was, 2 and not 3.
  for (const char* name : {"tail", ""}) {
    const GmQuat r = retarget.applyRetargetJointRotation(name, q);
    EXPECT_EQ(r.w, 1.0f);
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(retarget.applyRetargetJointRotationInverse(name, q).w, 1.0f);
    EXPECT_EQ(retarget.applyRetargetJointTranslation(name, 2.0f), 2.0f);
  }
}

// Playback through the retarget poses the other skeleton like the source, up to the scale, and
// exactly as the motion rebuilt for it does.
TEST(AvRetargetTest, PlaybackThroughTheRetargetKeepsTheShape) {
  SkeletonPtr source(avTestRig("source")), target(avTestRig("target", otherProportions()));
  MotionPtr motion(avTestRigMotion(source.get()));
  AvRetarget retarget("source", "target");
  std::vector<std::string> none;
  ASSERT_TRUE(retarget.initRetarget(source.get(), target.get(), none, none));
  std::map<std::string, GmVec> offsets;
  // The same retargeting done ahead of time as a new motion for the target, giving a second
  // reference beside the scaled source pose.
  MotionPtr rebuilt(buildRetargetMotionV2(*motion, source.get(), target.get(), none, none, offsets));
  // Playback writes the last frame without retargeting, so it is left out here.
  for (int f = 0; f + 1 < motion->frames(); f++) {
    const auto expected = avTestPose(source.get(), motion.get(), f);
    const auto viaRebuilt = avTestPose(target.get(), rebuilt.get(), f);
    // The rebuilt motion has just posed this same target. Values left from it could hide a joint
    // that playback fails to set.
    target->clearJointValues();
    motion->connect(target.get());
    // The time is exactly a key time, so linear interpolation has nothing to blend and frame f is
    // compared with frame f.
    motion->apply(motion->keytime(f), SkMotion::Linear, nullptr, &retarget);
    motion->disconnect();
    // The joint values have changed since the matrices were last computed. Invalidating them makes
    // the update rebuild them before gmat() is read.
    target->invalidate_global_matrices();
    target->update_global_matrices();
    for (SkJoint* j : target->joints()) {
      const GmVec p = j->gmat().get_translation();
      // Same shape at a larger size: a joint at height 2 in the source belongs at 3 in the target.
      const GmVec e = expected.at(j->name()) * 1.5f;
      EXPECT_NEAR(p.x, e.x, 2e-4f) << j->name() << " frame " << f;
      EXPECT_NEAR(p.y, e.y, 2e-4f) << j->name() << " frame " << f;
      EXPECT_NEAR(p.z, e.z, 2e-4f) << j->name() << " frame " << f;
      EXPECT_NEAR((p - viaRebuilt.at(j->name())).norm(), 0.0f, 2e-4f) << j->name();
    }
  }
}

TEST(AvRetargetTest, EndJointsAreNeitherTurnedNorDescendedInto) {
  SkeletonPtr source(avTestRig("source"));
  AvTestRigOptions down;
  down.leftArmDown = true;
  SkeletonPtr target(avTestRig("target", down));
  // The first list passed to initRetarget() names the joints where alignment stops; the second
  // stays empty here.
  std::vector<std::string> endJoints = {"l_shoulder"}, none;
  AvRetarget retarget("source", "target");
  ASSERT_TRUE(retarget.initRetarget(source.get(), target.get(), endJoints, none));
  // The hanging arm keeps its rest: the shoulder's offsets carry only the rest difference.
  ASSERT_TRUE(retarget.hasEntry("l_shoulder"));
  const GmQuat id;
  const GmQuat mapped = retarget.applyRetargetJointRotation("l_shoulder", id);
  // The target's arm hangs at rest and the source's does not, yet identity stays identity: no turn
  // is added to bring the two arms into line.
  avExpectSameRotation(mapped, id);
  AvRetarget aligned("source", "target");
  ASSERT_TRUE(aligned.initRetarget(source.get(), target.get(), none, none));
  const GmQuat turned = aligned.applyRetargetJointRotation("l_shoulder", id);
  // Without the end joint the same input does gain a turn. |w| is the cosine of half the angle, so
  // a value below 0.99 means more than about 16 degrees. fabs() is needed because q and -q are the
  // same rotation.
  EXPECT_LT(std::fabs(turned.w), 0.99f);
}

TEST(AvRetargetTest, SourceWithoutBaseHeightKeepsTranslations) {
  // base sits at y = 0, so dividing the target height by the source height is impossible.
  SkeletonPtr flat(avTestSkeleton("flat", {{"base", "", GmVec(0, 0, 0)}, {"up", "base", GmVec(0, 1, 0)}}));
  SkeletonPtr rig(avTestRig("rig"));
  AvRetarget retarget("flat", "rig");
  std::vector<std::string> none;
  AvTestLogCapture log;
  ASSERT_TRUE(retarget.initRetarget(flat.get(), rig.get(), none, none));
  // The ratio falls back to 1 with a log line, and init still succeeds, so 0.25 passes through
  // unchanged.
  EXPECT_EQ(retarget.getHeightRatio(), 1.0f);
  EXPECT_TRUE(avTestLogged(log, "base height is 0"));
  EXPECT_EQ(retarget.applyRetargetJointTranslation("base", 0.25f), 0.25f);
}

TEST(AvRetargetTest, InitByNameNeedsBothRegisteredSkeletons) {
  AvSceneServices::destroy();
  AvAssetManager* assets = new AvAssetManager;
  AvSceneServices::get()->setAssetManager(assets);
  AvSkeleton* a = avTestRig("a");
  assets->addSkeleton(a);
  std::vector<std::string> none;
  // Given no skeletons, initRetarget() looks both names up in the installed asset manager. It
  // fails when the target is unknown, as here, and when the source is, as in the next case.
  AvRetarget missing("a", "nobody");
  EXPECT_FALSE(missing.initRetarget(none, none));
  AvRetarget reverse("nobody", "a");
  EXPECT_FALSE(reverse.initRetarget(none, none));
  AvSkeleton* b = avTestRig("b", otherProportions());
  assets->addSkeleton(b);
  AvRetarget found("a", "b");
  EXPECT_TRUE(found.initRetarget(none, none));
  EXPECT_NEAR(found.getHeightRatio(), 1.5f, 1e-5f);
  // Detached before the delete, so that the services do not keep a pointer to a manager that is
  // gone.
  AvSceneServices::get()->setAssetManager(nullptr);
  delete assets;
  AvSceneServices::destroy();
}

TEST(AvRetargetManagerTest, OneRetargetPerOrderedPair) {
  AvRetargetManager manager;
  AvRetarget* ab = manager.createRetarget("a", "b");
  ASSERT_NE(ab, nullptr);
  EXPECT_EQ(ab->getSourceName(), "a");
  EXPECT_EQ(ab->getTargetName(), "b");
  // Direction is part of the key: (b, a) gets a retarget of its own beside (a, b).
  AvRetarget* ba = manager.createRetarget("b", "a");
  ASSERT_NE(ba, nullptr);
  EXPECT_NE(ab, ba);
  AvTestLogCapture log;
  // A repeated pair gives null, not the existing retarget, which is reached through getRetarget().
  // The capture starts after the first two creations, so the single line belongs to this call.
  EXPECT_EQ(manager.createRetarget("a", "b"), nullptr);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "Retarget for skeleton pair (a,b) already exist.\n");
  EXPECT_EQ(manager.getRetarget("a", "b"), ab);
  EXPECT_EQ(manager.getRetarget("b", "a"), ba);
  EXPECT_EQ(manager.getRetarget("a", "c"), nullptr);
}

TEST(AvRetargetManagerTest, SceneServicesProvideOneUntilUninstalled) {
  AvSceneServices::destroy();
  AvSceneServices* services = AvSceneServices::get();
  AvRetargetManager* manager = services->getRetargetManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(services->getRetargetManager(), manager);
  // Installing again while a manager is present returns that same one.
  EXPECT_EQ(AvRetargetManager::install(*services), manager);
  manager->createRetarget("a", "b");
  AvRetargetManager::uninstall(*services);
  AvRetargetManager* fresh = AvRetargetManager::install(*services);
  // The pair was created before the uninstall, so its absence shows that the newly installed
  // manager starts empty.
  EXPECT_EQ(fresh->getRetarget("a", "b"), nullptr);
  AvSceneServices::destroy();
}
