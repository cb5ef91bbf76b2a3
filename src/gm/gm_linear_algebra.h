#pragma once

#include <vector>

#include <boost/numeric/ublas/matrix.hpp>

#include "avatera_export.h"

// Dense double matrices in column-major storage: size1() rows, size2() columns, element (i, j) at
// index j * rows + i, which is the layout BLAS and LAPACK read directly.
using GmDenseMatrix = boost::numeric::ublas::matrix<double, boost::numeric::ublas::column_major>;

// C = A * B. C is resized to rows(A) x cols(B) first when its shape differs. False (C untouched)
// when the inner dimensions of A and B disagree.
AVATERA_API bool matMult(GmDenseMatrix& C, const GmDenseMatrix& A, const GmDenseMatrix& B);

// DGEMM into C's existing storage, which must already be rows(A) x cols(B); any other shape
// leaves C untouched.
AVATERA_API void matMultBlas(const GmDenseMatrix& A, const GmDenseMatrix& B, GmDenseMatrix& C);

// C = alpha op(A) op(B) + beta C by DGEMM into C's existing storage, op(X) being X or its
// transpose. False (C untouched) when C is not rows(op(A)) x cols(op(B)) or the inner sizes of
// op(A) and op(B) differ. Allocates nothing, for per-frame solvers.
AVATERA_API bool matMultBlas(const GmDenseMatrix& A, const GmDenseMatrix& B, GmDenseMatrix& C, bool transposeA,
                 bool transposeB, double alpha = 1.0, double beta = 0.0);

// y = op(A) x by DGEMV, op(A) being A or its transpose; y is resized to rows(op(A)) (no
// allocation once it has held that many). False (y untouched) when x's length is not
// cols(op(A)).
AVATERA_API bool matVecMult(std::vector<double>& y, const GmDenseMatrix& A, const std::vector<double>& x,
                bool transposeA = false);

// X = A^-1. False for a matrix that is not square or is singular; X is then the identity of A's
// row count as far as the solver left it, and must not be used.
AVATERA_API bool invertMatrix(const GmDenseMatrix& A, GmDenseMatrix& X);

// Solves A * X' = X in place with DGESV: A is overwritten by its LU factors and X by the
// solution. Returns DGESV's info (0 on success, > 0 for a singular A, < 0 for a bad argument;
// -1 also when A is not square or X's row count differs from A's).
AVATERA_API int solveBlas(GmDenseMatrix& X, GmDenseMatrix& A);

// Solves A X = B in place by Gaussian elimination with partial pivoting (DGESV beyond order
// 16): B becomes X and A its LU factors; pivots is resized to
// A's order and may be kept between calls so that nothing is allocated. False when A is not
// square, B's row count differs, an entry of A is not finite, A is singular to working
// precision (a pivot of at most n * machine epsilon * max |a_ij|, which DGESV alone reports
// only when it is exactly 0) or the solution is not finite; B must then not be used.
AVATERA_API bool solveInPlace(GmDenseMatrix& A, GmDenseMatrix& B, std::vector<int>& pivots);
// The same for one right-hand side.
AVATERA_API bool solveInPlace(GmDenseMatrix& A, std::vector<double>& b, std::vector<int>& pivots);

// X = (A^T A)^-1 (A^T B), the least-squares solution of A X = B. False when A^T A is singular
// (A lacks full column rank) or the shapes disagree.
AVATERA_API bool solveLeastSquares(const GmDenseMatrix& A, const GmDenseMatrix& B, GmDenseMatrix& X);

// Determinant of a square A by LU factorisation with partial pivoting; 0 for a singular matrix
// and for one that is not square.
AVATERA_API double matrixDeterminant(const GmDenseMatrix& A);
