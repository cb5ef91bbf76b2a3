/*
 * Computes interpolation weights for a parameter point from the simplex of examples that encloses
 * it. A query scans simplexList for the first simplex that holds the point, then solves a small
 * linear system for the weights of its corners. The matrices and vectors used on the way are
 * members reused between calls, so one object cannot serve concurrent queries.
 */
#include "synthesis/barycentric_interpolator.h"

namespace {

// Gives -1, 0 or 1; NaN gives 0, so a NaN coordinate never passes the inside test.
int signOf(double v) { return (v > 0.0) - (v < 0.0); }

}  // namespace

// Nothing to prepare: queries work directly on the examples' parameters and simplexList.
bool BarycentricInterpolator::train() { return true; }

// Guards vertex(), which does no bounds checks of its own. A simplex in d dimensions needs d + 1
// valid example indices, each with a parameter of d values.
bool BarycentricInterpolator::fits(const Simplex& simplex) const {
  const int d = parameterDimension();
  if (simplex.numDim != d || int(simplex.vertexIndices.size()) != d + 1) return false;
  for (int index : simplex.vertexIndices)
    if (index < 0 || index >= int(_examples.size()) ||
        int(_examples[size_t(index)]->parameter.size()) != d)
      return false;
  return true;
}

const std::vector<double>& BarycentricInterpolator::vertex(const Simplex& simplex, size_t i) const {
  return _examples[size_t(simplex.vertexIndices[i])]->parameter;
}

bool BarycentricInterpolator::isInSimplex(const std::vector<double>& point,
                                          const Simplex& simplex) {
  if (!fits(simplex) || int(point.size()) != simplex.numDim) return false;
  const size_t n = size_t(simplex.numDim) + 1;
  // The contents need not survive the resize, as every entry is written below.
  if (_corners.size1() != n || _corners.size2() != n) _corners.resize(n, n, false);
  for (size_t i = 0; i < n; ++i) {
    const std::vector<double>& v = vertex(simplex, i);
    for (size_t r = 0; r + 1 < n; ++r) _corners(r, i) = v[r];
    _corners(n - 1, i) = 1.0;
  }
  // Inside when swapping the point in for any one vertex keeps the orientation.
  int previous = signOf(matrixDeterminant(_corners));
  // A zero determinant means a flat simplex, which encloses nothing.
  if (previous == 0) return false;
  // In one dimension with corners 0 and 2 the determinant is -2. Point 0.5 gives -1.5 and -0.5, so
  // it is inside; point 3 gives 1 at the first swap and is rejected.
  for (size_t i = 0; i < n; ++i) {
    for (size_t r = 0; r + 1 < n; ++r) _corners(r, i) = point[r];
    const int sign = signOf(matrixDeterminant(_corners));
    if (sign != previous) return false;
    previous = sign;
    const std::vector<double>& v = vertex(simplex, i);
    // Puts the corner back so that the next swap replaces only one column.
    for (size_t r = 0; r + 1 < n; ++r) _corners(r, i) = v[r];
  }
  return true;
}

int BarycentricInterpolator::findSimplex(const std::vector<double>& point) {
  for (size_t s = 0; s < simplexList.size(); ++s)
    if (isInSimplex(point, simplexList[s])) return int(s);
  return -1;
}

void BarycentricInterpolator::computeSimplexWeights(const std::vector<double>& point,
                                                    const Simplex& simplex,
                                                    VecOfInterpWeight& out) {
  if (!fits(simplex) || int(point.size()) != simplex.numDim) return;
  const size_t d = size_t(simplex.numDim);
  // The last corner is the origin of the system. With corners 0 and 2 and point 0.5, the edge is
  // -2 and the offset -1.5, giving weights 0.75 and 0.25.
  const std::vector<double>& last = vertex(simplex, d);
  if (_edges.size1() != d || _edges.size2() != d) _edges.resize(d, d, false);
  for (size_t i = 0; i < d; ++i) {
    const std::vector<double>& v = vertex(simplex, i);
    for (size_t r = 0; r < d; ++r) _edges(r, i) = v[r] - last[r];
  }
  _offset.resize(d);
  for (size_t r = 0; r < d; ++r) _offset[r] = point[r] - last[r];
  // A simplex that holds a point has independent edges; the check keeps a degenerate one out.
  if (!invertMatrix(_edges, _edgesInverse) || !matVecMult(_lambda, _edgesInverse, _offset)) return;
  out.clear();
  double sum = 0.0;
  for (size_t i = 0; i < d; ++i) {
    out.emplace_back(simplex.vertexIndices[i], float(_lambda[i]));
    sum += _lambda[i];
  }
  // The last corner takes the remainder, so the weights sum to 1 up to float rounding.
  out.emplace_back(simplex.vertexIndices[d], float(1.0 - sum));
}

bool BarycentricInterpolator::predictInterpWeights(const std::vector<double>& point,
                                                   VecOfInterpWeight& out) {
  if (!acceptsPoint(point, "BarycentricInterpolator")) return false;
  const int s = findSimplex(point);
  // There is no extrapolation: a point that no simplex holds gets no weights, and out stays
  // unchanged.
  if (s < 0) return false;
  computeSimplexWeights(point, simplexList[size_t(s)], out);
  return true;
}
