/*
 * Checks how the tree root lays out the frame buffer from its skeleton's active channels, runs its
 * controllers into that buffer and moves values between the buffer and the joints. Adding a
 * skeleton or reporting changed channels makes the map stale; the next evaluate() or channels()
 * call rebuilds it, so the tests often trigger a rebuild just by asking for the channels.
 * Transfers to and from the skeleton are separate calls. The later tests change links, joints,
 * layouts or the buffer size between two calls, so anything the root remembers from the earlier
 * call must be noticed as outdated. Many expected numbers rest on the test skeleton's layout of 6
 * channels in 12 floats.
 */
#include "controllers/me_controller_tree_root_impl.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controllers/me_controller_context_proxy.h"
#include "controllers/me_test_support.h"
#include "gm/av_test_log_capture.h"
#include "gm/gm_quat.h"
#include "skeleton/sk_channel_array.h"

namespace {

// Unlike the root, the skeleton is not connected in SetUp: each test decides when and under what
// name to add it. One that never does has to free it itself.
class MeControllerTreeRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = new MeControllerTreeRootImpl;
    root->ref();
    skeleton = me_test_skeleton();
    skeleton->setName("body");
    // The list is static and shared by all test controllers, so names left by an earlier test
    // would otherwise show up in this one.
    MeTestController::order.clear();
  }
  void TearDown() override { root->unref(); }

  // Each controller made here writes the same float, the root's XPos, so the value found there
  // tells which one wrote last. The channel is declared before the controller is added, because
  // adding may start and map it at once.
  MeTestController* add(const std::string& name, float value, unsigned position) {
    auto* c = new MeTestController(name, value);
    c->add_channel("root", SkChannel::XPos);
    root->addController(c, position);
    return c;
  }
  // Looks up the channel, then its first float, then adds k (0 to 3 for a quaternion). Asking for
  // the channels first also rebuilds a stale map. The joint and type must exist in the layout,
  // since a failed search is not caught here.
  float value(const char* joint, SkChannel::Type type, int k = 0) {
    const int i = root->channels().search(joint, type);
    return root->getFrameData().buffer()[root->buffer_index(i) + k];
  }

  MeTestClockScope clock;
  MeControllerTreeRootImpl* root = nullptr;
  SkSkeleton* skeleton = nullptr;
};

}  // namespace

TEST_F(MeControllerTreeRootTest, ChannelsAreTheSkeletonsActiveChannels) {
  EXPECT_EQ(root->context_type(), "MeControllerTreeRoot");
  EXPECT_TRUE(root->channels().empty());
  root->addSkeleton("body", skeleton);
  SkChannelArray& channels = root->channels();
  ASSERT_EQ(channels.size(), 6);  // root XPos YPos ZPos Quat, spine Quat, head YRot
  EXPECT_EQ(channels.search("head", SkChannel::YRot), 5);
  // Offsets without gaps in channel order.
  const std::vector<int> expected = {0, 1, 2, 3, 7, 11};
  // The root's three positions take floats 0 to 2, its quaternion 3 to 6, the spine's quaternion 7
  // to 10 and the head's angle float 11, which gives 12 in all.
  for (int i = 0; i < 6; i++) EXPECT_EQ(root->buffer_index(i), expected[size_t(i)]) << i;
  // One past the last channel and -1 both answer -1, so a failed search can be passed on without
  // reading outside the table.
  EXPECT_EQ(root->buffer_index(6), -1);
  EXPECT_EQ(root->buffer_index(-1), -1);
  EXPECT_EQ(root->getFrameData().buffer().size(), 12);
  // New channels start from the joints' current values.
  EXPECT_EQ(value("spine", SkChannel::Quat, 0), 1.0f);
}

TEST_F(MeControllerTreeRootTest, SkeletonAddAndRemoveRules) {
  AvTestLogCapture log;
  root->addSkeleton("none", nullptr);
  EXPECT_EQ(root->getSkeleton(), nullptr);
  root->addSkeleton("body", skeleton);
  // The skeleton comes without a reference, and the root takes the one counted here. Releasing it
  // would destroy the skeleton unless someone else holds it too.
  EXPECT_EQ(skeleton->getref(), 1);
  SkSkeleton* other = me_test_skeleton();
  // The root is going to refuse this second skeleton and take no hold on it, so the test needs its
  // own to free it at the end.
  other->ref();
  root->addSkeleton("other", other);
  EXPECT_EQ(root->getSkeleton(), skeleton);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "MeEvaluationContextSimple::addSkeleton(..): skeleton is NULL\n");
  EXPECT_EQ(log.lines[1],
            "MeEvaluationContextSimple::addSkeleton(..): Unimplemented: Multiple Skeletons.\n");

  // The extra hold keeps the skeleton alive past the removal, so that the count can be read: 2
  // before, 1 after.
  skeleton->ref();
  root->removeSkeleton("wrong");
  EXPECT_EQ(root->getSkeleton(), skeleton);
  root->removeSkeleton("body");
  EXPECT_EQ(root->getSkeleton(), nullptr);
  EXPECT_EQ(skeleton->getref(), 1);
  skeleton->unref();
  other->unref();
}

TEST_F(MeControllerTreeRootTest, RemoveAllSkeletonsWhateverTheirNames) {
  skeleton->ref();
  // Removal by name has to use the name given here. If it used the skeleton's own name, nothing
  // would match and the skeleton would stay.
  root->addSkeleton("added-as", skeleton);  // the skeleton itself is called "body"
  root->removeAllSkeletons();
  EXPECT_EQ(root->getSkeleton(), nullptr);
  EXPECT_EQ(root->skeleton_name(), "");
  EXPECT_EQ(skeleton->getref(), 1);
  skeleton->unref();
}

TEST_F(MeControllerTreeRootTest, EvaluatesInListOrderIntoOneBufferAndWritesTheSkeleton) {
  root->addSkeleton("body", skeleton);
  add("a", 1.0f, MeControllerTreeRoot::kAppend);
  add("b", 2.0f, MeControllerTreeRoot::kAppend);
  add("c", 3.0f, MeControllerTreeRoot::kAppend);
  // Position 0 inserts in front of the existing controllers, while kAppend puts a controller at
  // the end.
  add("first", 4.0f, 0);
  ASSERT_EQ(root->countControllers(), 4u);
  EXPECT_EQ(root->controllerAt(0)->getName(), "first");
  EXPECT_EQ(root->controllerAt(4), nullptr);

  root->evaluate(0.5);
  EXPECT_EQ(MeTestController::order, (std::vector<std::string>{"first", "a", "b", "c"}));
  EXPECT_EQ(value("root", SkChannel::XPos), 3.0f);  // the last writer wins
  // Adding the skeleton and the controllers does not advance the stamp; the first evaluation takes
  // it to 1. A channel counts as updated when it was written in the current frame, here channel 0
  // only.
  EXPECT_EQ(root->frameStamp(), 1u);
  EXPECT_TRUE(root->getFrameData().is_channel_updated(0));
  EXPECT_FALSE(root->getFrameData().is_channel_updated(1));

  root->applyBufferToAllSkeletons();
  EXPECT_EQ(skeleton->search_joint("root")->pos()->value(0), 3.0f);

  // And back: the skeleton's values into the buffer.
  skeleton->search_joint("root")->pos()->value(1, -4.0f);
  root->applySkeletonToBuffer();
  EXPECT_EQ(value("root", SkChannel::YPos), -4.0f);
}

TEST_F(MeControllerTreeRootTest, ControllersAreStartedByTheRebuildOrAtOnce) {
  clock.clock().now = 2.0;
  root->addSkeleton("body", skeleton);
  MeTestController* early = add("early", 1.0f, MeControllerTreeRoot::kAppend);
  EXPECT_FALSE(early->active());  // map stale: waits for the rebuild
  root->evaluate(2.0);
  EXPECT_EQ(early->starts, 1);
  EXPECT_EQ(early->start_time(), 2.0);

  // The map is valid by now, so adding a controller maps and starts it at once. No evaluation runs
  // at 3.0, so the start time can only come from the clock.
  clock.clock().now = 3.0;
  MeTestController* late = add("late", 1.0f, MeControllerTreeRoot::kAppend);
  EXPECT_TRUE(late->active());
  EXPECT_EQ(late->start_time(), 3.0);
  EXPECT_EQ(late->getContextChannel(0), 0);
  EXPECT_EQ(late->context(), root);
}

TEST_F(MeControllerTreeRootTest, RemovedControllersStopAndLeaveTheEvaluation) {
  clock.clock().now = 1.0;
  root->addSkeleton("body", skeleton);
  MeTestController* kept = add("kept", 1.0f, MeControllerTreeRoot::kAppend);
  MeTestController* gone = add("gone", 2.0f, MeControllerTreeRoot::kAppend);
  root->evaluate(1.0);
  gone->ref();  // the test's own hold, so the removed controller can be inspected
  clock.clock().now = 2.0;
  EXPECT_TRUE(root->removeController(gone));
  // A second removal finds nothing and reports false, as does a null pointer. Neither releases a
  // reference again, which the count of 1 below confirms.
  EXPECT_FALSE(root->removeController(gone));
  EXPECT_FALSE(root->removeController(nullptr));
  EXPECT_EQ(gone->getref(), 1);
  EXPECT_FALSE(gone->active());
  EXPECT_EQ(gone->stop_time(), 2.0);
  EXPECT_EQ(gone->context(), nullptr);
  ASSERT_EQ(root->countControllers(), 1u);
  EXPECT_EQ(root->controllerAt(0), kept);

  // The first evaluation already recorded both names. Without clearing, the list would still
  // contain the removed controller.
  MeTestController::order.clear();
  root->evaluate(2.0);
  EXPECT_EQ(MeTestController::order, std::vector<std::string>{"kept"});
  EXPECT_EQ(value("root", SkChannel::XPos), 1.0f);
  gone->unref();
}

TEST_F(MeControllerTreeRootTest, RebuildKeepsValuesAndStamps) {
  root->addSkeleton("body", skeleton);
  MeTestController* c = add("c", 9.0f, MeControllerTreeRoot::kAppend);
  // Added after the controller joined, but the map is still stale, so the rebuild in evaluate()
  // picks the channel up. It is the controller's channel 1 and so receives 9 + 1 = 10.
  c->add_channel("spine", SkChannel::Quat);
  root->evaluate(0.0);
  const unsigned stamp = root->frameStamp();

  // The skeleton gains a channel before the existing ones; every kept channel moves.
  SkJoint* spine = skeleton->search_joint("spine");
  spine->pos()->limits(2, false);
  // Set before the rebuild, because a new channel takes its first value from the joint at that
  // moment.
  spine->pos()->value(2, 0.75f);
  root->child_channels_updated(c);
  SkChannelArray& channels = root->channels();
  ASSERT_EQ(channels.size(), 7);
  EXPECT_EQ(value("root", SkChannel::XPos), 9.0f);
  for (int k = 0; k < 4; k++) EXPECT_EQ(value("spine", SkChannel::Quat, k), 10.0f);
  EXPECT_EQ(value("spine", SkChannel::ZPos), 0.75f);  // new: from the joint
  // A rebuild is not a frame: the stamp stays, and the marks move along with their channels. The
  // quaternion still counts as written in this frame although its number changed, and the new ZPos
  // does not.
  EXPECT_EQ(root->frameStamp(), stamp);
  EXPECT_TRUE(root->getFrameData().is_channel_updated(channels.search("spine", SkChannel::Quat)));
  EXPECT_FALSE(root->getFrameData().is_channel_updated(channels.search("spine", SkChannel::ZPos)));
  // The controller was remapped onto the new numbering.
  EXPECT_EQ(c->getContextChannel(1), channels.search("spine", SkChannel::Quat));
}

// The root lists the skeleton's active channels in the skeleton's own block while that list is
// exactly them; each side's later changes leave the other's list as it was.
TEST_F(MeControllerTreeRootTest, SharesTheSkeletonsListWhileItIsTheActiveChannels) {
  // Gives the address of the first entry: equal addresses mean that two lists share one block of
  // storage, not just equal contents. The list is taken as const so that looking at it uses the
  // const access.
  const auto block = [](const SkChannelArray& a) { return &a.get(0); };
  // Makes the skeleton's own list equal to its active channels before the root looks at it, which
  // is the condition for sharing.
  skeleton->make_active_channels();
  root->addSkeleton("body", skeleton);
  MeTestController* c = add("c", 9.0f, MeControllerTreeRoot::kAppend);
  root->evaluate(0.0);
  const SkChannelArray& own = skeleton->channels();
  EXPECT_EQ(block(root->channels()), block(own));

  // The skeleton's list laid out again: the root keeps its layout until it rebuilds.
  skeleton->search_joint("spine")->pos()->limits(2, false);
  skeleton->make_active_channels();
  EXPECT_EQ(own.size(), 7);
  // Had the skeleton's new layout been written into the shared block, the root would see 7
  // channels here while its buffer offsets were still those of 6.
  EXPECT_EQ(root->channels().size(), 6);
  root->child_channels_updated(c);
  ASSERT_EQ(root->channels().size(), 7);
  EXPECT_EQ(block(root->channels()), block(own));

  // A skeleton list that is not the active channels is not taken: the root makes its own.
  skeleton->channels().name(0, "elsewhere");
  // No controller has to be named: the notice alone makes the map stale.
  root->child_channels_updated(nullptr);
  SkChannelArray& channels = root->channels();
  ASSERT_EQ(channels.size(), 7);
  // The size matches in both lists, so comparing sizes would not be enough. The changed name is
  // what keeps the root from sharing.
  EXPECT_EQ(channels.name(0), "root");
  EXPECT_NE(block(channels), block(own));
  EXPECT_EQ(own.name(0), "elsewhere");
}

TEST_F(MeControllerTreeRootTest, WithoutSkeletonNothingMapsOrTransfers) {
  MeTestController* c = add("c", 1.0f, MeControllerTreeRoot::kAppend);
  root->evaluate(0.0);
  EXPECT_EQ(c->getContextChannel(0), -1);
  // The controller still runs every frame; its channel simply maps to -1. The two transfers below
  // must cope with an empty buffer and no skeleton.
  EXPECT_EQ(c->evaluations, 1);
  root->applyBufferToAllSkeletons();
  root->applySkeletonToBuffer();
  EXPECT_EQ(root->getFrameData().buffer().size(), 0);
  // Nobody has held the skeleton so far, so taking and dropping one reference brings the count
  // from 0 to 1 and back to 0, which frees it.
  skeleton->ref();  // never handed to the root, so still ours to free
  skeleton->unref();
}

TEST_F(MeControllerTreeRootTest, FindControllerByHandleSearchesDepthFirst) {
  root->addSkeleton("body", skeleton);
  auto* top = new MeTestController("top");
  auto* inner = new MeTestController("inner");
  auto* deep = new MeTestController("deep");
  // Builds top > inner > deep, with "after" as top's sibling. A level-by-level search would reach
  // "after" first; going down each branch before the next finds "deep".
  inner->add_child(deep);
  top->add_child(inner);
  root->addController(top, MeControllerTreeRoot::kAppend);
  MeTestController* after = add("after", 0.0f, MeControllerTreeRoot::kAppend);
  deep->set_handle("target");
  after->set_handle("target");
  EXPECT_EQ(root->findControllerByHandle("target"), deep);
  // Handles are compared with regard to case, and a miss gives null.
  EXPECT_EQ(root->findControllerByHandle("Target"), nullptr);
  // A controller is tested before its children, so the handle on "top" now hides the same one on
  // "deep".
  top->set_handle("target");
  EXPECT_EQ(root->findControllerByHandle("target"), top);
}

TEST_F(MeControllerTreeRootTest, TransfersSkipChannelsOfOtherSkeletons) {
  root->addSkeleton("body", skeleton);
  root->evaluate(0.0);
  SkSkeleton* other = me_test_skeleton();
  other->ref();
  SkChannelArray& channels = root->channels();
  // Relinked after the evaluation, so the map is valid and no rebuild puts the right joints back
  // before the transfers run.
  channels.get(4).joint = other->search_joint("spine");
  channels.get(5).joint = nullptr;
  AvTestLogCapture log;
  root->applyBufferToAllSkeletons();
  root->applySkeletonToBuffer();
  // Each transfer reports both bad channels in channel order and goes on after the first, which
  // makes two lines per direction.
  ASSERT_EQ(log.lines.size(), 4u);
  EXPECT_EQ(log.lines[0],
            "ERROR: applyBufferToAllSkeletons(): channels[4].joint.skeleton() != _skeleton\n");
  EXPECT_EQ(log.lines[1], "ERROR: applyBufferToAllSkeletons(): channels[5].joint == NULL\n");
  EXPECT_EQ(log.lines[2],
            "ERROR: applySkeletonToBuffer(): channels[4].joint.skeleton() != _skeleton\n");
  EXPECT_EQ(log.lines[3], "ERROR: applySkeletonToBuffer(): channels[5].joint == NULL\n");
  other->unref();
}

TEST_F(MeControllerTreeRootTest, SelectedJointsFollowTheChannelNumbering) {
  root->addSkeleton("body", skeleton);
  root->setSelectedJoints({"spine", "head"});
  EXPECT_EQ(root->map_state(), MeControllerTreeRootImpl::MapStale);
  SkChannelArray& channels = root->channels();
  // The selection is given as joint names and answered as channel numbers, here 4 and 5. The
  // channels are asked for first, so the numbers belong to the rebuilt map.
  EXPECT_EQ(root->selected_channels(),
            (std::set<int>{channels.search("spine", SkChannel::Quat),
                           channels.search("head", SkChannel::YRot)}));
  EXPECT_EQ(root->getSelectedJoints().size(), 2u);
}

TEST_F(MeControllerTreeRootTest, FrameStampWrapClearsChannelStamps) {
  root->addSkeleton("body", skeleton);
  add("c", 1.0f, MeControllerTreeRoot::kAppend);
  root->evaluate(0.0);
  auto& frame = static_cast<TreeRootFrameData&>(root->getFrameData());
  EXPECT_TRUE(frame.is_channel_updated(0));
  // A channel marked at stamp 1, 2^32 - 1 frames ago, must not count as written after the wrap.
  frame.set_frame_stamp(1);
  frame.channel_updated(1);
  // The next stamp after 0xffffffff would be 0 in 32 bits, but counting resumes at 1. That is
  // exactly the stamp channel 1 still carries, so it would look freshly written unless the marks
  // are cleared at the wrap.
  frame.set_frame_stamp(0xffffffffu);
  root->evaluate(1.0);
  EXPECT_EQ(root->frameStamp(), 1u);
  EXPECT_TRUE(frame.is_channel_updated(0));  // written again in this frame
  EXPECT_FALSE(frame.is_channel_updated(1));
}

// Uses no fixture, because the root has to die in the middle of the test. The controller survives
// on the test's own reference, and the root must clear the controller's context pointer on its way
// out.
TEST(MeControllerTreeRootLifetimeTest, ControllersOutlivingTheRootForgetIt) {
  MeTestClockScope clock;
  auto* root = new MeControllerTreeRootImpl;
  root->ref();
  auto* c = new MeTestController("kept");
  c->ref();
  root->addController(c, MeControllerTreeRoot::kAppend);
  EXPECT_EQ(c->context(), root);
  root->unref();
  EXPECT_EQ(c->context(), nullptr);
  EXPECT_EQ(c->getref(), 1);

  // Joining another root afterwards touches nothing of the dead one.
  auto* other = new MeControllerTreeRootImpl;
  other->ref();
  other->addController(c, MeControllerTreeRoot::kAppend);
  EXPECT_EQ(c->context(), other);
  other->unref();
  c->unref();
}

namespace {

// The buffer's floats after putting channel i of layout to rest at the root's channel i.
std::vector<float> restedBuffer(MeControllerTreeRoot& root, const SkChannelArray& layout) {
  // Works out the expected result from the rules alone, without calling resetChannels(). It starts
  // from a copy, so floats that no channel covers must come out unchanged.
  GmBuffer<float>& buffer = root.getFrameData().buffer();
  std::vector<float> expected(buffer.data(), buffer.data() + buffer.size());
  const int floats = int(expected.size());
  for (int i = 0; i < layout.size(); i++) {
    // The place comes from the root and the type from the given layout, and the two need not
    // agree. A layout longer than the root's gets -1 for its extra channels, and those are
    // skipped.
    const int b = root.getFrameData().buffer_index(i);
    if (b < 0) continue;
    if (layout.type(i) == SkChannel::Quat) {
      // A quaternion that does not fit whole is left alone and never written in part: starting at
      // 7 in a buffer of 9 floats, it would end at 11.
      if (b + 4 > floats) continue;
      expected[size_t(b)] = 1.0f;
      for (int k = 1; k < 4; k++) expected[size_t(b + k)] = 0.0f;
    } else if (b < floats) {
      expected[size_t(b)] = 0.0f;
    }
  }
  return expected;
}

}  // namespace

// Both moves between the buffer and the joints work from what they found at the last frame;
// each row changes one thing they depend on between two frames.
TEST(MeControllerTreeRootPlanTest, TransfersFollowLinksJointsAndBufferChangedBetweenFrames) {
  // One change made between two transfers, with the log lines and the writes expected from the
  // second. The change gets the root, its own skeleton and a second skeleton of the same shape.
  struct Row {
    const char* what;
    std::function<void(MeControllerTreeRootImpl&, SkSkeleton&, SkSkeleton&)> change;
    std::vector<std::string> log;
    bool spine_written, head_written;
  };
  const std::vector<Row> rows = {
      {"nothing", [](MeControllerTreeRootImpl&, SkSkeleton&, SkSkeleton&) {}, {}, true, true},
      {"a channel relinked to another skeleton's joint",
       [](MeControllerTreeRootImpl& root, SkSkeleton&, SkSkeleton& other) {
         root.channels().get(4).joint = other.search_joint("spine");
       },
       {"ERROR: applyBufferToAllSkeletons(): channels[4].joint.skeleton() != _skeleton\n"},
       false,
       true},
      {"a channel unlinked",
       [](MeControllerTreeRootImpl& root, SkSkeleton&, SkSkeleton&) {
         root.channels().get(5).joint = nullptr;
       },
       {"ERROR: applyBufferToAllSkeletons(): channels[5].joint == NULL\n"},
       true,
       false},
      {"a joint handed to another skeleton",
       [](MeControllerTreeRootImpl&, SkSkeleton& body, SkSkeleton& other) {
         // The channel still links to the same joint, but the joint now answers with another
         // skeleton. Comparing joint pointers alone would miss this.
         body.search_joint("head")->skeleton(&other);
       },
       {"ERROR: applyBufferToAllSkeletons(): channels[5].joint.skeleton() != _skeleton\n"},
       true,
       false},
      {"the spine's rotation part replaced by one of another kind",
       [](MeControllerTreeRootImpl&, SkSkeleton& body, SkSkeleton&) {
         SkJoint* spine = body.search_joint("spine");
         // Changing the kind replaces the joint's rotation part, so a pointer to the part found in
         // the earlier transfer is outdated. The new part is then made active, and the write must
         // reach it.
         spine->rot_type(SkJoint::TypeSwingTwist);
         spine->quat()->active(true);
       },
       {},
       true,
       true},
      {"the buffer cut short of the spine",
       [](MeControllerTreeRootImpl& root, SkSkeleton&, SkSkeleton&) {
         // Nine floats leave only the first two of the spine's four and nothing for the head. Both
         // are skipped without a log line.
         root.getFrameData().buffer().size(9);
       },
       {},
       false,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MeTestClockScope clock;
    auto* root = new MeControllerTreeRootImpl;
    root->ref();
    SkSkeleton* body = me_test_skeleton();
    SkSkeleton* other = me_test_skeleton();
    other->ref();
    root->addSkeleton("body", body);
    root->evaluate(0.0);
    // Gives the root a complete transfer to remember, so the change that follows has something to
    // outdate.
    root->applyBufferToAllSkeletons();
    row.change(*root, *body, *other);
    GmBuffer<float>& buffer = root->getFrameData().buffer();
    // A quaternion with x = 1, where the resting one has x = 0, so x alone tells whether the spine
    // was written.
    const float spine[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    // In the cut row only floats 7 and 8 exist. Float 8 does receive the x of 1, so a transfer
    // that wrote part of a quaternion would be noticed.
    for (int k = 0; k < 4 && 7 + k < buffer.size(); k++) buffer[7 + k] = spine[k];
    if (buffer.size() > 11) buffer[11] = 0.5f;
    buffer[0] = 2.0f;
    AvTestLogCapture log;
    root->applyBufferToAllSkeletons();
    EXPECT_EQ(log.lines, row.log);
    // Holds in all rows: a channel that is skipped does not keep the others from being written.
    EXPECT_EQ(body->search_joint("root")->pos()->value(0), 2.0f);
    const GmQuat turned = body->search_joint("spine")->quat()->value();
    EXPECT_EQ(turned.x == 1.0f, row.spine_written);
    // The second skeleton is never written, even where a channel links to its spine.
    EXPECT_EQ(other->search_joint("spine")->quat()->value().x, 0.0f);
    SkJoint* head = body->search_joint("head");
    EXPECT_EQ(head->euler()->angle(1) == 0.5f, row.head_written);
    // And back: the joint of this skeleton again, the buffer's full size.
    if (head->skeleton() != body) head->skeleton(body);
    // Undoing the change is a change as well: the transfer has to notice that the links, the owner
    // and the size are good again and resume writing without a log line.
    root->channels().get(4).joint = body->search_joint("spine");
    root->channels().get(5).joint = head;
    if (buffer.size() != 12) buffer.size(12);
    buffer[8] = 1.0f;
    buffer[7] = buffer[9] = buffer[10] = 0.0f;
    // Differs from the 0.5 used before, so a value left over from the first transfer cannot pass.
    buffer[11] = 0.25f;
    log.lines.clear();
    root->applyBufferToAllSkeletons();
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(body->search_joint("spine")->quat()->value().x, 1.0f);
    EXPECT_EQ(head->euler()->angle(1), 0.25f);
    root->unref();
    other->unref();
  }
}

TEST(MeControllerTreeRootPlanTest, ResetFollowsTheLayoutAndTheBufferBetweenFrames) {
  MeTestClockScope clock;
  auto* root = new MeControllerTreeRootImpl;
  root->ref();
  SkSkeleton* body = me_test_skeleton();
  root->addSkeleton("body", body);
  root->evaluate(0.0);
  // A separate list that starts out equal to the root's layout. The steps below change it
  // independently of the root, and the same object is passed to each reset.
  SkChannelArray layout;
  layout.add_active_channels(body);
  // The reference is used across the rebuild and the resizes below, so it relies on the root
  // keeping the same buffer object.
  GmBuffer<float>& buffer = root->getFrameData().buffer();
  // 5 is neither of the resting values 0 and 1, so a float that was reset and one that was left
  // alone cannot be confused.
  auto fill = [&]() {
    for (int i = 0; i < buffer.size(); i++) buffer[i] = 5.0f;
  };
  auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    fill();
    // The expectation copies the live buffer, so it has to be worked out after fill() and before
    // the reset.
    const std::vector<float> expected = restedBuffer(*root, layout);
    root->resetChannels(layout);
    EXPECT_EQ(std::vector<float>(buffer.data(), buffer.data() + buffer.size()), expected);
  };
  check("the root's own layout");
  // Now only float 7 goes to 0, and 8 to 10 keep their 5. A reset still working from the old type
  // would write 1, 0, 0, 0 there.
  layout.get(4).type = SkChannel::XRot;  // the spine's quaternion now one float
  check("a type changed through the channel table");
  layout.init();
  layout.add("spine", SkChannel::Quat);
  // The places follow the channel's number, not its joint: "spine" is channel 0 and takes floats 0
  // to 3, "head" is channel 1 and takes float 1. The result is 1, 0, 0, 0 followed by eight 5s.
  layout.add("head", SkChannel::YRot);
  check("a shorter layout of other types");
  // The root lays its buffer out again without the spine's rotation.
  body->search_joint("spine")->quat()->active(false);
  root->child_channels_updated(nullptr);
  // The evaluation carries out the rebuild. Without the spine's four floats the buffer shrinks
  // from 12 to 8.
  root->evaluate(0.1);
  check("the root's layout rebuilt");
  // The quaternion at float 0 needs four floats and is skipped whole, while the angle at float 1
  // still fits, which gives 5, 0, 5.
  buffer.size(3);
  check("the buffer cut short");
  SkChannelArray replaced;
  replaced.add("x", SkChannel::Quat);
  // The assignment keeps the list's address but changes its contents to a single quaternion, so
  // recognising the layout by its address alone would reset the wrong channels.
  layout = replaced;
  buffer.size(12);
  check("the layout assigned");
  root->unref();
}
