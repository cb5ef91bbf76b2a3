// Animations, action units, quick-draws, saccades, constraints and interrupts: what each tag
// makes of its attributes, and what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "bml/controller_request.h"
#include "bml/event_request.h"
#include "bml/interrupt_behavior.h"
#include "bml/motion_request.h"
#include "bml/viseme_request.h"
#include "bml_test_fixture.h"
#include "controllers/av_face_definition.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_saccade.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/gm_quat.h"
#include "scene/av_character_listener.h"
#include "scene/av_pawn.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "gm/gm_synch_points.h"
#include "synthesis/me_ct_constraint.h"
#include "synthesis/me_ct_motion.h"
#include "synthesis/me_ct_quick_draw.h"

namespace {

// Sends the character anna blocks of a single element and looks at the typed request, the
// controller behind it and the log. The fixture puts the clock at 10 s, loads a 2 s motion called
// wave, and places a pawn named cup as a target. The helper only() clears the log, runs one block
// and casts its behaviour, so a logged() check straight after it speaks of that block alone. The
// last two tests go on to run frames and compare what is played, as joint rotations or as weights
// at a listener, with what the block asked for.
class BmlTagsTest : public BmlTest {
 protected:
  void SetUp() override {
    BmlTest::SetUp();
    frame(10.0);
    recordRealizedBlocks();
    addMotion("wave", {"base", "r_shoulder", "r_elbow", "r_wrist"}, 2.0f);
    AvPawn* cup = scene->createPawn("cup");
    ASSERT_NE(cup, nullptr);
    // Targets are resolved to this joint, so it is added if the pawn was created without one.
    if (!cup->getSkeleton()->search_joint("world_offset")) cup->init_skeleton_offset();
  }
  // A motion of three frames over length seconds, every joint at rest.
  void addMotion(const std::string& name, const std::vector<std::string>& joints, float length) {
    // Handed to the asset manager at the end of the function and not deleted here.
    auto* motion = new AvMotion;
    motion->setName(name);
    SkChannelArray channels;
    for (const std::string& joint : joints) channels.add(joint, SkChannel::Quat);
    // The channel list is completed and its floats counted before the motion is set up from it.
    channels.count_floats();
    motion->init(channels);
    for (int f = 0; f < 3; ++f) {
      // Frames fall at the start, middle and end: a length of 2 gives 0, 1 and 2 s.
      motion->insert_frame(f, 0.5f * length * float(f));
      float* p = motion->posture(f);
      // Each joint takes four floats with w first, so 1, 0, 0, 0 is the identity rotation.
      for (size_t j = 0; j < joints.size(); ++j) {
        p[4 * j] = 1.0f;
        p[4 * j + 1] = p[4 * j + 2] = p[4 * j + 3] = 0.0f;
      }
    }
    // For a length of 2 these are 0, 0.2, 1, 1, 1, 1.8 and 2: the three stroke times coincide, and
    // the values never decrease.
    motion->synch_points().set_all(0.0, 0.1 * length, 0.5 * length, 0.5 * length, 0.5 * length,
                                   0.9 * length, length);
    scene->getAssetManager()->addMotion(motion);
  }
  // The one behaviour of a block of one element, or null; the log is that of this block.
  template <class Request>
  std::shared_ptr<Request> only(const std::string& element) {
    log->lines.clear();
    // The counter gives every block in a test its own id, as several run in the same scene.
    const auto behaviors = behaviorsOf(element, "b" + std::to_string(blocks++));
    if (behaviors.size() != 1) return nullptr;
    // A behaviour of another type also comes back as null, so a null result means either that
    // nothing was made or that it was not the requested type.
    return std::dynamic_pointer_cast<Request>(behaviors[0]);
  }
  int blocks = 0;
};

TEST_F(BmlTagsTest, AnAnimationPlaysItsMotionAtItsSpeed) {
  for (const char* tag : {"animation", "avm:animation"}) {
    SCOPED_TRACE(tag);
    auto motion = only<BML::MotionRequest>(std::string("<") + tag + " name=\"wave\" speed=\"2\"/>");
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->getTrackScheduler(), anna->getMotionScheduler());
    auto* controller = dynamic_cast<MeCtMotion*>(motion->getController());
    ASSERT_NE(controller, nullptr);
    // Twice the speed: the 2 s motion lasts 1 s.
    EXPECT_FLOAT_EQ(controller->time_scale(), 2.0f);
    const BML::BehaviorSpan span = motion->getBehaviorSpan();
    EXPECT_NEAR(span.end - span.start, 1.0, 1e-6);
    // The controller's name joins the request's unique id and the motion's name, so two requests
    // playing the same motion can be told apart.
    EXPECT_EQ(controller->getName(), motion->getUniqueId() + " wave");
    EXPECT_FALSE(motion->persistent);
  }
  auto plain = only<BML::MotionRequest>("<animation name=\"wave\"/>");
  ASSERT_NE(plain, nullptr);
  EXPECT_FLOAT_EQ(dynamic_cast<MeCtMotion*>(plain->getController())->time_scale(), 1.0f);

  // A speed of 0 is refused because the length is divided by it: 2 s at speed 2 lasts 1 s, but at
  // speed 0 it would never end.
  struct Refused {
    const char* element;
    const char* says;
  };
  for (const Refused& r :
       {Refused{"<animation/>", "missing name= attribute; ignoring <animation>."},
        Refused{"<animation name=\"dance\"/>", "name=\"dance\" not loaded; ignoring behavior."},
        Refused{"<animation name=\"wave\" speed=\"0\"/>", "time scale"}}) {
    SCOPED_TRACE(r.element);
    EXPECT_TRUE(behaviorsOf(r.element, "r" + std::to_string(blocks++)).empty());
    EXPECT_TRUE(logged(r.says));
  }
}

TEST_F(BmlTagsTest, AFaceActionUnitNamesItsSide) {
  struct Case {
    const char* attributes;
    const char* viseme;  // null: refused
    const char* says;    // null: nothing logged
  };
  // The side is recognised in any case but copied into the name as it was written, so "left" gives
  // au_12_left and not au_12_LEFT. BOTH adds no suffix.
  const std::vector<Case> cases = {
      {"au=\"12\"", "au_12", nullptr},
      {"au=\"12\" side=\"LEFT\"", "au_12_LEFT", nullptr},
      {"au=\"12\" side=\"left\"", "au_12_left", nullptr},
      {"au=\"12\" side=\"Right\"", "au_12_Right", nullptr},
      {"au=\"12\" side=\"BOTH\"", "au_12", nullptr},
      {"au=\"12\" side=\"UP\"", nullptr,
       "WARNING: BML::parse_bml_face(): Please check the side input (LEFT, RIGHT or BOTH)"},
      {"au=\"-2\"", nullptr, nullptr},
      {"", nullptr, "XML-ERR: att:'au'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    auto face = only<BML::VisemeRequest>(std::string("<face type=\"FACS\" ") + c.attributes + "/>");
    if (c.viseme) {
      ASSERT_NE(face, nullptr);
      EXPECT_EQ(face->getVisemeName(), c.viseme);
    } else {
      EXPECT_EQ(face, nullptr);
    }
    if (c.says) { EXPECT_TRUE(logged(c.says)); }
  }
  // Another type is not an action unit, and not worth a message.
  log->lines.clear();
  EXPECT_TRUE(behaviorsOf("<face type=\"viseme\" au=\"12\"/>", "v").empty());
  // Searches for the word instead of expecting an empty log, because the block may log lines of
  // its own.
  for (const std::string& line : log->lines) EXPECT_EQ(line.find("face"), std::string::npos) << line;

  // With only the unit given, the face shows half weight for 1 s with ramps of a quarter second.
  auto defaults = only<BML::VisemeRequest>("<face type=\"facs\" au=\"1\"/>");
  ASSERT_NE(defaults, nullptr);
  EXPECT_FLOAT_EQ(defaults->getWeight(), 0.5f);
  EXPECT_FLOAT_EQ(defaults->getRampUp(), 0.25f);
  EXPECT_FLOAT_EQ(defaults->getRampDown(), 0.25f);
  EXPECT_DOUBLE_EQ(defaults->getDuration(), 1.0);
  // The ramps add up to 0.3 s, well within the 2 s duration, so they reach the command unchanged.
  auto given = only<BML::VisemeRequest>(
      "<face type=\"facs\" au=\"1\" amount=\"0.9\" avm:rampup=\"0.1\" avm:rampdown=\"0.2\" "
      "avm:duration=\"2\"/>");
  ASSERT_NE(given, nullptr);
  EXPECT_FLOAT_EQ(given->getWeight(), 0.9f);
  EXPECT_FLOAT_EQ(given->getRampUp(), 0.1f);
  EXPECT_FLOAT_EQ(given->getRampDown(), 0.2f);
  EXPECT_DOUBLE_EQ(given->getDuration(), 2.0);
  // Realized as its command at the block's start.
  EXPECT_TRUE(hasActiveCommand("char anna viseme au_1 trap 0.9 2 0.1 0.2 "));
}

TEST_F(BmlTagsTest, AQuickDrawAimsAtItsTarget) {
  addMotion("draw", {"base", "r_shoulder", "r_elbow", "r_wrist"}, 1.0f);
  auto draw = only<BML::MeControllerRequest>(
      "<avm:quickdraw target=\"cup\" anim=\"draw\" track-duration=\"2\" gundraw-duration=\"0.5\" "
      "aim-offset=\"10 20 30\" avm:smooth=\"0.5\"/>");
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->getTrackScheduler(), anna->getMotionScheduler());
  auto* controller = dynamic_cast<MeCtQuickDraw*>(draw->getController());
  ASSERT_NE(controller, nullptr);
  // The pawn's name alone stands for its world_offset joint.
  EXPECT_EQ(controller->target_joint(),
            scene->getPawn("cup")->getSkeleton()->search_joint("world_offset"));
  EXPECT_FLOAT_EQ(controller->hold_time(), 2.0f);
  EXPECT_FLOAT_EQ(controller->draw_time(), 0.5f);
  EXPECT_FLOAT_EQ(controller->aim_smoothing(), 0.5f);
  // The three angles must give a real turn: an identity quaternion has a w of 1 in size. The
  // absolute value is used because a quaternion and its negative are the same rotation.
  EXPECT_GT(std::abs(controller->aim_offset().w), 0.0);
  EXPECT_LT(std::abs(controller->aim_offset().w), 0.999);

  // Two numbers are no aim offset: said, and the aim stays straight.
  auto twoNumbers =
      only<BML::MeControllerRequest>("<avm:quickdraw target=\"cup\" anim=\"draw\" aim-offset=\"10 20\"/>");
  ASSERT_NE(twoNumbers, nullptr);
  EXPECT_TRUE(logged("XML-ERR: att:'aim-offset'"));
  // Exactly 1 means no rotation at all; the two numbers that could be read are not used in part.
  EXPECT_DOUBLE_EQ(
      dynamic_cast<MeCtQuickDraw*>(twoNumbers->getController())->aim_offset().w, 1.0);

  // The target's skeleton stays while the controller aims at it.
  scene->removePawn("cup");
  frames(10.1, 10.5, 0.1);

  // Without anim= a default motion name is used, and since that motion is not loaded here the tag
  // is refused. The next element has a motion but no target and is refused too.
  EXPECT_EQ(only<BML::MeControllerRequest>("<avm:quickdraw target=\"anna\"/>"), nullptr);
  EXPECT_TRUE(logged("BML::parse_bml_quickdraw ERR: unknown motion: \"AdultM_FastDraw001\""));
  EXPECT_EQ(only<BML::MeControllerRequest>("<avm:quickdraw anim=\"draw\"/>"), nullptr);
}

TEST_F(BmlTagsTest, ASaccadeChangesTheControllerWhileItIsRead) {
  // One controller serves the whole test, so each block builds on the settings left by those
  // before it. No frame is needed between a block and its checks, because the values are set
  // during parsing.
  MeCtSaccade* saccade = anna->getSaccadeController();
  ASSERT_NE(saccade, nullptr);
  // Giving a direction by hand turns the statistical model off and fills in the default magnitude
  // and duration.
  ASSERT_NE(only<BML::EventRequest>("<saccade direction=\"90\"/>"), nullptr);
  EXPECT_TRUE(saccade->saccades_enabled());
  EXPECT_FALSE(saccade->use_model());
  EXPECT_FLOAT_EQ(saccade->direction(), 90.0f);
  EXPECT_FLOAT_EQ(saccade->magnitude(), 3.0f);
  EXPECT_FLOAT_EQ(saccade->duration(), 0.03f);

  // Listening is mode 1. The indexed reads below use 1 because the elements there name no mode and
  // so change the current one.
  ASSERT_NE(only<BML::EventRequest>("<saccade mode=\"listen\"/>"), nullptr);
  EXPECT_EQ(saccade->mode(), 1);
  EXPECT_TRUE(saccade->use_model());

  // The eight bins add up to 100: seven of 10 and one of 30.
  ASSERT_NE(only<BML::EventRequest>(
                "<saccade avm:bin0=\"10\" avm:bin45=\"10\" avm:bin90=\"10\" avm:bin135=\"10\" "
                "avm:bin180=\"10\" avm:bin225=\"10\" avm:bin270=\"10\" avm:bin315=\"30\" "
                "avm:mean=\"40\" avm:variant=\"5\" angle-limit=\"12\"/>"),
            nullptr);
  EXPECT_FLOAT_EQ(saccade->percentage_bin(1, 0), 10.0f);
  EXPECT_FLOAT_EQ(saccade->magnitude_limit(1), 12.0f);
  EXPECT_FLOAT_EQ(saccade->interval_mean(1, 0), 40.0f);

  // A zero is no value: the bins stay as they were when one of them is 0.
  ASSERT_NE(only<BML::EventRequest>(
                "<saccade avm:bin0=\"50\" avm:bin45=\"0\" avm:bin90=\"10\" avm:bin135=\"10\" "
                "avm:bin180=\"10\" avm:bin225=\"10\" avm:bin270=\"10\" avm:bin315=\"30\"/>"),
            nullptr);
  // Had the bins been taken, this would read 50.
  EXPECT_FLOAT_EQ(saccade->percentage_bin(1, 0), 10.0f);

  // Refused, though the controller was switched on while reading.
  saccade->set_saccades_enabled(false);
  EXPECT_EQ(only<BML::EventRequest>("<saccade finish=\"yes\"/>"), nullptr);
  EXPECT_TRUE(logged("BML::parse_bml_saccade ERR: this tag not recognized"));
  // It was switched off just above, so only the reading of the refused tag can have switched it
  // on.
  EXPECT_TRUE(saccade->saccades_enabled());
  EXPECT_EQ(only<BML::EventRequest>("<saccade mode=\"sleep\"/>"), nullptr);
  EXPECT_TRUE(logged("BML::parse_bml_saccade ERR: this mode not recognized"));
  // The word is accepted in capitals, and it turns the saccades off.
  ASSERT_NE(only<BML::EventRequest>("<saccade finish=\"TRUE\"/>"), nullptr);
  EXPECT_FALSE(saccade->saccades_enabled());
}

TEST_F(BmlTagsTest, AConstraintPinsAnEffectorAndItsHandleFindsItAgain) {
  // The handle is not known yet, but with a target that is no error: a new controller is made and
  // given the handle. The ROT type puts the pair in the rotation list.
  auto first = only<BML::MeControllerRequest>(
      "<avm:constraint avm:handle=\"pin\" target=\"cup\" effector=\"r_wrist\" "
      "avm:effector-root=\"r_shoulder\" avm:constraint-type=\"ROT\" rot-y=\"90\"/>");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->persistent);
  EXPECT_EQ(first->getTrackScheduler(), anna->getConstraintScheduler());
  auto* constraint = dynamic_cast<MeCtConstraint*>(first->getController());
  ASSERT_NE(constraint, nullptr);
  EXPECT_EQ(constraint->handle(), "pin");
  EXPECT_EQ(constraint->rotationConstraints().size(), 1u);
  EXPECT_TRUE(constraint->positionConstraints().empty());
  // The track outlives its block, so that the handle finds the controller again.
  frames(10.1, 11.0, 0.1);
  // The next block depends on this lookup succeeding.
  ASSERT_NE(anna->ct_tree_root()->findControllerByHandle("pin"), nullptr);

  auto second = only<BML::MeControllerRequest>(
      "<avm:constraint avm:handle=\"pin\" target=\"anna:l_wrist\" effector=\"r_wrist\" x=\"0.1\"/>");
  ASSERT_NE(second, nullptr);
  // The same controller is returned, not a second one of that name. This element names no type, so
  // its pair is a position constraint, and its target is a joint of a character written as
  // name:joint.
  EXPECT_EQ(second->getController(), constraint);
  EXPECT_EQ(constraint->positionConstraints().size(), 1u);

  // A target without effector still plays, with no pair.
  auto bare = only<BML::MeControllerRequest>("<avm:constraint target=\"cup\"/>");
  ASSERT_NE(bare, nullptr);
  auto* empty = dynamic_cast<MeCtConstraint*>(bare->getController());
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->rotationConstraints().empty());
  EXPECT_TRUE(empty->positionConstraints().empty());

  EXPECT_EQ(only<BML::MeControllerRequest>("<avm:constraint effector=\"r_wrist\"/>"), nullptr);
  EXPECT_TRUE(logged("XML-ERR: att:'target'"));
  // An unknown handle without a target leaves nothing to build from, so it is refused with a
  // message of its own.
  EXPECT_EQ(only<BML::MeControllerRequest>(
                "<avm:constraint avm:handle=\"nothing\" effector=\"r_wrist\"/>"),
            nullptr);
  EXPECT_TRUE(logged("BML::parse_bml_constraint ERR: Handle: 'nothing': controller not found."));
}

TEST_F(BmlTagsTest, AnInterruptEndsAnotherBlockAtItsStroke) {
  // Ten nods keep this block running past the moment of the interrupt, so it cannot end by itself
  // first.
  EXPECT_EQ(run(request("anna", "m1", "<act><bml><head type=\"nod\" repeats=\"10\"/></bml></act>")),
            0);
  auto interrupt = only<BML::InterruptBehavior>("<avm:interrupt act=\"m1\" stroke=\"1\"/>");
  ASSERT_NE(interrupt, nullptr);
  EXPECT_EQ(interrupt->getMessageId(), "m1");
  EXPECT_TRUE(hasActiveCommand("bp interrupt anna m1 0.5"));
  // The interrupt's block begins at 10 and its stroke is at 1, so the other block must still run
  // at 10.9 and be ended soon after 11.
  frames(10.1, 10.9, 0.1);
  EXPECT_FALSE(sent("vrAgentBML anna m1 end interrupted"));
  frames(11.0, 12.0, 0.1);
  EXPECT_TRUE(sent("vrAgentBML anna m1 end interrupted"));
  // An interrupted block reports its end once, as interrupted, and must not also be reported as
  // complete.
  EXPECT_FALSE(sent("vrAgentBML anna m1 end complete"));

  EXPECT_EQ(only<BML::InterruptBehavior>("<avm:interrupt/>"), nullptr);
  EXPECT_TRUE(logged("WARNING: BodyPlannerImpl::parseBML(): <avm:interrupt> BML tag missing act= "
                     "attribute."));
}

// Real data made by another tool: a packaged BVH capture played at twice its speed.
TEST_F(BmlTagsTest, ARealBvhCapturePlaysAtTwiceItsRateAndEndsAtHalfItsLength) {
  const std::string path = "/usr/share/assimp/models/BVH/01_01.bvh";
  // The capture comes from a system package, so a machine without it skips the test instead of
  // failing.
  if (!std::ifstream(path)) GTEST_SKIP() << path << " is missing (Debian package assimp-testmodels)";
  AvCharacter* actor = characterFromBvh(path, "actor");
  ASSERT_NE(actor, nullptr);
  AvMotion* motion = scene->getMotion("01_01");
  ASSERT_NE(motion, nullptr);
  sender.loopBack = true;
  ASSERT_EQ(run(request("actor", "m1", "<act><bml><animation name=\"01_01\" speed=\"2\"/></bml></act>")),
            0);

  // Away from the blends at either end the motion alone sets every rotation it has.
  int compared = 0;
  // At twice the speed, the clock from 12 to 13 covers the motion from 4 to 6 s, which is 2 * (t -
  // 10).
  for (double t = 12.0; t < 13.0; t += 1.0 / 30.0) {
    frame(t);
    compared += expectRotationsOfMotion(actor, motion, 2.0 * (t - 10.0), std::to_string(t));
  }
  // Guards against a loop that passes because it found nothing to compare: about 30 frames must
  // give more than 100 rotations.
  EXPECT_GT(compared, 100);
  // Half the motion's length after the start at 10. The end must not be reported 0.1 s before this
  // and must be reported 0.05 s after it.
  const double end = 10.0 + 0.5 * double(motion->duration());
  frame(end - 0.1);
  EXPECT_FALSE(sent("vrAgentBML actor m1 end complete"));
  frame(end + 0.05);
  EXPECT_TRUE(sent("vrAgentBML actor m1 end complete"));
}

// An action unit reaches the host as its channel's weight rising and falling.
TEST_F(BmlTagsTest, AnActionUnitRisesAndFallsAtTheHostListener) {
  struct Weights : AvCharacterListener {
    void OnViseme(const std::string& name, const std::string& viseme, float weight,
                  float) override {
      // Keeps only this unit on this character; other visemes reported meanwhile would disturb the
      // curve.
      if (name == "anna" && viseme == "au_12") values.push_back(weight);
    }
    std::vector<float> values;
  } listener;
  AvAssetManager* assets = scene->getAssetManager();
  addMotion("neutral", {"base"}, 1.0f);
  addMotion("smile", {"base"}, 1.0f);
  // The face has to be on the character before the block runs, as it ties unit 12 on both sides to
  // the smile motion.
  AvFaceDefinition* face = scene->createFaceDefinition("smiling");
  face->setFaceNeutral("neutral");
  face->setAU(12, "both", "smile");
  anna->setFaceDefinition(face);
  ASSERT_NE(assets->getMotion("smile"), nullptr);
  scene->setCharacterListener(&listener);
  ASSERT_NE(only<BML::VisemeRequest>("<face type=\"facs\" au=\"12\" amount=\"0.8\"/>"),
            nullptr);
  // The unit lasts its default 1 s from 10, so running to 11.5 includes the time after it has
  // faded.
  frames(10.05, 11.5, 0.05);
  // The listener is a local object, so the scene's pointer to it is cleared once the frames are
  // done.
  scene->setCharacterListener(nullptr);
  ASSERT_FALSE(listener.values.empty());
  const auto peak = std::max_element(listener.values.begin(), listener.values.end());
  EXPECT_NEAR(*peak, 0.8f, 1e-3);
  EXPECT_LT(listener.values.front(), 0.5f);
  EXPECT_LT(listener.values.back(), 0.05f);
  // The peak is neither the first nor the last value, so the weight really rose and then fell.
  EXPECT_NE(peak, listener.values.begin());
  EXPECT_NE(peak + 1, listener.values.end());
}

}  // namespace
