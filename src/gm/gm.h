#pragma once

#include "avatera_export.h"

// The toolkit's free functions: angle units, rounding, small integer arithmetic, C-string
// comparison and heap strings, standard-stream redirection, closed-form polynomial solvers and
// the closest point on an ellipse. None of them keeps state.

#define GM_PI 3.141592653589793
#define GM_PIF 3.1415927f

// Angles.
inline float gm_todeg(float x) { return x * 180.0f / GM_PIF; }
inline double gm_todeg(double x) { return x * 180.0 / GM_PI; }
inline float gm_torad(float x) { return x * GM_PIF / 180.0f; }
inline double gm_torad(double x) { return x * GM_PI / 180.0; }

// Rounding. Truncation goes through a 32-bit int, so results are whole numbers in int range.
// gm_floor and gm_ceil are not the C library's: gm_floor of a whole number <= 0 gives one
// less and gm_ceil of a whole number > 0 gives one more, which callers rely on.
inline float gm_trunc(float x) { return float(int(x)); }
inline double gm_trunc(double x) { return double(int(x)); }
inline float gm_round(float x) { return float(int(x > 0 ? x + 0.5f : x - 0.5f)); }
inline double gm_round(double x) { return double(int(x > 0 ? x + 0.5 : x - 0.5)); }
inline float gm_floor(float x) { return float(int(x > 0 ? x : x - 1.0f)); }
inline double gm_floor(double x) { return double(int(x > 0 ? x : x - 1.0)); }
inline float gm_ceil(float x) { return float(int(x > 0 ? x + 1.0f : x)); }
inline double gm_ceil(double x) { return double(int(x > 0 ? x + 1.0 : x)); }

// Integers.
AVATERA_API int gm_sqrt(int n);    // integer square root; 0 for negative n
AVATERA_API int gm_fact(int n);    // 1 for n < 2
AVATERA_API int gm_pow(int b, int e);  // 1 for e < 1

// Comparisons: negative, zero or positive. The string forms fold only a..z (to upper case).
// n <= 0 sets no limit on the number of compared characters.
AVATERA_API int gm_compare(const char* a, const char* b);
AVATERA_API int gm_compare_cs(const char* a, const char* b);
AVATERA_API int gm_compare(const char* a, const char* b, int n);
AVATERA_API int gm_compare_cs(const char* a, const char* b, int n);
AVATERA_API int gm_compare(const int* a, const int* b);
AVATERA_API int gm_compare(const float* a, const float* b);
AVATERA_API int gm_compare(const double* a, const double* b);
// Whether text contains fragment, folding a..z as the comparisons do; an empty fragment is found.
AVATERA_API bool gm_contains(const char* text, const char* fragment);

// Heap strings, released with free() or by the next gm_string_set / gm_string_realloc.
AVATERA_API char* gm_string_new(const char* s);
AVATERA_API char* gm_string_set(char*& p, const char* s);
AVATERA_API char* gm_string_realloc(char*& p, int size);

// Reopens standard output on "stdout.txt" and standard error on "stderr.txt" (truncated,
// unbuffered). Returns false when either could not be opened.
AVATERA_API bool gm_stdout_to_file();

// Polynomial roots. c holds the coefficients from the constant term up and its leading
// coefficient must be non-zero (a zero one gives no roots); s receives the real roots, each
// multiple root once; the result is their count. s needs room for 2, 3 and 4 roots.
AVATERA_API int gm_solve_quadric_polynomial(const double c[3], double s[2]);
AVATERA_API int gm_solve_cubic_polynomial(const double c[4], double s[3]);
AVATERA_API int gm_solve_quartic_polynomial(const double c[5], double s[4]);

// (x/a)^2 + (y/b)^2 - 1: negative inside, 0 on, positive outside the axis-aligned ellipse.
AVATERA_API float gm_in_ellipse(float x, float y, float a, float b);
// Moves (x, y) to the closest point of the ellipse with half-axes a along x and b along y.
AVATERA_API void gm_get_closest_on_ellipse(float a, float b, float& x, float& y);
