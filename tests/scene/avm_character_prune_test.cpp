/*
 * Exercises how a character drops controller tracks it no longer needs. The tests schedule named
 * controllers on bob's schedulers, move the scene clock and run prune_controller_tree() through
 * prune(), then check which tracks are left, by their names or by an empty list. holdFrom and
 * playOnce give the two usual track lifetimes: one that stays at full weight, and one that has
 * faded out a second after its start. Whether a track survives depends on its controller's type,
 * its start, its weight and the scheduler it sits on, so each test varies a few of these and keeps
 * the rest equal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character_test_support.h"
#include "controllers/av_controller.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_ct_channel_writer.h"
#include "controllers/me_ct_curve_writer.h"
#include "controllers/me_ct_gaze.h"
#include "controllers/me_ct_scheduler2.h"
#include "controllers/me_prune_policy.h"
#include "pawn_test_support.h"
#include "scene/av_character.h"
#include "skeleton/sk_channel_array.h"
#include "synthesis/me_ct_constraint.h"

namespace {

// A controller answering whatever type name the test gives it.
class TypedController : public AvController {
 public:
  // The pruner goes by the type name, so this one class can stand in for a pose, a nod, a motion
  // or a type it has never heard of.
  explicit TypedController(const std::string& type, const std::string& name = "") {
    set_type_name(type);
    setName(name);
  }
  // No real length is given here: the blend keys passed to schedule() decide when a track in these
  // tests is over.
  double controller_duration() override { return -1.0; }
};

// Refuses to prune whatever two controllers it is asked about. A track that survives with it,
// where a twin without it goes, shows that the policy has the last word.
class KeepPolicy : public MePrunePolicy {
 public:
  bool should_prune(MeController*, MeController*) override { return false; }
};

class CharacterPruneTest : public PawnSceneTest {
 protected:
  // The base SetUp has to run first because the scene is used right after it. The two joints are
  // the ones the writers below name, and a failed ASSERT here keeps the test body from running at
  // all.
  void SetUp() override {
    PawnSceneTest::SetUp();
    bob = scene->createCharacter("bob", "");
    ASSERT_EQ(bob->initCharacter(makeChainSkeleton({"spine1", "skullbase"}), nullptr, nullptr,
                                 ""),
              0);
  }

  // A channel writer (a quaternion channel) or a curve writer (an X position) of the joint.
  template <class Writer>
  Writer* writer(const char* name, const char* joint, SkChannel::Type type) {
    // Not deleted in the fixture: callers pass the writer straight on to a scheduler.
    auto* writer = new Writer;
    writer->setName(name);
    SkChannelArray channels;
    channels.add(joint, type);
    // The array must be filled before init() takes it. It holds one channel, so two writers
    // overlap exactly when both joint and channel type are the same.
    writer->init(bob, channels);
    return writer;
  }
  MeCtChannelWriter* channelWriter(const char* name, const char* joint) {
    return writer<MeCtChannelWriter>(name, joint, SkChannel::Quat);
  }
  MeCtCurveWriter* curveWriter(const char* name, const char* joint) {
    return writer<MeCtCurveWriter>(name, joint, SkChannel::XPos);
  }
  // At full weight from start on, its own time running with the scene's for a long while.
  static void holdFrom(MeCtScheduler2* scheduler, MeController* controller, double start) {
    // Both keys have weight 1, so the blend is flat. Key times count from start: with start 0.5
    // the second key falls at scene time 1000.5, far beyond the latest prune here, at 3.0.
    scheduler->schedule(controller, start, MeCtScheduler2::BlendKey{0.0f, 1.0f},
                        MeCtScheduler2::BlendKey{1000.0f, 1.0f});
  }
  // Full weight from start, faded out one second later.
  static void playOnce(MeCtScheduler2* scheduler, MeController* controller, double start) {
    // With start 0 the weight is 1 at time 0 and 0 at time 1, so a prune at 0.5 finds the track
    // running and one at 2.0 finds it finished.
    scheduler->schedule(controller, start, MeCtScheduler2::BlendKey{0.0f, 1.0f},
                        MeCtScheduler2::BlendKey{1.0f, 0.0f});
  }
  // Names come back in the scheduler's track order, so comparing against a list checks the order
  // of the survivors as well as who they are.
  static std::vector<std::string> trackNames(MeCtScheduler2* scheduler) {
    std::vector<std::string> names;
    for (const auto& track : scheduler->tracks()) names.push_back(track->animation_ct()->getName());
    return names;
  }
  // The clock goes first: the pruner takes no time argument and judges the tracks at the scene's
  // current time.
  int prune(double time) {
    setTime(time);
    return bob->prune_controller_tree();
  }

  // A gaze over the whole key range, each key at the weight given.
  MeCtGaze* gaze(const char* name, std::initializer_list<float> weights) {
    auto* gaze = new MeCtGaze;
    gaze->setName(name);
    gaze->init(bob);
    int key = 0;
    // Weights fill the keys from 0 upward, so {0, 0, 0, 0.5f} gives the first three keys nothing
    // and the fourth one half.
    for (float weight : weights) gaze->set_blend(key++, weight);
    return gaze;
  }

  AvCharacter* bob = nullptr;
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(CharacterPruneTest, TheOlderChannelWriterOfAChannelGoesCurveWritersStay) {
  MeCtScheduler2* head = bob->getHeadScheduler();
  holdFrom(head, channelWriter("old", "skullbase"), 0.0);
  holdFrom(head, channelWriter("other", "spine1"), 0.0);
  holdFrom(head, channelWriter("new", "skullbase"), 0.5);
  holdFrom(head, curveWriter("curve1", "spine1"), 0.0);
  holdFrom(head, curveWriter("curve2", "spine1"), 0.5);
  // At 1.0 both starts, 0.0 and 0.5, have passed, so "new" is already running and can cover "old".
  // "other" writes a different joint and is not touched.
  EXPECT_EQ(prune(1.0), 0);
  EXPECT_EQ(trackNames(head), (Names{"other", "new", "curve1", "curve2"}));
  // The record is shared across schedulers: a newer head writer covers the motion one.
  holdFrom(bob->getMotionScheduler(), channelWriter("motion", "skullbase"), 0.0);
  // The motion writer began at 0.0, before the head's "new" at 0.5, and writes the same skullbase
  // rotation, so its scheduler ends up empty.
  prune(1.5);
  EXPECT_TRUE(bob->getMotionScheduler()->tracks().empty());
}

TEST_F(CharacterPruneTest, FinishedTracksGoUnlessTheirPolicyKeepsThem) {
  MeCtScheduler2* motion = bob->getMotionScheduler();
  playOnce(motion, new TypedController(MeTypeNames::MeCtInterpolator(), "done"), 0.0);
  auto* kept = new TypedController(MeTypeNames::MeCtInterpolator(), "kept");
  // Type and timing match those of "done"; the policy is the one difference that lets this track
  // outlive its fade-out.
  kept->prune_policy(new KeepPolicy);
  playOnce(motion, kept, 0.0);
  // Scheduled just like "done", it is running only at the first prune; by 2.0 it has finished too
  // and goes.
  playOnce(motion, new TypedController(MeTypeNames::MeCtInterpolator(), "running"), 0.0);
  prune(0.5);
  EXPECT_EQ(trackNames(motion), (Names{"done", "kept", "running"}));
  prune(2.0);
  EXPECT_EQ(trackNames(motion), Names{"kept"});
}

TEST_F(CharacterPruneTest, ATrackThatHasNotBegunIsKeptAndCoversNothing) {
  MeCtScheduler2* head = bob->getHeadScheduler();
  holdFrom(head, channelWriter("now", "skullbase"), 0.0);
  // Newer, on the same channel, but its fade-in starts later at weight 0.
  head->schedule(channelWriter("later", "skullbase"), 5.0, MeCtScheduler2::BlendKey{0.0f, 0.0f},
                 MeCtScheduler2::BlendKey{1.0f, 1.0f});
  // A type the pruner does not know would draw a warning once judged. This track starts at 5.0 and
  // the prune is at 1.0, so it is passed over before its type matters.
  head->schedule(new TypedController("Mystery", "later mystery"), 5.0,
                 MeCtScheduler2::BlendKey{0.0f, 0.0f}, MeCtScheduler2::BlendKey{1.0f, 0.0f});
  prune(1.0);
  EXPECT_EQ(trackNames(head), (Names{"now", "later", "later mystery"}));
  EXPECT_FALSE(listener.logged("Cannot prune unknown controller type"));
}

TEST_F(CharacterPruneTest, UnknownTypesAreKeptWithAWarning) {
  // Held at full weight, the track cannot go for being finished, so the pruner has to judge its
  // type.
  holdFrom(bob->getGazeScheduler(), new TypedController("Mystery", "m"), 0.0);
  prune(1.0);
  EXPECT_EQ(trackNames(bob->getGazeScheduler()), Names{"m"});
  EXPECT_TRUE(listener.logged("WARNING: Cannot prune unknown controller type \"Mystery\""));
}

// Poses and constraints share one scheduler but are counted apart: one of each survives, although
// "pose new" and "constraint new" both start at 0.1.
TEST_F(CharacterPruneTest, OnlyTheNewestConstraintAndPoseStayAndNodsGiveWayToNods) {
  MeCtScheduler2* constraint = bob->getConstraintScheduler();
  holdFrom(constraint, new TypedController(MeTypeNames::Pose(), "pose old"), 0.0);
  holdFrom(constraint, new TypedController(MeTypeNames::Pose(), "pose new"), 0.1);
  MeCtScheduler2* head = bob->getHeadScheduler();
  holdFrom(head, new TypedController(MeTypeNames::SimpleNod(), "nod old"), 0.0);
  holdFrom(head, new TypedController(MeTypeNames::SimpleNod(), "nod new"), 0.1);
  auto* older = new MeCtConstraint(bob->skeleton());
  older->setName("constraint old");
  auto* newer = new MeCtConstraint(bob->skeleton());
  newer->setName("constraint new");
  holdFrom(constraint, older, 0.0);
  holdFrom(constraint, newer, 0.1);
  prune(1.0);
  EXPECT_EQ(trackNames(head), Names{"nod new"});
  EXPECT_EQ(trackNames(constraint), (Names{"pose new", "constraint new"}));
}

// On the posture scheduler even a track that faded out at 1.0 is still there after a prune at 3.0.
// The nested scheduler is treated like any other inside, so "inner done" goes while the held
// writer stays.
TEST_F(CharacterPruneTest, PostureTracksStayWhileSchedulersInThemArePruned) {
  MeCtScheduler2* posture = bob->getPostureScheduler();
  playOnce(posture, new TypedController(MeTypeNames::MeCtInterpolator(), "finished pose"), 0.0);
  auto* nested = create_character_schedule("bob", "nested");
  holdFrom(posture, nested, 0.0);
  playOnce(nested, new TypedController(MeTypeNames::MeCtInterpolator(), "inner done"), 0.0);
  holdFrom(nested, channelWriter("inner", "skullbase"), 0.0);
  // A head writer on the same channel does not cover the posture's: its record starts fresh.
  holdFrom(bob->getHeadScheduler(), channelWriter("head", "skullbase"), 0.5);
  prune(3.0);
  EXPECT_EQ(trackNames(posture), (Names{"finished pose", "bob_nestedSchedule"}));
  EXPECT_EQ(trackNames(nested), Names{"inner"});
  EXPECT_EQ(trackNames(bob->getHeadScheduler()), Names{"head"});
}

// Pruning works from the inside out: the nested scheduler loses its only track, and then its own
// track goes although that one is held at full weight.
TEST_F(CharacterPruneTest, AnEmptiedSchedulerTrackGoesWithItsChildren) {
  MeCtScheduler2* motion = bob->getMotionScheduler();
  auto* nested = create_character_schedule("bob", "inner");
  nested->ref();  // the test's own hold, to look at it once its track is gone
  holdFrom(motion, nested, 0.0);
  playOnce(nested, new TypedController(MeTypeNames::MeCtInterpolator(), "done"), 0.0);
  prune(3.0);
  EXPECT_TRUE(nested->tracks().empty());
  EXPECT_TRUE(motion->tracks().empty());
  // Comes last, since nested may not be touched once the test has given up its hold.
  nested->unref();
}

// "newer" has full weight on all four keys, so it covers "older" as well as "eyes only", which
// uses just the last key. The handle alone saves the gaze that started at 0.1.
TEST_F(CharacterPruneTest, ANewerFullGazeRemovesTheOlderUnlessItHasAHandle) {
  MeCtScheduler2* gazes = bob->getGazeScheduler();
  holdFrom(gazes, gaze("older", {1, 1, 1, 1}), 0.0);
  MeCtGaze* handled = gaze("older with handle", {1, 1, 1, 1});
  handled->set_handle("look");
  holdFrom(gazes, handled, 0.1);
  holdFrom(gazes, gaze("eyes only", {0, 0, 0, 1}), 0.2);
  holdFrom(gazes, gaze("newer", {1, 1, 1, 1}), 0.3);
  prune(1.0);
  EXPECT_EQ(trackNames(gazes), (Names{"older with handle", "newer"}));

  // A partial gaze still turns what the newer one leaves, and a nod waits for a free neck.
  holdFrom(gazes, gaze("eyes half", {0, 0, 0, 0.5f}), 0.4);
  holdFrom(bob->getHeadScheduler(), new TypedController(MeTypeNames::SimpleNod(), "nod"), 0.4);
  prune(1.5);
  EXPECT_EQ(trackNames(bob->getHeadScheduler()), Names{"nod"});
  EXPECT_EQ(trackNames(gazes), (Names{"older with handle", "newer", "eyes half"}));
}

TEST_F(CharacterPruneTest, GazesGiveWayToANewerBodyMotionAndNodsToAFullNeckGaze) {
  holdFrom(bob->getGazeScheduler(), gaze("gaze", {1, 1, 1, 1}), 0.0);
  holdFrom(bob->getHeadScheduler(), new TypedController(MeTypeNames::SimpleNod(), "nod"), 0.0);
  // The gaze schedule is pruned after the head one, so a full gaze only stops later nods.
  prune(1.0);
  EXPECT_EQ(trackNames(bob->getHeadScheduler()), Names{"nod"});
  // A newer motion on the constraint scheduler is not enough: the gaze is still there after the
  // prune at 2.0.
  holdFrom(bob->getConstraintScheduler(), new TypedController(MeTypeNames::Motion(), "walk"), 0.5);
  prune(2.0);
  EXPECT_EQ(trackNames(bob->getGazeScheduler()), Names{"gaze"});
  // Apart from the clock, this track is the only change before the last prune, so the quick draw
  // on the reach scheduler is what clears the gaze.
  holdFrom(bob->getReachScheduler(), new TypedController(MeTypeNames::QuickDraw(), "draw"), 0.5);
  prune(2.5);
  EXPECT_TRUE(bob->getGazeScheduler()->tracks().empty());
}
