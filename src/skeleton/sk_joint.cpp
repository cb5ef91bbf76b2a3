#include "skeleton/sk_joint.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <new>
#include <string>

#include "gm/gm_model.h"
#include "gm/gm_prefetch.h"
#include "gm/gm_quat.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_joint_swing_twist.h"
#include "skeleton/sk_pose_math.h"
#include "skeleton/sk_skeleton.h"

// The AVX pose pass is chosen at run time; a build for AVX targets could take it always, but
// keeps the choice so that both loops stay testable.
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define AVATERA_POSE_AVX 1
#endif

namespace {

// A plain quaternion part is made in room, the others on the heap.
SkJointQuat* new_rotation_part(SkJoint* joint, SkJoint::RotType type, void* room) {
  switch (type) {
    case SkJoint::TypeSwingTwist:
      return new SkJointSwingTwist(joint);
    case SkJoint::TypeEuler:
      return new SkJointEuler(joint);
    default:
      return new (room) SkJointQuat(joint);
  }
}

SkJoint::RotType valid_rot_type(int type) {
  return (type == SkJoint::TypeSwingTwist || type == SkJoint::TypeEuler) ? SkJoint::RotType(type)
                                                                          : SkJoint::TypeQuat;
}

using sk_pose_math::Row;

// The global matrix g from the local rows and the parent's global matrix (none for a root).
inline void global_from_local(float* g, const Row* local, const GmMat* parent) {
  if (parent) {
    sk_pose_math::mult_affine(g, local, parent->e);
  } else {
    for (int i = 0; i < 4; i++) sk_pose_math::store_row(g + 4 * i, local[i]);
  }
}

}  // namespace

struct SkJoint::Extras {
  GmModel* visgeo = nullptr;
  GmModel* colgeo = nullptr;
  // Made by the first alternative name set: the joints that need their extras for a kind or
  // geometry mostly have none.
  std::unique_ptr<std::array<std::string, 3>> alt_names;
  GmVec end_offset;
  float mass = 0;
  int kind = 0;
};

SkJoint::SkJoint() { _quat = new_rotation_part(this, TypeQuat, _rotation_room); }

SkJoint::SkJoint(SkSkeleton* skeleton, SkJoint* parent, RotType type, int index)
    : _index(index), _parent(parent), _skeleton(skeleton) {
  _quat = new_rotation_part(this, valid_rot_type(type), _rotation_room);
  _pos._rotation_inside = static_cast<void*>(_quat) == _rotation_room;
  _quat->_pose = skeleton ? &skeleton->pose_order() : nullptr;
  if (_quat->_pose) _quat->_pose->topology_changed();
  if (parent) parent->add_child(this);
}

SkJoint::~SkJoint() {
  if (_extras) {
    if (_extras->visgeo) _extras->visgeo->unref();
    if (_extras->colgeo) _extras->colgeo->unref();
  }
  destroy_rotation_part();
}

void SkJoint::destroy_rotation_part() {
  static_assert(sizeof(SkJointQuat) <= kRotationRoom && alignof(SkJointQuat) <= alignof(SkJoint),
                "a plain quaternion part fits inside its joint");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  static_assert(offsetof(SkJoint, _pos) % 64 == 0 && sizeof(SkJointPos) + sizeof(float) <= 64,
                "a position channel's line holds the position, its limits and the offset");
#pragma GCC diagnostic pop
  // Destroyed as its own kind: the parts have no virtual destructor.
  switch (_quat->_kind) {
    case TypeSwingTwist:
      delete static_cast<SkJointSwingTwist*>(_quat);
      break;
    case TypeEuler:
      delete static_cast<SkJointEuler*>(_quat);
      break;
    default:  // a plain part always lies inside the joint
      _quat->~SkJointQuat();
      break;
  }
  _quat = nullptr;
}

SkJoint::RotType SkJoint::rot_type() const { return RotType(_quat->_kind); }

SkPoseOrder* SkJoint::pose() const { return _quat->_pose; }

bool SkJoint::lmat_uptodate() const { return _quat->_translation_uptodate && _quat->_lmat_uptodate; }

void SkJoint::rot_type(int type) {
  const RotType t = valid_rot_type(type);
  if (t == rot_type()) return;
  SkPoseOrder* const order = _quat->_pose;
  const int place = _quat->_pose_place;
  destroy_rotation_part();
  _quat = new_rotation_part(this, t, _rotation_room);
  _pos._rotation_inside = static_cast<void*>(_quat) == _rotation_room;
  _quat->_pose = order;
  _quat->_pose_place = place;
  // The update order and the channel moves hold the rotation part: they are worked out again.
  if (order) order->topology_changed();
  set_lmat_changed();
}

void SkJoint::offset(const GmVec& v) {
  if (v == _pos._offset) return;
  _pos._offset = v;
  set_lmat_changed();
}

SkJoint::Extras& SkJoint::extras() {
  if (!_extras) _extras = std::make_unique<Extras>();
  return *_extras;
}

namespace {

const GmVec kNoEndOffset;

// Whether f is +0, the value a joint without its extras answers.
bool is_plain_zero(float f) { return f == 0 && !std::signbit(f); }

}  // namespace

const GmVec& SkJoint::end_offset() const { return _extras ? _extras->end_offset : kNoEndOffset; }

void SkJoint::end_offset(const GmVec& v) {
  if (v == end_offset()) return;
  extras().end_offset = v;
  set_lmat_changed();
}

GmModel* SkJoint::visgeo() const { return _extras ? _extras->visgeo : nullptr; }

GmModel* SkJoint::colgeo() const { return _extras ? _extras->colgeo : nullptr; }

float SkJoint::mass() const { return _extras ? _extras->mass : 0.0f; }

void SkJoint::mass(float m) {
  if (_extras || !is_plain_zero(m)) extras().mass = m;
}

int SkJoint::kind() const { return _extras ? _extras->kind : 0; }

void SkJoint::kind(int k) {
  if (_extras || k != 0) extras().kind = k;
}

SkJointEuler* SkJoint::euler() const {
  return _quat->_kind == TypeEuler ? static_cast<SkJointEuler*>(_quat) : nullptr;
}

SkJointSwingTwist* SkJoint::st() const {
  return _quat->_kind == TypeSwingTwist ? static_cast<SkJointSwingTwist*>(_quat) : nullptr;
}

void SkJoint::set_parent(SkJoint* p) {
  _parent = p;
  if (SkPoseOrder* order = pose()) order->topology_changed();
}

void SkJoint::add_child(SkJoint* j) {
  _children.push_back(j);
  if (SkPoseOrder* order = pose()) order->topology_changed();
}

void SkJoint::skeleton(SkSkeleton* s) {
  if (s == _skeleton) return;
  if (SkPoseOrder* order = pose()) order->topology_changed();
  _skeleton = s;
  _quat->_pose = s ? &s->pose_order() : nullptr;
  _quat->_pose_place = -1;
  if (SkPoseOrder* order = pose()) order->topology_changed();
}

void SkJoint::visgeo(GmModel* m) {
  if (!m && !_extras) return;
  if (m) m->ref();
  GmModel*& slot = extras().visgeo;
  if (slot) slot->unref();
  slot = m;
}

void SkJoint::colgeo(GmModel* m) {
  if (!m && !_extras) return;
  if (m) m->ref();
  GmModel*& slot = extras().colgeo;
  if (slot) slot->unref();
  slot = m;
}

// The skeleton's pass over its update order, and the local matrices. A joint's local matrix is
// made from its rotation part's first line alone: the rotation rows from the value, the
// translation row from the offset + position kept there, refreshed only when stale. Every way
// of making it (both loops, update_gmat, lmat()) gives the same floats: the same products and
// sums in the same order, lane by lane (no fused multiply-add is used).
struct SkJoint::Pass {
  static void refresh_translation(SkJointQuat& rotation, const SkJoint& j) {
    if (rotation._translation_uptodate) return;
    rotation._translation_uptodate = true;
    for (int i = 0; i < 3; i++) rotation._translation[i] = j._pos._offset[i] + j._pos.value(i);
  }

  // The rotation rows of a part (a quaternion too far from unit length to give a first row is
  // taken as no rotation).
  static void rotation_rows(SkJointQuat& rotation, Row* rows) {
    using namespace sk_pose_math;
    sk_pose_math::rotation_rows(rotation.value(), rows);
    if (zero3(rows[0])) {
      rows[0] = make_row(1, 0, 0, 0);
      rows[1] = make_row(0, 1, 0, 0);
      rows[2] = make_row(0, 0, 1, 0);
    }
  }

  // The local rows of the joint, its translation refreshed first; the local matrix then counts
  // as current.
  static void local_rows(SkJointQuat& rotation, const SkJoint& j, Row* rows) {
    if (!rotation._lmat_uptodate) rotation._lmat_uptodate = true;
    refresh_translation(rotation, j);
    rotation_rows(rotation, rows);
    rows[3] = sk_pose_math::make_row(rotation._translation[0], rotation._translation[1],
                                     rotation._translation[2], 1.0f);
  }

  // The local rows of the current values without refreshing anything: what lmat() answers.
  static void current_local_rows(const SkJoint& j, Row* rows) {
    SkJointQuat& rotation = *j._quat;
    rotation_rows(rotation, rows);
    if (rotation._translation_uptodate) {
      rows[3] = sk_pose_math::make_row(rotation._translation[0], rotation._translation[1],
                                       rotation._translation[2], 1.0f);
    } else {
      const GmVec& offset = j._pos._offset;
      rows[3] = sk_pose_math::make_row(offset.x + j._pos.value(0), offset.y + j._pos.value(1),
                                       offset.z + j._pos.value(2), 1.0f);
    }
  }

  // One loop, a joint's local rows kept in registers for its global matrix.
  static void portable(const SkPoseOrder::Entry* first, const SkPoseOrder::Entry* last) {
    for (const SkPoseOrder::Entry* entry = first; entry != last; ++entry) {
      // The joint is found through its rotation part: a joint only turned is read no further
      // than that part's first line and its global matrix.
      SkJointQuat& rotation = *entry->rotation;
      SkJoint* j = rotation._joint;
      Row rows[4];
      local_rows(rotation, *j, rows);
      global_from_local(j->_gmat.e, rows, rotation._pose_parent);
    }
  }

#if defined(AVATERA_POSE_AVX)
  // With AVX, two loops over a run of joints at a time. The local matrices first, into a
  // scratch block on the stack: joints do not depend on each other there, and two rotation
  // parts share eight-float registers. Then the global matrices, each local entry taken by a
  // broadcast load instead of a shuffle (the shuffles bound the single loop), and the parent's
  // rows from registers when the parent is the joint just done, as it mostly is in a
  // parent-first order. A run is long enough that its first loop's stores have left the store
  // buffer before the second loop loads them one float at a time.
  static constexpr int kRun = 32;

  // The rotation rows of one part into the local matrix e.
  static void store_rotation(SkJointQuat& rotation, float* e) {
    Row rows[3];
    rotation_rows(rotation, rows);
    for (int i = 0; i < 3; i++) sk_pose_math::store_row(e + 4 * i, rows[i]);
  }

  // The same for two parts, one in each half of the registers: every step of
  // sk_pose_math::rotation_rows works within halves.
  __attribute__((target("avx"), always_inline)) static inline void store_rotations(SkJointQuat& a,
                                                                                   float* ea, SkJointQuat& b,
                                                                                   float* eb) {
    const GmQuat& qa = a.value();
    const GmQuat& qb = b.value();
    const __m256 v =
        _mm256_set_m128(_mm_setr_ps(qb.w, qb.x, qb.y, qb.z), _mm_setr_ps(qa.w, qa.x, qa.y, qa.z));
    const __m256 v2 = _mm256_add_ps(v, v);
    const __m256 squares = _mm256_mul_ps(v, v2);
    const __m256 pairs = _mm256_add_ps(_mm256_shuffle_ps(squares, squares, _MM_SHUFFLE(0, 1, 1, 2)),
                                       _mm256_shuffle_ps(squares, squares, _MM_SHUFFLE(0, 2, 3, 3)));
    const __m256 diagonal = _mm256_sub_ps(_mm256_set1_ps(1.0f), pairs);
    const __m256 mixed = _mm256_mul_ps(_mm256_shuffle_ps(v, v, _MM_SHUFFLE(0, 2, 1, 1)),
                                       _mm256_shuffle_ps(v2, v2, _MM_SHUFFLE(0, 3, 3, 2)));
    const __m256 with_w = _mm256_mul_ps(_mm256_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)),
                                        _mm256_shuffle_ps(v2, v2, _MM_SHUFFLE(0, 1, 2, 3)));
    const __m256 sum = _mm256_add_ps(mixed, with_w);
    const __m256 diff = _mm256_sub_ps(mixed, with_w);
    const __m256 xyz = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, 0, -1, -1, -1, 0));
    const __m256 d0s0 = _mm256_unpacklo_ps(diagonal, sum);
    const __m256 row0 = _mm256_and_ps(_mm256_shuffle_ps(d0s0, diff, _MM_SHUFFLE(0, 1, 1, 0)), xyz);
    const __m256 f0d1 = _mm256_shuffle_ps(diff, diagonal, _MM_SHUFFLE(1, 1, 0, 0));
    const __m256 row1 = _mm256_and_ps(_mm256_shuffle_ps(f0d1, sum, _MM_SHUFFLE(0, 2, 2, 0)), xyz);
    const __m256 s1f2 = _mm256_shuffle_ps(sum, diff, _MM_SHUFFLE(2, 2, 1, 1));
    const __m256 row2 = _mm256_and_ps(_mm256_shuffle_ps(s1f2, diagonal, _MM_SHUFFLE(0, 2, 2, 0)), xyz);
    const int zeros = _mm256_movemask_ps(_mm256_cmp_ps(row0, _mm256_setzero_ps(), _CMP_EQ_OQ));
    if ((zeros & 0x07) == 0x07 || (zeros & 0x70) == 0x70) {
      // A first row of zeros, as rare as a broken quaternion: one part at a time.
      store_rotation(a, ea);
      store_rotation(b, eb);
      return;
    }
    _mm_store_ps(ea, _mm256_castps256_ps128(row0));
    _mm_store_ps(ea + 4, _mm256_castps256_ps128(row1));
    _mm_store_ps(ea + 8, _mm256_castps256_ps128(row2));
    _mm_store_ps(eb, _mm256_extractf128_ps(row0, 1));
    _mm_store_ps(eb + 4, _mm256_extractf128_ps(row1, 1));
    _mm_store_ps(eb + 8, _mm256_extractf128_ps(row2, 1));
  }

  // The translation row of a part into the local matrix e, refreshed first when stale.
  __attribute__((target("avx"), always_inline)) static inline void store_translation(SkJointQuat& rotation,
                                                                                     float* e) {
    // Read as whole rows: the float after the three (the first lower limit, the joint's last
    // bytes after the offset, the update-order place) is masked off, and the last column set to 1. A stale row is kept
    // from the registers it was made in: read back at once as a whole row it would wait for
    // its three floats' stores.
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    __m128 t;
    if (rotation._translation_uptodate) {
      t = _mm_and_ps(_mm_loadu_ps(rotation._translation), xyz);
    } else {
      rotation._translation_uptodate = true;
      const SkJoint& j = *rotation._joint;
      const float* position = reinterpret_cast<const float*>(static_cast<const SkVecLimits*>(&j._pos));
      t = _mm_add_ps(_mm_and_ps(_mm_loadu_ps(&j._pos._offset.x), xyz), _mm_and_ps(_mm_loadu_ps(position), xyz));
      _mm_storel_pi(reinterpret_cast<__m64*>(rotation._translation), t);
      _mm_store_ss(rotation._translation + 2, _mm_movehl_ps(t, t));
    }
    _mm_store_ps(e + 12, _mm_or_ps(t, _mm_setr_ps(0, 0, 0, 1.0f)));
  }

  __attribute__((target("avx"))) static void avx(const SkPoseOrder::Entry* first,
                                                 const SkPoseOrder::Entry* last) {
    alignas(32) float local[kRun][16];
    const GmMat* previous = nullptr;  // whose global matrix g holds
    __m128 g[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    while (first != last) {
      const int count = last - first < kRun ? int(last - first) : kRun;
      int waiting = -1;  // a part whose rotation rows wait for a second one
      for (int k = 0; k < count; k++) {
        SkJointQuat& rotation = *first[k].rotation;
        // The run's global matrices, stored by the second loop, asked for together.
        gm_prefetch_for_write(&rotation._joint->_gmat);
        if (!rotation._lmat_uptodate) rotation._lmat_uptodate = true;
        store_translation(rotation, local[k]);
        if (waiting >= 0) {
          store_rotations(*first[waiting].rotation, local[waiting], rotation, local[k]);
          waiting = -1;
        } else {
          waiting = k;
        }
      }
      if (waiting >= 0) store_rotation(*first[waiting].rotation, local[waiting]);

      for (int k = 0; k < count; k++) {
        const SkJointQuat& rotation = *first[k].rotation;
        SkJoint* j = rotation._joint;
        const float* l = local[k];
        if (const GmMat* parent = rotation._pose_parent) {
          __m128 p[4];
          if (parent == previous) {
            for (int i = 0; i < 4; i++) p[i] = g[i];
          } else {
            for (int i = 0; i < 4; i++) p[i] = _mm_loadu_ps(parent->e + 4 * i);
          }
          // As sk_pose_math::mult_affine.
          for (int i = 0; i < 4; i++)
            g[i] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_broadcast_ss(l + 4 * i), p[0]),
                                         _mm_mul_ps(_mm_broadcast_ss(l + 4 * i + 1), p[1])),
                              _mm_mul_ps(_mm_broadcast_ss(l + 4 * i + 2), p[2]));
          g[3] = _mm_add_ps(g[3], p[3]);
        } else {
          for (int i = 0; i < 4; i++) g[i] = _mm_load_ps(l + 4 * i);
        }
        for (int i = 0; i < 4; i++) _mm_storeu_ps(j->_gmat.e + 4 * i, g[i]);
        previous = &j->_gmat;
      }
      first += count;
    }
  }

  static bool avx_available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
  }
#else
  static void avx(const SkPoseOrder::Entry* first, const SkPoseOrder::Entry* last) { portable(first, last); }
  static bool avx_available() { return false; }
#endif

  // Read by every pass, set by tests and benchmarks.
  static std::atomic<bool>& avx_chosen() {
    static std::atomic<bool> chosen(avx_available());
    return chosen;
  }
};

void SkJoint::update_lmat() {
  Pass::refresh_translation(*_quat, *this);
  _quat->_lmat_uptodate = true;
}

GmMat SkJoint::lmat() const {
  Row rows[4];
  Pass::current_local_rows(*this, rows);
  GmMat local;
  for (int i = 0; i < 4; i++) sk_pose_math::store_row(local.e + 4 * i, rows[i]);
  return local;
}

void SkJoint::update_gmat_from_parent() {
  Row rows[4];
  Pass::local_rows(*_quat, *this, rows);
  global_from_local(_gmat.e, rows, _parent ? &_parent->_gmat : nullptr);
}

bool SkJoint::avx_pose_pass() { return Pass::avx_chosen().load(std::memory_order_relaxed); }

bool SkJoint::avx_pose_pass(bool use) {
  const bool chosen = use && Pass::avx_available();
  Pass::avx_chosen().store(chosen, std::memory_order_relaxed);
  return chosen;
}

void SkJoint::update_pose(const SkPoseOrder::Entry* first, const SkPoseOrder::Entry* last) {
  if (Pass::avx_chosen().load(std::memory_order_relaxed))
    Pass::avx(first, last);
  else
    Pass::portable(first, last);
}

void SkJoint::update_gmat() {
  update_gmat_from_parent();
  for (SkJoint* c : _children) c->update_gmat();
}

void SkJoint::update_gmat(const std::vector<SkJoint*>& stop) {
  update_gmat_from_parent();
  if (std::find(stop.begin(), stop.end(), this) != stop.end()) return;
  for (SkJoint* c : _children) c->update_gmat(stop);
}

void SkJoint::update_gmat_up(SkJoint* ancestor) {
  // After the skeleton's pass, with nothing changed since, every matrix of the pass's list is
  // that of the current values: the chain would be worked out again to the same floats.
  if (_quat->_pose && _quat->_pose->current(_quat)) return;
  update_chain(ancestor);
}

void SkJoint::update_chain(SkJoint* ancestor) {
  // Parents first, by recursion rather than a list of the chain: IK targets refresh their
  // chain every frame and must not allocate.
  if (_parent && _parent != ancestor) _parent->update_chain(ancestor);
  update_gmat_from_parent();
}

const GmMat& SkJoint::gmatZero() const {
  if (_skeleton) _skeleton->ensure_zero_pose();
  return _gmatZero;
}

void SkJoint::gmatZero(const GmMat& m) {
  if (_skeleton) _skeleton->ensure_zero_pose();
  _gmatZero = m;
}

GmVec SkJoint::localGlobalAxis(int i) const {
  const GmMat& zero = gmatZero();
  return GmVec(zero[i], zero[4 + i], zero[8 + i]);
}

void SkJoint::recursive_children(std::vector<SkJoint*>& list, SkJoint* joint) {
  list.push_back(joint);
  for (SkJoint* c : joint->_children) recursive_children(list, c);
}

void SkJoint::reset_position() {
  for (int axis = 0; axis < 3; axis++)
    if (!_pos.frozen(axis)) _pos.value(axis, 0);
}

void SkJoint::reset_rotation() {
  if (!_quat->active()) return;
  switch (rot_type()) {
    case TypeSwingTwist: {
      SkJointSwingTwist* s = st();
      s->swing(0, 0);
      if (!s->twist_frozen()) s->twist(0);
      break;
    }
    case TypeEuler: {
      SkJointEuler* e = euler();
      for (int axis = 0; axis < 3; axis++)
        if (!e->frozen(axis)) e->value(axis, 0);
      break;
    }
    default:
      _quat->value(GmQuat());
      break;
  }
}

const std::string& SkJoint::alt_name(int i) const {
  static const std::string none;
  return _extras && _extras->alt_names ? (*_extras->alt_names)[size_t(i)] : none;
}

void SkJoint::alt_name(int i, const std::string& n) {
  if (n.empty() && !(_extras && _extras->alt_names)) return;
  std::unique_ptr<std::array<std::string, 3>>& names = extras().alt_names;
  if (!names) names = std::make_unique<std::array<std::string, 3>>();
  (*names)[size_t(i)] = n;
}
