#include "synthesis/rbf_interpolator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gm/kcom_log.h"

extern "C" {
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
            double* work, const int* lwork, int* info);
}

namespace {

// An eigenvalue below this share of the largest is a direction the examples do not span.
constexpr double kRankTolerance = 1e-10;

// M^+ of a symmetric positive semi-definite M through its eigen-decomposition: the inverse on
// the directions M spans, 0 on the others. Equals M^-1 for a well-conditioned M.
bool pseudoInverseSymmetric(const GmDenseMatrix& M, GmDenseMatrix& out) {
  const int n = int(M.size1());
  out.resize(M.size1(), M.size1(), false);
  if (n == 0) return true;
  GmDenseMatrix vectors(M);
  std::vector<double> values(static_cast<size_t>(n));
  int info = 0, lwork = -1;
  double query = 0.0;
  dsyev_("V", "U", &n, &vectors.data()[0], &n, values.data(), &query, &lwork, &info);
  if (info != 0) return false;
  lwork = std::max(1, int(query));
  std::vector<double> work(static_cast<size_t>(lwork));
  dsyev_("V", "U", &n, &vectors.data()[0], &n, values.data(), work.data(), &lwork, &info);
  if (info != 0) return false;
  const double largest = std::max(0.0, values.back());  // ascending order
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      double sum = 0.0;
      for (int k = 0; k < n; ++k)
        if (values[size_t(k)] > largest * kRankTolerance && values[size_t(k)] > 0.0)
          sum += vectors(size_t(r), size_t(k)) * vectors(size_t(c), size_t(k)) / values[size_t(k)];
      out(size_t(r), size_t(c)) = sum;
    }
  return true;
}

bool allFinite(const GmDenseMatrix& m) {
  return std::all_of(m.data().begin(), m.data().end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

double RBFInterpolator::kernel(const std::vector<double>& p, const std::vector<double>& q) {
  double squared = 0.0;
  for (size_t i = 0; i < p.size() && i < q.size(); ++i) squared += (p[i] - q[i]) * (p[i] - q[i]);
  // The distance itself, not its square: the kernel is nearly linear in it over any range the
  // parameters have, which keeps the fit smooth between distant examples.
  return std::exp(-5e-8 * std::sqrt(squared));
}

bool RBFInterpolator::train() {
  _linearCoef.resize(0, 0, false);
  _rbfCoef.resize(0, 0, false);
  const size_t n = _examples.size();
  if (n == 0) {
    LOG("ERROR: RBFInterpolator: no examples to train on");
    return false;
  }
  const size_t d = size_t(parameterDimension());
  for (InterpolationExample* example : _examples)
    if (example->parameter.size() != d) {
      LOG("ERROR: RBFInterpolator: examples with parameters of different lengths");
      return false;
    }

  GmDenseMatrix A(n, d + 1);
  for (size_t i = 0; i < n; ++i) {
    for (size_t c = 0; c < d; ++c) A(i, c) = _examples[i]->parameter[c];
    A(i, d) = 1.0;
  }
  // t = (A^T A)^+ A^T: the least-squares fit, also where A lacks full column rank.
  GmDenseMatrix normal(d + 1, d + 1), normalInverse, t(d + 1, n);
  matMultBlas(A, A, normal, true, false);
  if (!pseudoInverseSymmetric(normal, normalInverse) ||
      !matMultBlas(normalInverse, A, t, false, true)) {
    LOG("ERROR: RBFInterpolator: the linear fit of the examples failed");
    return false;
  }

  // Q = I - A t removes what the linear fit explains; the radial part carries the rest.
  GmDenseMatrix Q(n, n);
  matMultBlas(A, t, Q, false, false, -1.0, 0.0);
  for (size_t i = 0; i < n; ++i) Q(i, i) += 1.0;

  GmDenseMatrix K(n, n);
  for (size_t a = 0; a < n; ++a)
    for (size_t b = 0; b < n; ++b)
      K(a, b) = kernel(_examples[a]->parameter, _examples[b]->parameter);
  GmDenseMatrix W = boost::numeric::ublas::identity_matrix<double>(n);
  std::vector<int> pivots;
  if (!solveInPlace(K, W, pivots)) {
    LOG("ERROR: RBFInterpolator: two examples share a parameter, the radial functions cannot "
        "tell them apart");
    return false;
  }
  GmDenseMatrix WQ(n, n);
  matMultBlas(W, Q, WQ, false, false);
  if (!allFinite(WQ) || !allFinite(t)) {
    LOG("ERROR: RBFInterpolator: the fit of the examples is not finite");
    return false;
  }
  _rbfCoef = boost::numeric::ublas::trans(WQ);
  _linearCoef = boost::numeric::ublas::trans(t);
  return true;
}

int RBFInterpolator::nearestExample(const std::vector<double>& point) const {
  int nearest = -1;
  double best = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < _examples.size(); ++i) {
    double squared = 0.0;
    const std::vector<double>& p = _examples[i]->parameter;
    for (size_t c = 0; c < p.size() && c < point.size(); ++c)
      squared += (p[c] - point[c]) * (p[c] - point[c]);
    if (squared < best) {
      best = squared;
      nearest = int(i);
    }
  }
  return nearest;
}

bool RBFInterpolator::predictInterpWeights(const std::vector<double>& point,
                                           VecOfInterpWeight& out) {
  if (!acceptsPoint(point, "RBFInterpolator")) return false;
  const size_t n = _examples.size();
  if (_rbfCoef.size1() != n || _linearCoef.size1() != n) {
    LOG("ERROR: RBFInterpolator: not trained");
    return false;
  }
  _homogeneous.assign(point.begin(), point.end());
  _homogeneous.push_back(1.0);
  _phi.resize(n);
  for (size_t i = 0; i < n; ++i) _phi[i] = kernel(_examples[i]->parameter, point);
  matVecMult(_linear, _linearCoef, _homogeneous);
  matVecMult(_radial, _rbfCoef, _phi);

  out.resize(n);
  float sum = 0.0f;
  for (size_t j = 0; j < n; ++j) {
    const float w = std::max(0.0f, float(_linear[j] + _radial[j]));
    out[j] = InterpWeight(int(j), w);
    sum += w;
  }
  if (sum > 0.0f && std::isfinite(sum)) {
    for (InterpWeight& w : out) w.second /= sum;
  } else {
    // Far outside the examples every weight can clamp away: the nearest example stands in.
    for (InterpWeight& w : out) w.second = 0.0f;
    out[size_t(nearestExample(point))].second = 1.0f;
  }
  return true;
}
