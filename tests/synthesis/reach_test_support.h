#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "synthesis/reach_context.h"
#include "synthesis/reach_scene_interface.h"
#include "synthesis_test_support.h"

// Pawns of the reach tests: stand-in pointers with a name, height, world matrix and an
// optional collision shape ("" none, "null" or any other kind name), and a record of the
// contact-pose queries answered.
class FakeReachScene : public ReachSceneInterface {
 public:
  struct Pawn {
    std::string name;
    float height = 0.0f;
    GmMat world;
    std::string shape;
  };

  AvmPawn* addPawn(const std::string& name, const GmVec& position = GmVec(),
                   const std::string& shape = "sphere", float height = 0.0f) {
    tokens.push_back(std::make_unique<char>());
    AvmPawn* pawn = reinterpret_cast<AvmPawn*>(tokens.back().get());
    Pawn& entry = pawns[pawn];
    entry.name = name;
    entry.height = height;
    entry.world.identity();
    entry.world.set_translation(position);
    entry.shape = shape;
    return pawn;
  }
  void removePawn(const std::string& name) {
    for (auto it = pawns.begin(); it != pawns.end(); ++it)
      if (it->second.name == name) {
        pawns.erase(it);
        return;
      }
  }

  AvmPawn* findPawn(const std::string& name) override {
    for (auto& entry : pawns)
      if (entry.second.name == name) return entry.first;
    return nullptr;
  }
  std::string pawnName(AvmPawn* pawn) override {
    auto it = pawns.find(pawn);
    return it == pawns.end() ? std::string() : it->second.name;
  }
  float pawnHeight(AvmPawn* pawn) override {
    auto it = pawns.find(pawn);
    return it == pawns.end() ? 0.0f : it->second.height;
  }
  GmMat pawnWorldMatrix(AvmPawn* pawn) override {
    auto it = pawns.find(pawn);
    return it == pawns.end() ? GmMat() : it->second.world;
  }
  AvGeomObject* collisionObject(AvmPawn* pawn) override {
    auto it = pawns.find(pawn);
    if (it == pawns.end() || it->second.shape.empty()) return nullptr;
    return reinterpret_cast<AvGeomObject*>(&it->second);
  }
  bool isNullGeometry(AvGeomObject* geometry) override {
    return reinterpret_cast<Pawn*>(geometry)->shape == "null";
  }
  // A sphere of radius 5 around the pawn: the hand rests above it, rotation kept.
  bool computeContactPose(AvGeomObject* geometry, const GmQuat& hand, GmVec& position,
                          GmQuat& rotation, float offset) override {
    Pawn* pawn = reinterpret_cast<Pawn*>(geometry);
    if (pawn->shape != "sphere") return false;
    contactQueries.push_back(offset);
    position = pawn->world.get_translation() + GmVec(0.0f, 5.0f + offset, 0.0f) * hand;
    rotation = hand;
    return true;
  }

  std::map<AvmPawn*, Pawn> pawns;
  std::vector<float> contactQueries;

 private:
  std::vector<std::unique_ptr<char>> tokens;
};

// The synthesis test services (which record the events posted) and the fake reach scene, for
// the lifetime of the object.
class ReachTestScope : public SynthesisTestScope {
 public:
  ReachTestScope() { ReachSceneInterface::install(&scene); }
  ~ReachTestScope() { ReachSceneInterface::install(nullptr); }

  // (type, parameters) of every event posted, in order; cleared by the call.
  std::vector<std::pair<std::string, std::string>> takeEvents() {
    std::vector<std::pair<std::string, std::string>> events;
    for (const auto& e : services().handled) events.emplace_back(e.type, e.parameters);
    services().handled.clear();
    return events;
  }

  FakeReachScene scene;
};

// A standing body about 150 units tall: base (free position and rotation) with a spine, two
// arms (shoulder, elbow, wrist and a hand end) and two legs (hip, knee, ankle, forefoot).
inline AvSkeleton* reachTestSkeleton() {
  auto* s = new AvSkeleton;
  s->setName("reacher");
  SkJoint* base = s->add_joint(SkJoint::TypeQuat, -1);
  base->name("base");
  base->offset(GmVec(0.0f, 95.0f, 0.0f));
  for (int axis = 0; axis < 3; ++axis) base->pos()->limits(axis, false);
  base->quat()->active(true);
  struct Part {
    const char* name;
    const char* parent;
    GmVec offset;
  };
  const Part parts[] = {
      {"spine", "base", GmVec(0, 15, 0)},
      {"r_shoulder", "spine", GmVec(-18, 30, 0)},
      {"r_elbow", "r_shoulder", GmVec(-28, 0, 0)},
      {"r_wrist", "r_elbow", GmVec(-25, 0, 0)},
      {"r_middle1", "r_wrist", GmVec(-8, 0, 0)},
      {"r_middle2", "r_middle1", GmVec(-4, 0, 0)},
      {"l_shoulder", "spine", GmVec(18, 30, 0)},
      {"l_elbow", "l_shoulder", GmVec(28, 0, 0)},
      {"l_wrist", "l_elbow", GmVec(25, 0, 0)},
      {"l_middle1", "l_wrist", GmVec(8, 0, 0)},
      {"l_middle2", "l_middle1", GmVec(4, 0, 0)},
      {"l_hip", "base", GmVec(10, 0, 0)},
      {"l_knee", "l_hip", GmVec(0, -45, 0)},
      {"l_ankle", "l_knee", GmVec(0, -45, 0)},
      {"l_forefoot", "l_ankle", GmVec(0, -5, 12)},
      {"r_hip", "base", GmVec(-10, 0, 0)},
      {"r_knee", "r_hip", GmVec(0, -45, 0)},
      {"r_ankle", "r_knee", GmVec(0, -45, 0)},
      {"r_forefoot", "r_ankle", GmVec(0, -5, 12)},
  };
  for (const Part& part : parts) {
    SkJoint* joint = s->add_joint(SkJoint::TypeQuat, s->search_joint(part.parent)->index());
    joint->name(part.name);
    joint->offset(part.offset);
    joint->quat()->active(true);
    s->resetSearchJoint();
  }
  s->make_active_channels();
  s->update_global_matrices();
  s->updateGlobalMatricesZero();
  return s;
}
