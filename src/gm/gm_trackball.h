#pragma once

#include "avatera_export.h"
#include "gm/gm_quat.h"

class GmMat;

// Mouse motion as rotation: a virtual ball of radius 0.8 under the window, the accumulated
// rotation and the last increment.
class AVATERA_API GmTrackball {
 public:
  void init() { rotation = GmQuat(); }
  GmMat& get_mat(GmMat& m) const;
  // The rotation that takes the point under (lx, ly) to the point under (x, y).
  static void get_spin_from_mouse_motion(float lx, float ly, float x, float y, GmQuat& spin);
  void increment_from_mouse_motion(float lx, float ly, float x, float y);
  void increment_rotation(const GmQuat& q);

  GmQuat rotation;
  GmQuat last_spin;
};
