#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "synthesis/av_animation_blend.h"

// Free of the test framework: the foot-fix benchmark builds its walk with it too.

// The base joint's XPos, YPos, ZPos and Quat, the channels a travelling test motion starts with.
inline void addBaseChannels(SkChannelArray& channels) {
  for (SkChannel::Type type : {SkChannel::XPos, SkChannel::YPos, SkChannel::ZPos, SkChannel::Quat})
    channels.add("base", type);
}

// A pair of legs under a base, in metres: world_offset, base (free position, 0.9 above the
// ground at rest) with spine1 above it and per side a hip, knee, ankle and forefoot. Thigh and
// shin are 0.4 long; at rest the ankle is 0.05 above the ground and the forefoot on it, 0.12
// ahead of the ankle.
// Without the world_offset joint for a scene character, whose initialisation adds its own.
inline AvSkeleton* walkTestSkeleton(const std::string& name = "legs", bool worldOffset = true) {
  auto* s = new AvSkeleton;
  s->setName(name);
  auto joint = [&](const std::string& jointName, int parent, const GmVec& offset) {
    SkJoint* j = s->add_joint(SkJoint::TypeQuat, parent);
    j->name(jointName);
    j->offset(offset);
    j->quat()->active(true);
    return j;
  };
  SkJoint* world = worldOffset ? joint("world_offset", -1, GmVec()) : nullptr;
  if (world)
    for (int axis = 0; axis < 3; axis++) world->pos()->limits(axis, false);
  SkJoint* base = joint("base", world ? world->index() : -1, GmVec(0.0f, 0.9f, 0.0f));
  for (int axis = 0; axis < 3; axis++) base->pos()->limits(axis, false);
  joint("spine1", base->index(), GmVec(0.0f, 0.2f, 0.0f));
  for (const char* side : {"l_", "r_"}) {
    const float x = side[0] == 'l' ? 0.1f : -0.1f;
    const std::string p = side;
    SkJoint* hip = joint(p + "hip", base->index(), GmVec(x, -0.05f, 0.0f));
    SkJoint* knee = joint(p + "knee", hip->index(), GmVec(0.0f, -0.4f, 0.0f));
    SkJoint* ankle = joint(p + "ankle", knee->index(), GmVec(0.0f, -0.4f, 0.0f));
    joint(p + "forefoot", ankle->index(), GmVec(0.0f, -0.05f, 0.12f));
  }
  s->resetSearchJoint();
  s->make_active_channels();
  return s;
}

// A walk along +z whose feet truly stay put while planted: the base moves at speed with a
// vertical bob of two bounces per cycle, each foot is planted for the first 60 % of its cycle
// (the right half a cycle after the left) and swings to its next plant, one stride on, in the
// rest; the legs are solved for the feet exactly and the ankles keep the feet level.
struct WalkSpec {
  double speed = 1.0;
  double cycle = 1.0;   // seconds per stride (a left and a right step)
  int cycles = 1;       // the motion's length in cycles
  double height = 0.78;  // of the base
  double bob = 0.015;
  double lift = 0.08;
  double fps = 60.0;
  static constexpr double kStance = 0.6;  // of the cycle
  static constexpr double kAnkleHeight = 0.05;
};

// The ankle's ground position (y = its height) of side 0 (left) or 1 (right) at time t.
inline GmVec walkAnkle(const WalkSpec& spec, int side, double t) {
  const double stride = spec.speed * spec.cycle;
  const double local = t / spec.cycle - 0.5 * side;
  const double k = std::floor(local);
  const double phase = local - k;
  const double x = side == 0 ? 0.1 : -0.1;
  // Planted under the hip at mid-stance.
  const double plant = stride * (k + 0.5 * side + 0.5 * WalkSpec::kStance);
  if (phase < WalkSpec::kStance) return GmVec(float(x), float(WalkSpec::kAnkleHeight), float(plant));
  const double s = (phase - WalkSpec::kStance) / (1.0 - WalkSpec::kStance);
  const double ease = s * s * (3.0 - 2.0 * s);
  return GmVec(float(x), float(WalkSpec::kAnkleHeight + spec.lift * std::sin(M_PI * s)),
               float(plant + stride * ease));
}

inline GmVec walkBase(const WalkSpec& spec, double t) {
  return GmVec(0.0f, float(spec.height + spec.bob * std::cos(4.0 * M_PI * t / spec.cycle)),
               float(spec.speed * t));
}

// A rotation about x that swings a limb hanging along -y forward (toward +z) by angle.
inline GmQuat walkSwing(double angle) { return GmQuat(GmVec(1, 0, 0), float(-angle)); }

inline AvMotion* walkTestMotion(const std::string& name, const WalkSpec& spec) {
  auto* motion = new AvMotion;
  motion->setName(name);
  SkChannelArray channels;
  addBaseChannels(channels);
  for (const char* side : {"l_", "r_"})
    for (const char* joint : {"hip", "knee", "ankle"})
      channels.add(std::string(side) + joint, SkChannel::Quat);
  motion->init(channels);
  const double duration = spec.cycle * spec.cycles;
  const int frames = int(std::lround(duration * spec.fps)) + 1;
  const double a = 0.4, b = 0.4;
  for (int f = 0; f < frames; f++) {
    const double t = frames == 1 ? 0.0 : duration * f / (frames - 1);
    motion->insert_frame(f, float(t));
    float* p = motion->posture(f);
    const GmVec base = walkBase(spec, t);
    // The base's channels hold its position above its rest offset.
    p[0] = base.x;
    p[1] = base.y - 0.9f;
    p[2] = base.z;
    const GmQuat identity;
    p[3] = identity.w; p[4] = identity.x; p[5] = identity.y; p[6] = identity.z;
    for (int side = 0; side < 2; side++) {
      const GmVec ankle = walkAnkle(spec, side, t);
      const double dy = double(ankle.y) - (double(base.y) - 0.05);
      const double dz = double(ankle.z) - double(base.z);
      const double d = std::min(std::sqrt(dy * dy + dz * dz), a + b - 1e-6);
      const double flex = M_PI - std::acos(std::max(-1.0, std::min(1.0, (a * a + b * b - d * d) / (2 * a * b))));
      const double toward = std::atan2(dz, -dy);
      const double inner = std::acos(std::max(-1.0, std::min(1.0, (a * a + d * d - b * b) / (2 * a * d))));
      const double thigh = toward + inner;
      const GmQuat q[3] = {walkSwing(thigh), walkSwing(-flex), walkSwing(flex - thigh)};
      for (int j = 0; j < 3; j++) {
        float* v = p + 7 + 4 * (3 * side + j);
        v[0] = q[j].w; v[1] = q[j].x; v[2] = q[j].y; v[3] = q[j].z;
      }
    }
  }
  return motion;
}

// The walk's key tags on a state holding it: per leg and cycle its stance, liftoff and strike.
inline void tagWalk(AvAnimationBlend* state, const std::string& motion, const WalkSpec& spec) {
  for (int side = 0; side < 2; side++)
    for (int k = 0; k < spec.cycles; k++) {
      const double span = spec.cycle * spec.cycles;
      auto at = [&](double phase) {
        return std::fmod(spec.cycle * (k + 0.5 * side + phase), span);
      };
      state->addKeyTagValue(motion, side, "stance", at(0.0));
      state->addKeyTagValue(motion, side, "liftoff", at(WalkSpec::kStance));
      state->addKeyTagValue(motion, side, "strike", at(0.98));
    }
}
