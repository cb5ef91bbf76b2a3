#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controllers/me_ct_channel_writer.h"
#include "gm/av_object.h"
#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "gm/qarn_math.h"
#include "skeleton/av_motion.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/me_ct_param_animation.h"
#include "synthesis/pa_scene_hooks.h"
#include "synthesis/synthesis_test_support.h"
#include "synthesis/walk_test_support.h"

// world_offset, then base (at rest offset (0.5, 1, 0.25), free position) with the chain spine1,
// neck, head, and the branch l_hip beside it, each with a quaternion; below head the Euler
// joint jaw (y free).
inline AvSkeleton* paTestSkeleton() {
  auto* s = new AvSkeleton;
  s->setName("rig");
  auto joint = [&](const char* name, int parent, const GmVec& offset, bool freePosition) {
    SkJoint* j = s->add_joint(SkJoint::TypeQuat, parent);
    j->name(name);
    j->offset(offset);
    if (freePosition)
      for (int axis = 0; axis < 3; axis++) j->pos()->limits(axis, false);
    j->quat()->active(true);
    return j;
  };
  SkJoint* world = joint("world_offset", -1, GmVec(), true);
  SkJoint* base = joint("base", world->index(), GmVec(0.5f, 1.0f, 0.25f), true);
  SkJoint* spine = joint("spine1", base->index(), GmVec(0, 0.2f, 0), false);
  SkJoint* neck = joint("neck", spine->index(), GmVec(0, 0.3f, 0), false);
  SkJoint* head = joint("head", neck->index(), GmVec(0, 0.1f, 0), false);
  SkJoint* jaw = s->add_joint(SkJoint::TypeEuler, head->index());
  jaw->name("jaw");
  jaw->quat()->active(true);
  jaw->euler()->limits(1, false);
  joint("l_hip", base->index(), GmVec(0.1f, -0.1f, 0), false);
  s->resetSearchJoint();
  s->make_active_channels();
  return s;
}

inline GmQuat headingPitch(double heading, double pitch) {
  const qarn::quat_t q(qarn::euler_t(pitch * 57.29577951308232, heading * 57.29577951308232, 0));
  return GmQuat(float(q.w), float(q.x), float(q.y), float(q.z));
}

// How a test motion moves: the base walks forward (+z of its heading) at speed, turns at turn
// radians per second from heading0, keeps height and a constant pitch; spine1 bends about x at
// bend radians per second, l_hip about z at the opposite rate.
struct PAMotionSpec {
  double duration = 1.0;
  double fps = 30.0;
  double speed = 0.0;
  double turn = 0.0;
  double heading0 = 0.0;
  double height = 1.0;
  double pitch = 0.1;
  double bend = 0.3;
  double sideways = 0.0;
};

inline GmQuat spineRotation(const PAMotionSpec& spec, double t) {
  return GmQuat(GmVec(1, 0, 0), float(spec.bend * t));
}
inline GmQuat hipRotation(const PAMotionSpec& spec, double t) {
  return GmQuat(GmVec(0, 0, 1), float(-spec.bend * t));
}

// The base's ground position at t: forward along the turning heading, integrated exactly.
inline GmVec basePath(const PAMotionSpec& spec, double t) {
  if (spec.turn == 0.0) {
    const double s = spec.speed * t;
    return GmVec(float(s * std::sin(spec.heading0) + spec.sideways * t), 0.0f,
                 float(s * std::cos(spec.heading0)));
  }
  const double r = spec.speed / spec.turn;
  const double h = spec.heading0 + spec.turn * t;
  return GmVec(float(r * (std::cos(spec.heading0) - std::cos(h))), 0.0f,
               float(r * (std::sin(h) - std::sin(spec.heading0))));
}

// base XPos/YPos/ZPos/Quat, spine1 Quat, l_hip Quat, sampled at fps from 0 to duration.
inline AvMotion* paTestMotion(const std::string& name, const PAMotionSpec& spec) {
  auto* motion = new AvMotion;
  motion->setName(name);
  SkChannelArray channels;
  addBaseChannels(channels);
  channels.add("spine1", SkChannel::Quat);
  channels.add("l_hip", SkChannel::Quat);
  motion->init(channels);
  const int frames = std::max(1, int(std::lround(spec.duration * spec.fps)) + 1);
  for (int f = 0; f < frames; f++) {
    const double t = frames == 1 ? 0.0 : spec.duration * f / (frames - 1);
    motion->insert_frame(f, float(t));
    float* p = motion->posture(f);
    const GmVec at = basePath(spec, t);
    p[0] = at.x;
    p[1] = float(spec.height);
    p[2] = at.z;
    const GmQuat q[3] = {headingPitch(spec.heading0 + spec.turn * t, spec.pitch),
                         spineRotation(spec, t), hipRotation(spec, t)};
    for (int j = 0; j < 3; j++) {
      p[3 + 4 * j] = q[j].w;
      p[4 + 4 * j] = q[j].x;
      p[5 + 4 * j] = q[j].y;
      p[6 + 4 * j] = q[j].z;
    }
  }
  return motion;
}

// A character for the parameterized-animation controller without the scene layer: the
// synthesis test services, a blend manager of the rig's own holding the idle state, the hooks
// pointing at it (world offsets handed to the pawn are recorded), the test skeleton in a tree
// whose first controller is a world-offset writer, as a pawn's is, and the controller after it.
class PATestRig {
 public:
  // Over the test skeleton, or one of the test's own (taken).
  explicit PATestRig(AvSkeleton* skeleton = paTestSkeleton()) : tree(skeleton) {
    current() = this;
    blends.createBlend0D("PseudoIdle");
    PASceneHooks hooks;
    hooks.blendManager = []() { return &current()->blends; };
    hooks.setWorldOffset = [](AvmPawn*, float x, float y, float z, float h, float p, float r) {
      current()->pawnOffsets.push_back({x, y, z, h, p, r});
    };
    hooks.paramAnimation = [](const std::string& name) -> MeCtParamAnimation* {
      return name == "bob" ? current()->controller : nullptr;
    };
    hooks.height = [](AvmPawn*) { return 1.8f; };
    hooks.groundHeight = [](const GmVec& point, const GmVec&, float& height) {
      if (!current()->ground) return false;
      height = current()->ground(point);
      return true;
    };
    previousHooks = PASceneHooks::install(hooks);
    MeController::set_pawn_object_resolver([](AvmPawn* p) -> AvObject* {
      return p == current()->pawn ? &current()->character : nullptr;
    });
    character.setName("bob");
    pawn = scope.services().addPawn(tree.skeleton, true);

    SkChannelArray offsetChannels;
    offsetChannels.add("world_offset", SkChannel::XPos);
    offsetChannels.add("world_offset", SkChannel::YPos);
    offsetChannels.add("world_offset", SkChannel::ZPos);
    offsetChannels.add("world_offset", SkChannel::Quat);
    writer = new MeCtChannelWriter;
    writer->init(nullptr, offsetChannels);
    const float identity[7] = {0, 0, 0, 1, 0, 0, 0};
    writer->set_data(identity);
    tree.add(writer);
    controller = tree.add(new MeCtParamAnimation(pawn, writer));
  }

  ~PATestRig() {
    MeController::set_pawn_object_resolver(nullptr);
    PASceneHooks::install(previousHooks);
    current() = nullptr;
  }

  AvAssetManager& assets() { return scope.services().assets; }
  AvMotion* addMotion(const std::string& name, const PAMotionSpec& spec) {
    AvMotion* motion = paTestMotion(name, spec);
    assets().addMotion(motion);
    return motion;
  }
  AvAnimationBlend1D* state1D(const std::string& name,
                              const std::vector<std::pair<std::string, float>>& motions) {
    AvAnimationBlend1D* state = blends.createBlend1D(name);
    for (const auto& m : motions) state->addMotion(m.first, m.second);
    return state;
  }
  AvAnimationBlend0D* state0D(const std::string& name, const std::string& motion) {
    AvAnimationBlend0D* state = blends.createBlend0D(name);
    state->addMotion(motion);
    return state;
  }

  // One evaluation at t, the scene clock at t.
  void frame(double t) {
    scope.services().now = t;
    tree.evaluate(t);
  }
  // Frames at fps from the first time up to the last.
  void run(double from, double to, double fps = 30.0,
           const std::function<void(double)>& after = nullptr) {
    const int n = int(std::lround((to - from) * fps));
    for (int i = 0; i <= n; i++) {
      const double t = from + i / fps;
      frame(t);
      if (after) after(t);
    }
  }

  // The world offset the controller wrote this frame (from the writer).
  GmMat worldOffset() const {
    const GmBuffer<float>& v = writer->get_data();
    GmMat m;
    GmQuat(v[3], v[4], v[5], v[6]).get_mat(m);
    m[12] = v[0];
    m[13] = v[1];
    m[14] = v[2];
    return m;
  }
  GmVec worldPosition() const {
    const GmBuffer<float>& v = writer->get_data();
    return GmVec(v[0], v[1], v[2]);
  }
  double worldHeading() const {
    const GmBuffer<float>& v = writer->get_data();
    return qarn::quat_t(double(v[3]), double(v[4]), double(v[5]), double(v[6])).euler().y /
           57.29577951308232;
  }

  std::string currentName() const {
    PABlendData* data = controller->getCurrentPABlendData();
    return data ? data->stateName() : "";
  }

  static PATestRig*& current() {
    static PATestRig* rig = nullptr;
    return rig;
  }

  struct PawnOffset {
    float x, y, z, h, p, r;
  };

  SynthesisTestScope scope;
  AvTestLogCapture log;
  AvAnimationBlendManager blends;
  AvObject character;
  SynthesisTestTree tree;
  AvmPawn* pawn = nullptr;
  MeCtChannelWriter* writer = nullptr;
  MeCtParamAnimation* controller = nullptr;
  std::vector<PawnOffset> pawnOffsets;
  // The ground's height under a point; none without it.
  std::function<float(const GmVec&)> ground;

 private:
  PASceneHooks previousHooks;
};
