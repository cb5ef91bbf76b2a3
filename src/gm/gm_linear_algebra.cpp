#include "gm/gm_linear_algebra.h"

#include <vector>

extern "C" {
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc);
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
            const int* ldb, int* info);
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
}

namespace {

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
  // Wrong shapes would let DGEMM read or write past the storage.
  if (A.size2() != B.size1() || C.size1() != A.size1() || C.size2() != B.size2()) return;
  const int m = int(A.size1()), n = int(B.size2()), k = int(A.size2());
  if (m == 0 || n == 0) return;
  if (k == 0) {
    // An empty inner dimension gives the zero matrix; A and B have no storage to pass.
    for (std::size_t j = 0; j < C.size2(); ++j)
      for (std::size_t i = 0; i < C.size1(); ++i) C(i, j) = 0.0;
    return;
  }
  const double alpha = 1.0, beta = 0.0;
  const int lda = leading(A), ldb = leading(B), ldc = leading(C);
  dgemm_("N", "N", &m, &n, &k, &alpha, A.data().begin(), &lda, B.data().begin(), &ldb, &beta,
         C.data().begin(), &ldc);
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
