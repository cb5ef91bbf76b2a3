#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controllers/me_controller.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_test_tree.h"
#include "controllers/me_frame_data.h"
#include "gm/av_test_log_capture.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_motion_event.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

class AvmPawn;

// Scene services for the synthesis tests: a settable clock, an asset manager, pawns that are
// stand-in pointers mapped to skeletons (the pawn class lives in a layer above; the test scope
// installs the controllers' pawn conversions over this map), and a record of the motion events
// handed to the scene.
class SynthesisTestServices : public AvSceneServices {
 public:
  struct HandledEvent {
    std::string parameters;
    double time;
    std::string type;
  };

  SynthesisTestServices() { setAssetManager(&assets); }
  ~SynthesisTestServices() override { setAssetManager(nullptr); }

  double getSimulationTime() const override { return now; }
  SkSkeleton* skeletonOf(AvmPawn* pawn) const {
    auto it = pawns.find(pawn);
    return it == pawns.end() ? nullptr : it->second.skeleton;
  }
  bool isCharacter(AvmPawn* pawn) const {
    auto it = pawns.find(pawn);
    return it != pawns.end() && it->second.character;
  }
  void handleMotionEvent(AvMotionEvent* event, double time) override {
    handled.push_back({event->getParameters(), time, event->getType()});
  }

  // A pointer that only these services know as a pawn; it is never dereferenced.
  AvmPawn* addPawn(SkSkeleton* skeleton, bool character) {
    tokens.push_back(std::make_unique<char>());
    AvmPawn* pawn = reinterpret_cast<AvmPawn*>(tokens.back().get());
    pawns[pawn] = {skeleton, character};
    return pawn;
  }

  std::vector<std::string> handledParameters() const {
    std::vector<std::string> list;
    for (const HandledEvent& e : handled) list.push_back(e.parameters);
    return list;
  }

  double now = 0.0;
  AvAssetManager assets;
  std::vector<HandledEvent> handled;

 private:
  struct PawnEntry {
    SkSkeleton* skeleton;
    bool character;
  };
  std::vector<std::unique_ptr<char>> tokens;
  std::map<AvmPawn*, PawnEntry> pawns;
};

// Installs the test services and their pawn conversions for the lifetime of the object.
class SynthesisTestScope {
 public:
  SynthesisTestScope() {
    _previous = AvSceneServices::installFactory(
        []() -> AvSceneServices* { return new SynthesisTestServices; });
    MeController::set_pawn_skeleton_resolver(
        [](AvmPawn* pawn) { return current().skeletonOf(pawn); });
    MeController::set_pawn_character_test(
        [](AvmPawn* pawn) { return current().isCharacter(pawn); });
  }
  ~SynthesisTestScope() {
    MeController::set_pawn_skeleton_resolver(nullptr);
    MeController::set_pawn_character_test(nullptr);
    AvSceneServices::installFactory(_previous);
    AvSceneServices::destroy();
  }
  SynthesisTestServices& services() { return current(); }
  static SynthesisTestServices& current() {
    return *static_cast<SynthesisTestServices*>(AvSceneServices::get());
  }

 private:
  AvSceneServices::Factory _previous;
};

// base (free position, quaternion) with the children l_wrist and r_wrist (quaternions).
inline AvSkeleton* synthesisTestSkeleton(const std::string& name = "rig") {
  auto* s = new AvSkeleton;
  s->setName(name);
  SkJoint* base = s->add_joint(SkJoint::TypeQuat, -1);
  base->name("base");
  for (int axis = 0; axis < 3; axis++) base->pos()->limits(axis, false);
  base->quat()->active(true);
  for (const char* name : {"l_wrist", "r_wrist"}) {
    SkJoint* wrist = s->add_joint(SkJoint::TypeQuat, 0);
    wrist->name(name);
    wrist->offset(GmVec(name[0] == 'l' ? 1.0f : -1.0f, 1.0f, 0.0f));
    wrist->quat()->active(true);
  }
  s->resetSearchJoint();
  s->make_active_channels();
  return s;
}

// Rotations of the test motion: each joint turns about its own axis at its own rate, so any
// time between two frames interpolates to a known rotation.
inline GmQuat baseRotation(double t) { return GmQuat(GmVec(0, 1, 0), float(0.5 * t)); }
inline GmQuat leftRotation(double t) { return GmQuat(GmVec(1, 0, 0), float(0.3 * t)); }
inline GmQuat rightRotation(double t) { return GmQuat(GmVec(0, 0, 1), float(0.2 * t)); }
inline float baseX(double t) { return float(10.0 * t + 1.0); }

// base XPos and Quat, l_wrist Quat and r_wrist Quat at the given key times, starting at first.
inline AvMotion* synthesisTestMotion(const std::vector<double>& times,
                                     const std::string& name = "swing") {
  auto* motion = new AvMotion;
  motion->setName(name);
  SkChannelArray channels;
  channels.add("base", SkChannel::XPos);
  channels.add("base", SkChannel::Quat);
  channels.add("l_wrist", SkChannel::Quat);
  channels.add("r_wrist", SkChannel::Quat);
  motion->init(channels);
  for (size_t f = 0; f < times.size(); f++) {
    motion->insert_frame(int(f), float(times[f]));
    float* p = motion->posture(int(f));
    const double t = times[f] - times.front();
    p[0] = baseX(t);
    const GmQuat q[3] = {baseRotation(t), leftRotation(t), rightRotation(t)};
    for (int j = 0; j < 3; j++) {
      p[1 + 4 * j] = q[j].w;
      p[2 + 4 * j] = q[j].x;
      p[3 + 4 * j] = q[j].y;
      p[4 + 4 * j] = q[j].z;
    }
  }
  const double d = times.empty() ? -1.0 : times.back() - times.front();
  motion->synch_points().set_all(0.0, d * 0.25, d * 0.4, d * 0.5, d * 0.6, d * 0.75, d);
  return motion;
}

// A tree root over the test skeleton, under the services the test installs.
class SynthesisTestTree : public MeCtTreeOf<MeNoClockScope> {
 public:
  explicit SynthesisTestTree(SkSkeleton* s = synthesisTestSkeleton()) : MeCtTreeOf(s) {}

  GmQuat rotation(const std::string& joint) {
    const float* q = value(joint, SkChannel::Quat);
    return q ? GmQuat(q[0], q[1], q[2], q[3]) : GmQuat(0, 0, 0, 0);
  }
  void fill(float v) {
    GmBuffer<float>& buffer = root->getFrameData().buffer();
    for (int i = 0; i < buffer.size(); i++) buffer[i] = v;
  }
};

// Same rotation up to sign, within tolerance per component.
inline ::testing::AssertionResult sameQuat(const GmQuat& a, const GmQuat& b,
                                           float tolerance = 1e-5f) {
  const float sign = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z < 0 ? -1.0f : 1.0f;
  if (std::fabs(a.w - sign * b.w) <= tolerance && std::fabs(a.x - sign * b.x) <= tolerance &&
      std::fabs(a.y - sign * b.y) <= tolerance && std::fabs(a.z - sign * b.z) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.w << ", " << a.x << ", " << a.y << ", " << a.z
                                       << ") vs (" << b.w << ", " << b.x << ", " << b.y << ", "
                                       << b.z << ")";
}

inline bool logged(const AvTestLogCapture& log, const std::string& text) {
  for (const std::string& line : log.lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}
