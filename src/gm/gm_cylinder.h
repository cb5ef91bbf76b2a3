#pragma once

#include "avatera_export.h"
#include "gm/gm_vec.h"

class GmBox;
class GmInput;
class GmOutput;

// Cylinder between the centres a and b of its end discs.
class AVATERA_API GmCylinder {
 public:
  GmVec a, b;
  float radius;

  static const char* class_name;

  GmCylinder() : a(0.0f, 0.0f, 0.0f), b(1.0f, 0.0f, 0.0f), radius(0.1f) {}

  // Bounds the rim points of both end discs in two directions across the axis.
  void get_bounding_box(GmBox& box) const;
};

AVATERA_API GmOutput& operator<<(GmOutput& out, const GmCylinder& c);
AVATERA_API GmInput& operator>>(GmInput& in, GmCylinder& c);
