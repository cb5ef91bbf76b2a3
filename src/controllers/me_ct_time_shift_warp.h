#pragma once

#include "avatera_export.h"
#include "controllers/me_ct_unary.h"
#include "gm/gm_linear_curve.h"

// Evaluates its child at the time its curve maps the parent time to; clamps to the end keys'
// child times outside the curve.
//
// Not line-placed: past its curve's last key a frame reads the first line and the child pointer
// with the curve's clamped-tail fields (36 bytes at 224), one line half the time wherever the
// heap puts it; a warp starting a line saved no line in the headline scene and cost heap.
class AVATERA_API MeCtTimeShiftWarp : public MeCtUnary {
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
