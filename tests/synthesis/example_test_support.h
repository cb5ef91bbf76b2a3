#pragma once

#include <gtest/gtest.h>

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

// A small body for the example tests: base (free position, rotation) with a spine carrying
// the right arm (r_shoulder -> r_wrist) and a right leg (r_hip -> r_ankle).
inline AvSkeleton* exampleTestSkeleton(const std::string& name = "body") {
  auto* s = new AvSkeleton;
  s->setName(name);
  SkJoint* base = s->add_joint(SkJoint::TypeQuat, -1);
  base->name("base");
  for (int axis = 0; axis < 3; ++axis) base->pos()->limits(axis, false);
  base->quat()->active(true);
  struct Part {
    const char* name;
    int parent;
    GmVec offset;
  };
  const Part parts[] = {{"spine", 0, GmVec(0, 1, 0)},
                        {"r_shoulder", 1, GmVec(-0.2f, 0.5f, 0)},
                        {"r_wrist", 2, GmVec(-0.6f, 0, 0)},
                        {"r_hip", 0, GmVec(-0.1f, 0, 0)},
                        {"r_ankle", 4, GmVec(0, -1, 0)}};
  for (const Part& part : parts) {
    SkJoint* joint = s->add_joint(SkJoint::TypeQuat, part.parent);
    joint->name(part.name);
    joint->offset(part.offset);
    joint->quat()->active(true);
  }
  s->resetSearchJoint();
  s->make_active_channels();
  return s;
}

// How the base and the arm move over one motion.
struct ExampleMotionSpec {
  std::string name;
  double duration = 1.0;
  int frames = 31;
  // Base path: start, then velocity per second; heading (radians about y) at the start and
  // its turning rate per second.
  GmVec start;
  GmVec velocity;
  double heading = 0.0;
  double turnRate = 0.0;
  // The shoulder turns about z from 0 to this angle (radians) over the motion.
  double shoulderAngle = 0.0;
  // Stroke time in motion seconds; negative leaves it unset.
  double stroke = -1.0;
};

inline GmQuat exampleHeading(double angle) { return GmQuat(GmVec(0, 1, 0), float(angle)); }

// base XPos, YPos, ZPos and Quat, r_shoulder Quat, at evenly spaced key times from 0.
inline AvMotion* exampleTestMotion(const ExampleMotionSpec& spec) {
  auto* motion = new AvMotion;
  motion->setName(spec.name);
  SkChannelArray channels;
  channels.add("base", SkChannel::XPos);
  channels.add("base", SkChannel::YPos);
  channels.add("base", SkChannel::ZPos);
  channels.add("base", SkChannel::Quat);
  channels.add("r_shoulder", SkChannel::Quat);
  motion->init(channels);
  for (int f = 0; f < spec.frames; ++f) {
    const double t = spec.frames > 1 ? spec.duration * f / (spec.frames - 1) : 0.0;
    motion->insert_frame(f, float(t));
    float* p = motion->posture(f);
    const GmVec position = spec.start + spec.velocity * float(t);
    p[0] = position.x;
    p[1] = position.y;
    p[2] = position.z;
    const GmQuat base = exampleHeading(spec.heading + spec.turnRate * t);
    const GmQuat shoulder(GmVec(0, 0, 1),
                          float(spec.duration > 0 ? spec.shoulderAngle * t / spec.duration : 0));
    const GmQuat q[2] = {base, shoulder};
    for (int j = 0; j < 2; ++j) {
      p[3 + 4 * j] = q[j].w;
      p[4 + 4 * j] = q[j].x;
      p[5 + 4 * j] = q[j].y;
      p[6 + 4 * j] = q[j].z;
    }
  }
  if (spec.stroke >= 0.0) motion->synch_points().set_time(3, spec.stroke);
  return motion;
}

// A walk of the given speed along its heading and turning rate (degrees per second).
inline ExampleMotionSpec walkSpec(const std::string& name, double speed, double turnDegrees,
                                  double duration = 1.0) {
  ExampleMotionSpec spec;
  spec.name = name;
  spec.duration = duration;
  spec.velocity = GmVec(float(speed), 0, 0);
  spec.turnRate = turnDegrees * M_PI / 180.0;
  return spec;
}

inline ::testing::AssertionResult vectorNear(const std::vector<double>& actual,
                                             const std::vector<double>& expected,
                                             double tolerance) {
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure()
           << actual.size() << " values, expected " << expected.size();
  for (size_t i = 0; i < actual.size(); ++i)
    if (!(std::fabs(actual[i] - expected[i]) <= tolerance))
      return ::testing::AssertionFailure()
             << "value " << i << " is " << actual[i] << ", expected " << expected[i];
  return ::testing::AssertionSuccess();
}

#include <memory>

#include "skeleton/av_scene_services.h"
#include "synthesis/motion_example.h"
#include "synthesis/simple_time_warp.h"

// Owns the skeleton and motions a test builds; scene services are dropped afterwards.
class ExampleTest : public ::testing::Test {
 protected:
  void TearDown() override { AvSceneServices::destroy(); }

  AvSkeleton* skeleton() {
    if (!_skeleton) _skeleton.reset(exampleTestSkeleton());
    return _skeleton.get();
  }
  SkJoint* joint(const std::string& name) { return skeleton()->search_joint(name); }
  // base and everything below it, depth first.
  std::vector<SkJoint*> bodyJoints() {
    std::vector<SkJoint*> list;
    SkJoint::recursive_children(list, joint("base"));
    return list;
  }

  AvMotion* motion(const ExampleMotionSpec& spec) {
    _motions.emplace_back(exampleTestMotion(spec));
    return _motions.back().get();
  }

  // An example of the motion in a set whose reference duration is the given one, its base
  // transform measured on the test skeleton.
  std::unique_ptr<MotionExample> example(AvMotion* m, double referenceDuration) {
    auto e = std::make_unique<MotionExample>();
    e->motion = m;
    e->timeWarp = new SimpleTimeWarp(referenceDuration, m->duration());
    measureBaseTransform(skeleton(), *e, joint("base"));
    return e;
  }

 private:
  std::unique_ptr<AvSkeleton> _skeleton;
  std::vector<std::unique_ptr<AvMotion>> _motions;
};
