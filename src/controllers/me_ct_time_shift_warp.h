#pragma once

#include "avatera_export.h"
#include "controllers/me_cache_line_allocated.h"
#include "controllers/me_ct_unary.h"
#include "gm/gm_linear_curve.h"

// Evaluates its child at the time its curve maps the parent time to; clamps to the end keys'
// child times outside the curve.
//
// Starts a cache line: a frame past the curve's last key reads the first line and the child
// pointer with the curve's clamped-tail fields, which then fill the object's fourth line.
class AVATERA_API MeCtTimeShiftWarp : public MeCtUnary, public MeCacheLineAllocated {
 public:
  // The child may be null; it is adopted into the warp's context.
  explicit MeCtTimeShiftWarp(MeController* child);
  ~MeCtTimeShiftWarp() override;

  bool controller_evaluate(double time, MeFrameData& frame) override;
  // The parent time of the curve's last key; 0 for an empty curve.
  double controller_duration() override;
  const std::string& controller_type() const override;
  void print_state(int indent) override;

  // Parent time to child time.
  gmLinearCurve& get_curve() { return _curve; }

 private:
  gmLinearCurve _curve;
};
