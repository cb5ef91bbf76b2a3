#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "gm/gm_vec.h"
#include "scene/av_character_steering.h"

#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

// A skeleton "base" (free position, quaternion) with one rotating child per name given, each
// under the one before it, 10 units apart in y.
inline AvSkeleton* makeChainSkeleton(std::initializer_list<const char*> names) {
  auto* skeleton = new AvSkeleton;
  skeleton->setName("chain.sk");
  SkJoint* base = skeleton->add_joint(SkJoint::TypeQuat, -1);
  base->name("base");
  base->quat()->active(true);
  for (int axis = 0; axis < 3; ++axis) base->pos()->limits(axis, false);
  int parent = 0;
  for (const char* name : names) {
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, parent);
    joint->name(name);
    joint->offset(GmVec(0.0f, 10.0f, 0.0f));
    joint->quat()->active(true);
    parent = joint->index();
  }
  skeleton->resetSearchJoint();
  skeleton->make_active_channels();
  return skeleton;
}

// Steering agents by character name; what the characters ask of them as lines of text.
class FakeSteering : public AvCharacterSteering {
 public:
  void createSteerAgent(const std::string& c) override { calls.push_back("create " + c); }
  bool hasSteerAgent(const std::string& c) override { return agents.count(c) != 0; }
  void reloadSteerParameters(const std::string& c) override { calls.push_back("reload " + c); }
  void updateSteerStateNames(const std::string& c) override { calls.push_back("names " + c); }
  void setSteerConfiguration(const std::string& c, int configuration) override {
    calls.push_back("config " + c + " " + std::to_string(configuration));
  }
  bool getLocomotionGoal(const std::string& c, GmVec& target, bool& toReach) override {
    if (!agents.count(c)) return false;
    target = GmVec(1.0f, 2.0f, 3.0f);
    toReach = true;
    return true;
  }
  std::map<std::string, bool> agents;
  std::vector<std::string> calls;
};
