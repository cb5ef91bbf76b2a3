/*
 * Checks a pawn's link to its skeleton and its place in the world. Giving a pawn a skeleton
 * inserts a world_offset joint as the new root, and the pawn's writer drives that joint through
 * the controller tree. A position that is set therefore reaches the joint only after the tree has
 * been evaluated and its buffer applied, while reads at the same time already return it. The tests
 * also follow skeletons and joints that are swapped or renamed, and the geometry and steering
 * obstacle that live and die with the pawn. Scene clock, listener and fakes record the effects.
 */
#include "scene/avm_pawn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_channel_writer.h"
#include "controllers/me_frame_data.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "pawn_test_support.h"
#include "scene/av_pawn.h"
#include "skeleton/sk_channel_array.h"

namespace {

using AvmPawnTest = PawnSceneTest;

TEST_F(AvmPawnTest, NewPawnHoldsOnlyTheWriterAndANullGeometry) {
  // Declared outside the inner block so that it outlives the pawn and can still be asked about the
  // geometry after the destructor has run.
  FakePawnCollision collision;
  scene->setPawnCollision(&collision);
  {
    AvPawn pawn("box");
    EXPECT_EQ(pawn.ct_tree_root()->countControllers(), 1u);
    EXPECT_EQ(pawn.ct_tree_root()->controllerAt(0), pawn.world_offset_writer());
    EXPECT_EQ(pawn.world_offset_writer()->getName(), "box_worldOffsetWriter");
    EXPECT_EQ(pawn.getGeomObjectName(), "box_BV");
    FakeGeometry* geometry = collision.find("box_BV");
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->type, "null");
    EXPECT_EQ(geometry->owner, static_cast<AvTransformObjInterface*>(&pawn));
    EXPECT_EQ(pawn.get_world_offset_joint(), nullptr);
  }
  // The destructor takes the geometry away and tells the listener, plain pawn or not.
  EXPECT_EQ(collision.find("box_BV"), nullptr);
  EXPECT_EQ(listener.calls.back(), "CharacterDelete box");
}

// The controller layer knows the pawn only by name; initialising a controller with a pawn must
// still read the pawn's attributes into the controller's default variables.
TEST_F(AvmPawnTest, ControllerInitReadsDefaultsFromThePawnsAttributes) {
  struct Tuned : MeCtChannelWriter {
    // The attribute is tied to speed by address, so loading the defaults changes the field itself:
    // 1.0 becomes the pawn's 2.5.
    Tuned() { addFloatAttribute("tuned.speed", 1.0f, &speed); }
    float speed = 1.0f;
  };
  AvPawn pawn("p");
  pawn.createDoubleAttribute("tuned.speed", 2.5);
  auto* controller = new Tuned;
  // No scheduler holds this controller, so the test takes a reference of its own and gives it back
  // at the end.
  controller->ref();
  controller->init(&pawn);
  EXPECT_TRUE(controller->defaults_loaded());
  EXPECT_FLOAT_EQ(controller->speed, 2.5f);
  controller->unref();
}

TEST_F(AvmPawnTest, DefaultNameSkipsCharacterNamesOnly) {
  // This character takes the name "object" first, and the unnamed pawn ends up with a number
  // added.
  scene->createCharacter("object", "");
  AvPawn pawn;
  EXPECT_EQ(pawn.getName(), "object0");
}

TEST_F(AvmPawnTest, SetupInsertsAFreeQuaternionWorldOffsetRootOnce) {
  AvPawn pawn("p");
  AvSkeleton* skeleton = makeTestSkeleton();
  // setSkeleton already does the setup, so the joint is there right after it and the explicit
  // setup() further down is a second attempt.
  pawn.setSkeleton(skeleton);
  const SkJoint* offset = pawn.get_world_offset_joint();
  ASSERT_NE(offset, nullptr);
  EXPECT_EQ(skeleton->root(), offset);
  EXPECT_EQ(offset->rot_type(), SkJoint::TypeQuat);
  EXPECT_EQ(offset->alt_name(0), "world_offset");
  EXPECT_EQ(offset->child(0)->name(), "hips");
  // Limits switched off leave the axis free to move; the pawn could not be placed along an axis
  // frozen at zero.
  for (int axis = 0; axis < 3; ++axis) EXPECT_FALSE(offset->pos()->limits(axis));
  EXPECT_TRUE(offset->quat()->active());
  // The skeleton's channels now start with the world_offset's position and rotation.
  SkChannelArray& channels = skeleton->channels();
  EXPECT_GE(channels.search("world_offset", SkChannel::XPos), 0);
  EXPECT_GE(channels.search("world_offset", SkChannel::Quat), 0);
  // Three position channels and one quaternion.
  EXPECT_EQ(pawn.world_offset_writer()->controller_channels().size(), 4);

  listener.lines.clear();
  EXPECT_EQ(pawn.setup(), -1);
  EXPECT_TRUE(listener.logged("Skeleton already contains joint \"world_offset\"."));
}

TEST_F(AvmPawnTest, InitRefusesASkeletonThatHasAWorldOffsetAlready) {
  AvPawn first("a");
  AvSkeleton* skeleton = makeTestSkeleton();
  // This puts a world_offset joint into the skeleton, which is what makes the second pawn's init
  // fail.
  first.setSkeleton(skeleton);
  AvPawn second("b");
  listener.calls.clear();
  EXPECT_EQ(second.init(skeleton), -1);
  // After the refusal the second pawn does hold the skeleton, but its tree root has none and the
  // listener has heard nothing. Code that sees -1 must not take the pawn for a working one.
  EXPECT_EQ(second.skeleton(), skeleton);
  EXPECT_EQ(second.ct_tree_root()->getSkeleton(), nullptr);
  EXPECT_TRUE(listener.calls.empty());

  AvPawn third("c");
  EXPECT_EQ(third.init(makeTestSkeleton()), 0);
  // A successful init renames the writer; up to then it has the name given at construction, in the
  // form "box_worldOffsetWriter".
  EXPECT_EQ(third.world_offset_writer()->getName(), "c's world_offset writer");
  EXPECT_EQ(listener.calls.back(), "CharacterChanged c");
  // Initialising again with the skeleton it holds keeps it alive.
  EXPECT_EQ(third.init(third.skeleton()), -1);
  EXPECT_NE(third.get_world_offset_joint(), nullptr);
}

// The tree root knows a skeleton by the name it was added under; a skeleton renamed since must
// still be swapped out, by init and by setSkeleton alike.
TEST_F(AvmPawnTest, RenamedSkeletonIsSwappedOut) {
  for (const bool useInit : {true, false}) {
    SCOPED_TRACE(useInit ? "init" : "setSkeleton");
    AvPawn pawn("p");
    AvSkeleton* first = makeTestSkeleton();
    pawn.setSkeleton(first);
    // Renamed after it was added, so looking it up in the tree root by its current name would miss
    // it. The old skeleton would then stay beside the new one and bring up the message checked for
    // below.
    first->setName("renamed");
    listener.lines.clear();
    AvSkeleton* second = makeTestSkeleton();
    if (useInit)
      EXPECT_EQ(pawn.init(second), 0);
    else
      pawn.setSkeleton(second);
    EXPECT_EQ(pawn.skeleton(), second);
    EXPECT_EQ(pawn.ct_tree_root()->getSkeleton(), second);
    EXPECT_FALSE(listener.logged("Unimplemented: Multiple Skeletons."));
  }
}

TEST_F(AvmPawnTest, NullSkeletonIsRefusedAndAPawnWithoutOneHasTheEmptyBox) {
  AvPawn pawn("p");
  SkSkeleton* before = pawn.skeleton();
  // The qualified call runs AvmPawn's own version, whatever AvPawn declares under that name. A
  // null is refused here and the old skeleton stays.
  pawn.AvmPawn::setSkeleton(nullptr);
  EXPECT_TRUE(listener.logged("Cannot set a null skeleton on object p"));
  EXPECT_EQ(pawn.skeleton(), before);

  // Unlike setSkeleton, init takes a null and leaves the pawn uninitialised.
  pawn.init(nullptr);
  EXPECT_FALSE(pawn.is_initialized());
  // The empty box has its lower corner above its upper one, 1 against 0 on each axis, so no point
  // lies inside it.
  const GmBox box = pawn.getBoundingBox();
  EXPECT_EQ(box.a, GmVec(1.0f, 1.0f, 1.0f));
  EXPECT_EQ(box.b, GmVec(0.0f, 0.0f, 0.0f));
  // Filled with 7 so that the zeros below prove that all six values were written.
  float v[6] = {7, 7, 7, 7, 7, 7};
  pawn.get_world_offset(v[0], v[1], v[2], v[3], v[4], v[5]);
  for (float value : v) EXPECT_EQ(value, 0.0f);
}

TEST_F(AvmPawnTest, SetValuesReadBackAtTheSameTimeAndTheJointsValuesAfterward) {
  AvPawn pawn("p");
  pawn.setSkeleton(makeTestSkeleton());
  setTime(1.0);
  pawn.set_world_offset(10.0f, 20.0f, 30.0f, 90.0f, 0.0f, 0.0f);
  float x, y, z, h, p, r;
  pawn.get_world_offset(x, y, z, h, p, r);
  EXPECT_EQ(x, 10.0f);
  EXPECT_EQ(h, 90.0f);
  // The joint still stands at 0 while the pawn answers 10: the new position waits in the writer
  // until the tree runs.
  EXPECT_EQ(pawn.get_world_offset_joint()->pos()->value(0), 0.0f);

  // A later time reads the joint, which the tree has not moved yet...
  setTime(2.0);
  pawn.get_world_offset(x, y, z, h, p, r);
  EXPECT_EQ(x, 0.0f);
  // ...and the joint once the tree has evaluated.
  pawn.ct_tree_root()->evaluate(2.0);
  pawn.ct_tree_root()->applyBufferToAllSkeletons();
  setTime(3.0);
  pawn.get_world_offset(x, y, z, h, p, r);
  EXPECT_FLOAT_EQ(x, 10.0f);
  EXPECT_FLOAT_EQ(y, 20.0f);
  EXPECT_FLOAT_EQ(z, 30.0f);
  // The angles have gone through a quaternion and back, so they get a wider tolerance than the
  // positions.
  EXPECT_NEAR(h, 90.0f, 1e-3);
  EXPECT_NEAR(p, 0.0f, 1e-3);
  EXPECT_NEAR(r, 0.0f, 1e-3);
}

TEST_F(AvmPawnTest, TheWorldOffsetsAnglesFollowEachTurnOfItsJoint) {
  AvPawn pawn("p");
  pawn.setSkeleton(makeTestSkeleton());
  SkJoint* offset = pawn.skeleton()->search_joint("world_offset");
  ASSERT_NE(offset, nullptr);
  // Held, turned, turned back and turned about another axis, one turn per frame.
  struct Turn {
    float heading;
    float pitch;
  };
  const std::vector<Turn> turns = {{30, 0}, {30, 0}, {-45, 0}, {30, 0}, {0, 20}, {0, 0}};
  double time = 1.0;
  for (const Turn& turn : turns) {
    // Heading turns about Y and pitch about X, with degrees converted to radians: 30 becomes about
    // 0.524.
    const GmQuat rotation = GmQuat(GmVec(0, 1, 0), turn.heading * float(M_PI) / 180.0f) *
                            GmQuat(GmVec(1, 0, 0), turn.pitch * float(M_PI) / 180.0f);
    offset->quat()->value(rotation);
    setTime(time);
    time += 1.0;
    float x, y, z, h, p, r;
    pawn.get_world_offset(x, y, z, h, p, r);
    EXPECT_NEAR(h, turn.heading, 1e-3) << time;
    EXPECT_NEAR(p, turn.pitch, 1e-3) << time;
    EXPECT_NEAR(r, 0.0f, 1e-3) << time;
  }
}

// The pawn keeps the world-offset joint it found between frames: a skeleton replaced between
// frames, and a skeleton whose world-offset joint was replaced in place, are followed.
TEST_F(AvmPawnTest, WorldOffsetFollowsAReplacedSkeletonAndAReplacedJoint) {
  AvPawn pawn("p");
  // Moves the clock before reading, because at an unchanged time the pawn may answer with values
  // it already has.
  auto readX = [&](double time) {
    setTime(time);
    float x, y, z, h, p, r;
    pawn.get_world_offset(x, y, z, h, p, r);
    return x;
  };
  AvSkeleton* first = makeTestSkeleton();
  pawn.setSkeleton(first);
  first->search_joint("world_offset")->pos()->value(0, 5.0f);
  EXPECT_EQ(readX(1.0), 5.0f);

  AvSkeleton* second = makeTestSkeleton();
  pawn.setSkeleton(second);
  second->search_joint("world_offset")->pos()->value(0, 7.0f);
  EXPECT_EQ(readX(2.0), 7.0f);
  EXPECT_EQ(pawn.get_world_offset_joint(), second->search_joint("world_offset"));

  SkJoint* old = second->search_joint("world_offset");
  // Both names have to change, or the old joint could still be found as "world_offset" next to the
  // fresh one.
  old->name("old_offset");
  old->alt_name(0, "old_offset");
  SkJoint* fresh = second->insert_new_root_joint(SkJoint::TypeQuat);
  fresh->name("world_offset");
  // Search results kept from before the renaming must be dropped, so that the next lookup goes by
  // the new names.
  second->resetSearchJoint();
  fresh->pos()->limits(0, false);
  fresh->pos()->value(0, 9.0f);
  EXPECT_EQ(readX(3.0), 9.0f);
  EXPECT_EQ(pawn.get_world_offset_joint(), fresh);

  // Without a world-offset joint the last values read stay.
  fresh->name("gone");
  second->resetSearchJoint();
  EXPECT_EQ(readX(4.0), 9.0f);
  EXPECT_EQ(pawn.get_world_offset_joint(), nullptr);
}

TEST_F(AvmPawnTest, MatrixAndTransformFormsAgreeWithTheAngles) {
  AvPawn pawn("p");
  pawn.setSkeleton(makeTestSkeleton());
  pawn.set_world_offset(1.0f, 2.0f, 3.0f, 90.0f, 0.0f, 0.0f);
  const GmMat m = pawn.get_world_offset();
  EXPECT_EQ(m[12], 1.0f);
  EXPECT_EQ(m[14], 3.0f);
  // Heading turns about Y: the X axis goes to -Z under the row-vector convention.
  const GmVec xAxis = GmVec(1.0f, 0.0f, 0.0f) * m - GmVec(1.0f, 2.0f, 3.0f);
  EXPECT_NEAR(xAxis.z, -1.0f, 1e-5);

  AvPawn other("q");
  other.setSkeleton(makeTestSkeleton());
  other.setGlobalTransform(pawn.getGlobalTransform());
  float x, y, z, h, p, r;
  other.get_world_offset(x, y, z, h, p, r);
  EXPECT_FLOAT_EQ(y, 2.0f);
  EXPECT_NEAR(h, 90.0f, 1e-3);
  EXPECT_NEAR(p, 0.0f, 1e-3);
}

TEST_F(AvmPawnTest, ResetWritesIdentityIntoEveryMappedChannel) {
  AvPawn pawn("p");
  pawn.setSkeleton(makeTestSkeleton());
  MeControllerTreeRoot* root = pawn.ct_tree_root();
  // Evaluated once before the buffer is touched. The 5.0 then put everywhere differs from both
  // identity values, 0 and 1, so a channel that the reset skips shows up.
  root->evaluate(0.0);
  GmBuffer<float>& buffer = root->getFrameData().buffer();
  for (int i = 0; i < buffer.size(); ++i) buffer[i] = 5.0f;
  pawn.reset_all_channels();
  SkChannelArray& channels = pawn.skeleton()->channels();
  for (int i = 0; i < channels.size(); ++i) {
    const int b = root->buffer_index(i);
    ASSERT_GE(b, 0);
    if (channels.type(i) == SkChannel::Quat) {
      // A quaternion takes four floats with w first, so identity is 1, 0, 0, 0 starting at b.
      EXPECT_EQ(buffer[b], 1.0f);
      EXPECT_EQ(buffer[b + 3], 0.0f);
    } else {
      EXPECT_EQ(buffer[b], 0.0f) << channels.name(i);
    }
  }
}

TEST_F(AvmPawnTest, SteeringObstacleFollowsThePawnAndIgnoresTinyMoves) {
  FakeSteeringSpace space;
  scene->setSteeringSpace(&space);
  space.running = false;
  {
    AvPawn pawn("p");
    pawn.setSkeleton(makeTestSkeleton());
    // Nothing is created while the steering space is not running.
    pawn.initSteeringSpaceObject();
    EXPECT_EQ(pawn.getSteeringObstacle(), nullptr);

    space.running = true;
    // An update never stands in for the init: with the space now running there is still no
    // obstacle.
    pawn.updateToSteeringSpaceObject();
    EXPECT_EQ(pawn.getSteeringObstacle(), nullptr);
    pawn.set_world_offset(100.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    pawn.initSteeringSpaceObject();
    ASSERT_NE(pawn.getSteeringObstacle(), nullptr);
    // Pawn units scaled by the scene's 0.01: x from 80 to 120.
    EXPECT_NEAR(pawn.getSteeringObstacle()->bounds[0], 0.8f, 1e-6);
    EXPECT_NEAR(pawn.getSteeringObstacle()->bounds[1], 1.2f, 1e-6);
    EXPECT_EQ(space.calls, (std::vector<std::string>{"create", "add"}));

    // A move of 0.005 units, or 0.00005 after scaling, is too small to touch the grid, so the two
    // earlier calls stay the only ones.
    pawn.set_world_offset(100.005f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    pawn.updateToSteeringSpaceObject();
    EXPECT_EQ(space.calls.size(), 2u);
    // The centre scales to 2.0 and the half width to 0.2, so the lower bound becomes 1.8. The
    // obstacle leaves the grid before its bounds change and is then added again.
    pawn.set_world_offset(200.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    pawn.updateToSteeringSpaceObject();
    EXPECT_EQ(space.calls, (std::vector<std::string>{"create", "add", "removeFromGrid", "add"}));
    EXPECT_NEAR(pawn.getSteeringObstacle()->bounds[0], 1.8f, 1e-6);
  }
  // The pawn went out of scope just above, and its destructor took the obstacle out of the space.
  EXPECT_EQ(space.calls.back(), "removeObstacle");
}

}  // namespace
