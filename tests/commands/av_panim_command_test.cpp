/*
 * Runs panim command lines through the command manager and checks the return value, the log, and
 * the blend states and schedules that result. A typical test adds motions, builds a state over
 * them with the cycle form, places the motions at parameter values, schedules the state on a
 * character and steps frames until the controller plays it. That order matters: a state can name
 * only motions that exist, and updatestate needs a state that is already playing. Commands return
 * 0 on success and -1 on refusal, but some return 0 and merely log that they did something else.
 */
#include "commands/av_panim_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "av_motion_command_fixture.h"
#include "controllers/me_ct_channel_writer.h"
#include "scene/av_character.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/me_ct_param_animation.h"
#include "synthesis/pa_blend_data.h"
#include "synthesis/pa_time_manager.h"

namespace {

class PanimCommandTest : public AvMotionCommandTest {
 protected:
  AvAnimationBlendManager* blends() { return scene->getBlendManager(); }

  // A character with its standard controllers over the fixture's skeleton (base, arm, hand).
  AvCharacter* character(const std::string& name = "bob") {
    // The skeleton is named after the character, so two characters made here do not share a
    // skeleton name. A failed initCharacter is reported with EXPECT, so the pointer is still
    // returned and the test goes on.
    AvCharacter* c = scene->createCharacter(name, "doctor");
    EXPECT_EQ(c->initCharacter(makeSkeleton(name + "_skeleton"), nullptr, nullptr, "doctor"), 0);
    return c;
  }

  // The character must already exist, because the lookup is dereferenced without a check. The
  // controller itself may be null, which is why a test asserts it before use.
  MeCtParamAnimation* controller(const std::string& name = "bob") {
    return scene->getCharacter(name)->getParamAnimationController();
  }

  int run(const std::string& line) { return manager->execute(line.c_str()); }

  // A state of those motions with their keys [0, length], built by the command itself.
  void cycleState(const std::string& name, const std::vector<std::string>& motions) {
    // The motion count is written before the names, and the final 0 is the number of explicit
    // keys. With walk and run the line becomes "panim state s cycle true 2 walk run 0", which
    // leaves the keys to the command. The ASSERT only leaves this helper, so the calling test
    // carries on after a failure.
    std::string line = "panim state " + name + " cycle true " + std::to_string(motions.size());
    for (const std::string& m : motions) line += " " + m;
    ASSERT_EQ(run(line + " 0"), 0);
  }
};

TEST_F(PanimCommandTest, UnknownAndRetiredOperationsFail) {
  EXPECT_EQ(run("panim enable"), -1);
  EXPECT_TRUE(logged("Command: 'panim enable' has been deprecated."));
  // A missing operation, an unknown one and one in the wrong case all end in the same message:
  // operation names are case-sensitive, so "Schedule" is not "schedule".
  for (const char* line : {"panim", "panim dance", "panim Schedule char bob"}) {
    // Without clearing, the message of the previous line would satisfy the check for this one.
    log->lines.clear();
    EXPECT_EQ(run(line), -1) << line;
    EXPECT_TRUE(logged("rvc_panim_cmd_func ERR: operation not valid.")) << line;
  }
  EXPECT_EQ(run("panim state s shuffle"), -1);
}

TEST_F(PanimCommandTest, TheCycleFormBuildsAStateWithItsKeys) {
  addMotion("walk", 11);  // 1 s
  addMotion("run", 6);    // 0.5 s
  cycleState("s", {"walk", "run"});
  PABlend* s = blends()->getBlend("s");
  // Stops the test here, since the lines below dereference the state.
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->getNumMotions(), 2);
  // There is one key list per motion. With no keys given, each list runs from 0 to that motion's
  // own length, so walk ends at 1.0 and run at 0.5.
  ASSERT_EQ(s->getKeys()[0].size(), 2u);
  EXPECT_EQ(s->getKeys()[0][0], 0.0);
  EXPECT_NEAR(s->getKeys()[0][1], 1.0, 1e-6);
  EXPECT_NEAR(s->getKeys()[1][1], 0.5, 1e-6);

  struct Row {
    const char* keys;
    std::vector<double> expected;
  };
  // Each key is compared with the previous one as already moved, and moved once at most.
  const std::vector<Row> rows = {{"0 0.8 0.2", {0.0, 0.8, 1.2}}, {"0.5 0.2 0.1", {0.5, 1.2, 1.1}}};
  // Walk lasts 1 s, and a key smaller than the one before it is moved on by that length. In "0 0.8
  // 0.2" the 0.2 becomes 1.2. In "0.5 0.2 0.1" the 0.2 becomes 1.2 and the 0.1 becomes 1.1, which
  // is still below 1.2 but is not moved again.
  for (const Row& row : rows) {
    // The first and third characters of the keys give each row its own state name: k00 for the
    // first row and k05 for the second.
    const std::string name = std::string("k") + row.keys[0] + row.keys[2];
    ASSERT_EQ(run("panim state " + name + " cycle true 1 walk 3 " + row.keys), 0) << row.keys;
    const std::vector<double>& keys = blends()->getBlend(name)->getKeys()[0];
    ASSERT_EQ(keys.size(), 3u);
    for (size_t i = 0; i < 3; i++) EXPECT_NEAR(keys[i], row.expected[i], 1e-6) << row.keys;
  }

  // Counted after the rows above have added their states, so that only a state left behind by a
  // refused line can change it. The three lines fail on an unknown motion, a count that is no
  // number and a key that is no number.
  const int before = blends()->getNumBlends();
  EXPECT_EQ(run("panim state t cycle true 2 walk ghost 0"), -1);
  EXPECT_EQ(run("panim state t cycle true two walk run 0"), -1);
  EXPECT_EQ(run("panim state t cycle true 1 walk 2 0 half"), -1);
  EXPECT_EQ(blends()->getNumBlends(), before) << "a refused state is not kept";
}

TEST_F(PanimCommandTest, ParametersAreNumbersOrMeasurements) {
  AvMotion* walk = addMotion("walk", 11);
  addMotion("run", 11);
  cycleState("s", {"walk", "run"});
  // The measurements below name this skeleton before the bar, as in "skel|speed1", so it has to be
  // in the asset manager first.
  scene->getAssetManager()->addSkeleton(makeSkeleton("skel"));
  ASSERT_EQ(run("panim state s parameter 1D 1 walk 1.4"), 0);
  EXPECT_NEAR(blends()->getBlend("s")->getVec("walk").x, 1.4, 1e-6);
  EXPECT_EQ(blends()->getBlend("s")->getType(), 0);

  // The fixture's motion moves base 1 along x per 0.1 s over 1 s: 10 per second in a
  // straight line (with y and z moving 2 and 3 as much).
  const double expected = std::sqrt(1.0 + 4.0 + 9.0) * 10.0;
  // The expected value is sqrt(14) * 10, about 37.417. The last two arguments give the time range,
  // here the whole second that walk lasts.
  EXPECT_NEAR(parseMotionParameters("walk", "skel|speed1", 0.0, 1.0), expected, 1e-3);
  ASSERT_EQ(run("panim state s parameter 1D 1 walk skel|speed1"), 0);
  EXPECT_NEAR(blends()->getBlend("s")->getVec("walk").x, expected, 1e-3);
  EXPECT_EQ(walk->channels().joint(0), nullptr) << "the motion is let go after measuring";

  ASSERT_EQ(run("panim state s parameter 2D 2 walk 1 2 run 3 4"), 0);
  // In 2D each motion takes two values after its name, so "run 3 4" puts 3 in x and 4 in y.
  EXPECT_EQ(blends()->getBlend("s")->getVec("run").y, 4.0f);

  struct Row {
    const char* line;
    const char* message;
  };
  // Each row spoils one part of a parameter line that otherwise has the right form, and the
  // message shows which check refused it.
  const std::vector<Row> rows = {
      {"panim state s parameter 4D 1 walk 1", "none of 1D, 2D and 3D"},
      {"panim state s parameter 1D 1 ghost 1", "has no motion 'ghost'"},
      {"panim state nothing parameter 1D 1 walk 1", "no state named 'nothing'"},
      // Neither a number nor a measurement: no skeleton named, or an unknown one.
      {"panim state s parameter 1D 1 walk skel", "is neither a number nor a measurement"},
      {"panim state s parameter 1D 1 walk nosuchskel|speed1", "skeleton nosuchskel not found!"},
      {"panim state s parameter 1D x walk 1", "is not a count"},
  };
  for (const Row& row : rows) {
    log->lines.clear();
    EXPECT_EQ(run(row.line), -1) << row.line;
    EXPECT_TRUE(logged(row.message)) << row.line;
  }
  // -9999.0 is what the parser returns when it cannot measure. A plain number such as 1.5 also
  // gets it, although the command accepts plain numbers, so the command has to deal with those
  // apart from this function.
  EXPECT_EQ(parseMotionParameters("walk", "1.5", 0.0, 1.0), -9999.0);
  EXPECT_EQ(parseMotionParameters("ghost", "skel|speed2", 0.0, 1.0), -9999.0);
  EXPECT_EQ(run("panim state s parameter 1D 0"), 0) << "no entries";
}

TEST_F(PanimCommandTest, TrianglesAndTetrahedronsJoinTheState) {
  for (const char* m : {"a", "b", "c", "d"}) addMotion(m);
  cycleState("s", {"a", "b", "c", "d"});
  // The count is in triangles, not names: 2 takes six names, read as a b c and then b c d.
  ASSERT_EQ(run("panim state s triangle 2 a b c b c d"), 0);
  EXPECT_EQ(blends()->getBlend("s")->getNumTriangles(), 2);
  ASSERT_EQ(run("panim state s tetrahedron 1 a b c d"), 0);
  EXPECT_EQ(blends()->getBlend("s")->getNumTetrahedrons(), 1);
  // A count of zero is accepted and needs no names, whereas a state that does not exist is refused
  // below.
  EXPECT_EQ(run("panim state s triangle 0"), 0);
  EXPECT_EQ(run("panim state ghost triangle 1 a b c"), -1);
  EXPECT_EQ(run("panim state ghost tetrahedron 1 a b c d"), -1);
}

TEST_F(PanimCommandTest, ScheduleReadsItsKeywordsInOrder) {
  for (const char* m : {"a", "b", "c"}) addMotion(m);
  cycleState("s", {"a", "b", "c"});
  // The parameters have to be set before scheduling, because they decide the default weights.
  // Motion a sits at 0, so a schedule without weights starts at {1, 0, 0}.
  ASSERT_EQ(run("panim state s parameter 1D 3 a 0 b 1 c 2"), 0);
  character();
  MeCtParamAnimation* pa = controller();
  ASSERT_NE(pa, nullptr);
  // Ends right after the joint value, so each row can append its weights. The keywords are read in
  // this fixed order.
  const std::string head = "panim schedule char bob state s loop true playnow true additive false joint null";

  struct Row {
    std::string values;
    std::vector<double> weights;
  };
  // Two weights for three motions are dropped as a whole and not padded, so " 0.2 0.8" gives the
  // same weights as none at all.
  const std::vector<Row> rows = {
      // No values, or too few: the state's weights at parameter 0.
      {"", {1.0, 0.0, 0.0}},
      {" 0.2 0.8", {1.0, 0.0, 0.0}},
      {" 0.2 0.3 0.5", {0.2, 0.3, 0.5}},
  };
  for (const Row& row : rows) {
    // Empties the queue, so the single entry found below comes from this row.
    pa->reset();
    ASSERT_EQ(run(head + row.values), 0) << row.values;
    ASSERT_EQ(pa->getScheduleQueue().size(), 1u);
    const MeCtParamAnimation::ScheduleEntry& entry = pa->getScheduleQueue().front();
    EXPECT_EQ(entry.weights, row.weights) << row.values;
    EXPECT_EQ(entry.partialJoint, "null");
    EXPECT_EQ(entry.scheduleMode, PABlendData::Now);
    EXPECT_EQ(entry.wrapMode, PABlendData::Loop);
    // "additive false" asks for the additive mode.
    EXPECT_EQ(entry.blendMode, PABlendData::Additive);
    EXPECT_TRUE(entry.directPlay);
  }

  // Turns each switch the other way: no loop gives Once, no playnow gives Queued, and "additive
  // true" gives Overwrite.
  pa->reset();
  ASSERT_EQ(run("panim schedule char bob state s loop false playnow false additive true joint null"), 0);
  EXPECT_EQ(pa->getScheduleQueue().front().wrapMode, PABlendData::Once);
  EXPECT_EQ(pa->getScheduleQueue().front().scheduleMode, PABlendData::Queued);
  EXPECT_EQ(pa->getScheduleQueue().front().blendMode, PABlendData::Overwrite);

  // The lines lack the joint keyword and its value, the keyword alone, or the state or char
  // keyword; have a word where a boolean belongs; carry a weight that is no number; or name an
  // unknown character. Each must log something and leave the queue empty.
  const std::vector<std::string> failing = {
      "panim schedule char bob state s loop true playnow true additive false",
      "panim schedule char bob state s loop true playnow true additive false null",
      "panim schedule char bob state s loop true playnow maybe additive false joint null",
      "panim schedule char bob state s loop true playnow true additive no joint null",
      "panim schedule char bob loop true playnow true additive false joint null",
      "panim schedule char bob state s loop true playnow true additive false joint null 1 x 0",
      "panim schedule char nobody state s loop true playnow true additive false joint null",
      "panim schedule bob state s loop true playnow true additive false joint null",
  };
  for (const std::string& line : failing) {
    pa->reset();
    log->lines.clear();
    EXPECT_EQ(run(line), -1) << line;
    EXPECT_FALSE(log->lines.empty()) << line;
    EXPECT_TRUE(pa->getScheduleQueue().empty()) << line;
  }

  // An unknown state schedules the idle.
  pa->reset();
  ASSERT_EQ(run("panim schedule char bob state ghost loop true playnow true additive false joint null 1"), 0);
  EXPECT_TRUE(logged("Blend ghost not exist, schedule Idle blend."));
  // The command succeeds and still queues an entry. Its null state is what marks the idle, so code
  // that reads the queue must expect null here.
  EXPECT_EQ(pa->getScheduleQueue().front().state, nullptr);
}

TEST_F(PanimCommandTest, ACharacterWithoutTheControllerIsReported) {
  // Created without initCharacter and given just a skeleton, so it has no parameterized animation
  // controller. The command logs that but still returns 0.
  AvCharacter* bare = scene->createCharacter("bare", "");
  bare->setSkeleton(makeSkeleton("bare_skeleton"));
  EXPECT_EQ(run("panim unschedule char bare"), 0);
  EXPECT_TRUE(logged("Parameterized Animation Not Enabled!"));
}

TEST_F(PanimCommandTest, UpdatesReplaceTheCurrentWeightsAndParameters) {
  for (const char* m : {"a", "b", "c"}) addMotion(m);
  cycleState("s", {"a", "b", "c"});
  ASSERT_EQ(run("panim state s parameter 1D 3 a 0 b 1 c 2"), 0);
  character();
  MeCtParamAnimation* pa = controller();
  // Nothing has been scheduled yet, so there is no state whose parameters could change.
  EXPECT_EQ(run("panim updatestate char bob 1"), -1);
  EXPECT_TRUE(logged("No state available for character bob."));

  ASSERT_EQ(run("panim schedule char bob state s loop true playnow true additive false joint null"), 0);
  // A scheduled state waits in the queue until frames run; only then is there current blend data
  // to update.
  frames(0.0, 0.1, 1.0 / 30.0);
  ASSERT_NE(pa->getCurrentPABlendData(), nullptr);
  EXPECT_EQ(blends()->getCurrentBlend("bob"), "s");
  EXPECT_TRUE(blends()->isBlendScheduled("bob", "s"));
  EXPECT_FALSE(blends()->isBlendScheduled("bob", "t"));
  // A reference to the live weights, so the checks below see each update without fetching them
  // again. It is not read after unschedule, which leaves the controller without current data.
  const std::vector<double>& weights = pa->getCurrentPABlendData()->weights();

  // A wrong number of weights returns 0 but changes nothing, whereas a weight that is no number
  // returns -1.
  EXPECT_EQ(run("panim update char bob 0.5 0.5"), 0);
  EXPECT_EQ(weights, (std::vector<double>{1.0, 0.0, 0.0})) << "two weights for three motions";
  EXPECT_EQ(run("panim update char bob 0.25 0.25 0.5"), 0);
  EXPECT_EQ(weights, (std::vector<double>{0.25, 0.25, 0.5}));
  EXPECT_EQ(run("panim update char bob 0.25 zero 0.5"), -1);

  // With b at 1 and c at 2, the value 1.5 lies halfway between them: a gets 0, b and c get 0.5
  // each.
  EXPECT_EQ(run("panim updatestate char bob 1.5"), 0);
  EXPECT_EQ(weights, (std::vector<double>{0.0, 0.5, 0.5}));
  EXPECT_NEAR(blends()->getCurrentBlendParameters("bob").x, 1.5, 1e-6);
  EXPECT_EQ(run("panim updatestate char bob 1 2"), -1);
  EXPECT_TRUE(logged("Cannot update state s for character bob which has 1 parameters, you sent 2."));

  ASSERT_EQ(run("panim basename char bob pelvis"), 0);
  EXPECT_EQ(pa->getBaseJointName(), "pelvis");
  EXPECT_EQ(run("panim basename char bob"), -1);
  EXPECT_EQ(run("panim unschedule char bob"), 0);
  EXPECT_EQ(pa->getCurrentPABlendData(), nullptr);
  EXPECT_EQ(blends()->getCurrentBlend("bob"), "");
}

// Our own walk and run cycles (scripts/make-locomotion-bvh.py), blended half and half, carry the
// character forward at the mean of their speeds.
TEST_F(PanimCommandTest, AWalkAndRunBlendTravelsAtTheMeanOfTheirSpeeds) {
  AvAssetManager* assets = scene->getAssetManager();
  const std::string data = std::string(AVATERA_TEST_DATA_DIR) + "/synthesis/";
  assets->loadAsset(data + "walk.bvh");
  assets->loadAsset(data + "run.bvh");
  AvMotion* walk = assets->getMotion("walk");
  // This local hides the fixture's run() helper, so the commands below go through
  // manager->execute.
  AvMotion* run = assets->getMotion("run");
  ASSERT_NE(walk, nullptr);
  ASSERT_NE(run, nullptr);
  // Mean forward speed of a motion: the Z travel of the Hips from first to last frame, divided by
  // the duration. The channel index has to be turned into a position in the posture's float array
  // before it can be used.
  auto speedOf = [](AvMotion* m) {
    const int z = m->channels().search("Hips", SkChannel::ZPos);
    const int at = m->channels().float_position(z);
    return (m->posture(m->frames() - 1)[at] - m->posture(0)[at]) / m->duration();
  };
  const double mean = 0.5 * (speedOf(walk) + speedOf(run));

  // The skeleton is looked up by the path of its file, while the motions above are looked up by
  // bare name.
  AvSkeleton* skeleton = assets->getSkeleton(data + "walk.bvh");
  ASSERT_NE(skeleton, nullptr);
  AvCharacter* bob = scene->createCharacter("bob", "doctor");
  // bob gets a copy, so that he does not share the asset manager's skeleton object.
  ASSERT_EQ(bob->initCharacter(new AvSkeleton(*skeleton), nullptr, nullptr, "doctor"), 0);
  for (const char* line : {"panim state locomotion cycle true 2 walk run 0",
                           "panim state locomotion parameter 1D 2 walk 0 run 1",
                           "panim basename char bob Hips",
                           "panim schedule char bob state locomotion loop true playnow true "
                           "additive false joint null"})
    ASSERT_EQ(manager->execute(line), 0) << line;
  // The state starts at the first frame; the parameters apply once it plays.
  frame(0.0);
  // Walk sits at 0 and run at 1, so 0.5 weighs them equally. Sent before the first frame, this
  // would be refused for want of a playing state.
  ASSERT_EQ(manager->execute("panim updatestate char bob 0.5"), 0);
  // The start is read after the first frame, so that any placement made when the state starts does
  // not count as travel.
  float x0, y0, z0, h, p, r;
  bob->get_world_offset(x0, y0, z0, h, p, r);
  const double seconds = 10.0;
  // Runs 300 frames at 30 per second, long enough for the cycles to loop, so a jump or a stall at
  // the loop point would show up in the distance.
  for (int f = 1; f <= int(seconds * 30); f++) frame(f / 30.0);
  float x, y, z;
  bob->get_world_offset(x, y, z, h, p, r);
  // Measured on the ground plane; the rise and fall of the body in y is left out.
  const double travelled = std::sqrt(double(x - x0) * (x - x0) + double(z - z0) * (z - z0));
  EXPECT_NEAR(travelled / seconds, mean, 0.02 * mean);
  // At least 99% of the distance must be along +z, which allows a drift of about 8 degrees.
  // Walking backwards would fail as well, since z - z0 keeps its sign.
  EXPECT_GT(z - z0, 0.99 * travelled) << "forward, not sideways";
}

}  // namespace
