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

// A walk whose feet truly stay put while planted: the base moves at speed (and sideways speed)
// in its own frame while its heading turns at the turn rate, so it travels along an arc, with a
// vertical bob of two bounces per cycle; each foot is planted for the first 60 % of its cycle
// (the right half a cycle after the left), set down under its hip as the base passes mid-stance
// and facing the base's heading then, and swings to its next plant in the rest. The legs are
// solved for the feet exactly and the ankles keep the feet level. Straight ahead is +z.
struct WalkSpec {
  double speed = 1.0;
  double turnRate = 0.0;   // degrees a second; positive turns from +z towards +x (left)
  double sideSpeed = 0.0;  // metres a second to the base's right (its -x)
  double cycle = 1.0;      // seconds per stride (a left and a right step)
  int cycles = 1;          // the motion's length in cycles
  double height = 0.78;    // of the base
  double bob = 0.015;
  double lift = 0.08;
  double fps = 60.0;
  static constexpr double kStance = 0.6;  // of the cycle
  static constexpr double kAnkleHeight = 0.05;
};

// The base's heading at time t, in radians about +y.
inline double walkHeading(const WalkSpec& spec, double t) {
  return spec.turnRate * M_PI / 180.0 * t;
}

// The ground point (y 0) reached at time t from the origin: the integral of the base's own
// velocity (-sideSpeed, 0, speed) turned by the heading.
inline GmVec walkGround(const WalkSpec& spec, double t) {
  const double w = spec.turnRate * M_PI / 180.0;
  const double sine = std::fabs(w) < 1e-9 ? t : std::sin(w * t) / w;
  const double versine = std::fabs(w) < 1e-9 ? 0.0 : (1.0 - std::cos(w * t)) / w;
  const double left = -spec.sideSpeed, ahead = spec.speed;
  return GmVec(float(left * sine + ahead * versine), 0.0f, float(-left * versine + ahead * sine));
}

// Local x and z of a point turned by heading.
inline GmVec walkTurned(double heading, double x, double z) {
  return GmVec(float(x * std::cos(heading) + z * std::sin(heading)), 0.0f,
               float(-x * std::sin(heading) + z * std::cos(heading)));
}

struct WalkFoot {
  GmVec ankle;     // y = its height
  double heading;  // of the foot, radians
};

// The ankle of side 0 (left) or 1 (right) at time t, and the foot's heading.
inline WalkFoot walkFoot(const WalkSpec& spec, int side, double t) {
  const double local = t / spec.cycle - 0.5 * side;
  const double k = std::floor(local);
  const double phase = local - k;
  const double x = side == 0 ? 0.1 : -0.1;
  auto plant = [&](double step) {
    const double mid = spec.cycle * (step + 0.5 * side + 0.5 * WalkSpec::kStance);
    const double heading = walkHeading(spec, mid);
    const GmVec at = walkGround(spec, mid) + walkTurned(heading, x, 0.0);
    return WalkFoot{GmVec(at.x, float(WalkSpec::kAnkleHeight), at.z), heading};
  };
  const WalkFoot from = plant(k);
  if (phase < WalkSpec::kStance) return from;
  const WalkFoot to = plant(k + 1);
  const double s = (phase - WalkSpec::kStance) / (1.0 - WalkSpec::kStance);
  const double ease = s * s * (3.0 - 2.0 * s);
  const GmVec at = from.ankle + (to.ankle - from.ankle) * float(ease);
  return WalkFoot{GmVec(at.x, float(WalkSpec::kAnkleHeight + spec.lift * std::sin(M_PI * s)), at.z),
                  from.heading + (to.heading - from.heading) * ease};
}

inline GmVec walkAnkle(const WalkSpec& spec, int side, double t) {
  return walkFoot(spec, side, t).ankle;
}

inline GmVec walkBase(const WalkSpec& spec, double t) {
  const GmVec ground = walkGround(spec, t);
  return GmVec(ground.x, float(spec.height + spec.bob * std::cos(4.0 * M_PI * t / spec.cycle)),
               ground.z);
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
    const double heading = walkHeading(spec, t);
    // The base's channels hold its position above its rest offset.
    p[0] = base.x;
    p[1] = base.y - 0.9f;
    p[2] = base.z;
    const GmQuat turn(GmVec(0, 1, 0), float(heading));
    p[3] = turn.w; p[4] = turn.x; p[5] = turn.y; p[6] = turn.z;
    for (int side = 0; side < 2; side++) {
      const WalkFoot foot = walkFoot(spec, side, t);
      // The ankle in the base's frame, from the hip; then in the frame of the foot's heading.
      const GmVec planar = walkTurned(-heading, double(foot.ankle.x) - base.x,
                                      double(foot.ankle.z) - base.z);
      const double yaw = foot.heading - heading;
      const double hx = side == 0 ? 0.1 : -0.1;
      const GmVec d = walkTurned(-yaw, double(planar.x) - hx, planar.z);
      const double dx = d.x, dz = d.z;
      const double dy = double(foot.ankle.y) - (double(base.y) - 0.05);
      // Rolled about the foot's forward axis so that the leg's plane holds the ankle.
      const double roll = std::atan2(dx, -dy);
      const double down = -std::sqrt(dx * dx + dy * dy);
      const double dist = std::min(std::sqrt(down * down + dz * dz), a + b - 1e-6);
      const double flex = M_PI - std::acos(std::max(-1.0, std::min(1.0, (a * a + b * b - dist * dist) / (2 * a * b))));
      const double toward = std::atan2(dz, -down);
      const double inner = std::acos(std::max(-1.0, std::min(1.0, (a * a + dist * dist - b * b) / (2 * a * dist))));
      const double thigh = toward + inner;
      const GmQuat yawQ(GmVec(0, 1, 0), float(yaw));
      const GmQuat rollQ(GmVec(0, 0, 1), float(roll));
      const GmQuat q[3] = {yawQ * rollQ * walkSwing(thigh), walkSwing(-flex),
                           walkSwing(flex - thigh) * GmQuat(GmVec(0, 0, 1), float(-roll))};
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
