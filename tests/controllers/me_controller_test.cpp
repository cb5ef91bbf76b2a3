/*
 * Checks how a controller keeps its settings, attributes, children and channel mapping, first on
 * free-standing controllers and then inside a live tree root. The free-standing tests set values
 * and read them back without installing a clock or a skeleton. The fixture tests add a controller
 * to the root and call evaluate(), which brings the channel map up to date, runs the logger hooks
 * around the controller and captures what landed in the frame buffer. Channels therefore have to
 * be declared before the evaluation that is meant to see them.
 */
#include "controllers/me_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "controllers/me_controller_tree_root_impl.h"
#include "controllers/me_default_prune_policy.h"
#include "controllers/me_evaluation_logger.h"
#include "controllers/me_test_support.h"
#include "gm/av_attribute_group.h"
#include "gm/av_attribute_info.h"
#include "gm/av_test_log_capture.h"
#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/string_attribute.h"

namespace {

// Appends one string per hook call to a single list, so a test can compare the whole sequence at
// once and notice a hook that ran twice or out of order.
class CountingLogger : public MeEvaluationLogger {
 public:
  void context_pre_evaluate(double, MeControllerContext&, MeFrameData&) override {
    calls.push_back("context_pre");
  }
  void context_post_evaluate(double, MeControllerContext&, MeFrameData&) override {
    calls.push_back("context_post");
  }
  void controller_pre_evaluate(double, MeControllerContext&, MeController& c,
                               MeFrameData&) override {
    calls.push_back("pre " + c.getName());
  }
  void controller_post_evaluate(double, MeControllerContext&, MeController& c,
                                MeFrameData&) override {
    calls.push_back("post " + c.getName());
  }
  std::vector<std::string> calls;
};

// A tree root over the test skeleton, holding one reference on itself and the skeleton.
class MeControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = new MeControllerTreeRootImpl;
    root->ref();
    // The fixture takes no reference on the skeleton. The root's hold keeps it alive, so this
    // pointer must not be followed once the root has let go of it.
    skeleton = me_test_skeleton();
    root->addSkeleton("body", skeleton);
  }
  void TearDown() override { root->unref(); }

  // Built before SetUp and destroyed after TearDown, so the test clock is in place for the root's
  // whole life.
  MeTestClockScope clock;
  MeControllerTreeRootImpl* root = nullptr;
  SkSkeleton* skeleton = nullptr;
};

}  // namespace

// -1 stands for a time not yet set, for the stroke, start, stop and synch points alike. The two
// instance numbers differ by exactly 1 only because no other controller is made in between.
TEST(MeControllerBaseTest, FreshControllerState) {
  MeTestController first;
  MeTestController second;
  EXPECT_EQ(second.instance_id(), first.instance_id() + 1);
  EXPECT_EQ(first.stroke_time(), -1.0f);
  EXPECT_EQ(first.start_time(), -1.0);
  EXPECT_EQ(first.stop_time(), -1.0);
  EXPECT_FALSE(first.active());
  EXPECT_TRUE(first.enabled());
  EXPECT_EQ(first.context(), nullptr);
  EXPECT_NE(first.prune_policy(), nullptr);
  EXPECT_EQ(first.synch_points().error(), 0);
  for (int i = 0; i < gmSynchPoints::NUM_SYNCH_TAGS; i++)
    EXPECT_EQ(first.synch_points().get_time(i), -1.0);

  auto* enable = dynamic_cast<BoolAttribute*>(first.getAttribute("enable"));
  auto* handle = dynamic_cast<StringAttribute*>(first.getAttribute("handle"));
  ASSERT_NE(enable, nullptr);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(enable->getValue());
  EXPECT_EQ(handle->getValue(), "");
}

TEST(MeControllerBaseTest, TimingSetters) {
  struct Row {
    double duration;
    float in, out, expected_in, expected_out;
  };
  // In the first row 0.4 + 0.6 = 1.0 is twice the duration of 0.5, so both times are halved and
  // keep their ratio. A negative duration gives nothing to fit into, so the times stay as given.
  const std::vector<Row> rows = {
      {0.5, 0.4f, 0.6f, 0.2f, 0.3f},   // scaled to fit
      {-1.0, 0.4f, 0.6f, 0.4f, 0.6f},  // indefinite: unchanged
      {2.0, 0.4f, 0.6f, 0.4f, 0.6f},   // fits
  };
  for (const Row& r : rows) {
    MeTestController c;
    // The duration is in place before the times are given, because the fitting compares their sum
    // with it.
    c.duration = r.duration;
    c.set_in_out_times(r.in, r.out);
    EXPECT_FLOAT_EQ(float(c.in_time()), r.expected_in) << r.duration;
    EXPECT_FLOAT_EQ(float(c.out_time()), r.expected_out) << r.duration;
  }

  MeTestController c;
  c.duration = 5.0;
  // A negative stroke time collapses to the unset value -1, and one past the end is cut to the
  // duration: 7 becomes 5. What lies in between is kept.
  c.set_stroke_time(-3.0f);
  EXPECT_EQ(c.stroke_time(), -1.0f);
  c.set_stroke_time(7.0f);
  EXPECT_EQ(c.stroke_time(), 5.0f);
  c.set_stroke_time(2.5f);
  EXPECT_EQ(c.stroke_time(), 2.5f);
  // With a negative duration there is no end to cut to, so even 70 is kept.
  c.duration = -1.0;
  c.set_stroke_time(70.0f);
  EXPECT_EQ(c.stroke_time(), 70.0f);
}

TEST(MeControllerBaseTest, AttributesDriveEnableAndHandle) {
  MeTestController c;
  // Writing the attribute reaches the member because the controller observes its own attributes.
  // The link runs one way, as the second half of the test shows.
  c.setBoolAttribute("enable", false);
  EXPECT_FALSE(c.enabled());
  c.setStringAttribute("handle", "nod");
  EXPECT_EQ(c.handle(), "nod");
  // The member setter leaves the attribute alone.
  c.set_handle("other");
  EXPECT_EQ(c.handle(), "other");
  EXPECT_EQ(c.getStringAttribute("handle"), "nod");
}

// A controller's attributes are made when first looked at; made late, they hold what they held
// when made by the constructor, whatever the members they mirror did in between.
TEST(MeControllerBaseTest, AttributesMadeAtTheFirstLookStartFromTheirDefaults) {
  MeTestController c;
  c.set_handle("early");
  // This is the first look, and it has to come after set_handle(): the point is that creation
  // neither copies "early" into the attribute nor lets the attribute's empty default overwrite the
  // member.
  ASSERT_EQ(c.getNumAttributes(), 2);
  EXPECT_EQ(c.getStringAttribute("handle"), "");
  EXPECT_TRUE(c.getBoolAttribute("enable"));
  EXPECT_EQ(c.handle(), "early");
  for (const char* name : {"enable", "handle"}) {
    SCOPED_TRACE(name);
    AvAttributeInfo* info = c.getAttribute(name)->getAttributeInfo();
    ASSERT_NE(info->getGroup(), nullptr);
    EXPECT_EQ(info->getGroup()->getName(), "Basic");
    EXPECT_EQ(info->getPriority(), 220);
    EXPECT_FALSE(info->getDescription().empty());
    // The late creation must register the controller as observer as well, or the
    // setBoolAttribute() call below would change the attribute and leave enabled() untouched.
    EXPECT_TRUE(c.getAttribute(name)->hasObserver(&c));
  }
  c.setBoolAttribute("enable", false);
  EXPECT_FALSE(c.enabled());
}

TEST(MeControllerBaseTest, LifecycleStartStop) {
  MeTestController c;
  c.start(1.5);
  EXPECT_TRUE(c.active());
  EXPECT_EQ(c.start_time(), 1.5);
  EXPECT_EQ(c.starts, 1);
  // The recording settings are given while the controller runs, so that the zeros read after
  // stop() can only come from stop() clearing them.
  c.record_mode(MeController::RecordSkm);
  c.record_max_frames(4);
  c.stop(2.5);
  EXPECT_FALSE(c.active());
  EXPECT_EQ(c.stop_time(), 2.5);
  EXPECT_EQ(c.stops, 1);
  EXPECT_EQ(c.record_mode(), 0);
  EXPECT_EQ(c.record_max_frames(), 0);
}

// Settings read back as given, also a -0 and the defaults themselves, whether or not something
// else was set before; stopping forgets the recording settings only.
TEST(MeControllerBaseTest, SettingsReadBackAsGivenAndStopForgetsOnlyTheRecording) {
  for (const bool set_before : {false, true}) {
    SCOPED_TRACE(set_before ? "something set before" : "nothing set before");
    MeTestController c;
    // Reads through a const reference pick the const accessors, so the defaults are checked before
    // any mutable access to the settings has taken place.
    const MeController& seen = c;
    EXPECT_EQ(seen.synch_points().error(), 0);
    EXPECT_EQ(seen.synch_points().offset(), 0.0);
    EXPECT_EQ(seen.handle(), "");
    EXPECT_EQ(seen.record_output(), nullptr);
    EXPECT_TRUE(c.recorded_frames().empty());
    if (set_before) c.synch_points().offset(0.25);

    // -0 and 0 compare equal, so EXPECT_EQ could not tell whether the sign was kept; signbit can.
    // A setter that skips the write when the new value equals the default would lose it here.
    c.set_in_out_times(-0.0f, 0.0f);
    EXPECT_TRUE(std::signbit(c.in_time()));
    EXPECT_FALSE(std::signbit(c.out_time()));
    c.record_bvh_frame_time(-0.0);
    EXPECT_TRUE(std::signbit(c.record_bvh_frame_time()));
    c.set_handle("");
    c.record_mode(MeController::RecordNone);
    // Any negative stroke time is the same as unset, so -2 reads back as -1.
    c.set_stroke_time(-2.0f);
    EXPECT_EQ(c.handle(), "");
    EXPECT_EQ(c.record_mode(), MeController::RecordNone);
    EXPECT_EQ(c.stroke_time(), -1.0f);

    // An indefinite duration keeps the 0.5 and 0.25 fade times and the 0.75 stroke time from being
    // fitted or cut, so they can be compared exactly.
    c.duration = -1.0;
    c.set_in_out_times(0.5f, 0.25f);
    c.set_stroke_time(0.75f);
    c.set_handle("wave");
    c.synch_points().set_time(gmSynchPoints::STROKE, 0.5);
    c.record_mode(MeController::RecordBvh);
    c.record_max_frames(3);
    c.record_bvh_frame_time(0.125);
    c.start(1.0);
    c.stop(2.0);
    EXPECT_EQ(c.record_mode(), MeController::RecordNone);
    EXPECT_EQ(c.record_max_frames(), 0);
    EXPECT_EQ(c.record_frame_count(), 0);
    // The frame time survives although it belongs to the recording too: stop() clears the mode,
    // the frame limit and the frame count, not this.
    EXPECT_EQ(c.record_bvh_frame_time(), 0.125);
    EXPECT_EQ(c.in_time(), 0.5);
    EXPECT_EQ(c.out_time(), 0.25);
    EXPECT_EQ(c.stroke_time(), 0.75f);
    EXPECT_EQ(c.handle(), "wave");
    EXPECT_EQ(c.synch_points().get_time(gmSynchPoints::STROKE), 0.5);
    // The offset keeps the 0.25 from before the loop's other settings, or its default 0 where
    // nothing was set, so stop() has not reset the synch points as a whole.
    EXPECT_EQ(c.synch_points().offset(), set_before ? 0.25 : 0.0);
  }
}

TEST(MeControllerBaseTest, DefaultVariablesComeFromThePawn) {
  struct Tuned : MeTestController {
    Tuned() {
      // The first two attributes are bound to members, which are already initialised when the
      // constructor body runs. The third has no member behind it, and loading defaults has to cope
      // with that.
      addFloatAttribute("tuned.speed", 1.0f, &speed);
      addBoolAttribute("tuned.on", false, &on);
      addDoubleAttribute("tuned.unbound", 3.0);
    }
    float speed = 1.0f;
    bool on = false;
  } c;
  // Without a pawn the defaults do not count as loaded, so a later call with a real pawn can still
  // bring them in.
  c.update_default_variables(nullptr);
  EXPECT_FALSE(c.defaults_loaded());

  AvObject pawn;
  pawn.createDoubleAttribute("tuned.speed", 2.5);
  pawn.createStringAttribute("tuned.on", "yes");  // wrong kind: ignored
  c.update_default_variables(&pawn);
  // Loading counts as done even though one value had the wrong kind and "tuned.unbound" is absent
  // from the pawn. The pawn's double 2.5 arrives in the float member through the attribute of the
  // same name.
  EXPECT_TRUE(c.defaults_loaded());
  EXPECT_FLOAT_EQ(c.speed, 2.5f);
  EXPECT_FALSE(c.on);
}

TEST(MeControllerBaseTest, PrunePolicyAsksTheChildren) {
  struct Refuse : MePrunePolicy {
    bool should_prune(MeController*, MeController*) override { return false; }
  };
  MeDefaultPrunePolicy policy;
  MeTestController leaf;
  // A controller without children has nobody to object, so the answer is yes.
  EXPECT_TRUE(policy.should_prune(&leaf, nullptr));

  MeTestController parent;
  auto* a = new MeTestController;
  auto* b = new MeTestController;
  parent.add_child(a);
  parent.add_child(b);
  // A child without a policy does not object. The parent can be pruned as long as no child's own
  // policy refuses.
  b->prune_policy(nullptr);
  EXPECT_TRUE(policy.should_prune(&parent, nullptr));
  // One refusing child is enough to keep the parent, whatever the others answer.
  a->prune_policy(new Refuse);
  EXPECT_FALSE(policy.should_prune(&parent, nullptr));
}

// Characters are built on several threads at once: the controllers made and destroyed there
// share the default prune policy and draw instance numbers from one counter. The policy must
// outlive them all, still held by its own reference only, and no number may be drawn twice.
TEST(MeControllerBaseTest, ControllersMadeOnSeveralThreadsShareTheDefaultPolicyAndDistinctNumbers) {
  MeTestController kept;
  MePrunePolicy* shared = kept.prune_policy();
  // Read before the threads start, so one reference too many or too few from any of the 80000
  // controllers made there shows up in the comparison after the join.
  const int references = shared->getref();
  constexpr int kThreads = 4;
  constexpr int kEach = 20000;
  // Sized in full before the threads start and never resized while they run. Each thread appends
  // only to its own inner vector, so no lock is needed.
  std::vector<std::vector<int>> numbers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    // The index is captured by value because the loop variable changes while the thread runs.
    threads.emplace_back([t, shared, &numbers] {
      for (int i = 0; i < kEach; i++) {
        MeTestController made;
        // Leaving early makes this thread's list shorter than kEach, and the size check after the
        // join reports it. The thread itself needs no test assertion.
        if (made.prune_policy() != shared) return;
        numbers[size_t(t)].push_back(made.instance_id());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(shared->getref(), references);
  std::vector<int> all;
  for (const std::vector<int>& drawn : numbers) {
    EXPECT_EQ(drawn.size(), size_t(kEach));
    all.insert(all.end(), drawn.begin(), drawn.end());
  }
  // Sorting brings equal numbers next to each other, so a single adjacent_find over all the lists
  // finds a number drawn twice, even by different threads.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());

  // A policy given and taken back on the way leaves the shared one as it was.
  struct Keep : MePrunePolicy {
    bool should_prune(MeController*, MeController*) override { return false; }
  };
  // Giving the replacement drops the controller's hold on the shared policy, and taking the shared
  // one back restores it, so the count ends where it began.
  kept.prune_policy(new Keep);
  kept.prune_policy(shared);
  EXPECT_EQ(kept.prune_policy(), shared);
  EXPECT_EQ(shared->getref(), references);
}

TEST(MeControllerBaseTest, RemoveAllChildrenFromTheLast) {
  MeTestController parent;
  std::vector<MeController*> kids;
  for (int i = 0; i < 3; i++) {
    auto* k = new MeTestController;
    kids.push_back(k);
    parent.add_child(k);
  }
  parent.remove_all_children();
  ASSERT_EQ(parent.removed.size(), 3u);
  // Removal runs from the last child to the first. The children are compared by address only; none
  // is followed after its removal.
  EXPECT_EQ(parent.removed[0], kids[2]);
  EXPECT_EQ(parent.removed[1], kids[1]);
  EXPECT_EQ(parent.removed[2], kids[0]);
}

TEST(MeControllerBaseTest, PrintStateShowsTypeNameAndChildren) {
  MeTestController parent("arm");
  parent.add_child(new MeTestController);
  // Put straight into the list, past add_child(), to get an empty slot at index 1 that the
  // printout must report and not follow.
  parent.children.push_back(nullptr);
  testing::internal::CaptureStdout();
  parent.print_state(0);
  const std::string text = testing::internal::GetCapturedStdout();
  // rfind() with start position 0 can match only at the very beginning, so this is a prefix test.
  // The address after 0x differs from run to run and is left out of the comparison.
  EXPECT_EQ(text.rfind("AvController \"arm\" @0x", 0), 0u) << text;
  EXPECT_NE(text.find("\n\tAvController @0x"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\tChild 1 is NULL\n"), std::string::npos) << text;
}

TEST_F(MeControllerTest, RemapFindsContextChannels) {
  auto* c = new MeTestController("c");
  // "spine" and "root" exist in the test skeleton and "nobody" does not. The unknown joint keeps
  // its place in the controller's list, so the channel after it is still number 2.
  c->add_channel("spine", SkChannel::Quat);
  c->add_channel("nobody", SkChannel::Quat);
  c->add_channel("root", SkChannel::YPos);
  root->addController(c, MeControllerTreeRoot::kAppend);
  root->evaluate(0.0);
  SkChannelArray& channels = root->channels();
  EXPECT_EQ(c->getContextChannel(0), channels.search("spine", SkChannel::Quat));
  EXPECT_EQ(c->getContextChannel(1), -1);
  EXPECT_EQ(c->getContextChannel(2), channels.search("root", SkChannel::YPos));

  // Without a context every channel maps to -1.
  MeTestController loose;
  loose.add_channel("spine", SkChannel::Quat);
  loose.remap();
  EXPECT_EQ(loose.getContextChannel(0), -1);
}

TEST_F(MeControllerTest, EvaluateRunsHooksAndSkipsWhenDisabled) {
  auto* logger = new CountingLogger;
  root->setEvaluationLogger(logger);
  auto* c = new MeTestController("c", 7.0f);
  c->add_channel("root", SkChannel::XPos);
  root->addController(c, MeControllerTreeRoot::kAppend);
  // Capturing is off until asked for. One XPos channel makes one captured float, hence the size of
  // 1 below.
  c->record_buffer_changes(true);
  root->evaluate(0.1);
  EXPECT_EQ(c->evaluations, 1);
  EXPECT_TRUE(c->active());
  EXPECT_EQ(logger->calls,
            (std::vector<std::string>{"context_pre", "pre c", "post c", "context_post"}));
  ASSERT_EQ(c->get_buffer_changes().size(), 1u);
  EXPECT_EQ(c->get_buffer_changes()[0], 7.0f);

  // Disabled: not evaluated, active flag kept, hooks and capture still run.
  c->keep_active = false;
  // With keep_active false, the next real evaluation would end the controller. It stays active
  // through the disabled frame, which shows that evaluation was skipped, and goes inactive in the
  // first frame after enabling.
  c->setBoolAttribute("enable", false);
  logger->calls.clear();
  // The index goes through two steps, from the controller's channel to the context's channel and
  // on to the float. The 3 planted here turns up in the capture, so the capture reads the buffer
  // and not what the controller last wrote.
  root->getFrameData().buffer()[root->buffer_index(c->getContextChannel(0))] = 3.0f;
  root->evaluate(0.2);
  EXPECT_EQ(c->evaluations, 1);
  EXPECT_TRUE(c->active());
  EXPECT_EQ(logger->calls.size(), 4u);
  EXPECT_EQ(c->get_buffer_changes()[0], 3.0f);

  c->setBoolAttribute("enable", true);
  root->evaluate(0.3);
  EXPECT_FALSE(c->active());
}

TEST_F(MeControllerTest, CapturePacksOnlyMappedChannels) {
  // The test controller writes its value plus the channel's index: spine is channel 1 and gives 11
  // four times, head is channel 2 and gives 12. The sizes 1 + 4 + 1 make the 6 floats.
  auto* c = new MeTestController("c", 10.0f);
  c->add_channel("nobody", SkChannel::XPos);
  c->add_channel("spine", SkChannel::Quat);
  c->add_channel("head", SkChannel::YRot);
  root->addController(c, MeControllerTreeRoot::kAppend);
  c->record_buffer_changes(true);
  root->evaluate(0.0);
  // 6 floats reserved; the unmapped channel is skipped and the rest packed from the front.
  EXPECT_EQ(c->get_buffer_changes(),
            (std::vector<float>{11.0f, 11.0f, 11.0f, 11.0f, 12.0f, 0.0f}));
}

TEST_F(MeControllerTest, InitReportsChannelChangeAndResetsActive) {
  auto* c = new MeTestController("c");
  root->addController(c, MeControllerTreeRoot::kAppend);
  root->evaluate(0.0);
  EXPECT_TRUE(c->active());
  EXPECT_EQ(root->map_state(), MeControllerTreeRootImpl::MapValid);
  // init() on a running controller has two effects: it drops the active flag and tells the context
  // that its channels may differ, which makes the root's map stale until the next rebuild.
  c->init(nullptr);
  EXPECT_FALSE(c->active());
  EXPECT_EQ(root->map_state(), MeControllerTreeRootImpl::MapStale);
}

TEST_F(MeControllerTest, RemapWarnsAboutChannelsWithoutBufferIndex) {
  // A proxy-like context that knows a channel but has no buffer place for it.
  struct NoBuffer : MeControllerContext {
    const std::string& context_type() const override { return type; }
    SkChannelArray& channels() override { return list; }
    // Refuses a place to every channel, while channels() still finds "spine". That is the one
    // combination that triggers the warning.
    int buffer_index(int) override { return -1; }
    void child_channels_updated(MeController*) override {}
    MeEvaluationLogger* evaluation_logger() override { return nullptr; }
    std::set<int>& selected_channels() override { return selection; }
    std::string type = "NoBuffer";
    SkChannelArray list;
    std::set<int> selection;
  } context;
  // The context lives on the stack, so the test keeps a reference that is never released; a count
  // falling to zero would try to delete it.
  context.ref();
  context.list.add("spine", SkChannel::Quat);
  MeTestController c("w");
  c.add_channel("spine", SkChannel::Quat);
  context.add_controller(&c);
  // Capturing starts after the controller has joined, so the single line expected below comes from
  // the explicit remap().
  AvTestLogCapture log;
  c.remap();
  // The warning does not undo the mapping: the channel still points to context channel 0.
  EXPECT_EQ(c.getContextChannel(0), 0);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0],
            "WARNING: MeController::remap(): AvController \"w\": NoBuffer channel 0, \"spine\" "
            "(Quat) lacks valid buffer index!!\n");
}
