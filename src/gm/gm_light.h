#pragma once

#include "avatera_export.h"
#include "gm/gm_color.h"
#include "gm/gm_vec.h"

// A light as the OpenGL layer sets it up; the default is a white directional light shining
// down the z axis from (0, 0, 1), with no spot.
class AVATERA_API GmLight {
 public:
  GmLight();
  void init();

  float spot_exponent;
  GmVec spot_direction;
  // Degrees; 180 is no spot.
  float spot_cutoff;
  float constant_attenuation;
  float linear_attenuation;
  float quadratic_attenuation;
  GmColor ambient;
  GmColor diffuse;
  GmColor specular;
  GmVec position;
  // Given to OpenGL with w = 0; a positional light has w = 1.
  bool directional;
};

AVATERA_API bool operator==(const GmLight& a, const GmLight& b);
