#include "gm/sample_spline_to_linear.h"

#include "gm/gm_linear_curve.h"
#include "gm/gm_spline_curve.h"

int sampleSplineToLinear(gmSplineCurve* spline, gmLinearCurve* curve, int count, double* span) {
  if (span) *span = 0.0;
  if (!spline || !curve || count < 1) return 0;
  double start = 0.0, end = 0.0;
  if (!spline->query_span(&start, &end)) return 0;
  double length = end - start;
  if (span) *span = length;
  if (!(length > 0.0)) return 0;
  curve->clear();
  double step = length / count;
  for (int i = 0; i <= count; ++i) {
    // The last sample lands exactly on the end rather than on the sum of rounded steps.
    double t = i == count ? end : start + i * step;
    curve->insert(t, spline->evaluate(t));
  }
  return count + 1;
}
