/*
 * Covers how a controller and its context stay linked, and how two proxies forward to a real
 * target. Adding a controller to a context sets its context pointer, and moving or removing it
 * updates that pointer and notifies the controller. A context proxy forwards channel queries to a
 * target it holds by reference count and gives empty answers without one. A frame-data proxy
 * forwards buffer access and update marks but reports its own context.
 */
#include "controllers/me_controller_context.h"

#include <gtest/gtest.h>

#include "controllers/me_controller_context_proxy.h"
#include "controllers/me_controller_tree_root_impl.h"
#include "controllers/me_frame_data_proxy.h"
#include "controllers/me_test_support.h"
#include "skeleton/sk_channel_array.h"

namespace {

class TestProxy : public MeControllerContextProxy {
 public:
  void child_channels_updated(MeController* c) override { updated.push_back(c); }
  std::vector<MeController*> updated;
};

}  // namespace

TEST(MeControllerContextTest, AddAndRemoveMoveTheContextPointer) {
  MeTestClockScope clock;
  // A time that start(1.0) does not use, so the stop time read later can only have come from the
  // clock.
  clock.clock().now = 4.25;
  TestProxy a;
  TestProxy b;
  a.ref();
  b.ref();
  MeTestController c;
  a.add_controller(&c);
  EXPECT_EQ(c.context(), &a);
  EXPECT_EQ(c.context_updates, 1);
  a.add_controller(&c);  // already there: nothing happens
  EXPECT_EQ(c.context_updates, 1);

  c.start(1.0);
  b.add_controller(&c);  // moving stops it at the simulation time
  EXPECT_EQ(c.context(), &b);
  EXPECT_FALSE(c.active());
  EXPECT_EQ(c.stop_time(), 4.25);
  // The move counts twice, once for leaving a and once for joining b, on top of the first add: 1 +
  // 2 = 3.
  EXPECT_EQ(c.context_updates, 3);

  b.remove_controller(&c);
  EXPECT_EQ(c.context(), nullptr);
  EXPECT_EQ(c.stops, 1);  // inactive: not stopped again
  EXPECT_EQ(c.context_updates, 4);
}

TEST(MeControllerContextTest, ProxyWithoutTargetShowsNothing) {
  TestProxy proxy;
  proxy.ref();
  EXPECT_EQ(proxy.context_type(), "MeControllerContextProxy");
  EXPECT_TRUE(proxy.channels().empty());
  EXPECT_EQ(proxy.buffer_index(0), -1);
  EXPECT_EQ(proxy.evaluation_logger(), nullptr);
  EXPECT_TRUE(proxy.selected_channels().empty());
  // Whatever a caller leaves in the shared empty answers is gone at the next call.
  proxy.channels().add("x", SkChannel::XPos);
  proxy.selected_channels().insert(3);
  EXPECT_TRUE(proxy.channels().empty());
  EXPECT_TRUE(proxy.selected_channels().empty());
}

TEST(MeControllerContextTest, ProxyForwardsToItsCountedTarget) {
  MeTestClockScope clock;
  auto* root = new MeControllerTreeRootImpl;
  root->ref();
  root->addSkeleton("body", me_test_skeleton());
  TestProxy proxy;
  proxy.ref();
  proxy.set_target(root);
  // One reference is the test's and one the proxy's. Setting the same target again must keep the
  // balance, or the root would never be freed.
  EXPECT_EQ(root->getref(), 2);
  proxy.set_target(root);
  EXPECT_EQ(root->getref(), 2);
  EXPECT_EQ(&proxy.channels(), &root->channels());
  const int i = root->channels().search("spine", SkChannel::Quat);
  EXPECT_EQ(proxy.buffer_index(i), root->buffer_index(i));
  EXPECT_EQ(&proxy.selected_channels(), &root->selected_channels());

  // A controller in the proxy sees the root's channels.
  MeTestController c;
  c.add_channel("spine", SkChannel::Quat);
  proxy.add_controller(&c);
  // The controller finds its channels by name in the context, so the remap has to follow both the
  // target and the add.
  c.remap();
  EXPECT_EQ(c.getContextChannel(0), i);

  // Clearing the target gives the proxy's reference back, leaving the test's own for the unref
  // below.
  proxy.set_target(nullptr);
  EXPECT_EQ(root->getref(), 1);
  root->unref();
}

TEST(MeControllerContextTest, FrameDataProxyForwards) {
  MeTestClockScope clock;
  auto* root = new MeControllerTreeRootImpl;
  root->ref();
  root->addSkeleton("body", me_test_skeleton());
  root->evaluate(0.0);
  TestProxy context;
  context.ref();
  MeFrameDataProxy frame(&context);
  frame.set_target(&root->getFrameData());
  // The context is the one given at construction, not the root that owns the target frame.
  EXPECT_EQ(frame.context(), &context);
  EXPECT_EQ(&frame.buffer(), &root->getFrameData().buffer());
  EXPECT_EQ(frame.buffer_index(1), root->buffer_index(1));
  EXPECT_FALSE(frame.is_channel_updated(1));
  frame.channel_updated(1);
  // The mark was set through the proxy and is read from the root's frame, so the proxy keeps no
  // marks of its own.
  EXPECT_TRUE(root->getFrameData().is_channel_updated(1));
  root->unref();
}
