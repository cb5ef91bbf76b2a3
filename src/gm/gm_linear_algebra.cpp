#include "gm/gm_linear_algebra.h"

#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

extern "C" {
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc);
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy);
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
            const int* ldb, int* info);
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
}

namespace {

// Products of at most this many multiplications are computed here rather than by BLAS.
const std::size_t kSmallProduct = 4096;

// BLAS and LAPACK reject a leading dimension below 1, even for a matrix without rows.
int leading(const GmDenseMatrix& m) { return m.size1() > 0 ? int(m.size1()) : 1; }

}  // namespace

bool matMult(GmDenseMatrix& C, const GmDenseMatrix& A, const GmDenseMatrix& B) {
  if (A.size2() != B.size1()) return false;
  if (&C == &A || &C == &B) {
    // DGEMM must not write into an operand it is still reading.
    GmDenseMatrix product(A.size1(), B.size2());
    matMultBlas(A, B, product);
    C.swap(product);
    return true;
  }
  if (C.size1() != A.size1() || C.size2() != B.size2()) C.resize(A.size1(), B.size2(), true);
  matMultBlas(A, B, C);
  return true;
}

void matMultBlas(const GmDenseMatrix& A, const GmDenseMatrix& B, GmDenseMatrix& C) {
  matMultBlas(A, B, C, false, false);
}

bool matMultBlas(const GmDenseMatrix& A, const GmDenseMatrix& B, GmDenseMatrix& C, bool transposeA,
                 bool transposeB, double alpha, double beta) {
  // Wrong shapes would let DGEMM read or write past the storage.
  const std::size_t m = transposeA ? A.size2() : A.size1();
  const std::size_t k = transposeA ? A.size1() : A.size2();
  const std::size_t kb = transposeB ? B.size2() : B.size1();
  const std::size_t n = transposeB ? B.size1() : B.size2();
  if (k != kb || C.size1() != m || C.size2() != n) return false;
  if (m == 0 || n == 0) return true;
  if (k == 0) {
    // An empty inner dimension leaves beta C; A and B have no storage to pass.
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t i = 0; i < m; ++i) C(i, j) = beta == 0.0 ? 0.0 : beta * C(i, j);
    return true;
  }
  if (m * n * k <= kSmallProduct) {
    // Small products, as a per-frame IK step makes, cost less here than the library's dispatch.
    const double* a = A.data().begin();
    const double* b = B.data().begin();
    double* c = C.data().begin();
    const std::size_t lda = A.size1(), ldb = B.size1(), ldc = C.size1();
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t i = 0; i < m; ++i) {
        double sum = 0.0;
        for (std::size_t l = 0; l < k; ++l)
          sum += (transposeA ? a[i * lda + l] : a[l * lda + i]) * (transposeB ? b[l * ldb + j] : b[j * ldb + l]);
        c[j * ldc + i] = beta == 0.0 ? alpha * sum : alpha * sum + beta * c[j * ldc + i];
      }
    return true;
  }
  const int im = int(m), in = int(n), ik = int(k);
  const int lda = leading(A), ldb = leading(B), ldc = leading(C);
  dgemm_(transposeA ? "T" : "N", transposeB ? "T" : "N", &im, &in, &ik, &alpha, A.data().begin(),
         &lda, B.data().begin(), &ldb, &beta, C.data().begin(), &ldc);
  return true;
}

bool matVecMult(std::vector<double>& y, const GmDenseMatrix& A, const std::vector<double>& x,
                bool transposeA) {
  const std::size_t rows = transposeA ? A.size2() : A.size1();
  const std::size_t cols = transposeA ? A.size1() : A.size2();
  if (x.size() != cols) return false;
  y.resize(rows);
  if (rows == 0) return true;
  if (cols == 0) {
    for (double& v : y) v = 0.0;
    return true;
  }
  if (rows * cols <= kSmallProduct) {
    const double* a = A.data().begin();
    const std::size_t lda = A.size1();
    for (std::size_t i = 0; i < rows; ++i) {
      double sum = 0.0;
      for (std::size_t l = 0; l < cols; ++l) sum += (transposeA ? a[i * lda + l] : a[l * lda + i]) * x[l];
      y[i] = sum;
    }
    return true;
  }
  // DGEMV takes the stored matrix's own shape and applies the transpose itself.
  const int m = int(A.size1()), n = int(A.size2()), lda = leading(A), inc = 1;
  const double alpha = 1.0, beta = 0.0;
  dgemv_(transposeA ? "T" : "N", &m, &n, &alpha, A.data().begin(), &lda, x.data(), &inc, &beta,
         y.data(), &inc);
  return true;
}

int solveBlas(GmDenseMatrix& X, GmDenseMatrix& A) {
  const int n = int(A.size1());
  const int nrhs = int(X.size2());
  if (A.size2() != A.size1() || X.size1() != A.size1()) return -1;
  if (n == 0) return 0;
  const int lda = n, ldb = leading(X);
  std::vector<int> pivots;
  try {
    pivots.resize(std::size_t(n));
  } catch (...) {
    return -101;
  }
  int info = 0;
  dgesv_(&n, &nrhs, A.data().begin(), &lda, pivots.data(), X.data().begin(), &ldb, &info);
  return info;
}

namespace {

// Systems up to this order are solved here: a per-frame IK step solves 3 to 12 unknowns, for
// which the library call's dispatch costs more than the arithmetic.
const std::size_t kSmallOrder = 16;

// Gaussian elimination with partial pivoting, as DGESV does it (the first largest entry of a
// column is the pivot, U and the multipliers are left in a), then the two substitutions for each
// of B's columns. a is column-major of order n. False for an exactly zero pivot.
bool solve_small(double* a, std::size_t n, double* B, std::size_t nrhs, int* pivots) {
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t p = k;
    double largest = std::fabs(a[k * n + k]);
    for (std::size_t i = k + 1; i < n; ++i)
      if (std::fabs(a[k * n + i]) > largest) {
        largest = std::fabs(a[k * n + i]);
        p = i;
      }
    pivots[k] = int(p) + 1;
    if (largest == 0.0) return false;
    if (p != k) {
      for (std::size_t j = 0; j < n; ++j) std::swap(a[j * n + k], a[j * n + p]);
      for (std::size_t j = 0; j < nrhs; ++j) std::swap(B[j * n + k], B[j * n + p]);
    }
    const double inverse = 1.0 / a[k * n + k];
    for (std::size_t i = k + 1; i < n; ++i) a[k * n + i] *= inverse;
    for (std::size_t j = k + 1; j < n; ++j) {
      const double u = a[j * n + k];
      if (u == 0.0) continue;
      for (std::size_t i = k + 1; i < n; ++i) a[j * n + i] -= a[k * n + i] * u;
    }
  }
  for (std::size_t c = 0; c < nrhs; ++c) {
    double* b = B + c * n;
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t i = j + 1; i < n; ++i) b[i] -= a[j * n + i] * b[j];
    for (std::size_t j = n; j-- > 0;) {
      b[j] /= a[j * n + j];
      for (std::size_t i = 0; i < j; ++i) b[i] -= a[j * n + i] * b[j];
    }
  }
  return true;
}

// A's order is n, B holds nrhs columns of n rows.
bool solve_checked(GmDenseMatrix& A, double* B, int nrhs, std::vector<int>& pivots) {
  const std::size_t n = A.size1();
  if (A.size2() != n) return false;
  if (n == 0) return true;
  double largest = 0.0;
  for (double v : A.data()) {
    if (!std::isfinite(v)) return false;
    largest = std::fmax(largest, std::fabs(v));
  }
  if (largest == 0.0) return false;
  pivots.resize(n);
  if (n <= kSmallOrder) {
    if (!solve_small(A.data().begin(), n, B, std::size_t(nrhs), pivots.data())) return false;
  } else {
    const int order = int(n), lda = int(n), ldb = int(n);
    int info = 0;
    dgesv_(&order, &nrhs, A.data().begin(), &lda, pivots.data(), B, &ldb, &info);
    if (info != 0) return false;
  }
  // Rounding turns an exactly singular system into pivots of the order of epsilon, which
  // DGESV accepts and divides by; such a solution is noise of huge magnitude.
  const double tiny = double(n) * DBL_EPSILON * largest;
  for (std::size_t i = 0; i < n; ++i)
    if (std::fabs(A(i, i)) <= tiny) return false;
  for (std::size_t i = 0; i < n * std::size_t(nrhs); ++i)
    if (!std::isfinite(B[i])) return false;
  return true;
}

}  // namespace

bool solveInPlace(GmDenseMatrix& A, GmDenseMatrix& B, std::vector<int>& pivots) {
  if (B.size1() != A.size1()) return false;
  if (B.size2() == 0) return A.size1() == A.size2();
  return solve_checked(A, B.data().begin(), int(B.size2()), pivots);
}

bool solveInPlace(GmDenseMatrix& A, std::vector<double>& b, std::vector<int>& pivots) {
  if (b.size() != A.size1()) return false;
  return solve_checked(A, b.data(), 1, pivots);
}

bool invertMatrix(const GmDenseMatrix& A, GmDenseMatrix& X) {
  const std::size_t n = A.size1();
  X = boost::numeric::ublas::identity_matrix<double>(n);
  if (A.size2() != n) return false;
  GmDenseMatrix factors(A);
  // DGESV reports a singular matrix through info > 0, leaving X partly solved.
  return solveBlas(X, factors) == 0;
}

bool solveLeastSquares(const GmDenseMatrix& A, const GmDenseMatrix& B, GmDenseMatrix& X) {
  if (A.size1() != B.size1()) return false;
  const GmDenseMatrix At = boost::numeric::ublas::trans(A);
  GmDenseMatrix P, Q, Pinv;
  if (!matMult(P, At, A) || !matMult(Q, At, B)) return false;
  if (!invertMatrix(P, Pinv)) return false;
  return matMult(X, Pinv, Q);
}

double matrixDeterminant(const GmDenseMatrix& A) {
  const int n = int(A.size1());
  if (int(A.size2()) != n) return 0.0;
  if (n == 0) return 1.0;
  GmDenseMatrix lu(A);
  std::vector<int> pivots(static_cast<std::size_t>(n));
  int info = 0;
  dgetrf_(&n, &n, lu.data().begin(), &n, pivots.data(), &info);
  if (info != 0) return 0.0;
  double det = 1.0;
  for (int i = 0; i < n; ++i) {
    // LAPACK numbers pivot rows from 1; every exchange flips the sign.
    if (pivots[std::size_t(i)] != i + 1) det = -det;
    det *= lu(std::size_t(i), std::size_t(i));
  }
  return det;
}
