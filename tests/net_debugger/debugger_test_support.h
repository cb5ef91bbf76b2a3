#pragma once

#include <string>
#include <vector>

#include "net/parlo_escape.h"
#include "net/parlo_fake_transport.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_pos.h"

// A character whose skeleton is base -> arm (free to move) under the world offset: three joints.
inline AvCharacter* makeArmCharacter(AvScene* scene, const std::string& name) {
  AvCharacter* character = scene->createCharacter(name, "default");
  auto* skeleton = new AvSkeleton;
  skeleton->add_joint(SkJoint::TypeQuat, -1)->name("base");
  SkJoint* arm = skeleton->add_joint(SkJoint::TypeQuat, 0);
  arm->name("arm");
  for (int axis = 0; axis < 3; axis++) arm->pos()->limits(axis, false);
  skeleton->make_active_channels();
  character->setSkeleton(skeleton);
  return character;
}

// The texts of everything published on the in-process broker so far.
inline std::vector<std::string> publishedTexts(parlo::FakeBroker& broker) {
  broker.drain();
  std::vector<std::string> out;
  for (const auto& p : broker.published()) out.push_back(parloUnescapeNarrow(p.body));
  return out;
}
