/*
 * Runs the pawn, create_remote_pawn and "set pawn" commands against a scene whose physics,
 * collision, steering, streaming and listener services are test doubles. A command line goes in
 * through the command manager; the tests then read the return value, the log, the pawn's placement
 * and what the doubles recorded. Many tests use tables of rows, and these clear the log or
 * recorded calls, or put the pawn back, between rows so that one row cannot satisfy the checks of
 * the next. Refusals are also checked for what they must leave alone: no new pawn, no movement, no
 * changed shape.
 */
#include "commands/av_pawn_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../scene/fake_skeleton_streamer.h"
#include "../scene/pawn_test_support.h"
#include "av_command_test_fixture.h"
#include "gm/av_transform.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/av_pawn_physics.h"
#include "skeleton/sk_joint.h"

namespace {

// Physics objects by pawn name, with what the commands asked of them.
struct FakePhysicsObject {
  std::string shape;
  GmVec size;
  // The two switches start in opposite states, so turning physics on and turning collision off
  // each make a visible change.
  bool physics = false;
  bool collision = true;
};

// Records physics requests in memory. Pawn names map to objects owned here, and callers see them
// only as opaque AvPhysicsObj handles.
class FakePawnPhysics : public AvPawnPhysics {
 public:
  AvPhysicsObj* getPhysicsObject(const std::string& pawnName) override {
    auto it = objects.find(pawnName);
    // Null for a pawn without a physics object, the case in which the physics and collision
    // switches do nothing.
    return it == objects.end() ? nullptr : handle(it->second.get());
  }
  void createPhysicsPawn(const std::string& pawnName, const std::string& shape,
                         const GmVec& size) override {
    // A second request for the same name replaces the object: its switches return to their
    // defaults, and a pointer fetched earlier through find() is no longer valid.
    auto& object = objects[pawnName];
    object = std::make_unique<FakePhysicsObject>();
    object->shape = shape;
    object->size = size;
  }
  void createPhysicsCharacter(const std::string&) override {}
  void enablePhysicsSim(AvPhysicsObj* object, bool enable) override {
    fake(object)->physics = enable;
  }
  void updatePhysicsObject(AvPhysicsObj*, const AvTransform&) override {}
  void enableCollisionSim(AvPhysicsObj* object, bool enable) override {
    fake(object)->collision = enable;
  }
  // One transform serves every object, so a test sets it before the command that reads it.
  AvTransform getGlobalTransform(AvPhysicsObj*) override { return transform; }
  void setGravity(float) override {}

  // Gives tests the recorded object itself, where getPhysicsObject hands commands a handle.
  FakePhysicsObject* find(const std::string& name) {
    auto it = objects.find(name);
    return it == objects.end() ? nullptr : it->second.get();
  }

  std::map<std::string, std::unique_ptr<FakePhysicsObject>> objects;
  AvTransform transform;

 private:
  // The handle is a FakePhysicsObject under another pointer type. It may only be cast back with
  // fake(), never dereferenced as an AvPhysicsObj, and fake() may only be given pointers that came
  // from handle().
  static AvPhysicsObj* handle(FakePhysicsObject* o) { return reinterpret_cast<AvPhysicsObj*>(o); }
  static FakePhysicsObject* fake(AvPhysicsObj* o) { return reinterpret_cast<FakePhysicsObject*>(o); }
};

// The fields follow the argument order of get_world_offset, and the rows below fill them by
// position, so reordering them would silently change the expected values.
struct Placement {
  float x, y, z, h, p, r;
};

// The command scene with fake physics, collision, steering and streaming services installed and
// a trace listener.
class PawnCommandTest : public AvCommandTest {
 protected:
  void SetUp() override {
    // The base goes first because the services are installed into its scene. The scene is given
    // the addresses of this fixture's members, not copies, so the tests can read what was
    // recorded.
    AvCommandTest::SetUp();
    scene->setPawnPhysics(&physics);
    scene->setPawnCollision(&collision);
    scene->setSteeringSpace(&steering);
    scene->setSkeletonStreamer(&streamer);
    scene->setCharacterListener(&listener);
  }

  int run(const std::string& line) { return manager->execute(line.c_str()); }

  // The pawn must exist, since the lookup is dereferenced unchecked.
  Placement placement(const std::string& name) {
    Placement v{};
    scene->getPawn(name)->get_world_offset(v.x, v.y, v.z, v.h, v.p, v.r);
    return v;
  }
  std::vector<float> halfSize(const std::string& name) {
    // Copies the three values into a vector, so that a whole box can be compared at once and a
    // mismatch prints all of them.
    const float* h = scene->getPawn(name)->getSteeringHalfSize();
    return {h[0], h[1], h[2]};
  }
  int count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : log->lines) n += line.find(text) != std::string::npos;
    return n;
  }

  FakePawnPhysics physics;
  FakePawnCollision collision;
  FakeSteeringSpace steering;
  FakeStreamer streamer;
  TraceListener listener;
};

TEST_F(PawnCommandTest, InitMakesAPawnOfClassPawnWithItsOwnSkeletonAtTheLocation) {
  ASSERT_EQ(run("pawn p init loc 1 2 3"), 0);
  AvPawn* pawn = scene->getPawn("p");
  ASSERT_NE(pawn, nullptr);
  EXPECT_EQ(pawn->getClassType(), "pawn");
  ASSERT_NE(pawn->skeleton(), nullptr);
  EXPECT_EQ(pawn->skeleton()->getName(), "p-skel");
  // The pawn's own skeleton has to contain the world_offset joint, since the placement is carried
  // by it.
  EXPECT_NE(pawn->get_world_offset_joint(), nullptr);
  const Placement v = placement("p");
  EXPECT_FLOAT_EQ(v.x, 1.0f);
  EXPECT_FLOAT_EQ(v.y, 2.0f);
  EXPECT_FLOAT_EQ(v.z, 3.0f);
  // "loc" is no shape option: no physics object, no obstacle.
  EXPECT_EQ(physics.find("p"), nullptr);
  EXPECT_TRUE(steering.calls.empty());
  EXPECT_EQ(streamer.calls, std::vector<std::string>{"announce p"});
  ASSERT_FALSE(listener.calls.empty());
  // The creation notice is the last call the listener gets from init.
  EXPECT_EQ(listener.calls.back(), "CharacterCreate p pawn");

  // The location reaches the world_offset joint through the frame loop.
  frame(0.5);
  // Moves the clock past the frame just run, to show that the placement still holds at a later
  // time.
  scene->getSimulationManager()->setTime(0.6);
  EXPECT_FLOAT_EQ(placement("p").z, 3.0f);
}

TEST_F(PawnCommandTest, InitShapeOptionsMakeThePhysicsObjectAndTheSteeringBox) {
  struct Row {
    std::string options;
    std::vector<float> half;
    GmVec physicsSize;
  };
  // A lone size is used for all three axes, both as half-extents and as physics size. When rec is
  // given too, it sets the half-extents while size keeps the physics size: "size 2 ... rec 1 0.5
  // 3" gives a steering box of 1, 0.5, 3 and a physics size of 2, 2, 2.
  const std::vector<Row> rows = {
      {"geom box size 2 type steering", {2, 2, 2}, GmVec(2, 2, 2)},
      {"geom box size 2 type steering rec 1 0.5 3", {1, 0.5f, 3}, GmVec(2, 2, 2)},
      // Without a size word the rec values are the physics size too.
      {"geom box rec 1 0.5 3 type steering", {1, 0.5f, 3}, GmVec(1, 0.5f, 3)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.options);
    // The row expects exactly one create and one add, so calls left from the row before have to
    // go.
    steering.calls.clear();
    ASSERT_EQ(run("pawn p init " + row.options), 0);
    EXPECT_EQ(halfSize("p"), row.half);
    ASSERT_NE(physics.find("p"), nullptr);
    EXPECT_EQ(physics.find("p")->shape, "box");
    EXPECT_EQ(physics.find("p")->size, row.physicsSize);
    EXPECT_EQ(steering.calls, (std::vector<std::string>{"create", "add"}));
    // The next row uses the name p again, and init refuses a name that is taken.
    ASSERT_EQ(run("pawn p remove"), 0);
    // Removing the pawn does not empty the fake's map. Without this, find() could return the
    // object of the previous row.
    physics.objects.clear();
  }
}

TEST_F(PawnCommandTest, InitTakesThePlacementOfItsPhysicsObjectThenTheLocation) {
  // Set before init, which reads it. The quarter turn about y becomes a heading of 90 degrees,
  // while "loc 1 0 0" replaces the position 7, 8, 9, so y ends at 0 and not 8.
  physics.transform = AvTransform(GmQuat(GmVec(0, 1, 0), 3.14159265f / 2), GmVec(7, 8, 9));
  ASSERT_EQ(run("pawn p init geom sphere size 1 loc 1 0 0"), 0);
  const Placement v = placement("p");
  EXPECT_FLOAT_EQ(v.x, 1.0f);
  EXPECT_FLOAT_EQ(v.y, 0.0f);
  EXPECT_NEAR(v.h, 90.0f, 1e-3);
  // Only boxes get steering half-extents.
  EXPECT_TRUE(steering.calls.empty());
}

TEST_F(PawnCommandTest, InitRefusals) {
  ASSERT_EQ(run("pawn p init"), 0);
  // Characters and pawns share one set of names, so "pawn bob init" must fail just as a second p
  // does.
  scene->createCharacter("bob", "");
  // Each entry holds the line, its return value and a text that the log must contain. Numbers have
  // to be read to their end: "3.5e" and "2x" are refused, not cut to 3.5 and 2.
  expectCommands({
      {"pawn", -1, "ERROR: Expected pawn name."},
      {"pawn q", -1, "ERROR: Expected pawn command."},
      {"pawn p init", -1, "ERROR: Pawn \"p\" already exists."},
      {"pawn bob init", -1, "ERROR: Pawn \"bob\" already exists."},
      {"pawn q init loc 1 x 3", -1, "ERROR: Invalid value for loc: x"},
      {"pawn q init rec 1 2 3.5e", -1, "ERROR: Invalid value for rec: 3.5e"},
      {"pawn q init size 2x", -1, "ERROR: Invalid value for size: 2x"},
      {"pawn \"q\x01\" init", -1, "cannot be passed as one command word"},
  });
  // None of the refused lines may leave a pawn q behind.
  EXPECT_EQ(scene->getPawnNames(), (std::vector<std::string>{"p", "bob"}));
}

TEST_F(PawnCommandTest, InitWarnsOfEachUnknownWordAndGoesOn) {
  // The word after an unknown option is not taken as its value. So "colour red" gives two
  // warnings, and reading goes on at loc, which still takes effect.
  ASSERT_EQ(run("pawn p init colour red loc 0 1 0"), 0);
  EXPECT_TRUE(logged("WARNING: Unrecognized pawn init option \"colour\"."));
  EXPECT_TRUE(logged("WARNING: Unrecognized pawn init option \"red\"."));
  EXPECT_FLOAT_EQ(placement("p").y, 1.0f);
}

TEST_F(PawnCommandTest, SubcommandsOnExistingPawns) {
  ASSERT_EQ(run("pawn p init"), 0);
  struct Row {
    std::string line;
    int result;
    std::string logs;  // empty: nothing at all
  };
  // The rows fix which results are silent. "physics yes" and "jump" return -1 without a message,
  // while lines addressed to * return 0 without one.
  const std::vector<Row> rows = {
      {"pawn * prune", 0, ""},
      {"pawn * remove", 0, ""},
      {"pawn nosuch remove", -1, "No pawn named 'nosuch' exists."},
      {"pawn p prune", 0, ""},
      {"pawn p physics yes", -1, ""},
      // Without a physics object the switches do nothing and succeed.
      {"pawn p physics ON", 0, ""},
      {"pawn p collision off", 0, ""},
      {"pawn p jump", -1, ""},
      {"pawn p setshape", -1, "Pawn p, fail to setshape. Incorrect parameters."},
      {"pawn p setshape foo", -1, "WARNING: Unrecognized pawn setshape option \"foo\"."},
      {"pawn p setshape size 1.5x", -1, "ERROR: Invalid value for size: 1.5x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // An empty text in a row demands an empty log, so lines from earlier rows must be gone.
    log->lines.clear();
    EXPECT_EQ(run(row.line), row.result);
    if (row.logs.empty()) {
      EXPECT_TRUE(log->lines.empty());
    } else {
      EXPECT_TRUE(logged(row.logs));
    }
  }
  // p survives both "pawn * remove" and "pawn p prune", and the switches have not created a
  // physics object for it.
  EXPECT_NE(scene->getPawn("p"), nullptr);
  EXPECT_EQ(physics.find("p"), nullptr);
}

TEST_F(PawnCommandTest, PhysicsAndCollisionSwitchThePawnsPhysicsObject) {
  // The shape option matters here: a plain init makes no physics object, and the switches would
  // then have nothing to act on.
  ASSERT_EQ(run("pawn p init geom sphere size 1"), 0);
  ASSERT_NE(physics.find("p"), nullptr);
  EXPECT_EQ(run("pawn p physics on"), 0);
  EXPECT_TRUE(physics.find("p")->physics);
  EXPECT_EQ(run("pawn p physics OFF"), 0);
  EXPECT_FALSE(physics.find("p")->physics);
  EXPECT_EQ(run("pawn p collision off"), 0);
  EXPECT_FALSE(physics.find("p")->collision);
  EXPECT_FALSE(physics.find("p")->physics);
}

TEST_F(PawnCommandTest, SetShapeAppliesOptionsInWordOrder) {
  ASSERT_EQ(run("pawn p init"), 0);
  // "size" after "rec" replaces the physics size, not the half-extents rec wrote.
  ASSERT_EQ(run("pawn p setshape rec 1 2 3 size 4 type steering"), 0);
  EXPECT_EQ(halfSize("p"), (std::vector<float>{1, 2, 3}));
  ASSERT_NE(physics.find("p"), nullptr);
  EXPECT_EQ(physics.find("p")->size, GmVec(4, 4, 4));
  // "type steering" is what puts the box into the steering space: one create, then one add.
  EXPECT_EQ(steering.calls, (std::vector<std::string>{"create", "add"}));
  // Without rec the half-extents follow the size.
  ASSERT_EQ(run("pawn p setshape geom sphere size 0.5"), 0);
  // The earlier "rec 1 2 3" is not remembered. Each setshape works out the half-extents from its
  // own words, here 0.5 on each axis.
  EXPECT_EQ(halfSize("p"), (std::vector<float>{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(physics.find("p")->shape, "sphere");
  // A bad value changes nothing.
  EXPECT_EQ(run("pawn p setshape rec 9 9 9 size big"), -1);
  // "rec 9 9 9" is valid and stands before the bad size, so the old values here show that nothing
  // is applied until the whole line has been read.
  EXPECT_EQ(halfSize("p"), (std::vector<float>{0.5f, 0.5f, 0.5f}));
}

TEST_F(PawnCommandTest, RemoveTakesPawnsButLeavesCharacters) {
  ASSERT_EQ(run("pawn p init"), 0);
  scene->createCharacter("bob", "");
  // Drops the calls made while p and bob were created, leaving those of the removals.
  listener.calls.clear();
  // Naming a character is not an error: the command returns 0 and bob stays.
  EXPECT_EQ(run("pawn bob remove"), 0);
  EXPECT_NE(scene->getCharacter("bob"), nullptr);
  EXPECT_EQ(run("pawn p remove"), 0);
  EXPECT_EQ(scene->getPawn("p"), nullptr);
  EXPECT_NE(std::find(listener.calls.begin(), listener.calls.end(), "PawnDelete p"),
            listener.calls.end());
}

TEST_F(PawnCommandTest, CreateRemotePawnMakesABarePawn) {
  ASSERT_EQ(run("create_remote_pawn p 7"), 0);
  AvPawn* pawn = scene->getPawn("p");
  ASSERT_NE(pawn, nullptr);
  // This is how a remote pawn differs from one made by "pawn init": it has another class type, is
  // not announced to the streamer and causes no CharacterCreate notice. It still gets a
  // world_offset joint, so it can be placed.
  EXPECT_NE(pawn->getClassType(), "pawn");
  EXPECT_NE(pawn->get_world_offset_joint(), nullptr);
  EXPECT_TRUE(streamer.calls.empty());
  // Other listener calls are allowed, so the calls are searched for this one notice and the list
  // need not be empty.
  for (const std::string& call : listener.calls)
    EXPECT_EQ(call.find("CharacterCreate"), std::string::npos) << call;

  expectCommands({
      {"create_remote_pawn", -1, "ERROR: Expected pawn name."},
      {"create_remote_pawn p", -1, "ERROR: Pawn \"p\" already exists."},
      {"create_remote_pawn q 7x", -1, "'7x' is not a whole number"},
  });
  // The number is checked before the pawn is made, so a bad one such as "7x" leaves no q behind.
  EXPECT_EQ(scene->getPawn("q"), nullptr);
}

TEST_F(PawnCommandTest, SetWorldOffsetChangesOnlyTheNamedComponents) {
  struct Row {
    std::string keywords;
    Placement expected;
  };
  // Each row starts from (1, 2, 3) turned (10, 20, 30).
  const std::vector<Row> rows = {
      {"x 1.5", {1.5f, 2, 3, 10, 20, 30}},
      {"x 1 hpr 90 0 0", {1, 2, 3, 90, 0, 0}},
      {"pos 4 5 6", {4, 5, 6, 10, 20, 30}},
      {"xyz -1 -2 -3 yaw 45", {-1, -2, -3, 45, 20, 30}},
      {"position 0 0 0 p 5 r 6 h 7", {0, 0, 0, 7, 5, 6}},
      {"y 9 z 8 pitch -5 roll 1 heading 2", {1, 9, 8, 2, -5, 1}},
      {"z 1e1", {1, 2, 10, 10, 20, 30}},
  };
  ASSERT_EQ(run("pawn p init"), 0);
  AvPawn* pawn = scene->getPawn("p");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keywords);
    // Puts the pawn back directly, not through a command, so that rows do not build on each other.
    // For "x 1.5" only x changes, giving 1.5, 2, 3 with the turn 10, 20, 30 kept. For "p 5 r 6 h
    // 7" the result in h, p, r order is 7, 5, 6.
    pawn->set_world_offset(1, 2, 3, 10, 20, 30);
    ASSERT_EQ(run("set pawn p world_offset " + row.keywords), 0);
    const Placement v = placement("p");
    EXPECT_FLOAT_EQ(v.x, row.expected.x);
    EXPECT_FLOAT_EQ(v.y, row.expected.y);
    EXPECT_FLOAT_EQ(v.z, row.expected.z);
    EXPECT_FLOAT_EQ(v.h, row.expected.h);
    EXPECT_FLOAT_EQ(v.p, row.expected.p);
    EXPECT_FLOAT_EQ(v.r, row.expected.r);
  }
  // The attribute may be spelled with a hyphen as well as with an underscore.
  EXPECT_EQ(run("set pawn p world-offset x 2"), 0);
  EXPECT_FLOAT_EQ(placement("p").x, 2.0f);
}

TEST_F(PawnCommandTest, SetWorldOffsetRefusesBadLinesWithoutMoving) {
  struct Row {
    std::string line;
    std::vector<std::string> logs;
  };
  // An unknown word does not end the reading: in "X 1" both X and 1 are reported as attributes.
  // Short names are reported by their long form, so "h nan" complains about yaw. In "y 1 x" the y
  // part is valid, yet y must stay at 2 because x has no value.
  const std::vector<Row> rows = {
      {"set pawn p world_offset x abc", {"ERROR: Invalid value for x: abc"}},
      {"set pawn p world_offset x 1.5abc", {"ERROR: Invalid value for x: 1.5abc"}},
      {"set pawn p world_offset y 1 x", {"ERROR: Invalid value for x: "}},
      {"set pawn p world_offset hpr 1 two 3",
       {"ERROR: Invalid value for hpr: two"}},
      {"set pawn p world_offset h nan", {"ERROR: Invalid value for yaw: nan"}},
      {"set pawn p world_offset X 1",
       {"ERROR: Unknown world_offset attribute \"X\".",
        "ERROR: Unknown world_offset attribute \"1\"."}},
      {"set pawn p world_offset", {"ERROR: AvmPawn::set_world_offset: Missing offset parameters."}},
      {"set pawn", {"ERROR: AvmPawn::set_cmd_func(..): Missing pawn id."}},
      {"set pawn q x 1", {"ERROR: AvmPawn::set_cmd_func(..): Unknown pawn id \"q\"."}},
      {"set pawn p", {"ERROR: AvmPawn::set_cmd_func(..): Missing attribute \"\" to set."}},
      {"set pawn p height 2", {"ERROR: AvmPawn::set_cmd_func(..): Unknown attribute \"height\"."}},
  };
  ASSERT_EQ(run("pawn p init loc 1 2 3"), 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    log->lines.clear();
    EXPECT_EQ(run(row.line), -1);
    for (const std::string& text : row.logs) EXPECT_TRUE(logged(text)) << text;
    // Compared with the placement from init, which is never reset between rows, so a single line
    // that moved the pawn would also fail the rows after it.
    const Placement v = placement("p");
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 2.0f);
    EXPECT_FLOAT_EQ(v.z, 3.0f);
    EXPECT_FLOAT_EQ(v.h, 0.0f);
  }
}

TEST_F(PawnCommandTest, MassListsAndSetsJointMasses) {
  ASSERT_EQ(run("pawn p init"), 0);
  // Without a joint name the command lists the masses, and a new pawn's joint starts at 0. That
  // value cannot be set by command, since a mass has to be greater than 0.
  ASSERT_EQ(run("set pawn p mass"), 0);
  EXPECT_TRUE(logged("world_offset : 0.000000"));

  // A mass is refused when it is zero or negative, when text follows the number, or when the joint
  // is not in the pawn's skeleton.
  expectCommands({
      {"set pawn p mass world_offset 0", -1,
       "ERROR: AvmCharacter::set_cmd_func(..): Mass must be > 0."},
      {"set pawn p mass world_offset -1", -1, "Mass must be > 0."},
      {"set pawn p mass world_offset 2kg", -1, "ERROR: Invalid value for mass: 2kg"},
      {"set pawn p mass hips 2", -1,
       "ERROR: AvmCharacter::set_cmd_func(..): No joint found with name 'hips'."},
  });
  EXPECT_EQ(run("set pawn p mass world_offset 2"), 0);
  // Read from the joint itself, so the check does not depend on what the command logs.
  EXPECT_FLOAT_EQ(scene->getPawn("p")->skeleton()->search_joint("world_offset")->mass(), 2.0f);
}

}  // namespace
