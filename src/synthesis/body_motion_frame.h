#pragma once

#include <vector>

#include "avatera_export.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"

// One pose of an ordered joint list, the record every example-based component exchanges: the
// position of the list's first (root) joint and one rotation per joint, in the list's order.
// The list itself is not stored: whoever captured the frame knows which joints it follows.
struct AVATERA_API BodyMotionFrame {
  GmVec rootPos;
  std::vector<GmQuat> jointQuat;
};

// out = the pose a fraction t of the way from a to b: root positions linearly, rotation i by
// slerp, normalised. Both frames must follow the same joints: false, out untouched, when b has
// fewer rotations than a. out may be a or b; it allocates only to grow out.
AVATERA_API bool interpolateFrame(const BodyMotionFrame& a, const BodyMotionFrame& b, float t,
                                  BodyMotionFrame& out);
