#pragma once

#include "avatera_export.h"
#include "gm/gm_color.h"

class GmInput;

// Surface colours of a triangle mesh's faces or of a shape. The defaults are the usual fixed-
// function ones: dim gray ambient, light gray diffuse, no specular highlight and no emission.
struct AVATERA_API GmMaterial {
  GmColor ambient{51, 51, 51, 255};
  GmColor diffuse{204, 204, 204, 255};
  GmColor specular{0, 0, 0, 255};
  GmColor emission{0, 0, 0, 255};
  unsigned char shininess = 0;

  void init() { *this = GmMaterial(); }
};

inline bool operator==(const GmMaterial& a, const GmMaterial& b) {
  return a.ambient == b.ambient && a.diffuse == b.diffuse && a.specular == b.specular &&
         a.emission == b.emission && a.shininess == b.shininess;
}
inline bool operator!=(const GmMaterial& a, const GmMaterial& b) { return !(a == b); }

// Four colours of four integers each (ambient, diffuse, specular, emission), then the
// shininess; every value is clamped to 0..255.
AVATERA_API GmInput& operator>>(GmInput& in, GmMaterial& m);
