#pragma once

#include "avatera_export.h"

class gmLinearCurve;
class gmSplineCurve;

// Replaces the keys of `curve` by count + 1 evenly spaced samples of `spline` over its span.
// Returns the number of keys written; 0, leaving `curve` untouched, when the curve is missing,
// count < 1 or the spline has no positive span. `span` (optional) receives the span.
AVATERA_API int sampleSplineToLinear(gmSplineCurve* spline, gmLinearCurve* curve, int count, double* span = nullptr);
