/*
 * Checks the dense matrix type and the routines for products, inverses, linear systems, least
 * squares and determinants. Expected values are small enough to work out by hand. Results come
 * back through reference arguments, while a return value reports bad shapes or singular input, so
 * the tests look at both. The routines differ in how they treat a target: matMult and matVecMult
 * resize it, while matMultBlas needs the right shape beforehand and refuses otherwise.
 */
#include "gm/gm_linear_algebra.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <vector>

namespace {

GmDenseMatrix make(std::initializer_list<std::initializer_list<double>> rows) {
  // The first row sets the width, so the list needs at least one row, and no later row may be
  // longer.
  GmDenseMatrix m(rows.size(), rows.begin()->size());
  std::size_t i = 0;
  for (const auto& row : rows) {
    std::size_t j = 0;
    for (double v : row) m(i, j++) = v;
    ++i;
  }
  return m;
}

void expectNear(const GmDenseMatrix& a, const GmDenseMatrix& b, double tol) {
  // A failed ASSERT leaves this helper alone, not the calling test. It still keeps the loops from
  // indexing past a smaller matrix.
  ASSERT_EQ(a.size1(), b.size1());
  ASSERT_EQ(a.size2(), b.size2());
  for (std::size_t i = 0; i < a.size1(); ++i)
    for (std::size_t j = 0; j < a.size2(); ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << i << "," << j;
}

TEST(GmLinearAlgebra, StorageIsColumnMajor) {
  const GmDenseMatrix m = make({{1, 2, 3}, {4, 5, 6}});
  // With 2 rows, element (i, j) lies at index i + 2 * j.
  EXPECT_EQ(m.data()[1], 4.0);  // element (1, 0)
  EXPECT_EQ(m.data()[2], 2.0);  // element (0, 1)
}

TEST(GmLinearAlgebra, MatMultResizesTargetAndComputesProduct) {
  const GmDenseMatrix a = make({{1, 2, 3}, {4, 5, 6}});
  const GmDenseMatrix b = make({{1, 0, 2, -1}, {0, 1, 1, 0}, {3, 2, 0, 1}});
  // The 1x1 target must grow to 2x4. Its first element is then 1*1 + 2*0 + 3*3 = 10.
  GmDenseMatrix c(1, 1);
  ASSERT_TRUE(matMult(c, a, b));
  expectNear(c, make({{10, 8, 4, 2}, {22, 17, 13, 2}}), 1e-12);

  // In-place use: the operand is read completely before it is replaced.
  GmDenseMatrix s = make({{1, 1}, {0, 1}});
  ASSERT_TRUE(matMult(s, s, s));
  expectNear(s, make({{1, 2}, {0, 1}}), 1e-12);

  // A refused product must leave the target's shape and content alone.
  GmDenseMatrix untouched = make({{7}});
  EXPECT_FALSE(matMult(untouched, a, a));  // 2x3 times 2x3
  EXPECT_EQ(untouched(0, 0), 7.0);
}

TEST(GmLinearAlgebra, InverseOfSmallMatrices) {
  GmDenseMatrix x;
  ASSERT_TRUE(invertMatrix(make({{2, 0}, {0, 4}}), x));
  expectNear(x, make({{0.5, 0}, {0, 0.25}}), 1e-15);

  // [[4, 7], [2, 6]]^-1 = 1/10 [[6, -7], [-2, 4]]
  ASSERT_TRUE(invertMatrix(make({{4, 7}, {2, 6}}), x));
  expectNear(x, make({{0.6, -0.7}, {-0.2, 0.4}}), 1e-14);

  // Needs a row exchange: [[0, 1, 0], [1, 0, 0], [0, 0, 2]] is its own inverse but for the 2.
  ASSERT_TRUE(invertMatrix(make({{0, 1, 0}, {1, 0, 0}, {0, 0, 2}}), x));
  expectNear(x, make({{0, 1, 0}, {1, 0, 0}, {0, 0, 0.5}}), 1e-15);
}

TEST(GmLinearAlgebra, InverseReportsSingularAndNonSquare) {
  GmDenseMatrix x;
  // The second row is twice the first, so the determinant is 1*4 - 2*2 = 0.
  EXPECT_FALSE(invertMatrix(make({{1, 2}, {2, 4}}), x));
  EXPECT_FALSE(invertMatrix(make({{0, 0}, {0, 0}}), x));
  EXPECT_FALSE(invertMatrix(make({{1, 2, 3}, {4, 5, 6}}), x));
}

TEST(GmLinearAlgebra, SolveBlasReturnsLapackInfo) {
  GmDenseMatrix a = make({{2, 1}, {1, 3}});
  GmDenseMatrix b = make({{3}, {5}});
  // The solution replaces the right-hand side: 2 * 0.8 + 1.4 = 3 and 0.8 + 3 * 1.4 = 5.
  EXPECT_EQ(solveBlas(b, a), 0);
  expectNear(b, make({{0.8}, {1.4}}), 1e-14);
  GmDenseMatrix singular = make({{1, 1}, {1, 1}});
  GmDenseMatrix rhs = make({{1}, {2}});
  // As in LAPACK, a positive result reports an exactly zero pivot, so no solution was computed.
  // Mismatched shapes give -1.
  EXPECT_GT(solveBlas(rhs, singular), 0);
  GmDenseMatrix square = make({{1, 0}, {0, 1}});
  GmDenseMatrix tooShort = make({{1}});
  EXPECT_EQ(solveBlas(tooShort, square), -1);

  // A target of the wrong shape is left alone rather than written past its end.
  GmDenseMatrix small = make({{7}});
  matMultBlas(make({{1, 2}, {3, 4}}), make({{1, 2}, {3, 4}}), small);
  EXPECT_EQ(small(0, 0), 7.0);
}

TEST(GmLinearAlgebra, LeastSquares) {
  // Full column rank, consistent system: the exact solution comes back.
  const GmDenseMatrix a = make({{1, 0}, {1, 1}, {1, 2}, {1, 3}});
  const GmDenseMatrix x0 = make({{0.5}, {2}});
  GmDenseMatrix b, x;
  ASSERT_TRUE(matMult(b, a, x0));
  ASSERT_TRUE(solveLeastSquares(a, b, x));
  expectNear(x, x0, 1e-12);

  // Inconsistent: the line fit through (0, 0), (1, 1), (2, 1) is y = 1/6 + x/2.
  ASSERT_TRUE(solveLeastSquares(make({{1, 0}, {1, 1}, {1, 2}}), make({{0}, {1}, {1}}), x));
  expectNear(x, make({{1.0 / 6.0}, {0.5}}), 1e-12);

  // Rank-deficient A: the normal matrix is singular and the result is refused.
  EXPECT_FALSE(solveLeastSquares(make({{1, 2}, {2, 4}, {3, 6}}), make({{1}, {2}, {3}}), x));
}

TEST(GmLinearAlgebra, DeterminantTable) {
  struct Case {
    GmDenseMatrix m;
    double det;
  };
  // The cases include a zero in the first pivot position, where elimination has to exchange rows
  // and flip the sign, as in [[0, 1], [1, 0]] with -1.
  const std::vector<Case> cases = {
      {make({{5}}), 5},
      {make({{0, 1}, {1, 0}}), -1},
      {make({{1, 0}, {2, 0}}), 0},  // zero column
      {make({{1, 2}, {3, 4}}), -2},
      {make({{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}), 24},
      {make({{0, 2, 1}, {1, 0, 3}, {4, 1, 0}}), 25},  // 0(0-3) - 2(0-12) + 1(1-0)
      {make({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), 0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_NEAR(matrixDeterminant(cases[i].m), cases[i].det, 1e-12) << "case " << i;
  // A matrix that is not square gives 0 as well, so a zero result alone does not tell it from a
  // singular one.
  EXPECT_EQ(matrixDeterminant(make({{1, 2, 3}, {4, 5, 6}})), 0.0);
}

GmDenseMatrix transposed(const GmDenseMatrix& m) {
  // The target has rows and columns swapped, so that matrices that are not square work too.
  GmDenseMatrix t(m.size2(), m.size1());
  for (std::size_t i = 0; i < m.size1(); ++i)
    for (std::size_t j = 0; j < m.size2(); ++j) t(j, i) = m(i, j);
  return t;
}

TEST(GmLinearAlgebra, MatMultBlasTransposesScalesAndAccumulates) {
  const GmDenseMatrix a = make({{1, 2, 3}, {4, 5, 6}});          // 2x3
  const GmDenseMatrix b = make({{1, 0}, {2, -1}, {0, 3}});        // 3x2
  const GmDenseMatrix c0 = make({{1, 1}, {1, 1}});
  GmDenseMatrix expected;
  ASSERT_TRUE(matMult(expected, a, b));  // {{5, 7}, {14, 13}}
  struct Case {
    bool ta, tb;
    GmDenseMatrix a, b;
  };
  // Every transpose combination of the same product, given the operands stored transposed.
  const std::vector<Case> cases = {{false, false, a, b},
                                   {true, false, transposed(a), b},
                                   {false, true, a, transposed(b)},
                                   {true, true, transposed(a), transposed(b)}};
  for (const Case& c : cases) {
    // Start from a new copy of c0 in each round, because the call adds to what the target holds.
    GmDenseMatrix out = c0;
    // The last two arguments scale the product and the old target. With c0 all ones, the first
    // element becomes 2 * 5 - 1 * 1 = 9.
    ASSERT_TRUE(matMultBlas(c.a, c.b, out, c.ta, c.tb, 2.0, -1.0)) << c.ta << c.tb;
    for (std::size_t i = 0; i < 2; ++i)
      for (std::size_t j = 0; j < 2; ++j)
        EXPECT_NEAR(out(i, j), 2.0 * expected(i, j) - 1.0, 1e-12) << c.ta << c.tb;
  }
  // A J J^T product, the shape damped least squares builds.
  GmDenseMatrix jjt(2, 2);
  ASSERT_TRUE(matMultBlas(a, a, jjt, false, true));
  expectNear(jjt, make({{14, 32}, {32, 77}}), 1e-12);

  // One wrong-shaped target serves both refusals: the first call fails on the operands, the second
  // on the target, and neither may write to it.
  GmDenseMatrix wrong = make({{7}});
  EXPECT_FALSE(matMultBlas(a, b, wrong, true, false));  // 3x2 times 3x2
  EXPECT_FALSE(matMultBlas(a, b, wrong, false, false));  // right product, 1x1 target
  EXPECT_EQ(wrong(0, 0), 7.0);
}

TEST(GmLinearAlgebra, MatVecMultBothWays) {
  const GmDenseMatrix a = make({{1, 2, 3}, {4, 5, 6}});
  std::vector<double> y;
  // The empty y is sized by the call: 2 for the plain product, then 3 for the transposed one,
  // where the first element is 1*1 + 4*2 = 9.
  ASSERT_TRUE(matVecMult(y, a, {1, 0, -1}));
  EXPECT_EQ(y, (std::vector<double>{-2, -2}));
  ASSERT_TRUE(matVecMult(y, a, {1, 2}, true));
  EXPECT_EQ(y, (std::vector<double>{9, 12, 15}));
  EXPECT_FALSE(matVecMult(y, a, {1, 2}));
  // The refused call leaves y with the 3 elements of the transposed product.
  EXPECT_EQ(y.size(), 3u);
}

TEST(GmLinearAlgebra, SolveInPlaceSolvesAndRefusesSingularSystems) {
  std::vector<int> pivots;
  // Needs a row exchange; the solution of [[0, 2], [1, 1]] x = [4, 3] is (1, 2).
  GmDenseMatrix a = make({{0, 2}, {1, 1}});
  std::vector<double> b = {4, 3};
  ASSERT_TRUE(solveInPlace(a, b, pivots));
  EXPECT_NEAR(b[0], 1.0, 1e-14);
  EXPECT_NEAR(b[1], 2.0, 1e-14);

  a = make({{4, 7}, {2, 6}});
  // Solving against the identity gives the inverse, one column for each right-hand side, in the
  // overload that takes a matrix.
  GmDenseMatrix rhs = make({{1, 0}, {0, 1}});
  ASSERT_TRUE(solveInPlace(a, rhs, pivots));
  expectNear(rhs, make({{0.6, -0.7}, {-0.2, 0.4}}), 1e-14);

  struct Case {
    const char* what;
    GmDenseMatrix a;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> refused = {
      {"zero matrix", make({{0, 0}, {0, 0}})},
      {"zero column", make({{1, 0}, {2, 0}})},
      // Exactly singular, but LU in floating point leaves a pivot of about 1e-16, not 0.
      {"rank 2 of 3", make({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})},
      {"not finite", make({{1, nan}, {0, 1}})},
      {"not square", make({{1, 2}})},
  };
  for (const Case& c : refused) {
    // The solver works in the matrix it is given, so it gets a copy of the constant case.
    GmDenseMatrix m = c.a;
    // The length matches the row count, so a refusal comes from the matrix and not from the
    // right-hand side.
    std::vector<double> v(m.size1(), 1.0);
    EXPECT_FALSE(solveInPlace(m, v, pivots)) << c.what;
  }
  GmDenseMatrix square = make({{1, 0}, {0, 1}});
  std::vector<double> short_rhs = {1};
  EXPECT_FALSE(solveInPlace(square, short_rhs, pivots));

  // Kept pivot storage: a second solve of the same order does not reallocate it.
  GmDenseMatrix m = make({{3, 1}, {1, 2}});
  std::vector<double> v = {1, 1};
  ASSERT_TRUE(solveInPlace(m, v, pivots));
  const int* storage = pivots.data();
  // Both inputs are filled again, since the first solve has overwritten them; just the pivot
  // vector is carried over.
  m = make({{2, 1}, {1, 3}});
  v = {1, 1};
  ASSERT_TRUE(solveInPlace(m, v, pivots));
  EXPECT_EQ(pivots.data(), storage);
}

}  // namespace
