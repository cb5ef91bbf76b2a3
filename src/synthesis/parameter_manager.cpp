/*
 * Weights come from cross-product lengths, which carry no sign, so a point outside the triangle
 * still gets non-negative weights.
 */
#include "synthesis/parameter_manager.h"

#include "gm/gm_vec.h"
#include "gm/kcom_log.h"

void ParameterManager::getWeight(const GmVec& p, const GmVec& a, const GmVec& b, const GmVec& c,
                                 float& wa, float& wb, float& wc) {
  const GmVec pa = a - p, pb = b - p, pc = c - p;
  // These are doubled areas; dividing by the sum cancels the factor, so 1, 1 and 2 give 0.25, 0.25
  // and 0.5.
  const float areaA = cross(pb, pc).norm();
  const float areaB = cross(pc, pa).norm();
  const float areaC = cross(pa, pb).norm();
  const float sum = areaA + areaB + areaC;
  if (sum == 0.0f) {
    LOG("ParameterManager::getWeight Warning: parameters not set correctly, check the "
        "initalization.");
    wa = 1.0f;
    wb = wc = 0.0f;
    return;
  }
  wa = areaA / sum;
  wb = areaB / sum;
  wc = areaC / sum;
}
