/*
 * Sets each field of a light to its default and compares two lights field by field; the
 * constructor hands over to init(), which can also be called later to return a used light to the
 * same state.
 */
#include "gm/gm_light.h"

GmLight::GmLight()
    : spot_direction(0.0f, 0.0f, 0.0f),
      ambient(127, 127, 127, 255),
      diffuse(127, 127, 127, 255),
      specular(127, 127, 127, 255),
      position(0.0f, 0.0f, 0.0f) {
  init();
}

void GmLight::init() {
  spot_exponent = 0.0f;
  spot_direction.set(0.0f, 0.0f, -1.0f);
  spot_cutoff = 180.0f;
  constant_attenuation = 1.0f;
  linear_attenuation = 0.0f;
  quadratic_attenuation = 0.0f;
  ambient = GmColor::black;
  diffuse = GmColor::white;
  specular = GmColor::black;
  position.set(0.0f, 0.0f, 1.0f);
  directional = true;
}

bool operator==(const GmLight& a, const GmLight& b) {
  // The plain float fields compare exactly, with no tolerance, so a NaN in one of them makes a
  // light differ even from itself.
  return a.spot_exponent == b.spot_exponent && a.spot_direction == b.spot_direction &&
         a.spot_cutoff == b.spot_cutoff && a.constant_attenuation == b.constant_attenuation &&
         a.linear_attenuation == b.linear_attenuation && a.quadratic_attenuation == b.quadratic_attenuation &&
         a.ambient == b.ambient && a.diffuse == b.diffuse && a.specular == b.specular &&
         a.position == b.position && a.directional == b.directional;
}
