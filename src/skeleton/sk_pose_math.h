#pragma once

// The arithmetic of the pose pass on matrix rows: four-float SSE2 registers where the target
// has them, plain arrays elsewhere. Matrices are the toolkit's row-vector 4x4 matrices whose
// last column is (0, 0, 0, 1), as joint matrices always are.
// Not exported: only the library's own .cpp files include this header.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gm/gm_quat.h"

namespace sk_pose_math {

#if defined(__SSE2__)

using Row = __m128;

inline Row load_row(const float* p) { return _mm_loadu_ps(p); }
inline void store_row(float* p, Row r) { _mm_storeu_ps(p, r); }
inline Row add(Row a, Row b) { return _mm_add_ps(a, b); }
inline Row mul(Row a, Row b) { return _mm_mul_ps(a, b); }
template <int k>
inline Row splat(Row r) {
  return _mm_shuffle_ps(r, r, _MM_SHUFFLE(k, k, k, k));
}
inline Row make_row(float a, float b, float c, float d) { return _mm_setr_ps(a, b, c, d); }
// True when the first three entries are all 0.
inline bool zero3(Row r) { return (_mm_movemask_ps(_mm_cmpeq_ps(r, _mm_setzero_ps())) & 7) == 7; }

// The rotation block of q, as GmQuat::get_rot_mat gives it, with 0 in the last column. The
// same floats: a product with one factor doubled is the doubled product, exactly.
inline void rotation_rows(const GmQuat& q, Row* rows) {
  const __m128 v = _mm_setr_ps(q.w, q.x, q.y, q.z);
  const __m128 v2 = _mm_add_ps(v, v);
  const __m128 squares = _mm_mul_ps(v, v2);  // 2ww 2xx 2yy 2zz
  const __m128 diagonal = _mm_sub_ps(_mm_set1_ps(1.0f),
                                     _mm_add_ps(_mm_shuffle_ps(squares, squares, _MM_SHUFFLE(0, 1, 1, 2)),
                                                _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(0, 2, 3, 3))));
  const __m128 mixed = _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 2, 1, 1)),      // 2xy 2xz 2yz
                                  _mm_shuffle_ps(v2, v2, _MM_SHUFFLE(0, 3, 3, 2)));
  const __m128 with_w = _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)),     // 2wz 2wy 2wx
                                   _mm_shuffle_ps(v2, v2, _MM_SHUFFLE(0, 1, 2, 3)));
  const __m128 sum = _mm_add_ps(mixed, with_w);   // a01 a20 a12
  const __m128 diff = _mm_sub_ps(mixed, with_w);  // a10 a02 a21
  const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  const __m128 d0s0 = _mm_unpacklo_ps(diagonal, sum);  // a00 a01 a11 a20
  rows[0] = _mm_and_ps(_mm_shuffle_ps(d0s0, diff, _MM_SHUFFLE(0, 1, 1, 0)), xyz);
  const __m128 f0d1 = _mm_shuffle_ps(diff, diagonal, _MM_SHUFFLE(1, 1, 0, 0));  // a10 a10 a11 a11
  rows[1] = _mm_and_ps(_mm_shuffle_ps(f0d1, sum, _MM_SHUFFLE(0, 2, 2, 0)), xyz);
  const __m128 s1f2 = _mm_shuffle_ps(sum, diff, _MM_SHUFFLE(2, 2, 1, 1));  // a20 a20 a21 a21
  rows[2] = _mm_and_ps(_mm_shuffle_ps(s1f2, diagonal, _MM_SHUFFLE(0, 2, 2, 0)), xyz);
}

#else

struct Row {
  float v[4];
};

inline Row load_row(const float* p) { return Row{{p[0], p[1], p[2], p[3]}}; }
inline void store_row(float* p, const Row& r) {
  for (int i = 0; i < 4; i++) p[i] = r.v[i];
}
inline Row add(const Row& a, const Row& b) {
  return Row{{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
inline Row mul(const Row& a, const Row& b) {
  return Row{{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
}
template <int k>
inline Row splat(const Row& r) {
  return Row{{r.v[k], r.v[k], r.v[k], r.v[k]}};
}
inline Row make_row(float a, float b, float c, float d) { return Row{{a, b, c, d}}; }
inline bool zero3(const Row& r) { return r.v[0] == 0 && r.v[1] == 0 && r.v[2] == 0; }

inline void rotation_rows(const GmQuat& q, Row* rows) {
  for (int i = 0; i < 3; i++) rows[i].v[3] = 0.0f;
  q.get_rot_mat(rows[0].v[0], rows[0].v[1], rows[0].v[2], rows[1].v[0], rows[1].v[1], rows[1].v[2],
                rows[2].v[0], rows[2].v[1], rows[2].v[2]);
}

#endif

// r = l * p: each row of r is a sum of p's rows weighted by l's row; the zeros of l's last
// column are skipped. p is read whole before r is written, so r may be p.
inline void mult_affine(float* r, const Row* l, const float* p) {
  const Row p0 = load_row(p), p1 = load_row(p + 4), p2 = load_row(p + 8), p3 = load_row(p + 12);
  Row g[4];
  for (int i = 0; i < 4; i++)
    g[i] = add(add(mul(splat<0>(l[i]), p0), mul(splat<1>(l[i]), p1)), mul(splat<2>(l[i]), p2));
  g[3] = add(g[3], p3);
  for (int i = 0; i < 4; i++) store_row(r + 4 * i, g[i]);
}

}  // namespace sk_pose_math
