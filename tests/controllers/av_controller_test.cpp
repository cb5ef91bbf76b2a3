/*
 * Checks a plain controller and its joint helpers against a channel layout the tests build by
 * hand. The fixture attaches one controller to a context whose buffer grows as channels are added,
 * with new floats starting at -1 so that an untouched one can be recognised. Joint tests add their
 * channels first, then pass the context's own frame to the setters and getters and compare the
 * buffer, the caller's quaternion and vector, and the captured log. The other tests need no
 * layout: they cover defaults, copying, type names, the enable flag as seen through a tree root,
 * and the shared name strings.
 */
#include "controllers/av_controller.h"

#include <gtest/gtest.h>

#include "controllers/me_controller_tree_root_impl.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_test_support.h"
#include "gm/av_test_log_capture.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"

namespace {

// A context whose channel layout the test writes by hand, so that a joint's position channels
// need not be neighbours.
class LayoutContext : public MeControllerContext {
 public:
  const std::string& context_type() const override { return type; }
  SkChannelArray& channels() override { return list; }
  int buffer_index(int i) override { return frame.buffer_index(i); }
  void child_channels_updated(MeController*) override {}
  MeEvaluationLogger* evaluation_logger() override { return nullptr; }
  std::set<int>& selected_channels() override { return selection; }

  struct Frame : MeFrameData {
    MeControllerContext* context() const override { return owner; }
    int buffer_index(int i) const override {
      // An index outside the list, including the -1 of a failed search, answers -1 instead of
      // reading past the offsets.
      return i >= 0 && i < int(offsets.size()) ? offsets[size_t(i)] : -1;
    }
    GmBuffer<float>& buffer() override { return values; }
    void channel_updated(int) override {}
    bool is_channel_updated(int) const override { return false; }
    MeControllerContext* owner = nullptr;
    std::vector<int> offsets;
    GmBuffer<float> values;
  };

  // Channels in order, each followed by its floats in the buffer.
  void add(const std::string& joint, SkChannel::Type t) {
    list.add(joint, t);
    // The offset is the buffer size before this channel's floats are appended, so it must be taken
    // before the resize. ZPos, Quat, XPos added in that order land at 0, 1 and 5, because the Quat
    // takes four floats.
    frame.offsets.push_back(frame.values.size());
    frame.values.size(frame.values.size() + SkChannel::size(t));
    // Only the new floats are filled, so values already set in earlier channels survive a later
    // add.
    for (int k = frame.offsets.back(); k < frame.values.size(); k++) frame.values[k] = -1.0f;
  }

  std::string type = "Layout";
  SkChannelArray list;
  std::set<int> selection;
  Frame frame;
};

class AvControllerJointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This reference is never given back, so the count stays above zero while the context lives as
    // a fixture member.
    context.ref();
    context.frame.owner = &context;
    context.add_controller(&controller);
  }
  float at(const std::string& joint, SkChannel::Type t, int k = 0) {
    // Works just for channels the test has added, since the search result indexes the offsets
    // unchecked. k selects a float inside the channel, 0 to 3 for a Quat.
    return context.frame.values[context.frame.offsets[size_t(context.list.search(joint, t))] + k];
  }
  LayoutContext context;
  AvController controller;
};

}  // namespace

TEST(AvControllerTest, PlainControllerDefaults) {
  AvController c;
  EXPECT_EQ(c.getType(), "AvController");
  EXPECT_EQ(c.getType(), MeTypeNames::AvController());
  EXPECT_EQ(c.getDuration(), 0.0);
  EXPECT_TRUE(c.controller_channels().empty());
  GmBuffer<float> dummy;
  LayoutContext::Frame frame;
  // The frame has no owner and no floats, and evaluation must still succeed.
  EXPECT_TRUE(c.controller_evaluate(0.0, frame));

  AvController copy(c);
  EXPECT_EQ(copy.getType(), "");
  // The copy takes the next instance number, so no other controller may be constructed between c
  // and copy. The type name is not carried over, while the enable attribute is still present.
  EXPECT_EQ(copy.instance_id(), c.instance_id() + 1);
  EXPECT_NE(copy.getAttribute("enable"), nullptr);
}

// A type name given from a temporary text stays each controller's own: renaming one changes
// neither another of the same name nor a controller made afterwards.
TEST(AvControllerTest, TypeNamesOutliveTheTextsTheyWereGivenFrom) {
  struct Named : AvController {
    void rename(const std::string& name) { set_type_name(name); }
  };
  Named a, b;
  a.rename(std::string("scr") + "ipted");
  b.rename(std::string("scripted"));
  EXPECT_EQ(a.getType(), "scripted");
  // Forty characters do not fit the in-object storage of the common std::string implementations,
  // so the text lives on the heap and a pointer kept into this temporary would dangle.
  a.rename(std::string(40, 'x'));
  EXPECT_EQ(a.getType(), std::string(40, 'x'));
  EXPECT_EQ(b.getType(), "scripted");
  b.rename("");
  EXPECT_EQ(b.getType(), "");
  EXPECT_EQ(AvController().getType(), "AvController");
}

TEST(AvControllerTest, IgnoreAndDebugFlags) {
  MeTestClockScope clock;
  auto* root = new MeControllerTreeRootImpl;
  root->ref();
  auto* c = new MeTestController("c");
  root->addController(c, MeControllerTreeRoot::kAppend);
  // Ignoring is the inverse of the enable attribute: setting one flips the other, and the root
  // then skips the controller, leaving its counter at 0.
  c->setIgnore(true);
  EXPECT_TRUE(c->isIgnore());
  EXPECT_FALSE(c->getBoolAttribute("enable"));
  root->evaluate(0.0);
  EXPECT_EQ(c->evaluations, 0);
  c->setIgnore(false);
  EXPECT_TRUE(c->getBoolAttribute("enable"));
  // The time is 0.0 again, so this also shows that a repeated time does not suppress the
  // evaluation.
  root->evaluate(0.0);
  EXPECT_EQ(c->evaluations, 1);

  c->setDebug(true);
  EXPECT_TRUE(c->isDebug());
  EXPECT_TRUE(c->capturing_buffer_changes());
  // The test holds the one reference it took on the root. It handed c over when adding it and does
  // not release it separately, so c is not read after this.
  root->unref();
}

TEST_F(AvControllerJointTest, PositionAxesAreFoundByTheirOwnChannels) {
  // ZPos ahead of XPos and a Quat between: the axes are not three neighbouring floats.
  context.add("hip", SkChannel::ZPos);
  context.add("hip", SkChannel::Quat);
  context.add("hip", SkChannel::XPos);
  context.add("hip", SkChannel::YPos);
  AvTestLogCapture log;
  controller.setJointChannelPos("hip", context.frame, GmVec(1, 2, 3));
  EXPECT_EQ(at("hip", SkChannel::XPos), 1.0f);
  EXPECT_EQ(at("hip", SkChannel::YPos), 2.0f);
  EXPECT_EQ(at("hip", SkChannel::ZPos), 3.0f);
  for (int k = 0; k < 4; k++) EXPECT_EQ(at("hip", SkChannel::Quat, k), -1.0f);
  ASSERT_EQ(log.lines.size(), 1u);
  // XPos was added third, which makes it channel 2, and it starts at float 5 after one ZPos float
  // and four Quat floats. One line is logged although three axes are written.
  EXPECT_EQ(log.lines[0], "AvController : posChannelID = 2, posBufferID = 5\n");

  GmQuat q(0.5f, 0.5f, 0.5f, 0.5f);
  GmVec p(0, 0, 0);
  // The constructor takes w first, so this is w = 0, x = 1. It differs from the halves q starts
  // with, so the getter must really overwrite q.
  controller.setJointChannelQuat("hip", context.frame, GmQuat(0, 1, 0, 0));
  controller.getJointChannelValues("hip", context.frame, q, p);
  EXPECT_EQ(p, GmVec(1, 2, 3));
  EXPECT_EQ(q.x, 1.0f);
  EXPECT_EQ(q.w, 0.0f);
}

TEST_F(AvControllerJointTest, MissingChannelsLeaveValuesAlone) {
  context.add("neck", SkChannel::Quat);
  context.add("hand", SkChannel::XPos);  // no YPos or ZPos
  context.add("other", SkChannel::YPos);
  GmQuat q(1, 0, 0, 0);
  GmVec p(7, 8, 9);
  // The neck's Quat was added first and fills floats 0 to 3 in the order w, x, y, z.
  context.frame.values[0] = 0.0f;
  context.frame.values[1] = 1.0f;
  context.frame.values[2] = 0.0f;
  context.frame.values[3] = 0.0f;
  controller.getJointChannelValues("neck", context.frame, q, p);
  EXPECT_EQ(q.x, 1.0f);
  EXPECT_EQ(p, GmVec(7, 8, 9));  // rotation only

  // The hand's XPos is float 4 and the other joint's YPos is float 5. Writing a position as three
  // consecutive floats would therefore spill 5 into a foreign joint.
  controller.setJointChannelPos("hand", context.frame, GmVec(4, 5, 6));
  EXPECT_EQ(at("hand", SkChannel::XPos), 4.0f);
  EXPECT_EQ(at("other", SkChannel::YPos), -1.0f);  // not the float after hand's XPos
  controller.getJointChannelValues("hand", context.frame, q, p);
  // The x comes from the channel just written, while y and z keep what the caller had in p.
  EXPECT_EQ(p, GmVec(4, 8, 9));

  AvTestLogCapture log;
  controller.setJointChannelPos("nobody", context.frame, GmVec(1, 1, 1));
  controller.setJointChannelQuat("nobody", context.frame, GmQuat(0, 0, 1, 0));
  // Two calls give one line: the position setter logs its failed lookup as -1 and -1, the rotation
  // setter stays silent.
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "AvController : posChannelID = -1, posBufferID = -1\n"}));
}

TEST(MeTypeNamesTest, ContextAndSpecialNames) {
  // The rows keep addresses, so each accessor must return a reference to a string that outlives
  // the table.
  const std::vector<std::pair<const std::string*, const char*>> rows = {
      {&MeTypeNames::MeCtUnaryContext(), "MeCtUnary::Context"},
      {&MeTypeNames::MeCtInterpolatorContext(), "MeCtInterpolator::Context"},
      {&MeTypeNames::DataReceiver(), "DataReceiver"},
      {&MeTypeNames::EyeballLeft(), "eyeball_left"},
      {&MeTypeNames::PseudoIdle(), "PseudoIdle"},
  };
  for (const auto& row : rows) EXPECT_EQ(*row.first, row.second);
}
