/*
 * Checks how MeCtSimpleNod swings the spine and skull joints, by evaluating a controller tree at
 * chosen times and comparing the quaternions left in its frame buffer. NodTree builds the
 * skeleton, appends nods and channel writers and gives access to the buffer, while expectNod turns
 * an angle per joint into the rotation each joint should hold. Controllers act in the order a test
 * adds them, so a writer added before a nod supplies the rotation that the nod builds on.
 */
#include "controllers/me_ct_simple_nod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_test_tree.h"
#include "controllers/me_test_support.h"
#include "gm/av_test_log_capture.h"
#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

// The order matters three times: makeSpine chains the joints in it, expectNod treats index 2 as
// the turned skullbase, and the nod's declared channels are compared against it one by one.
const char* const kNodJoints[] = {"spine4", "spine5", "skullbase"};

// base -> spine4 -> spine5 -> skullbase, all rotating by quaternions; skullbase's zero pose is
// turned a quarter about z, so the axes it turns about (its zero-pose matrix's columns) are
// x -> (0, -1, 0) and y -> (1, 0, 0).
SkSkeleton* makeSpine() {
  auto* s = new SkSkeleton;
  SkJoint* base = s->add_joint(SkJoint::TypeQuat, -1);
  base->name("base");
  base->quat()->active(true);
  int parent = 0;
  for (const char* name : kNodJoints) {
    // The base is joint 0, so the post-increment gives spine4 parent 0, spine5 parent 1 and
    // skullbase parent 2.
    SkJoint* joint = s->add_joint(SkJoint::TypeQuat, parent++);
    joint->name(name);
    joint->quat()->active(true);
  }
  GmMat turned;
  GmQuat(GmVec(0, 0, 1), float(M_PI / 2)).get_mat(turned);
  s->search_joint("skullbase")->gmatZero(turned);
  return s;
}

GmQuat axisDegrees(const GmVec& axis, double degrees) {
  return GmQuat(axis, float(degrees * M_PI / 180.0));
}

// Reads q as w, x, y, z, the order addWriter also uses. A negative dot product means q lies on the
// opposite sign, so it is flipped before the comparison: for q = -expected the dot product is -1
// and all four parts then match.
void expectQuat(const float* q, const GmQuat& expected, const std::string& where) {
  SCOPED_TRACE(where);
  // q and -q are the same rotation.
  const float sign =
      (q[0] * expected.w + q[1] * expected.x + q[2] * expected.y + q[3] * expected.z) < 0 ? -1.0f
                                                                                          : 1.0f;
  EXPECT_NEAR(sign * q[0], expected.w, 1e-5);
  EXPECT_NEAR(sign * q[1], expected.x, 1e-5);
  EXPECT_NEAR(sign * q[2], expected.y, 1e-5);
  EXPECT_NEAR(sign * q[3], expected.z, 1e-5);
}

// A tree root over the spine, with the nods and writers a test adds in order.
class NodTree {
 public:
  NodTree() : root(MeControllerTreeRoot::create()) {
    root->ref();
    root->addSkeleton("body", makeSpine());
  }
  ~NodTree() { root->unref(); }

  // Settings go in after init and before the nod joins the tree. Tests may still change the
  // returned nod until they evaluate, as the wiggle tests do with the period.
  MeCtSimpleNod* addNod(int mode, float duration, float repetitions, float magnitude,
                        int axis = 0) {
    auto* nod = new MeCtSimpleNod;
    nod->init(nullptr);
    nod->set_curve_mode(mode);
    nod->set_duration(duration);
    nod->set_repetitions(repetitions);
    nod->set_magnitude(magnitude);
    nod->set_axis(axis);
    root->addController(nod, MeControllerTreeRoot::kAppend);
    return nod;
  }
  void addWriter(const std::string& joint, const GmQuat& q) {
    root->addController(
        me_ct_writer(me_ct_channels({{joint, SkChannel::Quat}}), {q.w, q.x, q.y, q.z}),
        MeControllerTreeRoot::kAppend);
  }
  // Points into the live buffer, so a test can also write through it. Null means that the channel
  // has no place in the buffer.
  float* quat(const std::string& joint) {
    const int channel = root->channels().search(joint, SkChannel::Quat);
    const int b = root->getFrameData().buffer_index(channel);
    return b < 0 ? nullptr : root->getFrameData().buffer().data() + b;
  }
  // The rotation each joint gets from a nod of that many degrees per joint about its own axis.
  void expectNod(double degreesPerJoint, int axis, const std::string& where) {
    const GmVec axes[3] = {GmVec(1, 0, 0), GmVec(0, 1, 0), GmVec(0, 0, 1)};
    // The skull's zero pose is a quarter turn about z, which swaps its x and y axes but leaves z
    // alone; a nod about x therefore shows up on skullbase as a turn about (0, -1, 0). The axis
    // indexes these arrays, so it must be 0, 1 or 2.
    const GmVec skull[3] = {GmVec(0, -1, 0), GmVec(1, 0, 0), GmVec(0, 0, 1)};
    for (int j = 0; j < 3; j++)
      expectQuat(quat(kNodJoints[j]),
                 axisDegrees(j == 2 ? skull[axis] : axes[axis], degreesPerJoint),
                 where + " " + kNodJoints[j]);
  }

  // Declared before root so that the clock is installed before the tree is created, and removed
  // only after the destructor body has released the tree.
  MeTestClockScope clock;
  MeControllerTreeRoot* root;
};

TEST(SimpleNodTest, DeclaresTheSpineAndHeadRotationsAndItsDuration) {
  MeCtSimpleNod nod;
  EXPECT_EQ(nod.controller_type(), "SimpleNod");
  EXPECT_EQ(nod.get_duration(), -1.0f);
  EXPECT_EQ(nod.get_magnitude(), 0.0f);
  EXPECT_EQ(nod.get_repetitions(), 0.0f);
  EXPECT_EQ(nod.get_axis(), 0);
  // The channels appear only with init; before it the nod declares none.
  EXPECT_EQ(nod.controller_channels().size(), 0);
  nod.init(nullptr);
  SkChannelArray& channels = nod.controller_channels();
  ASSERT_EQ(channels.size(), 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(channels.name(i), kNodJoints[i]);
    EXPECT_EQ(channels.type(i), SkChannel::Quat);
  }
  nod.set_duration(2.5f);
  EXPECT_EQ(nod.controller_duration(), 2.5);
}

TEST(SimpleNodTest, ASineNodTurnsEachJointByAThirdAndRestsAfterItsDuration) {
  NodTree tree;
  MeCtSimpleNod* nod = tree.addNod(MeCtSimpleNod::Sine, 1.0f, 1.0f, 30.0f);
  // The 30 degrees are shared by three joints, so each swings by 10: -10 at t = 0.25, 0 at 1.0 and
  // +10 at 0.75. From just after 1.0 up to and including 2.0 the nod stays active and writes the
  // rest pose.
  for (double t : {0.0, 0.1, 0.25, 0.6, 0.75, 1.0, 1.5, 2.0}) {
    tree.root->evaluate(t);
    EXPECT_TRUE(nod->active()) << t;
    const double expected = t > 1.0 ? 0.0 : -10.0 * std::sin(2.0 * M_PI * t);
    tree.expectNod(expected, 0, "t=" + std::to_string(t));
  }
  // Finished past twice its duration: nothing more is written.
  float* spine = tree.quat("spine4");
  // A nod of at most 10 degrees keeps w above 0.99, so 0.5 can survive the next evaluation only if
  // nothing writes the joint.
  spine[0] = 0.5f;
  tree.root->evaluate(2.01);
  EXPECT_FALSE(nod->active());
  EXPECT_EQ(spine[0], 0.5f);
}

TEST(SimpleNodTest, ShakesAndTiltsTurnAboutTheJointsOwnAxes) {
  for (int axis : {1, 2}) {
    NodTree tree;
    tree.addNod(MeCtSimpleNod::Sine, 1.0f, 1.0f, 30.0f, axis);
    tree.root->evaluate(0.25);
    tree.expectNod(-10.0, axis, "axis " + std::to_string(axis));
  }
  // Any other axis turns nothing.
  NodTree tree;
  tree.addNod(MeCtSimpleNod::Sine, 1.0f, 1.0f, 30.0f, 7);
  tree.root->evaluate(0.25);
  // Zero degrees is the same rotation about whichever axis, so axis 0 serves here; passing 7 would
  // index past the axis tables.
  tree.expectNod(0.0, 0, "axis 7");
}

TEST(SimpleNodTest, WiggleAndWaggleCurvesFollowTheirShapes) {
  struct Row {
    int mode;
    float b, c, p, q;
    double t;
    double curve;
  };
  // Period 1, duration 2, magnitude 30. With unit factors the wiggle is (1 - cos pi x) / 2x and
  // the waggle sin(pi x / 2) (1 - cos pi x) / 2.
  const std::vector<Row> rows = {
      {MeCtSimpleNod::Wiggle, 0, 1, 1, 0, 1.0, 1.0},
      {MeCtSimpleNod::Wiggle, 0, 1, 1, 0, 0.25, 2.0 * (1.0 - std::cos(M_PI / 4))},
      {MeCtSimpleNod::Waggle, 1, 1, 1, 1, 1.0, 1.0},
      {MeCtSimpleNod::Waggle, 1, 1, 1, 1, 0.5, 0.5 * std::sin(M_PI / 4)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("mode " + std::to_string(row.mode) + " t=" + std::to_string(row.t));
    NodTree tree;
    // Zero repetitions would flatten a sine, so the non-zero angles expected below show that these
    // curves do not depend on them.
    MeCtSimpleNod* nod = tree.addNod(row.mode, 2.0f, 0.0f, 30.0f);
    nod->set_period(1.0f);
    nod->set_shape(row.b, row.c, row.p, row.q);
    tree.root->evaluate(row.t);
    tree.expectNod(-10.0 * row.curve, 0, "");
  }
}

TEST(SimpleNodTest, AnUnknownModeLogsAndFinishes) {
  NodTree tree;
  MeCtSimpleNod* nod = tree.addNod(5, 1.0f, 1.0f, 30.0f);
  AvTestLogCapture log;
  tree.root->evaluate(0.25);
  // One evaluation is enough to end the nod, although t = 0.25 is well within its duration.
  EXPECT_FALSE(nod->active());
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines.back(), "MeCtSimpleNod::controller_evaluate ERR: mode 5 not recognized\n");
}

TEST(SimpleNodTest, ADegenerateCurveTurnsNothingRatherThanWritingNaN) {
  NodTree tree;
  // A zero duration divides the sine's time by zero at t = 0; a zero period the wiggle's.
  tree.addNod(MeCtSimpleNod::Sine, 0.0f, 1.0f, 30.0f);
  MeCtSimpleNod* wiggle = tree.addNod(MeCtSimpleNod::Wiggle, 2.0f, 0.0f, 30.0f);
  wiggle->set_period(0.0f);
  tree.root->evaluate(0.0);
  // NaN fails every EXPECT_NEAR, so this catches a bad value from either nod, since both act on
  // the same joints.
  tree.expectNod(0.0, 0, "t=0");
}

TEST(SimpleNodTest, ANodWithoutDurationKeepsWhatWasWrittenAndNeverFinishes) {
  NodTree tree;
  const GmQuat earlier = axisDegrees(GmVec(0, 1, 0), 40.0);
  tree.addWriter("spine4", earlier);
  // A negative duration, which is also the default, leaves the nod idle but active, even at t =
  // 50. On spine4 the writer's rotation must come through unchanged, and spine5, which has no
  // writer, reads as identity.
  MeCtSimpleNod* nod = tree.addNod(MeCtSimpleNod::Sine, -1.0f, 3.0f, 30.0f);
  for (double t : {0.0, 0.3, 50.0}) {
    tree.root->evaluate(t);
    EXPECT_TRUE(nod->active());
    expectQuat(tree.quat("spine4"), earlier, "spine4 t=" + std::to_string(t));
    expectQuat(tree.quat("spine5"), GmQuat(), "spine5 t=" + std::to_string(t));
  }
}

TEST(SimpleNodTest, ASecondNodInTheSameFrameComposesWithTheFirst) {
  NodTree tree;
  tree.addNod(MeCtSimpleNod::Sine, 1.0f, 1.0f, 30.0f);
  tree.addNod(MeCtSimpleNod::Sine, 1.0f, 1.0f, 15.0f);
  tree.root->evaluate(0.25);
  // Both sines peak at t = 0.25, and turns about one axis add up: -30/3 - 15/3 = -15 degrees per
  // joint.
  tree.expectNod(-15.0, 0, "both");
  // Onto a rotation about another axis: the earlier one first, then the nod.
  NodTree composed;
  const GmQuat earlier = axisDegrees(GmVec(0, 1, 0), 40.0);
  composed.addWriter("spine5", earlier);
  composed.addNod(MeCtSimpleNod::Sine, 1.0f, 1.0f, 30.0f);
  composed.root->evaluate(0.25);
  // The axes differ, so the order of the product matters; with the factors swapped the result
  // would be another rotation.
  expectQuat(composed.quat("spine5"), earlier * axisDegrees(GmVec(1, 0, 0), -10.0), "spine5");
}

TEST(SimpleNodTest, PrintStateNamesAxisRepetitionsMagnitudeAndDuration) {
  // Neither init nor a tree is needed for the state line, which is built from the settings alone.
  MeCtSimpleNod nod;
  nod.setName("nod1");
  nod.set_axis(MeCtSimpleNod::Negative);
  nod.set_repetitions(2.0f);
  nod.set_magnitude(15.0f);
  nod.set_duration(1.5f);
  AvTestLogCapture log;
  nod.print_state(0);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines.back(), "MeCtSimpleNod \"nod1\" negative 2 reps @ 15 degs for 1.5 sec\n");
}

}  // namespace
