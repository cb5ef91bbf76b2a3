// Gaze from BML: the element's attributes and key data on the gaze controller, the controller
// found again by handle, fades, and a character turning its eyes and head to a pawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include "../controllers/me_ct_gaze_skeleton.h"
#include "bml/bml_gaze.h"
#include "bml/bml_target.h"
#include "bml/gaze_request.h"
#include "bml_tag_parse.h"
#include "bml_test_fixture.h"
#include "controllers/me_ct_blend.h"
#include "controllers/me_ct_gaze.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/xml_utils.h"
#include "scene/av_pawn.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"

namespace {

// This is 180 / pi, so multiplying turns radians into degrees; dividing by it, as the pawn test
// does, turns 60 degrees into 1.047 radians.
const double kDegrees = 57.29577951308232;

// The length of the cross product and the dot product go to atan2, so neither vector has to be
// normalised and the result, 0 to 180, stays accurate near both ends, where acos loses digits. A
// zero vector gives 0, which reads as a perfect aim.
double degreesBetween(const GmVec& a, const GmVec& b) {
  const double dot = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
  const double cx = double(a.y) * b.z - double(a.z) * b.y;
  const double cy = double(a.z) * b.x - double(a.x) * b.z;
  const double cz = double(a.x) * b.y - double(a.y) * b.x;
  return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), dot) * kDegrees;
}

// Counts lines, not occurrences: a line that holds the text twice adds 1. An empty text is found
// in any line, so callers must leave out empty expectations.
int countLines(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& line : lines) n += line.find(text) != std::string::npos;
  return n;
}

// gus stands on the gaze skeleton (the engine's spine, skull and eye joints, in centimetres,
// facing +z, so his right is -x); the pawn "ball" floats at eye height ahead of him.
class BmlGazeTest : public BmlTest {
 protected:
  // The first frame is at 10.0, the value `now` starts from, so play() carries on without a jump
  // in time. Recording of realized blocks has to be on before send() reads them.
  void SetUp() override {
    BmlTest::SetUp();
    frame(10.0);
    recordRealizedBlocks();
    gus = scene->createCharacter("gus", "");
    AvSkeleton* skeleton = me_ct_gaze_skeleton();
    // The test holds a reference of its own across initCharacter and gives it back afterwards, so
    // the skeleton stays alive for the whole call.
    skeleton->ref();
    ASSERT_EQ(gus->initCharacter(skeleton, nullptr, nullptr, ""), 0);
    skeleton->unref();
    // The parser refuses a gaze for a character without this scheduler, so nearly everything below
    // depends on it.
    ASSERT_NE(gus->getGazeScheduler(), nullptr);
    ball = scene->createPawn("ball");
    ball->setPosition(GmVec(0.0f, 163.0f, 200.0f));
  }

  // The gaze parser's result for the element, as a block of gus would have it.
  // The request is kept until the test ends, and with it its controller.
  std::shared_ptr<BML::GazeRequest> parse(const std::string& xml, AvCharacter* who = nullptr) {
    // Each call takes a fresh id, "p1", then "p2" and so on. A refused element leaves a null entry
    // in `held`, and that null is what the caller gets back. The last callback empties the log, so
    // a test sees the messages of its latest element only.
    held.push_back(parseTagOf(
        own, who ? who : gus, "p" + std::to_string(++_n), xml,
        [this](const xercesc::DOMElement* e, const std::string& id,
               const BML::BehaviorSyncPoints& points, bool required,
               const BML::BmlRequestPtr& block) {
          return BML::parse_bml_gaze(e, id, points, required, block, scene);
        },
        [this] { log->lines.clear(); }));
    return held.back();
  }
  // Gives null both for a null request and for a controller of another type, so one check in the
  // test covers both. The pointer is borrowed: it is good only while a request still holds the
  // controller.
  static MeCtGaze* controllerOf(const std::shared_ptr<BML::GazeRequest>& request) {
    return request ? dynamic_cast<MeCtGaze*>(request->getController()) : nullptr;
  }

  // The block's gaze, realized.
  std::shared_ptr<BML::GazeRequest> send(const std::string& body, const std::string& id) {
    // Cleared first so that index 0 below is the block sent here and not one left by an earlier
    // call.
    realizedBlocks.clear();
    // ASSERT_EQ cannot be used in a function that returns a value; a failure is recorded here and
    // the null return lets the caller stop.
    EXPECT_EQ(run(request("gus", id, "<act><bml>" + body + "</bml></act>")), 0);
    if (realizedBlocks.empty() || realizedBlocks[0].empty()) return nullptr;
    // Only the first behavior of the block is returned, so the gaze has to come first in the body.
    // Another kind of behavior there gives null.
    return std::dynamic_pointer_cast<BML::GazeRequest>(realizedBlocks[0][0]);
  }
  void play(double seconds) {
    // Whole frames at 30 per second, rounded to the nearest: 1.0 gives 30 frames, and 0.25 gives
    // 7.5, hence 8 frames or about 0.27 s. A test that stops partway through a fade must allow for
    // that.
    for (int i = 0; i < int(std::lround(seconds * 30.0)); ++i) {
      // The clock is a member, so consecutive calls continue one timeline.
      now += 1.0 / 30.0;
      frame(now);
    }
  }
  GmVec jointPosition(const std::string& name) {
    AvSkeleton* skeleton = gus->getSkeleton();
    // Global matrices are derived from the joints' local state, so they are refreshed before the
    // read; otherwise the position could date from before the last frame.
    skeleton->update_global_matrices();
    // The name must belong to a joint of gus's skeleton, since the search result is used without a
    // null check.
    return skeleton->search_joint(name)->gmat().get_translation();
  }
  // Degrees between the joint's line of sight (its +z axis) and the direction to the point.
  double angleTo(const std::string& name, const GmVec& point) {
    return angleFrom(name, jointPosition(name), point);
  }
  // The same, seen from another place (the head aims so that the eyes look straight out).
  double angleFrom(const std::string& name, const GmVec& origin, const GmVec& point) {
    AvSkeleton* skeleton = gus->getSkeleton();
    skeleton->update_global_matrices();
    const GmMat& m = skeleton->search_joint(name)->gmat();
    // Elements 8 to 10 hold the joint's z axis in world space. Its length does not matter to
    // degreesBetween().
    return degreesBetween(GmVec(m.e[8], m.e[9], m.e[10]), point - origin);
  }
  GmVec betweenTheEyes() {
    return (jointPosition("eyeball_left") + jointPosition("eyeball_right")) * 0.5f;
  }

  // Used by parse() alone; send() goes through the fixture's run(), and so through scheduling and
  // realization.
  TestProcessor own;
  std::vector<std::shared_ptr<BML::GazeRequest>> held;
  AvCharacter* gus = nullptr;
  AvPawn* ball = nullptr;
  // Must equal the time of the frame made in SetUp().
  double now = 10.0;
  int _n = 0;
};

TEST_F(BmlGazeTest, AttributesSetTheKeysSpeedsAndTiming) {
  // One element and what its controller should hold. Keys are numbered 0 back, 1 chest, 2 neck, 3
  // eyes, and `low` and `high` are the ends of the range, whatever order the tokens come in: "eyes
  // back" gives 0 and 3.
  struct Row {
    std::string attributes;
    int low, high, priorityJoint;
    float headSpeed, eyeSpeed;  // NaN: not checked
    std::string logs;           // empty: nothing about the attribute
  };
  // NaN marks "not checked" because 0 and negative speeds are real expectations here, as in the "0
  // -5" row. It never equals itself, so the checks below use std::isnan.
  const float any = NAN;
  // The number of speed values decides where they go: one sets the head and leaves the eyes at
  // 5000, two set head then eyes, and with three both speeds read here show the third. A fourth
  // value is dropped with a warning, and 1e300 is cut to the largest float.
  const std::vector<Row> rows = {
      {"", 0, 3, MeCtGaze::EyeballLeft, 5000, 5000, ""},
      {"avm:joint-range=\"neck EYES\"", 2, 3, MeCtGaze::EyeballLeft, any, any, ""},
      {"avm:joint-range=\"CHEST\"", 1, 1, MeCtGaze::Spine3, any, any, ""},
      {"avm:joint-range=\"eyes back\"", 0, 3, MeCtGaze::EyeballLeft, any, any, ""},
      {"avm:joint-range=\"elbow\"", 0, 3, MeCtGaze::EyeballLeft, any, any,
       "Invalid joint range token \"elbow\"."},
      {"avm:joint-range=\" \t \"", 0, 3, MeCtGaze::EyeballLeft, any, any,
       "ERROR: No valid tokens in <gaze ../> behavior attribute avm:joint-range"},
      {"avm:joint-range=\"NECK EYES\" avm:priority-joint=\"back\"", 2, 3, MeCtGaze::Spine4, any,
       any, "Invalid priority key attribute\"back\"."},
      {"avm:joint-range=\"back neck\" avm:priority-joint=\"chest\"", 0, 2, MeCtGaze::Spine3, any,
       any, ""},
      {"avm:joint-range=\"back\" avm:priority-joint=\"eyes\"", 0, 0, MeCtGaze::Spine1, any, any,
       "Invalid priority key attribute\"eyes\"."},
      {"avm:joint-speed=\"100 200 300\"", 0, 3, MeCtGaze::EyeballLeft, 300, 300, ""},
      {"avm:joint-speed=\"100 200\"", 0, 3, MeCtGaze::EyeballLeft, 100, 200, ""},
      {"avm:joint-speed=\"150\"", 0, 3, MeCtGaze::EyeballLeft, 150, 5000, ""},
      {"avm:joint-speed=\"1 2 3 4\"", 0, 3, MeCtGaze::EyeballLeft, 3, 3,
       "WARNING: expecting 1, 2, or 3 values"},
      // Kept as given: the controller holds a joint whose speed is 0 or less.
      {"avm:joint-speed=\"0 -5\"", 0, 3, MeCtGaze::EyeballLeft, 0, -5, ""},
      {"avm:joint-speed=\"1e300\"", 0, 3, MeCtGaze::EyeballLeft, 3.4028235e38f, 5000, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attributes);
    auto request = parse("<gaze target=\"ball\" " + row.attributes + "/>");
    MeCtGaze* gaze = controllerOf(request);
    // Stops the test on null, because the lines after it dereference the controller.
    ASSERT_NE(gaze, nullptr);
    EXPECT_EQ(gaze->key_low(), row.low);
    EXPECT_EQ(gaze->key_high(), row.high);
    EXPECT_EQ(gaze->priority_joint(), row.priorityJoint);
    EXPECT_FALSE(gaze->time_hint_enabled());
    if (!std::isnan(row.headSpeed)) {
      EXPECT_FLOAT_EQ(gaze->head_speed(), row.headSpeed);
    }
    if (!std::isnan(row.eyeSpeed)) {
      EXPECT_FLOAT_EQ(gaze->joint(MeCtGaze::EyeballLeft).speed, row.eyeSpeed);
    }
    if (!row.logs.empty()) {
      // Exactly one line, so a message logged twice fails too. A row without a text is not checked
      // for silence.
      EXPECT_EQ(countLines(log->lines, row.logs), 1);
    }
    EXPECT_TRUE(request->persistent);
    EXPECT_EQ(request->getTrackScheduler(), gus->getGazeScheduler());
    float x = 0, y = 0, z = 0;
    // The target is the pawn's own joint and not a copy of its position. The coordinates only fill
    // the out parameters here; they matter when the target is a bare point.
    EXPECT_EQ(gaze->get_target_joint(x, y, z), ball->getSkeleton()->search_joint("world_offset"));
  }
}

TEST_F(BmlGazeTest, TimeHintSmoothingFadesAndCharacterSpeeds) {
  // The time hint wins over the speed: the speed is reported and dropped, so the head speed must
  // not become 100.
  auto hinted = parse("<gaze target=\"ball\" avm:time-hint=\"0.5\" avm:joint-speed=\"100\"/>");
  ASSERT_NE(controllerOf(hinted), nullptr);
  EXPECT_TRUE(logged("WARNING: speed not supported with time-hint attribute set"));
  EXPECT_TRUE(logged("XML-ERR: att:'avm:joint-speed'"));
  EXPECT_TRUE(controllerOf(hinted)->time_hint_enabled());
  EXPECT_FLOAT_EQ(controllerOf(hinted)->time_hint(), 0.5f);
  EXPECT_NE(controllerOf(hinted)->head_speed(), 100.0f);

  // Three values serve four keys: back and chest share the first, the neck takes the second and
  // the eyes the third.
  auto smooth = parse("<gaze target=\"ball\" avm:speed-smoothing=\"0.1 0.2 0.3\"/>");
  EXPECT_FLOAT_EQ(controllerOf(smooth)->key(0).smoothing, 0.1f);
  EXPECT_FLOAT_EQ(controllerOf(smooth)->key(1).smoothing, 0.1f);
  EXPECT_FLOAT_EQ(controllerOf(smooth)->key(2).smoothing, 0.2f);
  EXPECT_FLOAT_EQ(controllerOf(smooth)->key(3).smoothing, 0.3f);
  // A list of the wrong length is dropped whole: keys 0 and 2 show neither 0.1 nor 0.2.
  auto twoValues = parse("<gaze target=\"ball\" avm:speed-smoothing=\"0.1 0.2\"/>");
  EXPECT_TRUE(logged("WARNING: expecting 3 smooth values"));
  EXPECT_FLOAT_EQ(controllerOf(twoValues)->key(0).smoothing, 0.6f);
  EXPECT_FLOAT_EQ(controllerOf(twoValues)->key(2).smoothing, 0.5f);

  // Direction 1 is a fade in. 0 stands for both a fade out and no fade, so only the interval tells
  // those two apart.
  struct Fade {
    std::string attributes;
    float interval;
    int direction;
    bool warns;
  };
  // Two positive fades cancel each other with a warning. Values of 0 or less do not count as
  // given, so the last row ends without a fade and without a warning.
  for (const Fade& f : std::vector<Fade>{{"avm:fade-in=\"1\" avm:fade-out=\"1\"", 0, 0, true},
                                         {"avm:fade-out=\"0.5\"", 0.5f, 0, false},
                                         {"avm:fade-in=\"2\"", 2.0f, 1, false},
                                         {"avm:fade-in=\"0\" avm:fade-out=\"-1\"", 0, 0, false}}) {
    SCOPED_TRACE(f.attributes);
    auto request = parse("<gaze target=\"ball\" " + f.attributes + "/>");
    ASSERT_NE(request, nullptr);
    EXPECT_FLOAT_EQ(request->fadeInterval, f.interval);
    EXPECT_EQ(request->fadeDirection, f.direction);
    // Compares both ways, so an unexpected warning fails as well. This works because parse()
    // empties the log for each element; otherwise the first row's warning would still be there for
    // the others.
    EXPECT_EQ(logged("WARNING: fade in and out cannot be both valid"), f.warns);
  }

  // The character's own speeds replace the process defaults; an attribute that is no number
  // reads as 0.
  gus->createDoubleAttribute("gaze.speedNeck", 250.0);
  gus->createStringAttribute("gaze.speedEyes", "fast");
  // This local hides the fixture's processor of the same name; parse() still uses the member.
  auto own = parse("<gaze target=\"ball\"/>");
  EXPECT_FLOAT_EQ(controllerOf(own)->head_speed(), 250.0f);
  EXPECT_FLOAT_EQ(controllerOf(own)->joint(MeCtGaze::EyeballLeft).speed, 0.0f);
}

TEST_F(BmlGazeTest, DirectionsOffsetTheGaze) {
  // Expected rotations come from a fresh controller given plain numbers, so the test covers how
  // attributes become direction, angle and roll, not the polar arithmetic. The rotation is
  // returned by value and outlives the local controller.
  auto offsetOf = [](float direction, float angle, float roll) {
    MeCtGaze reference;
    reference.set_offset_polar(direction, angle, roll);
    return reference.offset_rotation();
  };
  struct Row {
    std::string attributes;
    float direction, angle, roll;
    std::string logs;
  };
  // A missing angle means 30 and a bare POLAR means direction 0. An unrecognized name still gives
  // an offset, at direction 0 with the default angle.
  const std::vector<Row> rows = {
      {"direction=\"POLAR 60\" angle=\"10\"", 60, 10, 0, ""},
      {"direction=\"POLAR\"", 0, 30, 0, ""},
      {"direction=\"DOWNLEFT\" avm:roll=\"5\"", 225, 30, 5, ""},
      {"direction=\"right\"", 0, 30, 0, "WARNING: direction 'right' not recognized"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attributes);
    // The request holds the controller: it must outlive the checks.
    const auto request = parse("<gaze target=\"ball\" " + row.attributes + "/>");
    MeCtGaze* gaze = controllerOf(request);
    ASSERT_NE(gaze, nullptr);
    const qarn::quat_t expected = offsetOf(row.direction, row.angle, row.roll);
    const qarn::quat_t& got = gaze->offset_rotation();
    // Compared component by component, so the sign must match too, although q and -q are the same
    // rotation.
    EXPECT_NEAR(got.w, expected.w, 1e-6);
    EXPECT_NEAR(got.x, expected.x, 1e-6);
    EXPECT_NEAR(got.y, expected.y, 1e-6);
    EXPECT_NEAR(got.z, expected.z, 1e-6);
    if (!row.logs.empty()) {
      EXPECT_TRUE(logged(row.logs));
    }
  }
  // Without a direction the offset is left alone.
  const qarn::quat_t none = controllerOf(parse("<gaze target=\"ball\" angle=\"10\"/>"))
                                ->offset_rotation();
  // A unit quaternion with w = 1 is no rotation, so the angle of 10 had no effect by itself.
  EXPECT_NEAR(none.w, 1.0, 1e-9);
}

TEST_F(BmlGazeTest, KeyElementsAndDescriptionsSetBiasesBlendsAndLimits) {
  // Biases spread from the back to the eyes; the eyes do not roll when they are the high key.
  const auto spreadRequest =
      parse("<gaze target=\"ball\"><avm:back pitch=\"10\" roll=\"2\"/>"
            "<avm:eyes pitch=\"40\" roll=\"5\" heading=\"-8\" blend=\"0.5\" pitch-max=\"20\"/>"
            "</gaze>");
  MeCtGaze* spread = controllerOf(spreadRequest);
  ASSERT_NE(spread, nullptr);
  // Linear steps from key 0 to key 3: (40 - 10) / 3 = 10 for each key, which gives the chest 20
  // and the neck 30 though neither has an element.
  const double pitches[] = {10, 20, 30, 40};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(spread->key(k).bias_pitch, pitches[k], 1e-5) << k;
  EXPECT_NEAR(spread->key(3).bias_roll, 0.0, 1e-9);
  EXPECT_NEAR(spread->key(0).bias_roll, 2.0, 1e-5);
  EXPECT_NEAR(spread->key(3).bias_heading, -8.0, 1e-5);
  EXPECT_FLOAT_EQ(spread->key(3).blend_weight, 0.5f);
  // Only the limit named in the element changes; the eyes' other limits and those of the back keep
  // their values.
  EXPECT_FLOAT_EQ(spread->key(3).limits[MeCtGazeKey::PitchUp], 20.0f);
  EXPECT_FLOAT_EQ(spread->key(3).limits[MeCtGazeKey::PitchDown], 35.0f);
  EXPECT_FLOAT_EQ(spread->key(3).limits[MeCtGazeKey::Heading], 40.0f);
  EXPECT_FLOAT_EQ(spread->key(0).limits[MeCtGazeKey::PitchUp], -15.0f);
  EXPECT_FLOAT_EQ(spread->key(0).limits[MeCtGazeKey::Roll], 10.0f);

  // Without interpolation each key with data keeps its own bias; the rest keep theirs.
  const auto separateRequest =
      parse("<gaze target=\"ball\"><avm:back pitch=\"10\" interpolate-bias=\"false\"/>"
            "<avm:chest pitch=\"4\"/><avm:eyes pitch=\"40\" interpolate-bias=\"no\"/></gaze>");
  MeCtGaze* separate = controllerOf(separateRequest);
  ASSERT_NE(separate, nullptr);
  EXPECT_NEAR(separate->key(0).bias_pitch, 10.0, 1e-5);
  EXPECT_NEAR(separate->key(1).bias_pitch, 4.0, 1e-5);
  // The neck has no element and gets no share from its neighbours: with interpolation it would lie
  // between the chest and the eyes.
  EXPECT_NEAR(separate->key(2).bias_pitch, 0.0, 1e-5);
  EXPECT_NEAR(separate->key(3).bias_pitch, 40.0, 1e-5);

  // The description of the highest level counts; its keys override the direct ones.
  const auto describedRequest = parse(
      "<gaze target=\"ball\" avm:joint-range=\"NECK\"><avm:neck pitch=\"1\" heading=\"7\"/>"
      "<description type=\"vnq.avm\" level=\"1\"><neck pitch=\"11\"/></description>"
      "<description type=\"VNQ.AVM\" level=\"2\"><neck pitch=\"22\"/><elbow/></description>"
      "<description type=\"VNQ.AVM\" level=\"high\"><neck pitch=\"33\"/></description>"
      "<description type=\"other\" level=\"9\"><neck pitch=\"44\"/></description>"
      "<avm:elbow/><chin/></gaze>");
  MeCtGaze* described = controllerOf(describedRequest);
  ASSERT_NE(described, nullptr);
  // Level 2 beats level 1, and the type matches in either case. "high" is not a number and "other"
  // is not the right type, so neither 33 nor 44 is used, even though 9 is the largest level.
  EXPECT_NEAR(described->key(2).bias_pitch, 22.0, 1e-5);
  // Overriding works attribute by attribute: the description gives only a pitch, so the heading of
  // the direct element stays.
  EXPECT_NEAR(described->key(2).bias_heading, 7.0, 1e-5);
  EXPECT_TRUE(logged("WARNING: Invalid level number \"high\" in gaze description."));
  EXPECT_TRUE(logged("Gaze description \"neck\" overwriting existing KeyData."));
  EXPECT_TRUE(logged("WARNING: Unrecognized <elbow ../> element inside \"qel:avm\" typed gaze "
                     "description level.  Ignoring element."));
  EXPECT_TRUE(logged("WARNING: Unrecognized <avm:elbow ../> element inside gaze behavior."));
  EXPECT_TRUE(logged("WARNING: Unrecognized <chin ../> inside element gaze behavior."));
}

TEST_F(BmlGazeTest, WithoutSchedulerOrTargetNoBehaviour) {
  // Never given a skeleton through initCharacter(), so it has no gaze scheduler.
  AvCharacter* bare = scene->createCharacter("bare", "");
  EXPECT_EQ(parse("<gaze target=\"ball\"/>", bare), nullptr);
  EXPECT_TRUE(logged("Character bare does not have a gaze scheduler, so cannot use gaze."));

  struct Row {
    std::string xml;
    std::string logs;
  };
  // A handle that names no controller yet is treated like a missing target. Once the controller
  // exists, a handle without a target is enough, as the fade-out in the next test shows.
  for (const Row& row : std::vector<Row>{
           {"<gaze/>", "WARNING: BML::parse_bml_gaze(): <gaze> BML tag missing target= attribute."},
           {"<gaze target=\"nobody\"/>", "Gaze: Unknown target \"nobody\""},
           {"<gaze avm:handle=\"none yet\"/>", "missing target= attribute."},
       }) {
    SCOPED_TRACE(row.xml);
    EXPECT_EQ(parse(row.xml), nullptr);
    EXPECT_TRUE(logged(row.logs));
  }
  // A point alone is enough.
  const auto pointRequest = parse("<gaze avm:target-pos=\"10 20 30\"/>");
  MeCtGaze* atPoint = controllerOf(pointRequest);
  ASSERT_NE(atPoint, nullptr);
  float x = 0, y = 0, z = 0;
  // A null joint means the coordinates are the target itself, not an offset from a joint.
  EXPECT_EQ(atPoint->get_target_joint(x, y, z), nullptr);
  EXPECT_FLOAT_EQ(x, 10.0f);
  EXPECT_FLOAT_EQ(z, 30.0f);
}

TEST_F(BmlGazeTest, TurnsEyesAndHeadToAPawnOnTheRightAndFadesOutByHandle) {
  // 60 degrees to gus's right, level with his eyes, 2 m away.
  const GmVec eyes = jointPosition("eyeball_left");
  const GmVec target = eyes + GmVec(-200.0f * std::sin(60.0f / float(kDegrees)), 0.0f,
                                    200.0f * std::cos(60.0f / float(kDegrees)));
  ball->setPosition(target);
  // Makes sure the eyes start well off the target; without it the checks below 2 degrees could
  // pass with no turn at all.
  EXPECT_GT(angleTo("eyeball_left", target), 50.0);

  // The neck has priority: the head turns all the way, the eyes need not take a share.
  auto gaze = send(
      "<gaze id=\"g\" avm:handle=\"look\" target=\"ball\" avm:priority-joint=\"NECK\"/>", "m1");
  ASSERT_NE(gaze, nullptr);
  MeCtGaze* controller = controllerOf(gaze);
  play(1.0);
  EXPECT_LT(angleTo("eyeball_left", target), 2.0);
  EXPECT_LT(angleFrom("skullbase", betweenTheEyes(), target), 2.0);
  // A further second shows that the gaze stays on the target and does not just sweep past it.
  play(1.0);
  EXPECT_LT(angleTo("eyeball_left", target), 2.0);
  EXPECT_LT(angleFrom("skullbase", betweenTheEyes(), target), 2.0);
  // The behavior is reported complete while its gaze goes on; the track is still there to be found
  // below.
  EXPECT_TRUE(sent("vrAgentBML gus m1 end complete persistent"));
  MeCtScheduler2::TrackPtr track = gus->getGazeScheduler()->track_for_anim_ctrl(controller);
  ASSERT_NE(track, nullptr);

  // The same handle: one controller, retargeted, still on one track.
  AvPawn* other = scene->createPawn("other");
  // Straight ahead of the eyes' first position, so they have to come back about 60 degrees for the
  // check to pass.
  other->setPosition(eyes + GmVec(0.0f, 0.0f, 200.0f));
  // A range sent with a known handle is refused with a warning, while the new target is taken.
  auto again = send("<gaze avm:handle=\"look\" target=\"other\" avm:joint-range=\"NECK\"/>", "m2");
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(logged("WARNING: BML::parse_bml_gaze(..): Gaze joints cannot be reassigned."));
  EXPECT_EQ(again->getController(), controller);
  play(1.0);
  EXPECT_LT(angleTo("eyeball_left", other->getPosition()), 2.0);
  // Tracks are counted because a second request for the same controller could otherwise leave it
  // on the scheduler twice.
  int tracks = 0;
  for (const MeCtScheduler2::TrackPtr& t : gus->getGazeScheduler()->tracks())
    tracks += t->animation_ct() == controller;
  EXPECT_EQ(tracks, 1);

  // A fade-out by handle takes the gaze's weight to 0 in half a second.
  EXPECT_FLOAT_EQ(controller->fade_weight(), 1.0f);
  // No target is needed: the handle alone finds the controller, and only its weight changes.
  auto fade = send("<gaze avm:handle=\"look\" avm:fade-out=\"0.5\"/>", "m3");
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->getController(), controller);
  // 8 frames, about 0.27 s, which is inside the half second, so the weight must lie strictly
  // between 0 and 1.
  play(0.25);
  EXPECT_GT(controller->fade_weight(), 0.0f);
  EXPECT_LT(controller->fade_weight(), 1.0f);
  // Together with the 8 frames before, this passes 0.6 s, beyond the end of the fade.
  play(0.35);
  EXPECT_FLOAT_EQ(controller->fade_weight(), 0.0f);
}

TEST_F(BmlGazeTest, RealSkeletonTurnsItsHeadToAPawn) {
  const std::string path = "/usr/share/assimp/models/BVH/01_01.bvh";
  // Skipped rather than failed where the motion file is not installed.
  if (!std::ifstream(path)) GTEST_SKIP() << path << " is absent (Debian's assimp-testmodels)";
  AvAssetManager* assets = scene->getAssetManager();
  ASSERT_EQ(assets->load_skeletons("/usr/share/assimp/models/BVH", 1.0), 0);
  AvSkeleton* skeleton = assets->createSkeleton("01_01.bvh");
  ASSERT_NE(skeleton, nullptr);
  AvJointMap map;
  // The file has its own joint names. The map must be guessed and applied before the character is
  // set up, or the search for "skullbase" below finds nothing.
  ASSERT_TRUE(map.guessMapping(skeleton, false));
  map.applySkeleton(skeleton);
  AvCharacter* mocap = scene->createCharacter("mocap", "");
  ASSERT_EQ(mocap->initCharacter(skeleton, nullptr, nullptr, ""), 0);
  // Read back from the character, because its skeleton is the one the gaze turns and the one the
  // angles must be measured on.
  skeleton = mocap->getSkeleton();
  ASSERT_NE(skeleton->search_joint("skullbase"), nullptr);
  skeleton->update_global_matrices();
  const GmVec head = skeleton->search_joint("skullbase")->gmat().get_translation();
  // Equal steps along x and z at head height put the ball 45 degrees to the side of the +z axis.
  const GmVec ahead = GmVec(head.x + 100.0f, head.y, head.z + 100.0f);
  ball->setPosition(ahead);
  realizedBlocks.clear();
  ASSERT_EQ(run(request("mocap", "r1",
                        "<act><bml><gaze target=\"ball\" avm:joint-range=\"NECK\"/></bml></act>")),
            0);
  // Refreshes the matrices on each call, so the same lambda serves before and after the frames.
  // The ball stays fixed; the head's position is read anew.
  auto angle = [&]() {
    skeleton->update_global_matrices();
    const GmMat& m = skeleton->search_joint("skullbase")->gmat();
    return degreesBetween(GmVec(m.e[8], m.e[9], m.e[10]), ahead - m.get_translation());
  };
  const double before = angle();
  play(1.5);
  // Asks for a clear gain, not an exact aim: from 45 degrees, anything below 35 passes.
  EXPECT_LT(angle(), before - 10.0);
}

}  // namespace
