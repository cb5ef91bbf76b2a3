#pragma once

#include <boost/numeric/ublas/matrix.hpp>

// Dense double matrices in column-major storage: size1() rows, size2() columns, element (i, j) at
// index j * rows + i, which is the layout BLAS and LAPACK read directly.
using GmDenseMatrix = boost::numeric::ublas::matrix<double, boost::numeric::ublas::column_major>;

// C = A * B. C is resized to rows(A) x cols(B) first when its shape differs. False (C untouched)
// when the inner dimensions of A and B disagree.
bool matMult(GmDenseMatrix& C, const GmDenseMatrix& A, const GmDenseMatrix& B);

// DGEMM into C's existing storage, which must already be rows(A) x cols(B); any other shape
// leaves C untouched.
void matMultBlas(const GmDenseMatrix& A, const GmDenseMatrix& B, GmDenseMatrix& C);

// X = A^-1. False for a matrix that is not square or is singular; X is then the identity of A's
// row count as far as the solver left it, and must not be used.
bool invertMatrix(const GmDenseMatrix& A, GmDenseMatrix& X);

// Solves A * X' = X in place with DGESV: A is overwritten by its LU factors and X by the
// solution. Returns DGESV's info (0 on success, > 0 for a singular A, < 0 for a bad argument;
// -1 also when A is not square or X's row count differs from A's).
int solveBlas(GmDenseMatrix& X, GmDenseMatrix& A);

// X = (A^T A)^-1 (A^T B), the least-squares solution of A X = B. False when A^T A is singular
// (A lacks full column rank) or the shapes disagree.
bool solveLeastSquares(const GmDenseMatrix& A, const GmDenseMatrix& B, GmDenseMatrix& X);

// Determinant of a square A by LU factorisation with partial pivoting; 0 for a singular matrix
// and for one that is not square.
double matrixDeterminant(const GmDenseMatrix& A);
