#pragma once

#include <vector>

#include "avatera_export.h"
#include "gm/gm_linear_algebra.h"
#include "synthesis/data_interpolator.h"

// Weights from a linear least-squares fit of the examples' parameters plus radial basis
// functions that carry each example's residual, so that a query at an example's parameter
// gives that example weight 1 and the others 0. The kernel is exp(-5e-8 |p - q|).
class AVATERA_API RBFInterpolator : public DataInterpolator {
 public:
  // False, with a log line, without examples, with examples of different parameter lengths, or
  // when two examples share a parameter (their radial functions coincide); the coefficients
  // are then empty. Examples whose parameters span fewer dimensions than they have (a
  // component constant over all of them) are fitted in the dimensions they span.
  bool train() override;
  // One weight per example in example order, negative ones clamped to 0, normalised. When every
  // weight clamps to 0 the example nearest to the point gets weight 1. Allocates nothing once
  // out has held one entry per example.
  bool predictInterpWeights(const std::vector<double>& point, VecOfInterpWeight& out) override;

  // n x (d + 1) and n x n, n examples of dimension d.
  const GmDenseMatrix& linearCoef() const { return _linearCoef; }
  const GmDenseMatrix& rbfCoef() const { return _rbfCoef; }

  static double kernel(const std::vector<double>& p, const std::vector<double>& q);

 private:
  int nearestExample(const std::vector<double>& point) const;

  GmDenseMatrix _linearCoef;
  GmDenseMatrix _rbfCoef;
  std::vector<double> _homogeneous;
  std::vector<double> _phi;
  std::vector<double> _linear;
  std::vector<double> _radial;
};
