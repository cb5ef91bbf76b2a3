/*
 * Gives each pawn test a scene of its own and fakes for the services around it, so that a test can
 * read back what the scene asked for. The fakes keep their records in public members: lines of
 * text for the listener and the steering space, geometries by name and counters for collision.
 * PawnSceneTest installs only the listener; a test that needs another fake installs it itself.
 */
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gm/gm_vec.h"
#include "scene/av_character_listener.h"
#include "scene/av_pawn_collision.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "scene/av_steering_obstacle.h"
#include "scene/av_steering_space.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_quat.h"

// Every listener call as one line of text, in order.
class TraceListener : public AvCharacterListener {
 public:
  void OnCharacterCreate(const std::string& name, const std::string& type) override {
    calls.push_back("CharacterCreate " + name + " " + type);
  }
  void OnCharacterDelete(const std::string& name) override {
    calls.push_back("CharacterDelete " + name);
  }
  void OnCharacterUpdate(const std::string& name, const std::string& type) override {
    calls.push_back("CharacterUpdate " + name + " " + type);
  }
  void OnCharacterChanged(const std::string& name) override {
    calls.push_back("CharacterChanged " + name);
  }
  void OnPawnCreate(const std::string& name) override { calls.push_back("PawnCreate " + name); }
  void OnPawnDelete(const std::string& name) override { calls.push_back("PawnDelete " + name); }
  void OnLogMessage(const std::string& message) override { lines.push_back(message); }

  bool logged(const std::string& text) const {
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> calls;
  std::vector<std::string> lines;
};

// A collision service holding geometries as (type, size) by key.
struct FakeGeometry {
  std::string type;
  GmVec size;
  // Recorded by attachGeometry() but not used by segmentHits(): attaching does not move the
  // sphere, so a test sets center itself.
  AvTransformObjInterface* owner = nullptr;
  // Where a "sphere" is, for segment tests; its radius is size.x.
  GmVec center;
};

class FakePawnCollision : public AvPawnCollision {
 public:
  AvGeomObject* createGeometry(const std::string& name, const std::string& type, const GmVec& size,
                               const GmVec&, const GmVec&) override {
    // An unknown type fails before anything is counted or stored, so an existing geometry of that
    // name survives.
    if (type != "null" && type != "sphere" && type != "box" && type != "capsule") return nullptr;
    ++created;
    auto& slot = geometries[name];
    // Creating under a name in use frees the old geometry, and handles to it must not be used
    // again.
    slot = std::make_unique<FakeGeometry>();
    slot->type = type;
    slot->size = size;
    return handle(slot.get());
  }
  AvGeomObject* getGeometry(const std::string& name) override {
    auto it = geometries.find(name);
    return it == geometries.end() ? nullptr : handle(it->second.get());
  }
  void removeGeometry(const std::string& name) override { geometries.erase(name); }
  bool renameGeometry(const std::string& from, const std::string& to) override {
    auto it = geometries.find(from);
    if (it == geometries.end() || geometries.count(to)) return false;
    // Moves only the owning pointer; the geometry keeps its address, so handles given out earlier
    // stay valid.
    geometries[to] = std::move(it->second);
    geometries.erase(from);
    return true;
  }
  std::string getGeometryType(AvGeomObject* geometry) override { return fake(geometry)->type; }
  void setGeometrySize(AvGeomObject* geometry, const GmVec& size) override {
    fake(geometry)->size = size;
  }
  void attachGeometry(AvGeomObject* geometry, AvTransformObjInterface* owner) override {
    fake(geometry)->owner = owner;
  }

  // Finds the point of the segment nearest the centre and compares its distance with radius plus
  // tolerance. From (14, 0, 0) to (16, 0, 0) with a centre at (17, 0, 0), t is 6 / 4 = 1.5,
  // clamped to 1; the nearest point is the end, one unit away, so a radius of 0.5 misses unless
  // the tolerance makes up the other 0.5.
  bool segmentHits(AvGeomObject* geometry, const GmVec& from, const GmVec& to,
                   float tolerance) override {
    const FakeGeometry* g = fake(geometry);
    // Counted before the type check, so tests against shapes that cannot be hit count too.
    ++segmentTests;
    if (g->type != "sphere") return false;
    const GmVec along = to - from;
    const float length2 = dot(along, along);
    // A segment of no length would divide by zero; t = 0 measures from its single point.
    float t = length2 > 0.0f ? dot(g->center - from, along) / length2 : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const GmVec nearest = from + along * t;
    return dist(nearest, g->center) <= g->size.x + tolerance;
  }

  FakeGeometry* find(const std::string& name) {
    auto it = geometries.find(name);
    return it == geometries.end() ? nullptr : it->second.get();
  }

  std::map<std::string, std::unique_ptr<FakeGeometry>> geometries;
  int created = 0;
  int segmentTests = 0;

 private:
  // The handle is the FakeGeometry's address under an opaque type: it may only go back to this
  // fake, which casts it back, and must not be used as a real AvGeomObject.
  static AvGeomObject* handle(FakeGeometry* g) { return reinterpret_cast<AvGeomObject*>(g); }
  static FakeGeometry* fake(AvGeomObject* g) { return reinterpret_cast<FakeGeometry*>(g); }
};

// A steering engine that records what the pawns do with their obstacles.
class FakeSteeringSpace : public AvSteeringSpace {
 public:
  bool isRunning() override { return running; }
  AvSteeringObstacle* createObstacle(const float b[6]) override {
    calls.push_back("create");
    return new AvSteeringObstacle(b[0], b[1], b[2], b[3], b[4], b[5]);
  }
  void addToGrid(AvSteeringObstacle*) override { calls.push_back("add"); }
  void removeFromGrid(AvSteeringObstacle*) override { calls.push_back("removeFromGrid"); }
  void removeObstacle(AvSteeringObstacle*) override { calls.push_back("removeObstacle"); }

  bool running = true;
  std::vector<std::string> calls;
};

// A fresh process-wide scene per test, listened to by a trace listener.
class PawnSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AvScene::destroyScene();
    scene = AvScene::getScene();
    scene->setCharacterListener(&listener);
  }
  // Runs while the listener member still exists, since the scene was given its address.
  void TearDown() override { AvScene::destroyScene(); }

  void setTime(double time) { scene->getSimulationManager()->setTime(time); }
  void step(double time) {
    setTime(time);
    scene->update();
  }

  AvScene* scene = nullptr;
  TraceListener listener;
};

// A root joint "hips" with free position and quaternion rotation, and a child "head" that
// rotates by three free Euler angles.
inline AvSkeleton* makeTestSkeleton() {
  auto* skeleton = new AvSkeleton;
  SkJoint* hips = skeleton->add_joint(SkJoint::TypeQuat, -1);
  hips->name("hips");
  hips->quat()->active(true);
  for (int axis = 0; axis < 3; ++axis) hips->pos()->limits(axis, false);
  SkJoint* head = skeleton->add_joint(SkJoint::TypeEuler, 0);
  head->name("head");
  head->offset(GmVec(0.0f, 50.0f, 0.0f));
  head->quat()->active(true);
  for (int axis = 0; axis < 3; ++axis) head->euler()->limits(axis, false);
  skeleton->resetSearchJoint();
  // Comes after the joints, their active rotations and their freed axes are set up, because the
  // channels are made from them.
  skeleton->make_active_channels();
  return skeleton;
}
