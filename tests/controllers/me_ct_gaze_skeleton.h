#pragma once

#include <set>
#include <string>
#include <vector>

#include "skeleton/av_test_rig.h"

// The joints a gaze drives, above a root "base" with free position, facing +z in the zero pose
// with every rotation the identity, sized like a person in centimetres: base at height 100,
// skullbase at 155, the eyes at 163, 9 ahead and 6.4 apart. Joints named in omit are left out;
// their children hang from the nearest joint above, where they were. The zero pose is stored.
inline AvSkeleton* me_ct_gaze_skeleton(const std::set<std::string>& omit = {}) {
  const std::vector<AvTestRigJoint> joints = {
      {"base", "", GmVec(0.0f, 100.0f, 0.0f)},
      {"spine1", "base", GmVec(0.0f, 10.0f, 0.0f)},
      {"spine2", "spine1", GmVec(0.0f, 10.0f, 0.0f)},
      {"spine3", "spine2", GmVec(0.0f, 10.0f, 0.0f)},
      {"spine4", "spine3", GmVec(0.0f, 15.0f, 0.0f)},
      {"spine5", "spine4", GmVec(0.0f, 5.0f, 0.0f)},
      {"skullbase", "spine5", GmVec(0.0f, 5.0f, 0.0f)},
      {"eyeball_left", "skullbase", GmVec(3.2f, 8.0f, 9.0f)},
      {"eyeball_right", "skullbase", GmVec(-3.2f, 8.0f, 9.0f)},
  };
  auto row_of = [&joints](const std::string& name) -> const AvTestRigJoint& {
    for (const AvTestRigJoint& row : joints)
      if (name == row.name) return row;
    return joints.front();
  };
  std::vector<AvTestRigJoint> kept;
  for (AvTestRigJoint row : joints) {
    if (omit.count(row.name)) continue;
    while (omit.count(row.parent)) {
      const AvTestRigJoint& up = row_of(row.parent);
      row.offset = row.offset + up.offset;
      row.parent = up.parent;
    }
    kept.push_back(row);
  }
  AvSkeleton* skeleton = avTestSkeleton("gaze", kept);
  skeleton->updateGlobalMatricesZero();
  return skeleton;
}
