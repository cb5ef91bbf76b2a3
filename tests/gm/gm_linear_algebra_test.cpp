#include "gm/gm_linear_algebra.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

GmDenseMatrix make(std::initializer_list<std::initializer_list<double>> rows) {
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
  ASSERT_EQ(a.size1(), b.size1());
  ASSERT_EQ(a.size2(), b.size2());
  for (std::size_t i = 0; i < a.size1(); ++i)
    for (std::size_t j = 0; j < a.size2(); ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << i << "," << j;
}

TEST(GmLinearAlgebra, StorageIsColumnMajor) {
  const GmDenseMatrix m = make({{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(m.data()[1], 4.0);  // element (1, 0)
  EXPECT_EQ(m.data()[2], 2.0);  // element (0, 1)
}

TEST(GmLinearAlgebra, MatMultResizesTargetAndComputesProduct) {
  const GmDenseMatrix a = make({{1, 2, 3}, {4, 5, 6}});
  const GmDenseMatrix b = make({{1, 0, 2, -1}, {0, 1, 1, 0}, {3, 2, 0, 1}});
  GmDenseMatrix c(1, 1);
  ASSERT_TRUE(matMult(c, a, b));
  expectNear(c, make({{10, 8, 4, 2}, {22, 17, 13, 2}}), 1e-12);

  // In-place use: the operand is read completely before it is replaced.
  GmDenseMatrix s = make({{1, 1}, {0, 1}});
  ASSERT_TRUE(matMult(s, s, s));
  expectNear(s, make({{1, 2}, {0, 1}}), 1e-12);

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
  EXPECT_FALSE(invertMatrix(make({{1, 2}, {2, 4}}), x));
  EXPECT_FALSE(invertMatrix(make({{0, 0}, {0, 0}}), x));
  EXPECT_FALSE(invertMatrix(make({{1, 2, 3}, {4, 5, 6}}), x));
}

TEST(GmLinearAlgebra, SolveBlasReturnsLapackInfo) {
  GmDenseMatrix a = make({{2, 1}, {1, 3}});
  GmDenseMatrix b = make({{3}, {5}});
  EXPECT_EQ(solveBlas(b, a), 0);
  expectNear(b, make({{0.8}, {1.4}}), 1e-14);
  GmDenseMatrix singular = make({{1, 1}, {1, 1}});
  GmDenseMatrix rhs = make({{1}, {2}});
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
  EXPECT_EQ(matrixDeterminant(make({{1, 2, 3}, {4, 5, 6}})), 0.0);
}

}  // namespace
