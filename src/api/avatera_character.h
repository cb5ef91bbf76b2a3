#pragma once

#include <string>
#include <vector>

#include "api/avatera_host_export.h"

// One joint of a character's pose record: the joint's first alternative name when it has one,
// else its name; its position channel values (the fixed offset from its parent is not
// included); its local rotation, w first.
struct AVATERA_HOST_API AvateraJoint {
  std::string name;
  float x = 0, y = 0, z = 0;
  float rw = 1, rx = 0, ry = 0, rz = 0;
};

// A character's pose as the host reads it: its "world_offset" joint's position and rotation,
// and one entry per joint of its skeleton, in the skeleton's joint order.
struct AVATERA_HOST_API AvateraCharacter {
  std::string name;
  float x = 0, y = 0, z = 0;
  float rw = 0, rx = 0, ry = 0, rz = 0;
  std::vector<AvateraJoint> joints;
  // Changes whenever the joint list's length or a joint's name changes, to a value no record
  // of the process has had: lookups by joint name stay good while it holds.
  unsigned long long namesRevision = 0;
};
