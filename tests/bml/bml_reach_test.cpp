// Reach and grab from BML: what the elements write into the body reach and hand controllers,
// controllers found again by handle, targets, and an arm reaching for a pawn frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include "../synthesis/reach_test_support.h"
#include "bml/bml_reach.h"
#include "bml/bml_target.h"
#include "bml/bml_xml_constants.h"
#include "bml/controller_request.h"
#include "bml_tag_parse.h"
#include "bml_test_fixture.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/xml_utils.h"
#include "scene/av_pawn.h"
#include "scene/me_ct_example_body_reach.h"
#include "scene/me_ct_hand.h"
#include "synthesis/me_ct_reach_engine.h"
#include "synthesis/reach_context.h"

namespace {

// bob, a standing body about 150 tall with two arms and their reach engines, at the origin
// facing +z (his right is -x); the pawn "cup" stands within reach of his right hand.
class BmlReachTest : public BmlTest {
 protected:
  // A fatal assertion here keeps the test body from running, so the tests can rely on bob having
  // reach engines. They have to exist before any element is parsed, since a character without them
  // gets no reach request at all. The cup's negative x puts it on bob's right.
  void SetUp() override {
    BmlTest::SetUp();
    frame(10.0);
    // Without the recording, realizedBlocks would stay empty and send() would have nothing to
    // return.
    recordRealizedBlocks();
    bob = scene->createCharacter("bob", "");
    ASSERT_EQ(bob->initCharacter(reachTestSkeleton(), nullptr, nullptr, ""), 0);
    ASSERT_FALSE(bob->getReachEngines().empty());
    cup = scene->createPawn("cup");
    cup->setPosition(GmVec(-40.0f, 110.0f, 35.0f));
  }

  using Parser = std::shared_ptr<BML::MeControllerRequest> (*)(
      const xercesc::DOMElement*, const std::string&, const BML::BehaviorSyncPoints&, bool,
      const std::shared_ptr<BML::BmlRequest>&, AvScene*);
  // Calls one tag parser directly, without sending a block. The counter gives each call its own
  // id, "p1", "p2" and so on, and bob stands in when no other character is given. The result is
  // null when the parser refuses the element.
  std::shared_ptr<BML::MeControllerRequest> parse(Parser parser, const std::string& xml,
                                                  AvCharacter* who = nullptr) {
    return parseTagOf(
        own, who ? who : bob, "p" + std::to_string(++_n), xml,
        [this, parser](const xercesc::DOMElement* e, const std::string& id,
                       const BML::BehaviorSyncPoints& points, bool required,
                       const BML::BmlRequestPtr& block) {
          // Parser is a plain function pointer, so the scene it needs as its last argument is
          // supplied here.
          return parser(e, id, points, required, block, scene);
        },
        [this] { log->lines.clear(); });
  }
  // The controller of the request, which the test keeps.
  template <class Controller>
  Controller* keep(const std::shared_ptr<BML::MeControllerRequest>& request,
                   MeCtScheduler2* scheduler) {
    // The caller gets a raw pointer, so the request is held until the fixture goes away. A null
    // request is stored too, and the caller then gets null, which some tests expect.
    held.push_back(request);
    if (!request) return nullptr;
    EXPECT_TRUE(request->persistent);
    EXPECT_EQ(request->getTrackScheduler(), scheduler);
    // A controller of another kind also comes back as null, so one null check in the test covers
    // both cases.
    return dynamic_cast<Controller*>(request->getController());
  }
  MeCtExampleBodyReach* reach(const std::string& xml) {
    return keep<MeCtExampleBodyReach>(parse(&BML::parse_bml_bodyreach, xml),
                                      bob->getReachScheduler());
  }
  MeCtHand* grab(const std::string& xml) {
    return keep<MeCtHand>(parse(&BML::parse_bml_grab, xml), bob->getGrabScheduler());
  }
  // Takes the whole path through act and bml, unlike parse(), so the controller is really
  // scheduled and can be found again by its handle. Only the first behaviour of the first realized
  // block is returned. It is null when nothing was realized or when that behaviour is no
  // controller request.
  std::shared_ptr<BML::MeControllerRequest> send(const std::string& body, const std::string& id) {
    // Cleared first, so that index 0 is this block and not one sent earlier in the test.
    realizedBlocks.clear();
    EXPECT_EQ(run(request("bob", id, "<act><bml>" + body + "</bml></act>")), 0);
    if (realizedBlocks.empty() || realizedBlocks[0].empty()) return nullptr;
    return std::dynamic_pointer_cast<BML::MeControllerRequest>(realizedBlocks[0][0]);
  }
  GmVec wrist() {
    SkSkeleton* skeleton = bob->skeleton();
    // The joint's global matrix is derived from the current pose and has to be brought up to date
    // before it is read.
    skeleton->update_global_matrices();
    return skeleton->search_joint("r_wrist")->gmat().get_translation();
  }

  TestProcessor own;
  AvCharacter* bob = nullptr;
  AvPawn* cup = nullptr;
  // Declared after the processor and therefore destroyed before it.
  std::vector<std::shared_ptr<BML::MeControllerRequest>> held;
  int _n = 0;
};

TEST_F(BmlReachTest, AttributesSetTheReachController) {
  struct Row {
    std::string attributes;
    int reachType;
    int handAction;  // -1: the engine's, as it was
    bool footIK, useLocomotion;
    float velocity, grabVelocity;
  };
  // Names match in any letter case: "Right" gives 0 and "TOUCH" gives 1. Unknown words change
  // nothing, so "throw" keeps the hand action. Foot IK is on unless the text is "false" in some
  // letter case, which is why "no" leaves it on. A grab speed of 0 counts as not given and leaves
  // -1.
  const std::vector<Row> rows = {
      {"", -1, -1, true, false, -1, -1},
      {"avm:reach-type=\"leftjump\"", 3, -1, true, false, -1, -1},
      {"avm:reach-type=\"Right\" avm:action=\"TOUCH\"", 0, 1, true, false, -1, -1},
      {"avm:reach-type=\"none\" avm:action=\"point-at\"", -1, 3, true, false, -1, -1},
      {"avm:action=\"throw\"", -1, -1, true, false, -1, -1},
      {"avm:foot-ik=\"FALSE\"", -1, -1, false, false, -1, -1},
      {"avm:foot-ik=\"no\"", -1, -1, true, false, -1, -1},
      {"avm:use-locomotion=\"True\"", -1, -1, true, true, -1, -1},
      {"avm:reach-velocity=\"40\" avm:grab-speed=\"70\"", -1, -1, true, false, 40, 70},
      {"avm:grab-speed=\"0\"", -1, -1, true, false, -1, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attributes);
    // Hand actions are kept by the character's engines, from one controller to the next.
    const int actionBefore = bob->getReachEngine(MeCtReachEngine::Right)->getHandActionKind();
    MeCtExampleBodyReach* controller = reach("<avm:reach target=\"cup\" " + row.attributes + "/>");
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->getDefaultReachType(), row.reachType);
    // The rows build on each other because they share bob. After "TOUCH" the engines hold 1 and
    // after "point-at" they hold 3, so the "throw" row and those below it expect 3 rather than a
    // fixed default.
    EXPECT_EQ(controller->getHandActionKind(), row.handAction < 0 ? actionBefore : row.handAction);
    EXPECT_EQ(controller->getFootIK(), row.footIK);
    EXPECT_EQ(controller->getUseLocomotion(), row.useLocomotion);
    EXPECT_FLOAT_EQ(controller->getReachVelocity(), row.velocity);
    EXPECT_FLOAT_EQ(controller->getGrabVelocity(), row.grabVelocity);
  }

  MeCtExampleBodyReach* finishing =
      reach("<avm:reach target=\"cup\" avm:reach-finish=\"true\" avm:reach-duration=\"2.5\"/>");
  EXPECT_TRUE(finishing->getEndRequest());
  EXPECT_FLOAT_EQ(finishing->getAutoReturnDuration(), 2.5f);

  // The character's own setting is the default; one that is no bool reads as true.
  bob->setBoolAttribute("reach.useLocomotion", true);
  // The attribute decides only when the element is silent; a value written in the element wins, as
  // the next check shows with "false".
  EXPECT_TRUE(reach("<avm:reach target=\"cup\"/>")->getUseLocomotion());
  EXPECT_FALSE(reach("<avm:reach target=\"cup\" avm:use-locomotion=\"false\"/>")
                   ->getUseLocomotion());
  AvCharacter* other = scene->createCharacter("ann", "");
  ASSERT_EQ(other->initCharacter(reachTestSkeleton(), nullptr, nullptr, ""), 0);
  // The attribute is removed first so that it can be created anew as a string; "maybe" then takes
  // the path for a value that is no bool.
  other->removeAttribute("reach.useLocomotion");
  other->createStringAttribute("reach.useLocomotion", "maybe");
  auto request = parse(&BML::parse_bml_bodyreach, "<avm:reach target=\"cup\"/>", other);
  ASSERT_NE(request, nullptr);
  EXPECT_TRUE(dynamic_cast<MeCtExampleBodyReach*>(request->getController())->getUseLocomotion());
}

TEST_F(BmlReachTest, TargetsPawnsJointsPointsAndThePutDownPlace) {
  // The goals are references into the controllers' contexts. They stay valid because keep() holds
  // each request for the rest of the test.
  ReachGoal& pawnGoal = reach("<avm:reach target=\"cup\"/>")->getCurrentContext()->goal;
  EXPECT_TRUE(pawnGoal.usePawn);
  EXPECT_EQ(pawnGoal.targetPawnName, "cup");

  // No pawn is called "cup:world_offset": the cup's joint of that name.
  ReachGoal& jointGoal =
      reach("<avm:reach target=\"cup:world_offset\"/>")->getCurrentContext()->goal;
  EXPECT_TRUE(jointGoal.useJoint);
  EXPECT_EQ(jointGoal.targetJoint, cup->getSkeleton()->search_joint("world_offset"));
  // A joint goal leaves the pawn name empty, so the goal names one target and not two.
  EXPECT_TRUE(jointGoal.targetPawnName.empty());

  ReachGoal& pointGoal =
      reach("<avm:reach avm:target-pos=\"1 2 3\"/>")->getCurrentContext()->goal;
  // A point is the case where neither flag is set; the target transform then carries the position.
  EXPECT_FALSE(pointGoal.usePawn || pointGoal.useJoint);
  EXPECT_EQ(pointGoal.targetTransform.translation, GmVec(1, 2, 3));

  // Put down 0.2 heights in front at 0.6 heights; the world offset's own height is not added.
  bob->setPosition(GmVec(10.0f, 5.0f, 20.0f));
  const float h = bob->getHeight();
  // With a height near zero the offsets below would vanish and the checks would prove little.
  ASSERT_GT(h, 100.0f);
  // No target is given, so the place comes from the action alone. For a height of 150 it would be
  // x 10, y 0.6 * 150 = 90 and z 20 + 0.2 * 150 = 50. Adding bob's own y of 5 would give 95 and
  // fail.
  MeCtExampleBodyReach* putDown = reach("<avm:reach avm:action=\"put-down\"/>");
  const GmVec place = putDown->getCurrentContext()->goal.targetTransform.translation;
  EXPECT_NEAR(place.x, 10.0f, 1e-3);
  EXPECT_NEAR(place.y, 0.6f * h, 1e-3);
  EXPECT_NEAR(place.z, 20.0f + 0.2f * h, 1e-3);

  // A target that resolves to nothing leaves the reach without one.
  ReachGoal& none = reach("<avm:reach target=\"nobody\"/>")->getCurrentContext()->goal;
  // An unknown target is not a parse failure: a request with a controller still comes back, and
  // only the goal stays unset.
  EXPECT_TRUE(logged("Gaze: Unknown target \"nobody\""));
  EXPECT_FALSE(none.usePawn || none.useJoint);
}

TEST_F(BmlReachTest, TheSameHandleReusesTheController) {
  // Velocity, foot IK and action all differ from their defaults here, so the second element can
  // show which of them are reset and which survive.
  auto first = send("<avm:reach avm:handle=\"r\" target=\"cup\" avm:reach-velocity=\"30\" "
                    "avm:foot-ik=\"false\" avm:action=\"touch\"/>",
                    "m1");
  ASSERT_NE(first, nullptr);
  auto* controller = dynamic_cast<MeCtExampleBodyReach*>(first->getController());
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->handle(), "r");
  EXPECT_FALSE(controller->getFootIK());
  // A frame passes so that the first reach is playing when the second block looks for its handle.
  frame(10.1);

  auto second = send("<avm:reach avm:handle=\"r\" avm:target-pos=\"0 100 40\"/>", "m2");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->getController(), controller);
  // The second element mentions neither velocity nor foot IK, so both return to their defaults of
  // -1 and true instead of keeping 30 and false. The touch action stays, because it is kept by the
  // engines and no new action was given.
  EXPECT_FLOAT_EQ(controller->getReachVelocity(), -1.0f);
  EXPECT_TRUE(controller->getFootIK());
  EXPECT_EQ(controller->getHandActionKind(), 1);
  int tracks = 0;
  // Each track playing this controller adds one. A count of 2 would mean that the second block
  // scheduled the reused controller again beside its first track.
  for (const MeCtScheduler2::TrackPtr& t : bob->getReachScheduler()->tracks())
    tracks += t->animation_ct() == controller;
  EXPECT_EQ(tracks, 1);

  // A handle that finds nothing only logs; a new controller is made.
  MeCtExampleBodyReach* fresh = reach("<avm:reach avm:handle=\"gone\" target=\"cup\"/>");
  EXPECT_TRUE(logged("Handle : gone, controller not found."));
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, controller);

  // This character never goes through initCharacter and so has no reach engines; the parser logs
  // that and returns null instead of a request.
  AvCharacter* armless = scene->createCharacter("armless", "");
  EXPECT_EQ(parse(&BML::parse_bml_bodyreach, "<avm:reach target=\"cup\"/>", armless), nullptr);
  EXPECT_TRUE(logged("Character : armless, no reach engine initialized."));
}

TEST_F(BmlReachTest, AReachBringsTheWristTowardThePawn) {
  double time = 10.0;
  // Measured before the block is sent, as the reference for the final check.
  const double before = (wrist() - cup->getPosition()).len();
  ASSERT_NE(send("<avm:reach target=\"cup\" avm:reach-type=\"right\"/>", "m1"), nullptr);
  double last = before;
  int closer = 0;
  // 45 frames at 30 per second make 1.5 seconds of reaching.
  for (int i = 0; i < 45; ++i) {
    time += 1.0 / 30.0;
    frame(time);
    const double distance = (wrist() - cup->getPosition()).len();
    // Counts the frames with real progress; a change of 1e-4 or less is taken as standing still.
    closer += distance < last - 1e-4;
    // The wrist may rest but not move away by more than 1e-3 in a frame, which leaves room for
    // rounding once it has arrived.
    EXPECT_LE(distance, last + 1e-3) << "frame " << i;
    last = distance;
  }
  // More than 20 frames must bring the wrist closer, so a hand that jumps to the cup in one frame
  // fails although its final distance is right.
  EXPECT_GT(closer, 20);
  EXPECT_LT(last, before * 0.5);
}

TEST_F(BmlReachTest, GrabShapesTheHand) {
  MeCtHand* hand = grab("<avm:grab avm:wrist=\"r_wrist\" target=\"cup\" avm:grab-state=\"REACH\" "
                        "avm:grab-speed=\"80\"/>");
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(hand->grab_state(), MeCtHand::GrabReach);
  EXPECT_EQ(hand->grab_target(), "cup");
  EXPECT_FLOAT_EQ(hand->finger_speed(), 80.0f);

  // Both fades: the fade-out wins.
  MeCtHand* both = grab("<avm:grab avm:wrist=\"r_wrist\" avm:fade-in=\"0.5\" avm:fade-out=\"0.5\"/>");
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->fadeMode(), FadingControl::FadeOut);
  // With no fade-out in the element the fade-in takes effect. The state word "hold" selects
  // GrabReturn.
  MeCtHand* fadingIn = grab("<avm:grab avm:wrist=\"r_wrist\" avm:fade-in=\"0.5\" "
                            "avm:grab-state=\"hold\"/>");
  EXPECT_EQ(fadingIn->fadeMode(), FadingControl::FadeIn);
  EXPECT_EQ(fadingIn->grab_state(), MeCtHand::GrabReturn);

  struct Row {
    std::string xml;
    std::string logs;  // empty: nothing logged
  };
  // Without a joint to work on there is no hand controller. An unknown handle therefore ends in
  // null here, since no wrist is named to build a new one from, whereas a reach with an unknown
  // handle still gets a new controller. Only the failed handle is logged.
  for (const Row& row : std::vector<Row>{
           {"<avm:grab avm:handle=\"h\" target=\"cup\"/>", "Handle : h, controller not found."},
           {"<avm:grab target=\"cup\"/>", ""},
           {"<avm:grab avm:wrist=\"no_such_joint\"/>", ""},
       }) {
    SCOPED_TRACE(row.xml);
    EXPECT_EQ(grab(row.xml), nullptr);
    if (row.logs.empty())
      EXPECT_TRUE(log->lines.empty());
    else
      EXPECT_TRUE(logged(row.logs));
  }

  // Found again by handle once it plays; the pawn is attached at the hand's joint and let go.
  auto first = send("<avm:grab avm:handle=\"right hand\" avm:wrist=\"r_wrist\"/>", "g1");
  ASSERT_NE(first, nullptr);
  auto* played = dynamic_cast<MeCtHand*>(first->getController());
  // No wrist is named, so the element can only work through the handle. The same controller must
  // come back, now with the pawn attached and its state changed.
  auto attach = send("<avm:grab avm:handle=\"right hand\" avm:attach-pawn=\"cup\" "
                     "avm:source-joint=\"r_middle1\" avm:grab-state=\"finish\"/>",
                     "g2");
  ASSERT_NE(attach, nullptr);
  EXPECT_EQ(attach->getController(), played);
  EXPECT_EQ(played->attached_pawn(), "cup");
  EXPECT_EQ(played->grab_state(), MeCtHand::GrabFinish);
  auto release = send("<avm:grab avm:handle=\"right hand\" avm:release-pawn=\"TRUE\"/>", "g3");
  ASSERT_NE(release, nullptr);
  EXPECT_TRUE(played->attached_pawn().empty());
}

// The target forms every tag shares.
TEST_F(BmlReachTest, TargetsNameCharactersPawnsAndTheirJoints) {
  // The colon is part of this pawn's name. It must be found under the full name before the text is
  // split into an object and a joint.
  AvPawn* colon = scene->createPawn("shelf:top");
  struct Row {
    std::string target;
    SkJoint* joint;
    std::string logs;
  };
  SkSkeleton* body = bob->skeleton();
  // An unknown joint falls back to the root for a character, silently, but is refused with a
  // warning for a pawn. The text is split at white space: one word names an object, three are
  // taken as a point and refused, and two or none are an invalid count.
  const std::vector<Row> rows = {
      // bob has no eyes: his root.
      {"bob", body->search_joint("world_offset"), ""},
      {"bob:r_wrist", body->search_joint("r_wrist"), ""},
      {"bob:tail", body->search_joint("world_offset"), ""},
      {"cup", cup->getSkeleton()->search_joint("world_offset"), ""},
      {"  cup\t", cup->getSkeleton()->search_joint("world_offset"), ""},
      {"cup:handle", nullptr,
       "WARNING: BML::parse_target(): Gaze: Target \"cup\" does not have joint \"handle\". "
       "Behavior ignored."},
      {"shelf:top", colon->getSkeleton()->search_joint("world_offset"), ""},
      {"nobody", nullptr,
       "WARNING: BML::parse_target(): Gaze: Unknown target \"nobody\". (TODO: Query DVX.) "
       "Behavior ignored."},
      {"nobody:head", nullptr, "Gaze: Unknown object id \"nobody\". (TODO: Query DVX.)"},
      {"1, 2, 3", nullptr,
       "WARNING: BML::parse_target(): Unimplented <gaze target=\"x, y, z\" ... />.  Behavior "
       "ignored."},
      {"cup bob", nullptr, "WARNING: BML::parse_target(): Invalid token count in <gaze target="},
      {"", nullptr, "Invalid token count in <gaze target=\"x, y, z\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    log->lines.clear();
    EXPECT_EQ(BML::parse_target(BML::TAG_GAZE, BML::toXmlString(row.target).c_str()), row.joint);
    // An empty text demands a silent log, so a lookup that succeeds but still warns fails the row.
    if (row.logs.empty())
      EXPECT_TRUE(log->lines.empty());
    else
      EXPECT_TRUE(logged(row.logs));
  }
  // Two words are no error here: the cup, named first, is returned, while parse_target refuses the
  // same text.
  EXPECT_EQ(BML::parse_target_pawn(BML::toXmlString("cup bob").c_str()), cup);
  EXPECT_EQ(BML::parse_target_pawn(BML::toXmlString("nobody").c_str()), nullptr);
}

}  // namespace
