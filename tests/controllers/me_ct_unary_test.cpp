/*
 * Checks how a unary container adopts, starts, stops and releases its single child, and how
 * channel changes travel between the child, the container's context and the tree root. The tests
 * watch reference counts, context pointers and start and stop times recorded on MeTestController
 * children. Some tests drive a container on its own and hold its reference themselves, while
 * others let the tree run it. Children that a test inspects after their removal need a reference
 * from the test, or they could be freed first.
 */
#include "controllers/me_ct_unary.h"

#include <gtest/gtest.h>

#include "controllers/me_ct_time_shift_warp.h"
#include "controllers/me_ct_test_tree.h"

namespace {

// The warp is the plain unary wrapper here: its context is a MeCtUnary::Context.
class MeCtUnaryTest : public ::testing::Test {
 protected:
  MeCtTestTree tree;
};

TEST_F(MeCtUnaryTest, SetChildAdoptsReplacesAndRemoves) {
  auto* unary = new MeCtTimeShiftWarp(nullptr);
  unary->ref();
  EXPECT_EQ(unary->count_children(), 0);
  EXPECT_EQ(unary->controller_channels().size(), 0);

  auto* first = new MeTestController("first");
  first->ref();
  first->add_channel("head", SkChannel::YRot);
  unary->set_child(first);
  EXPECT_EQ(unary->child(), first);
  EXPECT_EQ(unary->count_children(), 1);
  EXPECT_EQ(first->context(), unary->container_context());
  // One reference is the test's and one the unary's; replacing the child below drops the count
  // back to 1.
  EXPECT_EQ(first->getref(), 2);
  // The addresses are compared because the unary hands out its child's own channel array rather
  // than a copy.
  EXPECT_EQ(&unary->controller_channels(), &first->controller_channels());
  EXPECT_EQ(unary->container_context()->context_type(), "MeCtUnary::Context");

  auto* second = new MeTestController("second");
  unary->set_child(second);
  EXPECT_EQ(unary->child(0), second);
  EXPECT_EQ(unary->child(1), nullptr);
  EXPECT_EQ(first->getref(), 1);

  unary->set_child(nullptr);
  EXPECT_EQ(unary->count_children(), 0);
  // The unary no longer holds first, so there is nothing to remove and the call reports false.
  EXPECT_FALSE(unary->remove_child(first));
  first->unref();
  unary->unref();
}

// A child that leaves the unary (replaced or removed) must not keep the unary's context: once
// the unary is gone, joining another container would call into the freed context.
TEST_F(MeCtUnaryTest, ChildrenThatLeaveNoLongerPointAtTheUnary) {
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replaced" : "removed");
    auto* unary = new MeCtTimeShiftWarp(nullptr);
    unary->ref();
    auto* child = new MeTestController("child");
    child->ref();
    unary->set_child(child);
    // The child has to be running when it leaves, so that the checks below can show that leaving
    // also stops it.
    unary->start(1.0);
    ASSERT_TRUE(child->active());
    if (replace)
      unary->set_child(new MeTestController("next"));
    else
      EXPECT_TRUE(unary->remove_child(child));
    EXPECT_EQ(child->context(), nullptr);
    EXPECT_FALSE(child->active());
    // This drops the only reference to the unary, so its context is gone before the child joins
    // the second container.
    unary->unref();

    auto* second = new MeCtTimeShiftWarp(nullptr);
    second->ref();
    second->set_child(child);
    EXPECT_EQ(child->context(), second->container_context());
    second->unref();
    child->unref();
  }
}

TEST_F(MeCtUnaryTest, ChildChannelChangesReachTheOuterContext) {
  auto* child = new MeTestController("c");
  auto* unary = tree.add(new MeCtTimeShiftWarp(child));
  tree.evaluate(0.0);
  EXPECT_EQ(unary->remap_table().size(), 0);  // no channels yet
  child->add_channel("head", SkChannel::YRot);
  child->init(nullptr);  // tells its context, which tells the tree root
  tree.evaluate(0.0);
  ASSERT_EQ(unary->controller_channels().size(), 1);
  EXPECT_EQ(unary->getContextChannel(0), tree.root->channels().search("head", SkChannel::YRot));
  // The child and the unary both resolve to the root's channel index, so the child can address the
  // frame buffer directly with it.
  EXPECT_EQ(child->getContextChannel(0), unary->getContextChannel(0));
}

TEST_F(MeCtUnaryTest, RunningContainerStartsAddedChildrenAndStopsRemovedOnesAtSceneTime) {
  // The placeholder keeps the warp running: without a child it would finish at its first
  // evaluation, and the child set below would not be started.
  auto* unary = tree.add(new MeCtTimeShiftWarp(new MeTestController("placeholder")));
  tree.evaluate(0.0);
  ASSERT_TRUE(unary->active());
  // The clock differs from the evaluated time of 0, so a start time of 3.5 can only have come from
  // the scene clock.
  tree.clock_scope.clock().now = 3.5;
  auto* child = new MeTestController("c");
  child->ref();
  unary->set_child(child);
  EXPECT_TRUE(child->active());
  EXPECT_EQ(child->start_time(), 3.5);

  tree.clock_scope.clock().now = 4.0;
  // Removal through the context also empties the unary's child slot, as the last check of this
  // group shows.
  unary->container_context()->remove_controller(child);
  EXPECT_FALSE(child->active());
  EXPECT_EQ(child->stop_time(), 4.0);
  EXPECT_EQ(child->context(), nullptr);
  EXPECT_EQ(unary->child(), nullptr);

  // A controller the container does not hold is stopped but keeps its context.
  auto* stranger = new MeTestController("s");
  stranger->ref();
  unary->container_context()->add_controller(stranger);
  EXPECT_TRUE(stranger->active());
  unary->container_context()->remove_controller(stranger);
  EXPECT_FALSE(stranger->active());
  EXPECT_EQ(stranger->context(), unary->container_context());
  // The stranger still points at the unary's context, so it is released here while the tree keeps
  // the unary alive.
  stranger->unref();
  child->unref();
}

TEST_F(MeCtUnaryTest, StartAndStopPassToTheChild) {
  auto* child = new MeTestController("c");
  auto* unary = tree.add(new MeCtTimeShiftWarp(child));
  tree.clock_scope.clock().now = 2.0;
  tree.evaluate(0.0);
  EXPECT_EQ(child->starts, 1);
  EXPECT_EQ(child->start_time(), 2.0);
  unary->stop(9.0);
  EXPECT_EQ(child->stops, 1);
  // The child records the scene clock, still at 2, and not the 9 passed to the unary's stop.
  EXPECT_EQ(child->stop_time(), 2.0);
}

}  // namespace

namespace {

// Reports its own destruction through a flag, which must outlive the controller because the
// destructor writes to it.
class Mortal : public MeTestController {
 public:
  explicit Mortal(bool* destroyed) : _destroyed(destroyed) {}
  ~Mortal() override { *_destroyed = true; }

 private:
  bool* _destroyed;
};

// The children's contexts point back up at the tree without holding it, so releasing the tree
// frees every container and controller in it.
TEST(MeCtContainerTest, ReleasingTheTreeFreesItsContainers) {
  MeTestClockScope clock;
  bool destroyed = false;
  MeControllerTreeRoot* root = MeControllerTreeRoot::create();
  root->ref();
  root->addSkeleton("test", me_test_skeleton());
  auto* child = new Mortal(&destroyed);
  child->add_channel("head", SkChannel::YRot);
  auto* warp = new MeCtTimeShiftWarp(child);
  root->addController(warp, MeControllerTreeRoot::kAppend);
  root->evaluate(0.0);
  EXPECT_EQ(warp->container_context()->parent(), root);
  EXPECT_EQ(warp->container_context()->channels().size(), root->channels().size());
  // Only the test's reference counts here, although the warp's context names the root as its
  // parent. If contexts held the root, the unref below would not free it, and the child would
  // never be destroyed.
  EXPECT_EQ(root->getref(), 1);
  root->unref();
  EXPECT_TRUE(destroyed);
}

}  // namespace
