/*
 * Plain sphere data, by default of unit radius at the origin, with a bounding-box query.
 */
#pragma once

#include "avatera_export.h"
#include "gm/gm_vec.h"

class GmBox;

class AVATERA_API GmSphere {
 public:
  static const char* class_name() { return "Sphere"; }

  GmVec center{0.0f, 0.0f, 0.0f};
  float radius = 1.0f;

  void get_bounding_box(GmBox& box) const;
};
