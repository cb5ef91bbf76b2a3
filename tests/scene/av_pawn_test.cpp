/*
 * Exercises a pawn inside a test scene: attributes, smoothed placement, collision geometry and the
 * calls that reach physics, mesh loading and visuals. A test sets values directly or through
 * attributes, advances the clock with step or setTime, then reads back the placement, the
 * attributes or the log. The Wiring classes turn subsystem calls into text lines in one shared
 * list, so a single comparison checks their content and their order. Fakes live on a test's stack
 * while the scene holds pointers to them, so a test removes the pawn that used them and clears
 * those pointers before it returns.
 */
#include "scene/av_pawn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gm/av_attribute_info.h"
#include "gm/double_attribute.h"
#include "pawn_test_support.h"
#include "scene/av_pawn_mesh_loader.h"
#include "scene/av_pawn_physics.h"
#include "scene/av_pawn_visual.h"

namespace {

using Calls = std::vector<std::string>;

// Physics objects, mesh loads and visuals as lines of text.
class WiringPhysics : public AvPawnPhysics {
 public:
  // Only the name created last has an object. The fake's own address serves as a non-null handle,
  // which the other overrides ignore. Before any creation owner is empty, so a lookup of "p" gives
  // null.
  AvPhysicsObj* getPhysicsObject(const std::string& name) override {
    return name == owner ? reinterpret_cast<AvPhysicsObj*>(this) : nullptr;
  }
  void createPhysicsPawn(const std::string& name, const std::string& shape,
                         const GmVec& scale) override {
    // Only the x scale is recorded, cut to a whole number: box with scale (3, 1, 1) on pawn p
    // gives "create p box 3".
    calls->push_back("create " + name + " " + shape + " " + std::to_string(int(scale.x)));
    owner = name;
  }
  void createPhysicsCharacter(const std::string& name) override {
    calls->push_back("create character " + name);
  }
  void enablePhysicsSim(AvPhysicsObj*, bool enable) override {
    calls->push_back(enable ? "enable" : "disable");
  }
  void updatePhysicsObject(AvPhysicsObj*, const AvTransform& t) override {
    calls->push_back("place " + std::to_string(int(t.translation.x)));
  }
  // This override and the next two leave no line in the list, so calls to them cannot disturb an
  // expected sequence.
  void enableCollisionSim(AvPhysicsObj*, bool) override {}
  AvTransform getGlobalTransform(AvPhysicsObj*) override { return AvTransform(); }
  void setGravity(float) override {}
  std::string owner;
  // Borrowed from the test and dereferenced without a check, so it has to be set before the scene
  // is given the fake.
  Calls* calls = nullptr;
};

class WiringLoader : public AvPawnMeshLoader {
 public:
  bool loadMesh(const std::string& name, const std::string& file) override {
    calls->push_back("load " + name + " " + file);
    return true;
  }
  bool loadCharacterMesh(const std::string& name, const std::string& path, double scale) override {
    // std::to_string writes a double with six decimals, so a scale of 2.0 ends the line as
    // "2.000000". Expected lines are best built with the same function.
    calls->push_back("load character " + name + " " + path + " " + std::to_string(scale));
    return succeed;
  }
  bool loadSkinWeights(const std::string& name, const std::string& file, double scale) override {
    calls->push_back("skin " + name + " " + file + " " + std::to_string(scale));
    return true;
  }
  // Result of loadCharacterMesh alone; the other two loads report success whatever this holds.
  bool succeed = true;
  Calls* calls = nullptr;
};

// Holds the list by reference and is handed over to the pawn through a unique_ptr, so the list
// must outlive the pawn, not just the test's last use of the visual.
class WiringVisual : public AvPawnVisual {
 public:
  explicit WiringVisual(Calls& calls) : _calls(calls) {}
  void setSkeleton(SkSkeleton*) override { _calls.push_back("skeleton"); }
  void setVisible(bool visible) override { _calls.push_back(visible ? "shown" : "hidden"); }
  void setMeshScale(double scale) override { _calls.push_back("scale " + std::to_string(scale)); }

 private:
  Calls& _calls;
};

class AvPawnTest : public PawnSceneTest {
 protected:
  // The base set-up has to come first, because createPawn already needs the scene.
  void SetUp() override {
    PawnSceneTest::SetUp();
    pawn = scene->createPawn("p");
    setTime(0.0);
  }

  // One frame at the time, then the cache is read at a time that no set has touched.
  GmVec positionAfterFrame(double time) {
    step(time);
    setTime(time + 0.001);
    return pawn->getPosition();
  }

  // Belongs to the scene; it must not be used once removePawn("p") has run.
  AvPawn* pawn = nullptr;
};

TEST_F(AvPawnTest, AttributesHaveTheirDefaultsAndGroups) {
  struct Row {
    const char* name;
    const char* group;
    int priority;
  };
  const std::vector<Row> rows = {
      {"visible", "Basic", 5},
      {"posX", "transform", 10},
      {"rotZ", "transform", 60},
      {"mesh", "Basic", 400},
      {"meshScale", "Basic", 410},
      {"createPhysics", "Physics", 300},
      {"enablePhysics", "Physics", 310},
      {"collisionShape", "Physics", 350},
      {"collisionShapeScale", "Physics", 360},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AvAttribute* attribute = pawn->getAttribute(row.name);
    // An ASSERT because the next line dereferences the attribute; a missing one ends the test with
    // the row's name in the trace instead of crashing.
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(attribute->getAttributeInfo()->getPriority(), row.priority);
  }
  EXPECT_TRUE(pawn->getBoolAttribute("visible"));
  EXPECT_EQ(pawn->getDoubleAttribute("meshScale"), 1.0);
  // The default is the word "null" as text, not an empty string.
  EXPECT_EQ(pawn->getStringAttribute("collisionShape"), "null");
  EXPECT_EQ(pawn->getVec3Attribute("collisionShapeScale"), GmVec(1.0f, 1.0f, 1.0f));
}

TEST_F(AvPawnTest, EachPlacementAttributeChangesOnlyItsOwnValue) {
  pawn->setPosition(GmVec(1.0f, 2.0f, 3.0f));
  pawn->setHPR(GmVec(10.0f, 20.0f, 30.0f));
  struct Row {
    const char* attribute;
    GmVec position;
    GmVec hpr;
  };
  // rotX is the pitch, rotY the heading, rotZ the roll.
  const std::vector<Row> rows = {
      {"posX", {9, 2, 3}, {10, 20, 30}}, {"posY", {1, 9, 3}, {10, 20, 30}},
      {"posZ", {1, 2, 9}, {10, 20, 30}}, {"rotX", {1, 2, 3}, {10, 9, 30}},
      {"rotY", {1, 2, 3}, {9, 20, 30}},  {"rotZ", {1, 2, 3}, {10, 20, 9}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attribute);
    // Each row starts from the same placement. Without this the 9 from the posX row would remain,
    // and the posY row would see (9, 9, 3) instead of (1, 9, 3).
    pawn->setPosition(GmVec(1.0f, 2.0f, 3.0f));
    pawn->setHPR(GmVec(10.0f, 20.0f, 30.0f));
    pawn->setDoubleAttribute(row.attribute, 9.0);
    EXPECT_EQ(pawn->getPosition(), row.position);
    EXPECT_EQ(pawn->getHPR(), row.hpr);
  }
}

TEST_F(AvPawnTest, FrameMirrorsTheWorldOffsetClampedAndWithoutNotifying) {
  auto* posX = dynamic_cast<DoubleAttribute*>(pawn->getAttribute("posX"));
  ASSERT_NE(posX, nullptr);
  // The limit lies below the x set next, so mirroring has to clamp: the attribute reads 50 while
  // the pawn itself stays at 80. The y of -4 has no such limit and is mirrored unchanged.
  posX->setMax(50.0);
  pawn->setPosition(GmVec(80.0f, -4.0f, 0.0f));
  pawn->setHPR(GmVec(30.0f, 0.0f, 0.0f));
  step(1.0);
  EXPECT_EQ(pawn->getDoubleAttribute("posX"), 50.0);
  EXPECT_DOUBLE_EQ(pawn->getDoubleAttribute("posY"), -4.0);
  EXPECT_NEAR(pawn->getDoubleAttribute("rotY"), 30.0, 1e-3);
  // Had the clamped write notified, the pawn would have moved to 50.
  setTime(1.5);
  EXPECT_FLOAT_EQ(pawn->getPosition().x, 80.0f);
}

// The frame keeps the attributes it found; a script that removes or replaces one between
// frames must not leave it writing through a deleted attribute.
TEST_F(AvPawnTest, FrameMirrorsIntoAttributesReplacedOrRemovedBetweenFrames) {
  pawn->setPosition(GmVec(1.0f, 2.0f, 3.0f));
  step(1.0);
  EXPECT_DOUBLE_EQ(pawn->getDoubleAttribute("posX"), 1.0);
  ASSERT_TRUE(pawn->removeAttribute("posX"));
  // Same name, different attribute object. The frame at 2.0 must find this one and overwrite its
  // -7 with 4, whereas posY, removed and not created again, must stay absent.
  pawn->createDoubleAttribute("posX", -7.0, false, "transform");
  ASSERT_TRUE(pawn->removeAttribute("posY"));
  pawn->setPosition(GmVec(4.0f, 5.0f, 6.0f));
  step(2.0);
  EXPECT_DOUBLE_EQ(pawn->getDoubleAttribute("posX"), 4.0);
  EXPECT_FALSE(pawn->hasAttribute("posY"));
  EXPECT_DOUBLE_EQ(pawn->getDoubleAttribute("posZ"), 6.0);
  // A transform attribute of another type is left alone.
  pawn->createStringAttribute("posZ", "text");
  step(3.0);
  EXPECT_EQ(pawn->getStringAttribute("posZ"), "text");
}

TEST_F(AvPawnTest, SmoothedMoveInterpolatesAndLandsOnItsTargetAfterItsEnd) {
  pawn->setPosition(GmVec(0.0f, 0.0f, 0.0f));
  step(0.0);
  pawn->setPositionSmooth(GmVec(100.0f, 0.0f, 0.0f), 1.0f);
  EXPECT_TRUE(pawn->isPositionSmoothing());
  // The writer moves the joint one frame after a set, so each frame shows the previous step.
  step(0.25);
  // At 0.25 the move is a quarter done, which is 25 of 100 units, and the frame at 0.5 shows it.
  // In the same way the frame at 0.75 shows the 50 computed at 0.5.
  EXPECT_NEAR(positionAfterFrame(0.5).x, 25.0f, 1e-3);
  EXPECT_NEAR(positionAfterFrame(0.75).x, 50.0f, 1e-3);
  // A frame rate that steps over the end time still arrives.
  step(1.3);
  EXPECT_FALSE(pawn->isPositionSmoothing());
  EXPECT_NEAR(positionAfterFrame(1.4).x, 100.0f, 1e-3);
}

TEST_F(AvPawnTest, AMoveStartedAtTheFramesOwnTimeGoesOn) {
  setTime(0.1);
  pawn->setPositionSmooth(GmVec(10.0f, 0.0f, 0.0f), 1.0f);
  // The clock is not advanced between the set and this update, so the elapsed time is exactly
  // zero. That must count as a running move, unlike a start that lies later than the clock.
  scene->update();
  EXPECT_TRUE(pawn->isPositionSmoothing());
}

TEST_F(AvPawnTest, ZeroDurationMoveArrivesOnTheNextFrame) {
  pawn->setPositionSmooth(GmVec(0.0f, 30.0f, 0.0f), 0.0f);
  pawn->setHPRSmooth(GmVec(45.0f, 0.0f, 0.0f), 0.0f);
  // With a duration of zero there is no interval to interpolate over, so the first frame already
  // ends both moves. The second frame then carries the target to the joint, where the reads at
  // 0.25 find it.
  step(0.1);
  EXPECT_FALSE(pawn->isPositionSmoothing());
  EXPECT_FALSE(pawn->isHPRSmoothing());
  step(0.2);
  setTime(0.25);
  EXPECT_NEAR(pawn->getPosition().y, 30.0f, 1e-4);
  EXPECT_NEAR(pawn->getHPR().x, 45.0f, 1e-3);
}

TEST_F(AvPawnTest, SmoothedTurnFollowsTheShorterArc) {
  pawn->setHPR(GmVec(170.0f, 0.0f, 0.0f));
  step(0.0);
  pawn->setHPRSmooth(GmVec(-170.0f, 0.0f, 0.0f), 2.0f);
  step(1.0);
  // Half-way through 20 degrees across 180, not 340 degrees the long way round (read at the
  // frame's own time, before the writer has moved the joint).
  EXPECT_NEAR(std::fabs(pawn->getHPR().x), 180.0f, 1e-2);
  // This frame lies past the end at 2.0 and finishes the turn; the next one moves the joint to the
  // target.
  step(2.5);
  step(2.6);
  setTime(2.7);
  EXPECT_NEAR(pawn->getHPR().x, -170.0f, 1e-2);
}

TEST_F(AvPawnTest, ASmoothedMoveStartingAfterTheClockIsDroppedWhereItIs) {
  setTime(5.0);
  pawn->setPositionSmooth(GmVec(10.0f, 0.0f, 0.0f), 1.0f);
  // The step takes the clock back to 1.0, before the move's start at 5.0. The frame must discard
  // such a move, neither waiting for its start nor computing with a negative elapsed time, so x
  // stays at 0.
  step(1.0);
  EXPECT_FALSE(pawn->isPositionSmoothing());
  EXPECT_EQ(positionAfterFrame(1.1).x, 0.0f);
}

TEST_F(AvPawnTest, ReplacingTheSkeletonKeepsThePlacement) {
  pawn->setPosition(GmVec(3.0f, 4.0f, 5.0f));
  pawn->setHPR(GmVec(15.0f, 25.0f, 35.0f));
  step(1.0);
  setTime(2.0);
  pawn->setSkeleton(makeTestSkeleton());
  step(2.0);
  // A fresh time, so that the values come from the new skeleton's joint and not from a placement
  // cached at an earlier time.
  setTime(3.0);
  EXPECT_NE(pawn->getSkeleton()->search_joint("head"), nullptr);
  const GmVec position = pawn->getPosition(), hpr = pawn->getHPR();
  EXPECT_NEAR(position.x, 3.0f, 1e-4);
  EXPECT_NEAR(position.z, 5.0f, 1e-4);
  EXPECT_NEAR(hpr.x, 15.0f, 1e-3);
  EXPECT_NEAR(hpr.y, 25.0f, 1e-3);
  EXPECT_NEAR(hpr.z, 35.0f, 1e-3);
  EXPECT_GT(pawn->getHeight(), 0.0f);
}

TEST_F(AvPawnTest, OrientationRoundTripsThroughHeadingPitchRoll) {
  const GmQuat q(GmVec(0.2f, 1.0f, 0.3f), 0.8f);
  pawn->setOrientation(q);
  const GmQuat back = pawn->getOrientation();
  // Two unit quaternions describe the same rotation when their dot product is 1 or -1, since q and
  // -q turn alike. The conversion may return either sign.
  EXPECT_NEAR(std::fabs(back.w * q.w + back.x * q.x + back.y * q.y + back.z * q.z), 1.0f, 1e-5);
}

TEST_F(AvPawnTest, CollisionShapeIsRecreatedOnlyForANewType) {
  FakePawnCollision collision;
  scene->setPawnCollision(&collision);
  AvPawn* crate = scene->createPawn("crate");
  const int before = collision.created;
  listener.lines.clear();
  // Sets the type the pawn already has. The change is still announced, as the log line shows, but
  // no geometry may be created for it.
  crate->setStringAttribute("collisionShape", "null");
  EXPECT_TRUE(listener.logged("collisionShape = null"));
  EXPECT_EQ(collision.created, before);

  // The scale is set before the shape, so the sphere must be created with size (2, 3, 4) already.
  crate->setVec3Attribute("collisionShapeScale", 2.0f, 3.0f, 4.0f);
  crate->setStringAttribute("collisionShape", "sphere");
  FakeGeometry* geometry = collision.find("crate_BV");
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->type, "sphere");
  EXPECT_EQ(geometry->size, GmVec(2.0f, 3.0f, 4.0f));
  EXPECT_EQ(geometry->owner, static_cast<AvTransformObjInterface*>(crate));
  // The size must change on the existing geometry: the check reads through the pointer found
  // before this call.
  crate->setVec3Attribute("collisionShapeScale", 5.0f, 5.0f, 5.0f);
  EXPECT_EQ(geometry->size, GmVec(5.0f, 5.0f, 5.0f));
  // The pawn goes while the fake collision still exists, and only then is the scene's pointer
  // cleared. The reverse order would leave the pawn without the object that holds its geometry.
  scene->removePawn("crate");
  scene->setPawnCollision(nullptr);
}

TEST_F(AvPawnTest, PhysicsMeshAndVisualAttributesReachTheirSubsystems) {
  Calls calls;
  WiringPhysics physics;
  physics.calls = &calls;
  WiringLoader loader;
  loader.calls = &calls;
  scene->setPawnPhysics(&physics);
  scene->setPawnMeshLoader(&loader);

  // Without a physics object or a visual these do nothing.
  pawn->setBoolAttribute("enablePhysics", true);
  pawn->setBoolAttribute("visible", false);
  pawn->updateToColObject();
  EXPECT_TRUE(calls.empty());

  pawn->setStringAttribute("collisionShape", "box");
  pawn->setVec3Attribute("collisionShapeScale", 3.0f, 1.0f, 1.0f);
  // Setting an action attribute runs its action. Shape and scale have to be in place by now,
  // because the creation call passes them on.
  pawn->setActionAttribute("createPhysics");
  pawn->setBoolAttribute("enablePhysics", false);
  pawn->setPosition(GmVec(12.0f, 0.0f, 0.0f));
  // Setting the position records nothing by itself; this call hands it to the physics object as
  // "place 12".
  pawn->updateToColObject();
  pawn->setStringAttribute("mesh", "crate.dae");
  pawn->addMesh("barrel.dae");
  // Attaching the visual passes it the skeleton at once, which is why "skeleton" comes before
  // "shown" in the expected list.
  pawn->setVisual(std::make_unique<WiringVisual>(calls));
  // The attribute has been false since the start of the test, so this is a real change and the new
  // visual hears of it.
  pawn->setBoolAttribute("visible", true);
  pawn->setDoubleAttribute("meshScale", 2.0);
  EXPECT_EQ(calls,
            (Calls{"create p box 3", "disable", "place 12", "load p crate.dae", "load p barrel.dae",
                   "skeleton", "shown", "scale " + std::to_string(2.0)}));
  EXPECT_NE(pawn->getPhysicsObject(), nullptr);
  // The pawn owns the visual, which refers to calls, so it is removed while the list and both
  // fakes are alive.
  scene->removePawn("p");
  scene->setPawnPhysics(nullptr);
  scene->setPawnMeshLoader(nullptr);
}

}  // namespace
