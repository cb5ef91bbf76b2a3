/*
 * These tests drive MeCtBlend through a small controller tree and read the resulting channel
 * values back by joint and channel type. A writer puts known parent values into the tree's buffer,
 * a blend added after it mixes its child's values in by the weight its curve gives, and one
 * evaluate call runs both in that order. Other cases look at the blend's own context: its local
 * channel list, selection and update marks. The last test replaces the tree with a hand-made
 * context and frame whose channel lists can disagree.
 */
#include "controllers/me_ct_blend.h"

#include <gtest/gtest.h>

#include <cmath>

#include "controllers/me_ct_test_tree.h"
#include "gm/av_test_log_capture.h"
#include "gm/gm_quat.h"

namespace {

// A base writer sets the parent values, then a blend mixes a child writer in at a constant
// weight.
class MeCtBlendTest : public ::testing::Test {
 protected:
  // One key at time 0 gives the same weight at each time the tests evaluate. The tree gets the
  // blend before it is returned, so a base writer has to be added earlier for the blend to find
  // its values in the buffer.
  MeCtBlend* blend_over(MeController* child, double weight) {
    auto* blend = new MeCtBlend(child);
    blend->get_curve().insert(0.0, weight);
    return tree.add(blend);
  }

  MeCtTestTree tree;
};

// One blend of a single float channel. Angles are in radians, and the expected value is written
// out as parent + weight * difference where the difference wraps.
struct ScalarBlendRow {
  const char* name;
  SkChannel::Type type;
  const char* joint;
  float parent;
  float child;
  double weight;
  float expected;
};

// The wrapped rows pin the direction of turn: from 3.0 to -3.0 the plain difference is -6.0, but
// adding a full turn gives 0.2832, so half weight ends at 3.1416. The mirrored row ends at
// -3.1416. A weight of 1.5 must give 8, not the 10 that extrapolating would.
TEST_F(MeCtBlendTest, MixesScalarChannelsByWeightTheShorterWayRound) {
  const std::vector<ScalarBlendRow> rows = {
      {"position at a quarter", SkChannel::XPos, "root", 4.0f, 8.0f, 0.25, 5.0f},
      {"position at full weight is exact", SkChannel::XPos, "root", 4.0f, 8.0f, 1.0, 8.0f},
      {"weight above one copies", SkChannel::XPos, "root", 4.0f, 8.0f, 1.5, 8.0f},
      {"angle across +-180 degrees", SkChannel::YRot, "head", 3.0f, -3.0f, 0.5,
       3.0f + 0.5f * (-6.0f + 6.2831855f)},
      {"angle the other way across", SkChannel::YRot, "head", -3.0f, 3.0f, 0.5,
       -3.0f + 0.5f * (6.0f - 6.2831855f)},
      {"angle without wrap", SkChannel::YRot, "head", 0.5f, 1.5f, 0.5, 1.0f},
  };
  for (const ScalarBlendRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets its own tree, because controllers added for one row would go on writing in the
    // next. The fixture's tree stays unused here.
    MeCtTestTree fresh;
    SkChannelArray channels = me_ct_channels({{row.joint, row.type}});
    fresh.add(me_ct_writer(channels, {row.parent}));
    auto* blend = new MeCtBlend(me_ct_writer(channels, {row.child}));
    blend->get_curve().insert(0.0, row.weight);
    fresh.add(blend);
    fresh.evaluate(1.0);
    EXPECT_NEAR(*fresh.value(row.joint, row.type), row.expected, 1e-5);
  }
}

// A plain average of 3.0 and -3.0 is 0, which faces the opposite way. The check takes the absolute
// value because pi and -pi are the same heading and either sign is right.
TEST_F(MeCtBlendTest, AngleBlendPassesThroughPiNotZero) {
  SkChannelArray channels = me_ct_channels({{"head", SkChannel::YRot}});
  tree.add(me_ct_writer(channels, {3.0f}));
  blend_over(me_ct_writer(channels, {-3.0f}), 0.5);
  tree.evaluate(1.0);
  EXPECT_GT(std::fabs(*tree.value("head", SkChannel::YRot)), 3.0f);
}

// Two quaternion channels run through one blend: the root's child value is the parent's negative,
// and the spine turns from identity to 90 degrees.
TEST_F(MeCtBlendTest, QuaternionsBlendBySlerpAndAcrossASignFlip) {
  SkChannelArray channels = me_ct_channels({{"root", SkChannel::Quat}, {"spine", SkChannel::Quat}});
  GmQuat parent_root(GmVec(0, 1, 0), 0.4f);
  GmQuat quarter(GmVec(0, 1, 0), float(M_PI / 2));
  // Negating the four components leaves the rotation the same, so a blend that ignores the sign
  // would pass near zero length on its way between the two.
  const GmQuat flipped(-parent_root.w, -parent_root.x, -parent_root.y, -parent_root.z);
  // Each quaternion takes four floats in the order w, x, y, z; the root's four come first, then
  // the spine's identity.
  tree.add(me_ct_writer(channels, {parent_root.w, parent_root.x, parent_root.y, parent_root.z, 1,
                                   0, 0, 0}));
  blend_over(me_ct_writer(channels, {flipped.w, flipped.x, flipped.y, flipped.z, quarter.w,
                                     quarter.x, quarter.y, quarter.z}),
             0.3);
  tree.evaluate(1.0);
  // Toward its own negative the rotation does not move.
  const float* q = tree.value("root", SkChannel::Quat);
  const float dot = q[0] * parent_root.w + q[1] * parent_root.x + q[2] * parent_root.y +
                    q[3] * parent_root.z;
  // A dot product of 1 or -1 means the same rotation, so the result may carry either sign.
  EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5);
  // Identity toward 90 degrees about y at 0.3 is 27 degrees about y.
  const float* s = tree.value("spine", SkChannel::Quat);
  GmQuat expected(GmVec(0, 1, 0), float(0.3 * M_PI / 2));
  // The expected half angle is 13.5 degrees, so w is about 0.9724 and y about 0.2334. Mixing the
  // components linearly and normalizing would give y of about 0.2265, which the tolerance of 1e-4
  // rejects.
  EXPECT_NEAR(s[0], expected.w, 1e-4);
  EXPECT_NEAR(s[2], expected.y, 1e-4);
  EXPECT_NEAR(s[1], 0.0f, 1e-6);
}

// The weight is 0 up to time 1 and rises to 1 at time 2. The evaluation count shows whether the
// child ran, which the buffer alone could not prove.
TEST_F(MeCtBlendTest, ZeroWeightLeavesTheChildUnevaluated) {
  tree.add(me_ct_writer(me_ct_channels({{"root", SkChannel::XPos}}), {4.0f}));
  auto* child = new MeTestController("child", 8.0f);
  child->add_channel("root", SkChannel::XPos);
  auto* blend = new MeCtBlend(child);
  blend->get_curve().insert(1.0, 0.0);
  blend->get_curve().insert(2.0, 1.0);
  tree.add(blend);
  tree.evaluate(0.5);
  EXPECT_EQ(child->evaluations, 0);
  EXPECT_EQ(*tree.value("root", SkChannel::XPos), 4.0f);
  // The child will now answer false when evaluated. At 1.5 the weight is 0.5, so the child runs
  // once, the value becomes 4 + 0.5 * (8 - 4) = 6, and the blend passes the false on as its own
  // active state.
  child->keep_active = false;
  tree.evaluate(1.5);
  EXPECT_EQ(child->evaluations, 1);
  EXPECT_FLOAT_EQ(*tree.value("root", SkChannel::XPos), 6.0f);
  EXPECT_FALSE(blend->active());
  // Weight 0 again: the child's last answer stands.
  child->keep_active = true;
  tree.evaluate(0.5);
  EXPECT_EQ(child->evaluations, 1);
  EXPECT_FALSE(blend->active());
}

// The child lists head before root, while the tree has root first. The local list must follow the
// tree, so root becomes channel 0 and head channel 1.
TEST_F(MeCtBlendTest, LocalChannelsAreTheSharedOnesInParentOrder) {
  // The child declares a channel the tree lacks and one it does not write.
  auto* child = new MeTestController("child", 8.0f);
  child->add_channel("head", SkChannel::YRot);
  child->add_channel("nobody", SkChannel::XPos);
  child->add_channel("root", SkChannel::XPos);
  auto* blend = blend_over(child, 0.5);
  // This writer uses a channel that exists in the tree but that the child never declares, so it
  // must not appear in the local list.
  tree.add(me_ct_writer(me_ct_channels({{"root", SkChannel::YPos}}), {3.0f}));
  tree.evaluate(0.0);
  SkChannelArray& local = blend->blend_context()->channels();
  ASSERT_EQ(local.size(), 2);
  EXPECT_EQ(local.name(0), "root");
  EXPECT_EQ(local.type(0), SkChannel::XPos);
  EXPECT_EQ(local.name(1), "head");
  // The root's XPos takes one float, which puts head at float 1. Channel 2 is past the end of the
  // list and has to answer -1 rather than an index into the buffer.
  EXPECT_EQ(blend->blend_context()->buffer_index(1), 1);
  EXPECT_EQ(blend->blend_context()->buffer_index(2), -1);
  EXPECT_EQ(blend->blend_context()->context_type(), "MeCtBlend::Context");
  EXPECT_EQ(blend->controller_type(), "MeCtBlend");
}

// The tree's selected joints reach each blend as its own channel numbers, through a blend
// nested in another too, and follow a change of selection at the next remap.
TEST_F(MeCtBlendTest, SelectionIsRenumberedForTheLocalChannels) {
  // This child declares head before root, so its own order differs from the local numbers expected
  // below.
  auto* two = new MeTestController("two", 2.0f);
  two->add_channel("head", SkChannel::YRot);
  two->add_channel("root", SkChannel::XPos);
  auto* blend = blend_over(two, 1.0);
  auto* head = new MeTestController("head", 1.0f);
  head->add_channel("head", SkChannel::YRot);
  auto* inner = new MeCtBlend(head);
  inner->get_curve().insert(0.0, 1.0);
  auto* outer = blend_over(inner, 1.0);
  struct Row {
    std::set<std::string> joints;
    std::set<int> selection;       // root is local channel 0, head 1 (the tree's order)
    std::set<int> head_selection;  // the nested blends know the head only
  };
  // The last row selects a joint that no blend here carries: spine is dropped and head keeps its
  // local number. The empty row checks that an earlier selection is cleared, not added to.
  const std::vector<Row> rows = {{{"head"}, {1}, {0}},
                                 {{"root", "head"}, {0, 1}, {0}},
                                 {{"root"}, {0}, {}},
                                 {{}, {}, {}},
                                 {{"spine", "head"}, {1}, {0}}};
  for (size_t i = 0; i < rows.size(); i++) {
    SCOPED_TRACE(i);
    tree.root->setSelectedJoints(rows[i].joints);
    tree.evaluate(0.0);
    EXPECT_EQ(blend->blend_context()->selected_channels(), rows[i].selection);
    EXPECT_EQ(outer->blend_context()->selected_channels(), rows[i].head_selection);
    EXPECT_EQ(inner->blend_context()->selected_channels(), rows[i].head_selection);
  }
}

TEST_F(MeCtBlendTest, ChannelsTheChildLeavesAloneKeepTheParentValue) {
  // The child declares head YRot and root XPos but has nothing to write for head: it writes
  // only its first channel.
  class FirstChannelOnly : public MeTestController {
   public:
    // Goes from the controller's own channel 0 to the context's channel number and from there to a
    // float index. The second channel is left untouched and unmarked, which is what the blend has
    // to notice.
    bool controller_evaluate(double, MeFrameData& frame) override {
      frame.buffer()[frame.buffer_index(getContextChannel(0))] = 8.0f;
      return true;
    }
  };
  tree.add(me_ct_writer(me_ct_channels({{"root", SkChannel::XPos}, {"head", SkChannel::YRot}}),
                        {4.0f, 2.0f}));
  auto* child = new FirstChannelOnly;
  child->add_channel("root", SkChannel::XPos);
  child->add_channel("head", SkChannel::YRot);
  auto* blend = blend_over(child, 0.5);
  // Half and full weight are both tried because a full weight copies instead of mixing. Root gives
  // 6 and then 8; head must stay at 2 in both, or an unwritten child value has leaked through.
  for (double w : {0.5, 1.0}) {
    // Without the clear, the second pass would leave two keys at time 0.
    blend->get_curve().clear();
    blend->get_curve().insert(0.0, w);
    tree.evaluate(1.0);
    EXPECT_FLOAT_EQ(*tree.value("root", SkChannel::XPos), 4.0f + float(w) * 4.0f);
    EXPECT_FLOAT_EQ(*tree.value("head", SkChannel::YRot), 2.0f);
  }
}

// A full-weight blend copies between spans of the two buffers fixed at the last remap: a new
// skeleton of another layout moves them with it.
// A full-weight blend copies between spans of the two buffers fixed at the last remap: a new
// skeleton of another layout moves them with it.
TEST_F(MeCtBlendTest, FullWeightValuesFollowTheLayoutOfAReplacedSkeleton) {
  MeCtChannelWriter* writer =
      me_ct_writer(me_ct_channels({{"root", SkChannel::XPos}, {"head", SkChannel::YRot}}),
                   {4.0f, 2.0f});
  blend_over(writer, 1.0);
  // A failed ASSERT leaves just this lambda, not the test around it. The null checks come first
  // because a channel missing from the new layout would otherwise be dereferenced.
  auto expect_written = [this](float x, float heading) {
    const float* root_x = tree.value("root", SkChannel::XPos);
    const float* head_y = tree.value("head", SkChannel::YRot);
    ASSERT_NE(root_x, nullptr);
    ASSERT_NE(head_y, nullptr);
    EXPECT_FLOAT_EQ(*root_x, x);
    EXPECT_FLOAT_EQ(*head_y, heading);
  };
  tree.evaluate(0.0);
  expect_written(4.0f, 2.0f);

  // A neck between spine and head moves the head's floats.
  auto* other = new SkSkeleton;
  // The second argument is the parent's index, so the joints form one chain: root, spine, neck,
  // head. Root XPos and head YRot must exist here as well, since the writer keeps its channel
  // list.
  SkJoint* root = other->add_joint(SkJoint::TypeQuat, -1);
  root->name("root");
  for (int axis = 0; axis < 3; axis++) root->pos()->limits(axis, false);
  root->quat()->active(true);
  SkJoint* spine = other->add_joint(SkJoint::TypeQuat, 0);
  spine->name("spine");
  spine->quat()->active(true);
  SkJoint* neck = other->add_joint(SkJoint::TypeQuat, 1);
  neck->name("neck");
  neck->quat()->active(true);
  SkJoint* head = other->add_joint(SkJoint::TypeEuler, 2);
  head->name("head");
  head->quat()->active(true);
  head->euler()->limits(1, false);
  tree.root->removeSkeleton("test");
  tree.root->addSkeleton("test", other);
  // New values keep floats left over from the first skeleton from passing as a correct copy.
  GmBuffer<float> values(2);
  values[0] = 5.0f;
  values[1] = 7.0f;
  writer->set_data(values);
  tree.evaluate(1.0);
  expect_written(5.0f, 7.0f);
  // A copy that still used the old span could land in the neck's four floats, so they are checked
  // to hold the identity.
  const float* neck_quat = tree.value("neck", SkChannel::Quat);
  ASSERT_NE(neck_quat, nullptr);
  EXPECT_FLOAT_EQ(neck_quat[0], 1.0f);
  EXPECT_FLOAT_EQ(neck_quat[1], 0.0f);
  EXPECT_FLOAT_EQ(neck_quat[2], 0.0f);
  EXPECT_FLOAT_EQ(neck_quat[3], 0.0f);
}

// The child knows head by a local number, while the frame data is asked by the tree's number. The
// mark must be translated on the way up, and spine, which nobody wrote, must stay unmarked.
TEST_F(MeCtBlendTest, MarksReachTheParentChannels) {
  auto* child = me_ct_writer(me_ct_channels({{"head", SkChannel::YRot}}), {1.0f});
  blend_over(child, 1.0);
  tree.evaluate(0.0);
  const int head = tree.root->channels().search("head", SkChannel::YRot);
  const int spine = tree.root->channels().search("spine", SkChannel::Quat);
  EXPECT_TRUE(tree.root->getFrameData().is_channel_updated(head));
  EXPECT_FALSE(tree.root->getFrameData().is_channel_updated(spine));
}

// The first evaluation sets the tree up, then 5 is planted in the buffer; the second must leave it
// alone and report the blend inactive.
TEST_F(MeCtBlendTest, WithoutChildItAnswersFalseAndWritesNothing) {
  auto* blend = blend_over(nullptr, 1.0);
  tree.evaluate(0.0);
  *tree.value("head", SkChannel::YRot) = 5.0f;
  tree.evaluate(0.1);
  EXPECT_FALSE(blend->active());
  EXPECT_EQ(*tree.value("head", SkChannel::YRot), 5.0f);
  EXPECT_EQ(blend->controller_channels().size(), 0);
}

}  // namespace

namespace {

// A parent whose channel list can shrink behind the blend's back, as a context that forgot to
// remap its children would.
class ShrinkingContext : public MeControllerContext {
 public:
  const std::string& context_type() const override { return type; }
  SkChannelArray& channels() override { return list; }
  // Answers from the list as it is now, so a channel number past a shortened list gives -1.
  int buffer_index(int channel) override {
    return channel >= 0 && channel < list.size() ? list.float_position(channel) : -1;
  }
  void child_channels_updated(MeController*) override {}
  MeEvaluationLogger* evaluation_logger() override { return nullptr; }
  std::set<int>& selected_channels() override { return selection; }

  std::string type = "ShrinkingContext";
  SkChannelArray list;
  std::set<int> selection;
};

// Holds three floats, one for each single-float channel the test starts with, and points at the
// context without owning it.
class ShrinkingFrame : public MeFrameData {
 public:
  explicit ShrinkingFrame(ShrinkingContext* c) : _context(c) {}
  MeControllerContext* context() const override { return _context; }
  // Answers the layout it was made with, whatever the context's list holds now.
  int buffer_index(int channel) const override { return channel >= 0 && channel < 3 ? channel : -1; }
  GmBuffer<float>& buffer() override { return values; }
  void channel_updated(int) override {}
  bool is_channel_updated(int) const override { return false; }

  GmBuffer<float> values{3};

 private:
  ShrinkingContext* _context;
};

// The blend maps three channels, then the parent's list drops to one. Channel a still blends to 1
// + 0.5 * (7 - 1) = 4; b and c keep their 1 and give one error each.
TEST(MeCtBlendBoundsTest, ParentChannelsGoneSinceTheMappingAreReportedAndSkipped) {
  MeTestClockScope clock;
  auto* parent = new ShrinkingContext;
  parent->ref();
  parent->list = me_ct_channels(
      {{"a", SkChannel::XPos}, {"b", SkChannel::XPos}, {"c", SkChannel::XPos}});
  auto* blend = new MeCtBlend(me_ct_writer(parent->list, {7.0f, 8.0f, 9.0f}));
  blend->ref();
  blend->get_curve().insert(0.0, 0.5);
  parent->add_controller(blend);
  // The mapping must be made while the list still has three channels; shortening it afterwards
  // without another remap creates the mismatch.
  blend->remap();
  ShrinkingFrame frame(parent);
  frame.values.setall(1.0f);
  parent->list = me_ct_channels({{"a", SkChannel::XPos}});

  AvTestLogCapture log;
  // Standard output is captured and thrown away around the call so that the reports do not clutter
  // the test run; the log capture supplies the lines to check.
  testing::internal::CaptureStdout();
  blend->evaluate(0.0, frame);
  testing::internal::GetCapturedStdout();
  EXPECT_FLOAT_EQ(frame.values[0], 4.0f);
  EXPECT_EQ(frame.values[1], 1.0f);
  EXPECT_EQ(frame.values[2], 1.0f);
  int errors = 0;
  for (const std::string& line : log.lines)
    errors += line == "ERROR: MeCtBlend: parent_index out of bounds.\n";
  EXPECT_EQ(errors, 2);
  EXPECT_EQ(log.lines.front(), std::string(67, '=') + "\n");
  blend->unref();
  parent->unref();
}

}  // namespace
