#include "skeleton/sk_joint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <string>

#include "gm/gm_model.h"
#include "gm/gm_quat.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_joint_swing_twist.h"
#include "skeleton/sk_pose_math.h"
#include "skeleton/sk_skeleton.h"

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

// The rows of a joint's local matrix e, rebuilding what is stale: the rotation rows when the
// rotation part changed, the translation row when the offset or the position did.
inline void local_rows(float* e, SkJointQuat& rotation, bool& translation_uptodate, const GmVec& offset,
                       const SkJointPos& pos, Row* rows) {
  using namespace sk_pose_math;
  if (rotation.lmat_uptodate()) {
    for (int i = 0; i < 3; i++) rows[i] = load_row(e + 4 * i);
  } else {
    rotation.lmat_uptodate(true);
    rotation_rows(rotation.value(), rows);
    // A quaternion too far from unit length to give a first row is taken as no rotation.
    if (zero3(rows[0])) {
      rows[0] = make_row(1, 0, 0, 0);
      rows[1] = make_row(0, 1, 0, 0);
      rows[2] = make_row(0, 0, 1, 0);
    }
    for (int i = 0; i < 3; i++) store_row(e + 4 * i, rows[i]);
  }
  if (translation_uptodate) {
    rows[3] = load_row(e + 12);
    return;
  }
  translation_uptodate = true;
  rows[3] = make_row(offset.x + pos.value(0), offset.y + pos.value(1), offset.z + pos.value(2), 1.0f);
  store_row(e + 12, rows[3]);
}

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

SkJoint::SkJoint() : _pos(this) { _quat = new_rotation_part(this, TypeQuat, _rotation_room); }

SkJoint::SkJoint(SkSkeleton* skeleton, SkJoint* parent, RotType type, int index)
    : _parent(parent), _skeleton(skeleton), _index(index), _pos(this) {
  _quat = new_rotation_part(this, valid_rot_type(type), _rotation_room);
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

void SkJoint::set_lmat_changed() {
  _quat->_translation_uptodate = false;
  if (_quat->_pose) _quat->_pose->joint_changed(_quat->_pose_place);
}

void SkJoint::rot_type(int type) {
  const RotType t = valid_rot_type(type);
  if (t == rot_type()) return;
  SkPoseOrder* const order = _quat->_pose;
  const int place = _quat->_pose_place;
  destroy_rotation_part();
  _quat = new_rotation_part(this, t, _rotation_room);
  _quat->_pose = order;
  _quat->_pose_place = place;
  // The update order and the channel moves hold the rotation part: they are worked out again.
  if (order) order->topology_changed();
  set_lmat_changed();
}

void SkJoint::offset(const GmVec& v) {
  if (v == _offset) return;
  _offset = v;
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

void SkJoint::update_lmat() {
  if (lmat_uptodate()) return;
  Row rows[4];
  local_rows(_lmat.e, *_quat, _quat->_translation_uptodate, _offset, _pos, rows);
}

void SkJoint::update_gmat_from_parent() {
  Row rows[4];
  local_rows(_lmat.e, *_quat, _quat->_translation_uptodate, _offset, _pos, rows);
  global_from_local(_gmat.e, rows, _parent ? &_parent->_gmat : nullptr);
}

void SkJoint::update_pose(const SkPoseOrder::Entry* first, const SkPoseOrder::Entry* last) {
  for (const SkPoseOrder::Entry* entry = first; entry != last; ++entry) {
    // The joint is found through its rotation part: a joint only turned is read no further
    // than that part's first line and its matrices.
    SkJointQuat& rotation = *entry->rotation;
    SkJoint* j = rotation._joint;
    Row rows[4];
    local_rows(j->_lmat.e, rotation, rotation._translation_uptodate, j->_offset, j->_pos, rows);
    global_from_local(j->_gmat.e, rows, entry->parent);
  }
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
  // Parents first, by recursion rather than a list of the chain: IK targets refresh their
  // chain every frame and must not allocate.
  if (_parent && _parent != ancestor) _parent->update_gmat_up(ancestor);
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
