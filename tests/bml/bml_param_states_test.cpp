// Parameters written to a character's parameter channels, and parameterized-animation states
// scheduled or reweighted from a block.
#include <gtest/gtest.h>

#include "bml/controller_request.h"
#include "bml/event_request.h"
#include "bml_test_fixture.h"
#include "controllers/me_ct_channel_writer.h"
#include "skeleton/av_asset_manager.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/me_ct_param_animation.h"
#include "synthesis/pa_blend.h"

namespace {

// Reads single elements for a character and looks at the realized request or at the state queue of
// anna, without steering or message checks.
class BmlParamStatesTest : public BmlTest {
 protected:
  void SetUp() override {
    BmlTest::SetUp();
    frame(10.0);
    recordRealizedBlocks();
  }
  // Reads a block with just this element and returns its behaviour. The result is null when the
  // block was refused, when it realized more than one behaviour, or when the behaviour is of
  // another type than asked for; the command itself returns 0 in these cases.
  template <class Request>
  std::shared_ptr<Request> only(const std::string& element, const std::string& character = "anna") {
    log->lines.clear();
    // Blocks realized earlier would spoil the count of one checked below.
    realizedBlocks.clear();
    EXPECT_EQ(run(request(character, "b" + std::to_string(blocks++),
                          "<act><bml>" + element + "</bml></act>")),
              0);
    if (realizedBlocks.size() != 1 || realizedBlocks[0].size() != 1) return nullptr;
    return std::dynamic_pointer_cast<Request>(realizedBlocks[0][0]);
  }
  MeCtParamAnimation* states() { return anna->getParamAnimationController(); }
  int blocks = 0;
};

// A param element becomes a channel writer on the character's own parameter scheduler. Channels
// are named after the character, the position of the parameter and the position of the value, both
// counted from 1.
TEST_F(BmlParamStatesTest, AParameterWritesItsCharactersChannels) {
  // The order matters: aa becomes parameter 1 with two channels and bb parameter 2 with one. The
  // only channel of bb is therefore anna_2_1 and the second of aa is anna_1_2.
  for (const char* line : {"char anna param aa 2", "char anna param bb 1"})
    ASSERT_EQ(run(line), 0) << line;
  // Blanks around the number are ignored.
  auto second = only<BML::MeControllerRequest>("<param name=\"bb\" value=\" 7 \"/>");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->getTrackScheduler(), anna->getParamScheduler());
  EXPECT_FALSE(second->persistent);
  auto* writer = dynamic_cast<MeCtChannelWriter*>(second->getController());
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(writer->controller_channels().size(), 1);
  EXPECT_EQ(writer->controller_channels().name(0), "anna_2_1");
  EXPECT_EQ(writer->get_data()[0], 7.0f);
  // The element gives no timing, so this is the default blend-in.
  EXPECT_FLOAT_EQ(float(writer->in_time()), 0.5f);

  auto first = only<BML::MeControllerRequest>("<param name=\"aa\" value=\"1 2\"/>");
  ASSERT_NE(first, nullptr);
  auto* both = dynamic_cast<MeCtChannelWriter*>(first->getController());
  ASSERT_EQ(both->controller_channels().size(), 2);
  EXPECT_EQ(both->controller_channels().name(1), "anna_1_2");

  struct Refused {
    const char* element;
    const char* says;
  };
  // Since aa has two channels, one value is too few and three are too many. Neither is padded or
  // cut: the behaviour is refused, as it is for an unknown name.
  for (const Refused& r :
       {Refused{"<param name=\"aa\" value=\"1\"/>", "Size is smaller than required"},
        Refused{"<param name=\"aa\" value=\"1 2 3\"/>", "Size is larger than required"},
        Refused{"<param name=\"zz\" value=\"1\"/>", "WARNING: Cannot find the parameter name!"}}) {
    SCOPED_TRACE(r.element);
    EXPECT_EQ(only<BML::MeControllerRequest>(r.element), nullptr);
    EXPECT_TRUE(logged(r.says));
  }

  // A name with an underscore is the character's own, not cut at the underscore.
  addCharacter("robo_1");
  ASSERT_EQ(run("char robo_1 param cc 1"), 0);
  auto robot = only<BML::MeControllerRequest>("<param name=\"cc\" value=\"3\"/>", "robo_1");
  ASSERT_NE(robot, nullptr);
  // Character robo_1, parameter 1, channel 1. A name cut at its first underscore would give
  // another channel.
  EXPECT_EQ(dynamic_cast<MeCtChannelWriter*>(robot->getController())->controller_channels().name(0),
            "robo_1_1_1");
}

// States enter the queue as soon as their element is read, so the queue is checked without running
// a frame.
TEST_F(BmlParamStatesTest, StatesAreScheduledWithTheirOptionsWhileTheBlockIsRead) {
  ASSERT_NE(states(), nullptr);
  for (const char* motion : {"pm0", "pm1"})
    scene->getAssetManager()->addMotionDefinition(motion, 2.0);
  AvAnimationBlendManager* blends = scene->getBlendManager();
  blends->createBlend0D("single")->addMotion("pm0");
  AvAnimationBlend1D* line = blends->createBlend1D("line");
  // The clips sit at 0 and 1 on the axis, so x = 0.25 gives pm0 the weight 0.75 and leaves 0.25
  // for pm1.
  line->addMotion("pm0", 0.0f);
  line->addMotion("pm1", 1.0f);

  // Returns a copy of the newest entry, so it must be called only when the queue holds one.
  const auto last = [this]() { return states()->getScheduleQueue().back(); };
  // Sets each option away from its default; the mode words are accepted in upper or mixed case.
  ASSERT_NE(only<BML::EventRequest>("<avm:states name=\"single\" offset=\"1.0\" trim=\"0.5\" "
                                    "avm:wrap-mode=\"ONCE\" avm:schedule-mode=\"Now\" "
                                    "avm:blend-mode=\"Additive\" avm:partial-joint=\"spine1\" "
                                    "speed=\"2\" avm:direct-play=\"true\"/>"),
            nullptr);
  ASSERT_FALSE(states()->getScheduleQueue().empty());
  EXPECT_EQ(last().state, blends->getBlend("single"));
  EXPECT_FLOAT_EQ(last().stateTimeOffset, 1.0f);
  EXPECT_FLOAT_EQ(last().stateTrim, 0.5f);
  EXPECT_EQ(last().wrapMode, PABlendData::Once);
  EXPECT_EQ(last().scheduleMode, PABlendData::Now);
  EXPECT_EQ(last().blendMode, PABlendData::Additive);
  EXPECT_EQ(last().partialJoint, "spine1");
  EXPECT_FLOAT_EQ(last().playSpeed, 2.0f);
  EXPECT_TRUE(last().directPlay);

  // Offset and trim only for a single clip; the weights come from the parameters.
  ASSERT_NE(only<BML::EventRequest>("<blend name=\"line\" offset=\"1.0\" x=\"0.25\"/>"), nullptr);
  // This blend has two clips, so the offset of 1.0 is ignored and stays 0. The checks after the
  // weights show the defaults: looped, queued, and "null" for no partial joint.
  EXPECT_EQ(last().state, blends->getBlend("line"));
  EXPECT_FLOAT_EQ(last().stateTimeOffset, 0.0f);
  ASSERT_EQ(last().weights.size(), 2u);
  EXPECT_NEAR(last().weights[0], 0.75, 1e-6);
  EXPECT_EQ(last().wrapMode, PABlendData::Loop);
  EXPECT_EQ(last().scheduleMode, PABlendData::Queued);
  EXPECT_EQ(last().partialJoint, "null");

  // An unknown state is the idle; "update" schedules nothing.
  ASSERT_NE(only<BML::EventRequest>("<blend name=\"nothere\"/>"), nullptr);
  EXPECT_TRUE(logged("parse_bml_states WARNING: Can't find state name nothere, will schedule "
                     "PseudoIdle state under schedule mode"));
  // The idle has no blend behind it and is queued as an entry with a null state.
  EXPECT_EQ(last().state, nullptr);
  const size_t queued = states()->getScheduleQueue().size();
  // This mode reweights instead of adding an entry, so the size must not change.
  ASSERT_NE(only<BML::EventRequest>("<blend name=\"line\" mode=\"update\" x=\"0.5\"/>"), nullptr);
  EXPECT_EQ(states()->getScheduleQueue().size(), queued);

  // Scheduled while reading, though the block is refused afterwards.
  realizedBlocks.clear();
  // The unknown element inside the required group makes the whole block fail, and here the command
  // does report it with -1.
  EXPECT_EQ(run(request("anna", "refused",
                        "<act><bml><required><blend name=\"single\"/><unknown/></required></bml>"
                        "</act>")),
            -1);
  EXPECT_TRUE(realizedBlocks.empty());
  // The entry made while reading is not taken back when the block fails.
  EXPECT_EQ(states()->getScheduleQueue().size(), queued + 1);

  // Without a name there is nothing to fall back on: the behaviour is refused, unlike one with an
  // unknown name, which becomes the idle.
  EXPECT_EQ(only<BML::EventRequest>("<blend/>"), nullptr);
  EXPECT_TRUE(logged("parse_bml_states ERR: expecting a state name."));
}

}  // namespace
