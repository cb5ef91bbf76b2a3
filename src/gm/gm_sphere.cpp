/*
 * Computes the axis-aligned box reaching one radius from the centre along each axis.
 */
#include "gm/gm_sphere.h"

#include "gm/gm_box.h"

void GmSphere::get_bounding_box(GmBox& box) const {
  const GmVec r(radius, radius, radius);
  box.set(center - r, center + r);
}
