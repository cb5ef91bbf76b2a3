/*
 * Provides integer maths, text comparison, heap strings and real polynomial roots. The solvers
 * build on each other: the quartic one calls the cubic and quadratic ones, and the ellipse search
 * picks among quartic roots. Coefficients run from the constant term upwards, and each solver
 * returns how many roots it wrote.
 */
#include "gm/gm.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gm/gm_memory.h"

// Rounds down, trying result bits from high to low and keeping each whose square still fits. For n
// = 10, 8 and 4 fail, 2 (4) and 3 (9) fit, so the result is 3.
int gm_sqrt(int n) {
  if (n < 0) return 0;
  int r = 0;
  for (int b = 1 << 15; b > 0; b >>= 1) {
    int t = r | b;
    // 64-bit square: (r | b)^2 reaches 2^32 for the largest ints.
    if (int64_t(t) * t <= n) r = t;
  }
  return r;
}

// Unsigned arithmetic wraps like the 32-bit int products callers expect, without overflow UB.
int gm_fact(int n) {
  // 12! still fits; 13! wraps to 1932053504.
  uint32_t r = 1;
  for (; n > 1; n--) r *= uint32_t(n);
  return int(r);
}

// An exponent of zero or less gives 1.
int gm_pow(int b, int e) {
  uint32_t r = 1;
  for (; e > 0; e--) r *= uint32_t(b);
  return int(r);
}

static inline char fold(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// An n of zero or less means no limit. A string that ends first gives -1 or 1, otherwise the
// result is the character difference: "a" against "C" without case is 65 - 67 = -2. Bytes above
// 127 count as negative and sort before ASCII.
static int compare_text(const char* a, const char* b, int n, bool case_sensitive) {
  for (int k = 0;; k++) {
    if (n > 0 && k >= n) return 0;
    char ca = a[k], cb = b[k];
    if (ca == 0 && cb == 0) return 0;
    if (cb == 0) return 1;
    if (ca == 0) return -1;
    if (!case_sensitive) {
      ca = fold(ca);
      cb = fold(cb);
    }
    if (ca != cb) return int(static_cast<signed char>(ca)) - int(static_cast<signed char>(cb));
  }
}

int gm_compare(const char* a, const char* b) { return compare_text(a, b, 0, false); }
int gm_compare_cs(const char* a, const char* b) { return compare_text(a, b, 0, true); }
int gm_compare(const char* a, const char* b, int n) { return compare_text(a, b, n, false); }
int gm_compare_cs(const char* a, const char* b, int n) { return compare_text(a, b, n, true); }

// Ignores ASCII case. An empty fragment is found in any text, because the match is tested before
// the end of the text.
bool gm_contains(const char* text, const char* fragment) {
  for (const char* start = text;; start++) {
    int k = 0;
    while (fragment[k] && fold(start[k]) == fold(fragment[k])) k++;
    if (!fragment[k]) return true;
    if (!*start) return false;
  }
}

// The difference, clamped so that extreme values keep the right sign.
int gm_compare(const int* a, const int* b) {
  int64_t d = int64_t(*a) - int64_t(*b);
  return d > INT32_MAX ? INT32_MAX : (d < INT32_MIN ? INT32_MIN : int(d));
}
// A NaN on either side gives -1, in both this and the double version.
int gm_compare(const float* a, const float* b) { return *a == *b ? 0 : (*a > *b ? 1 : -1); }
int gm_compare(const double* a, const double* b) { return *a == *b ? 0 : (*a > *b ? 1 : -1); }

// Null gives null. The result is released with free, as the functions below do.
char* gm_string_new(const char* s) {
  if (!s) return nullptr;
  size_t n = strlen(s) + 1;
  char* p = static_cast<char*>(gm_malloc(n));
  memcpy(p, s, n);
  return p;
}

char* gm_string_set(char*& p, const char* s) {
  // Copy first: s may be p itself or point into it.
  char* copy = gm_string_new(s);
  free(p);
  p = copy;
  return p;
}

// The size counts the terminator: "abcdef" with size 4 becomes "abc". A size below 1 frees the
// string and leaves p null.
char* gm_string_realloc(char*& p, int size) {
  if (size < 1) {
    free(p);
    p = nullptr;
    return p;
  }
  char* np = static_cast<char*>(gm_malloc(size_t(size)));
  if (p) {
    int i = 0;
    for (; i < size && p[i]; i++) np[i] = p[i];
    if (i < size) np[i] = 0;
  } else {
    np[0] = 0;
  }
  np[size - 1] = 0;
  free(p);
  p = np;
  return p;
}

bool gm_stdout_to_file() {
  bool ok = freopen("stdout.txt", "w", stdout) != nullptr;
  // freopen stands before && so that stderr is redirected even when stdout failed.
  ok = freopen("stderr.txt", "w", stderr) != nullptr && ok;
  setvbuf(stdout, nullptr, _IONBF, 0);
  setvbuf(stderr, nullptr, _IONBF, 0);
  return ok;
}

static const double kEpsilon = 1e-9;
static inline bool is_zero(double x) { return x > -kEpsilon && x < kEpsilon; }

// pow gives NaN for a negative base with a fractional exponent, so the sign is handled outside it.
static inline double cube_root(double v) {
  if (v > 0) return pow(v, 1.0 / 3.0);
  if (v < 0) return -pow(-v, 1.0 / 3.0);
  return 0;
}

int gm_solve_quadric_polynomial(const double c[3], double s[2]) {
  if (c[2] == 0) return 0;
  // Solves x^2 + 2px + q = 0 as -p ± sqrt(p^2 - q). For x^2 - 3x + 2, p = -1.5 and d = 0.25,
  // giving 2 and 1. A double root is reported once.
  double p = c[1] / (2 * c[2]);
  double q = c[0] / c[2];
  double d = p * p - q;
  if (is_zero(d)) {
    s[0] = -p;
    return 1;
  }
  if (d < 0) return 0;
  double r = sqrt(d);
  s[0] = r - p;
  s[1] = -r - p;
  return 2;
}

int gm_solve_cubic_polynomial(const double c[4], double s[3]) {
  if (c[3] == 0) return 0;
  double a = c[2] / c[3];
  double b = c[1] / c[3];
  double cc = c[0] / c[3];

  const double third = 0.3333333333333333;
  double sq_a = a * a;
  // Substituting x = y - a/3 removes the square term and leaves y^3 + 3py + 2q = 0. The sign of d
  // then picks the case: zero for repeated roots, negative for three real roots, positive for one.
  double p = third * (-third * sq_a + b);
  double q = 0.5 * (0.07407407407407407 * a * sq_a - third * a * b + cc);
  double cb_p = p * p * p;
  double d = q * q + cb_p;

  int num;
  if (is_zero(d)) {
    if (is_zero(q)) {
      s[0] = 0;
      num = 1;
    } else {
      double u = cube_root(-q);
      s[0] = 2 * u;
      s[1] = -u;
      num = 2;
    }
  } else if (d < 0) {
    // For x^3 - 6x^2 + 11x - 6, q = 0 and phi = pi/6, so y is 1, 0 and -1; subtracting a/3 = -2
    // gives 3, 2 and 1.
    double phi = third * acos(-q / sqrt(-cb_p));
    double m = 2 * sqrt(-p);
    s[0] = m * cos(phi);
    s[1] = -m * cos(phi + GM_PI / 3);
    s[2] = -m * cos(phi - GM_PI / 3);
    num = 3;
  } else {
    double r = sqrt(d);
    s[0] = cube_root(r - q) - cube_root(r + q);
    num = 1;
  }

  double sub = third * a;
  for (int i = 0; i < num; i++) s[i] -= sub;
  return num;
}

int gm_solve_quartic_polynomial(const double c[5], double s[4]) {
  if (c[4] == 0) return 0;
  double a = c[3] / c[4];
  double b = c[2] / c[4];
  double cc = c[1] / c[4];
  double d = c[0] / c[4];

  double sq_a = a * a;
  // Substituting x = y - a/4 leaves y^4 + py^2 + qy + r = 0.
  double p = -3.0 / 8 * sq_a + b;
  double q = 1.0 / 8 * sq_a * a - 1.0 / 2 * a * b + cc;
  double r = -3.0 / 256 * sq_a * sq_a + 1.0 / 16 * sq_a * b - 1.0 / 4 * a * cc + d;

  double coeffs[4];
  int num;
  if (is_zero(r)) {
    // y (y^3 + p y + q) = 0
    coeffs[0] = q;
    coeffs[1] = p;
    coeffs[2] = 0;
    coeffs[3] = 1;
    num = gm_solve_cubic_polynomial(coeffs, s);
    // Roots may repeat here: x^4 yields 0 twice.
    s[num++] = 0;
  } else {
    // Resolvent cubic.
    coeffs[0] = 1.0 / 2 * r * p - 1.0 / 8 * q * q;
    coeffs[1] = -r;
    coeffs[2] = -1.0 / 2 * p;
    coeffs[3] = 1;
    double z3[3];
    gm_solve_cubic_polynomial(coeffs, z3);
    // The leading coefficient is 1, so the cubic yields at least one root. It splits the quartic
    // into two quadratics in y; a clearly negative u or v means no real split, hence no roots.
    double z = z3[0];

    double u = z * z - r;
    double v = 2 * z - p;
    if (is_zero(u))
      u = 0;
    else if (u > 0)
      u = sqrt(u);
    else
      return 0;
    if (is_zero(v))
      v = 0;
    else if (v > 0)
      v = sqrt(v);
    else
      return 0;

    double quad[3];
    quad[0] = z - u;
    // The sign of v must follow q, or the product of the two quadratics would have the wrong
    // linear term.
    quad[1] = q < 0 ? -v : v;
    quad[2] = 1;
    num = gm_solve_quadric_polynomial(quad, s);
    quad[0] = z + u;
    quad[1] = q < 0 ? v : -v;
    quad[2] = 1;
    num += gm_solve_quadric_polynomial(quad, s + num);
  }

  double sub = 1.0 / 4 * a;
  for (int i = 0; i < num; i++) s[i] -= sub;
  return num;
}

// Negative inside, 0 on the ellipse, positive outside. This is not a distance: x = 6, y = 0 with a
// = 3 gives 3.
float gm_in_ellipse(float x, float y, float a, float b) {
  float xa = x / a, yb = y / b;
  return xa * xa + yb * yb - 1.0f;
}

void gm_get_closest_on_ellipse(float a, float b, float& x, float& y) {
  // The quartic's leading coefficient is y, so the solver cannot be used when y is 0. An x of
  // exactly 0 goes to -a.
  if (fabsf(y) < 1e-5f) {
    x = x > 0 ? a : -a;
    y = 0;
    return;
  }
  double ab = double(a) / double(b);
  double g = 2.0 * ab * double(x);
  double h = 2.0 * (double(b) - double(a) * ab);
  // The unknown t is the tangent of half the ellipse angle, and the roots are the points whose
  // normal passes through (x, y). That includes far points, so the loop keeps the nearest.
  double c[5] = {-double(y), g + h, 0.0, g - h, double(y)};
  double roots[4];
  int n = gm_solve_quartic_polynomial(c, roots);

  float best = 3.40282347e38f;
  float bx = 0, by = 0;
  bool found = false;
  for (int i = 0; i < n; i++) {
    double t = roots[i];
    double t2 = t * t;
    float px = float(a * (1.0 - t2) / (1.0 + t2));
    float py = float(b * 2.0 * t / (1.0 + t2));
    float dx = px - x, dy = py - y;
    float dist = dx * dx + dy * dy;
    if (dist < best) {
      best = dist;
      bx = px;
      by = py;
      found = true;
    }
  }
  if (!found) {
    // Only rounding can leave a point off the x axis without a root. The point where the ray
    // from the centre meets the ellipse is a sound stand-in for the closest one.
    double k = 1.0 / sqrt(double(x) * x / (double(a) * a) + double(y) * y / (double(b) * b));
    bx = float(x * k);
    by = float(y * k);
  }
  x = bx;
  y = by;
}
