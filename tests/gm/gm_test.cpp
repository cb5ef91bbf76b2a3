/*
 * Pins down the results of the scalar, text, polynomial and ellipse helpers, mostly with tables of
 * inputs and expected values. Several helpers differ from their standard library namesakes at
 * exact integers, at zero or for letters of different case, and the rows record those differences.
 * The polynomial tests share one row type and one root checker. The last test redirects the output
 * streams, so it does that in a child process and reads the resulting files from the parent.
 */
#include "gm/gm.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

TEST(GmScalar, RoundingFollowsTheToolkitRules) {
  struct Row {
    double x, round, floor, ceil, trunc;
  };
  const std::vector<Row> rows = {
      {2.5, 3, 2, 3, 2},     {-2.5, -3, -3, -2, -2}, {0, 0, -1, 0, 0},   {3.7, 4, 3, 4, 3},
      {0.5, 1, 0, 1, 0},     {2, 2, 2, 3, 2},        {-2, -2, -3, -2, -2}, {-0.5, -1, -1, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.x);
    EXPECT_EQ(gm_round(r.x), r.round);
    EXPECT_EQ(gm_floor(r.x), r.floor);
    EXPECT_EQ(gm_ceil(r.x), r.ceil);
    EXPECT_EQ(gm_trunc(r.x), r.trunc);
    EXPECT_EQ(gm_round(float(r.x)), float(r.round));
    EXPECT_EQ(gm_floor(float(r.x)), float(r.floor));
    EXPECT_EQ(gm_ceil(float(r.x)), float(r.ceil));
  }
}

TEST(GmScalar, AngleConversions) {
  EXPECT_DOUBLE_EQ(gm_todeg(GM_PI), 180.0);
  EXPECT_DOUBLE_EQ(gm_torad(90.0), GM_PI / 2);
  EXPECT_FLOAT_EQ(gm_todeg(GM_PIF / 4), 45.0f);
  EXPECT_FLOAT_EQ(gm_torad(180.0f), GM_PIF);
}

TEST(GmScalar, IntegerFunctions) {
  EXPECT_EQ(gm_sqrt(99), 9);
  EXPECT_EQ(gm_sqrt(100), 10);
  EXPECT_EQ(gm_sqrt(0), 0);
  EXPECT_EQ(gm_sqrt(-4), 0);
  // This input is one less than 32768 squared. It is not representable as a float and would round
  // up to 2^30 there, giving 32768 in place of 32767.
  EXPECT_EQ(gm_sqrt((1 << 30) - 1), 32767);
  // The largest int must work too: 46340 squared is 2147395600, while 46341 squared no longer fits
  // in an int.
  EXPECT_EQ(gm_sqrt(2147483647), 46340);
  EXPECT_EQ(gm_fact(0), 1);
  EXPECT_EQ(gm_fact(5), 120);
  EXPECT_EQ(gm_pow(2, 0), 1);
  EXPECT_EQ(gm_pow(3, 4), 81);
  // A negative exponent gives 1, the same as exponent 0.
  EXPECT_EQ(gm_pow(5, -1), 1);
}

TEST(GmCompare, StringRows) {
  struct Row {
    const char* a;
    const char* b;
    int n;
    int sign;   // expected sign of the case-insensitive comparison
    int sign_cs;  // expected sign of the case-sensitive one
  };
  // A positive n limits how many characters are compared, while zero or a negative n means no
  // limit. With n = 2 the texts "ab[" and "AB{" are equal when case is ignored. Without a limit
  // '[' (91) sorts before '{' (123), which shows that only letters are folded.
  const std::vector<Row> rows = {
      {"abc", "ABD", 0, -1, 1},  // 'a' (97) > 'A' (65) case-sensitively
      {"abc", "ab", 0, 1, 1},     {"ab", "abc", 0, -1, -1}, {"Hello", "hELLO", 0, 0, -1},
      {"ab[", "AB{", 2, 0, 1},    {"ab[", "AB{", 0, -1, 1}, {"", "", 0, 0, 0},
      {"abc", "abd", 2, 0, 0},    {"abc", "abd", -1, -1, -1},
  };
  auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.a) + " vs " + r.b + " n=" + std::to_string(r.n));
    EXPECT_EQ(sign(gm_compare(r.a, r.b, r.n)), r.sign);
    EXPECT_EQ(sign(gm_compare_cs(r.a, r.b, r.n)), r.sign_cs);
    // The overloads without a count must agree with the unlimited rows.
    if (r.n <= 0) {
      EXPECT_EQ(sign(gm_compare(r.a, r.b)), r.sign);
      EXPECT_EQ(sign(gm_compare_cs(r.a, r.b)), r.sign_cs);
    }
  }
  // The end of either text gives exactly 1 or -1; a difference gives the folded difference.
  EXPECT_EQ(gm_compare("abc", "ab"), 1);
  EXPECT_EQ(gm_compare("ab", "abc"), -1);
  // Folding goes to upper case, so the result is 67 - 69 = -2.
  EXPECT_EQ(gm_compare("abc", "ABE"), 'C' - 'E');
  // Bytes above 127 compare as signed chars: they sort before ASCII.
  EXPECT_LT(gm_compare("\xe9", "a"), 0);
}

TEST(GmContains, FindsAFragmentFoldingOnlyLetters) {
  const struct {
    const char* text;
    const char* fragment;
    bool found;
  } rows[] = {{"LeftEye", "eye", true},   {"r_index1", "INDEX", true}, {"spine", "eye", false},
              {"ey", "eye", false},       {"abcabd", "abd", true},      {"", "", true},
              {"x", "", true},            {"", "a", false},             {"[", "{", false},
              {"finger_tip", "TIP", true}};
  for (const auto& r : rows)
    EXPECT_EQ(gm_contains(r.text, r.fragment), r.found) << r.text << " / " << r.fragment;
}

TEST(GmCompare, NumberCallbacks) {
  int i1 = 3, i2 = 7, imin = INT32_MIN, imax = INT32_MAX;
  EXPECT_EQ(gm_compare(&i1, &i2), -4);
  // Plain subtraction would overflow here: INT32_MIN - INT32_MAX wraps to 1, which has the wrong
  // sign. Only the sign is checked for that reason.
  EXPECT_LT(gm_compare(&imin, &imax), 0);
  EXPECT_GT(gm_compare(&imax, &imin), 0);
  float f1 = 1.5f, f2 = 2.5f;
  EXPECT_EQ(gm_compare(&f1, &f2), -1);
  EXPECT_EQ(gm_compare(&f2, &f1), 1);
  EXPECT_EQ(gm_compare(&f1, &f1), 0);
  double d1 = -1, d2 = -1;
  EXPECT_EQ(gm_compare(&d1, &d2), 0);
}

TEST(GmHeapString, NewSetRealloc) {
  EXPECT_EQ(gm_string_new(nullptr), nullptr);
  char* p = gm_string_new("hello");
  EXPECT_STREQ(p, "hello");
  // The size counts the terminating zero, so 3 leaves room for two characters. Growing the block
  // afterwards does not bring the lost ones back.
  gm_string_realloc(p, 3);
  EXPECT_STREQ(p, "he");
  gm_string_realloc(p, 10);
  EXPECT_STREQ(p, "he");
  gm_string_set(p, "world");
  EXPECT_STREQ(p, "world");
  // Setting a string from its own tail must copy before freeing.
  gm_string_set(p, p + 2);
  EXPECT_STREQ(p, "rld");
  gm_string_set(p, nullptr);
  EXPECT_EQ(p, nullptr);
  // A null pointer is accepted and becomes an empty string, while size 0 releases the block and
  // sets the caller's pointer to null.
  gm_string_realloc(p, 4);
  EXPECT_STREQ(p, "");
  gm_string_realloc(p, 0);
  EXPECT_EQ(p, nullptr);
}

namespace {

// Works on a copy, so the array being checked keeps the solver's order.
std::vector<double> sorted(const double* s, int n) {
  std::vector<double> v(s, s + n);
  std::sort(v.begin(), v.end());
  return v;
}

// One polynomial and its expected real roots. A repeated root is listed once, and complex roots
// are left out.
struct PolyRow {
  const char* name;
  std::vector<double> c;        // constant term first
  std::vector<double> roots;    // in the solver's order
  bool ordered;                 // whether the order itself is part of the expectation
};

void check_roots(const PolyRow& r, const double* s, int n) {
  SCOPED_TRACE(r.name);
  // The count is checked first and a mismatch leaves this helper, since the loops below read n
  // entries from both lists.
  ASSERT_EQ(n, int(r.roots.size()));
  if (r.ordered) {
    for (int i = 0; i < n; i++) EXPECT_NEAR(s[i], r.roots[i], 1e-9) << "root " << i;
  } else {
    std::vector<double> got = sorted(s, n), want = sorted(r.roots.data(), n);
    for (int i = 0; i < n; i++) EXPECT_NEAR(got[i], want[i], 1e-9) << "root " << i;
  }
}

}  // namespace

TEST(GmPolynomial, Quadratic) {
  // Two distinct roots come out with the larger first. With a zero leading coefficient the solver
  // reports no root, although 1 + t has one at -1.
  const std::vector<PolyRow> rows = {
      {"(t-1)^2", {1, -2, 1}, {1}, true},
      {"t^2+1", {1, 0, 1}, {}, true},
      {"t^2-5t+6", {6, -5, 1}, {3, 2}, true},
      {"2t^2-8", {-8, 0, 2}, {2, -2}, true},
      {"zero leading coefficient", {1, 1, 0}, {}, true},
  };
  for (const PolyRow& r : rows) {
    double s[2] = {0, 0};
    int n = gm_solve_quadric_polynomial(r.c.data(), s);
    check_roots(r, s, n);
  }
}

TEST(GmPolynomial, Cubic) {
  // The row with a double root expects two entries: the single root -2 first, then 1 once.
  const std::vector<PolyRow> rows = {
      {"(t-1)(t-2)(t-3)", {-6, 11, -6, 1}, {3, 2, 1}, true},
      {"t^3", {0, 0, 0, 1}, {0}, true},
      {"t^3-1", {-1, 0, 0, 1}, {1}, true},
      {"(t-1)^2(t+2)", {2, -3, 0, 1}, {-2, 1}, true},
      {"2(t+1)(t-0.5)(t-4)", {4, -5, -7, 2}, {-1, 0.5, 4}, false},
  };
  for (const PolyRow& r : rows) {
    double s[3] = {0, 0, 0};
    int n = gm_solve_cubic_polynomial(r.c.data(), s);
    check_roots(r, s, n);
  }
}

TEST(GmPolynomial, Quartic) {
  // The rows cover a polynomial without odd powers, one with no real roots, one with a zero
  // constant term, and one whose factor t^2+1 adds a complex pair that must not be reported.
  const std::vector<PolyRow> rows = {
      {"t^4-5t^2+4", {4, 0, -5, 0, 1}, {-1, 1, -2, 2}, false},
      {"t^4+1", {1, 0, 0, 0, 1}, {}, false},
      {"t(t-1)(t-2)(t-3)", {0, -6, 11, -6, 1}, {0, 1, 2, 3}, false},
      {"(t-1)(t+2)(t-3)(t+4)", {24, -14, -13, 2, 1}, {1, -2, 3, -4}, false},
      {"(t^2+1)(t-2)(t-5)", {10, -7, 11, -7, 1}, {2, 5}, false},
  };
  for (const PolyRow& r : rows) {
    // One slot for each possible root: a quartic has at most four real ones.
    double s[4] = {0, 0, 0, 0};
    int n = gm_solve_quartic_polynomial(r.c.data(), s);
    check_roots(r, s, n);
  }
}

TEST(GmEllipse, InsideAndClosestPoint) {
  // The sign tells the side: negative inside, zero on the curve, positive outside. The ellipse has
  // half axes 2 in x and 1 in y.
  EXPECT_LT(gm_in_ellipse(0, 0, 2, 1), 0);
  EXPECT_FLOAT_EQ(gm_in_ellipse(2, 0, 2, 1), 0);
  EXPECT_GT(gm_in_ellipse(0, 3, 2, 1), 0);

  struct Row {
    float x, y, ex, ey;
  };
  const std::vector<Row> rows = {
      {0, 3, 0, 1}, {3, 0, 2, 0}, {-3, 1e-6f, -2, 0}, {0, -3, 0, -1}, {0.5f, 0.2f, 0.5f, 0.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y);
    float x = r.x, y = r.y;
    // x and y are overwritten with the closest point, hence the local copies of the row.
    gm_get_closest_on_ellipse(2, 1, x, y);
    EXPECT_NEAR(gm_in_ellipse(x, y, 2, 1), 0, 1e-4);
    // An ex of 0.5 marks the row whose closest point is not written out. That row starts inside
    // the ellipse and is only required to end on the curve.
    if (r.ex != 0.5f) {
      EXPECT_NEAR(x, r.ex, 1e-4);
      EXPECT_NEAR(y, r.ey, 1e-4);
    }
  }
  // A point off the axes lands on the ellipse on its own side.
  float x = 3, y = 2;
  gm_get_closest_on_ellipse(2, 1, x, y);
  EXPECT_NEAR(gm_in_ellipse(x, y, 2, 1), 0, 1e-4);
  EXPECT_GT(x, 0);
  EXPECT_GT(y, 0);
}

TEST(GmStdoutToFile, RedirectsBothStreams) {
  const ScratchDir scratch("gm_stdout");
  const std::string dir = scratch.str();
  // The child process takes the changed directory and the redirected streams with it, so the test
  // runner keeps its own. The files are created in the current directory, which is why chdir comes
  // first. Exit codes 2 and 3 tell a failed chdir from a failed redirection, and exit(0) flushes
  // the buffered text before the parent reads it.
  EXPECT_EXIT(
      {
        if (chdir(dir.c_str()) != 0) exit(2);
        if (!gm_stdout_to_file()) exit(3);
        printf("to stdout");
        fprintf(stderr, "to stderr");
        exit(0);
      },
      testing::ExitedWithCode(0), "");
  auto read = [&](const char* name) {
    std::ifstream f(std::string(dir) + "/" + name);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  };
  EXPECT_EQ(read("stdout.txt"), "to stdout");
  EXPECT_EQ(read("stderr.txt"), "to stderr");
}
