#pragma once

#include <cstddef>
#include <new>

#include "avatera_export.h"
#include "gm/gm_quat.h"
#include "skeleton/sk_joint.h"

class GmVec;

// The rotation part of a joint and the base of the Euler and swing-twist parts. The current
// value is base x pre x rotation x post, recomputed lazily after a change. Not polymorphic:
// the kind byte picks the derived part's parameter conversions, and the joint destroys a
// part as its own kind, so that what a frame touches starts the object.
class AVATERA_API SkJointQuat {
 public:
  explicit SkJointQuat(SkJoint* joint);
  SkJointQuat(const SkJointQuat&) = delete;
  SkJointQuat& operator=(const SkJointQuat&) = delete;
  ~SkJointQuat();

  // Writes the quaternion of the part's own parameters; the plain quaternion part has none.
  void params_to_quat(GmQuat& q) const;

  // A direct rotation; ignored while the part is inactive. On an Euler or swing-twist part the
  // parameters then follow this rotation (they are derived from it when next read).
  void value(const GmQuat& q) {
    if (!_active) return;
    _value = q;
    // Without a base, pre- or post-rotation the value is the rotation itself, and then it is
    // the raw value too: the raw value's own copy lies past the frame's line and is written
    // only when they differ.
    if (_plain) {
      _raw_is_value = true;
      _recompute = false;
    } else {
      _raw = q;
      _raw_is_value = false;
      _recompute = true;
    }
    // Euler and swing-twist parameters are derived from this rotation when next read, so a
    // direct rotation drives every kind of part.
    _params_uptodate = false;
    rotation_changed();
  }
  void value(const float* wxyz) { value(GmQuat(wxyz)); }
  const GmQuat& value() {
    if (_recompute) recompute_value();
    return _value;
  }
  const GmQuat& rawValue() const { return _raw_is_value ? _value : _raw; }
  // The rotation of the part itself, without the base, pre- and post-rotations: the direct
  // value, or what the Euler or swing-twist parameters describe once they are current (the
  // direct value then no longer is).
  GmQuat ownValue() const;

  bool active() const { return _active; }
  void active(bool a) { _active = a; }

  void prerot(const GmQuat& q);
  void postrot(const GmQuat& q);
  GmQuat prerot() const;
  GmQuat postrot() const;
  // Whether a pre- or post-rotation was ever given (align gives both).
  bool has_prepost() const;

  const GmQuat& base() const;
  void base(const GmQuat& q);

  // Adjusts the pre- and post-rotation so that v maps onto the bone. Modes: 0 pre, 1 post,
  // 2 pre then post, 3 pre with inverse post, anything else post with inverse pre.
  void align(int mode, const GmVec& v);

  SkJoint* joint() const { return _joint; }

  // Whether the joint's local matrix follows this rotation (set by the pose pass and
  // SkJoint::update_lmat).
  bool lmat_uptodate() const { return _lmat_uptodate; }
  void lmat_uptodate(bool b) { _lmat_uptodate = b; }
  bool params_uptodate() const { return _params_uptodate; }

 protected:
  // For the derived parts; kind is an SkJoint::RotType.
  SkJointQuat(SkJoint* joint, unsigned char kind);

  // A setter changed the rotation: recompute before the next read, refresh the joint's matrix.
  void changed() {
    _recompute = true;
    rotation_changed();
  }
  // Parameters no longer describe the rotation (a direct quaternion was given).
  void raw_to_params();
  void bring_params_uptodate();

  // What a frame's write and the pose pass touch: 64 bytes, one cache line when the part lies
  // inside its joint. The joint's own frame state (its update order, its place there, its
  // parent's global matrix, its translation and whether that is current) is kept here too, so
  // that a joint only turned costs this line and its global matrix.
  SkJoint* _joint;
  GmQuat _value;
  // The local matrix's translation row, offset + position, as of the last refresh.
  float _translation[3] = {0, 0, 0};
  int _pose_place = -1;  // the joint's place in its skeleton's update order, or -1
  bool _active = false;
  bool _lmat_uptodate = false;  // the joint's local matrix follows this rotation
  bool _params_uptodate = false;
  bool _recompute = false;
  bool _plain = true;  // base, pre- and post-rotation are all the identity
  bool _translation_uptodate = false;  // _translation follows the offset and position
  bool _raw_is_value = false;  // the raw value is _value, _raw is not kept
  unsigned char _kind;
  // The global matrix of the joint's parent (null for none), set by the update order when it
  // lists the joint.
  const GmMat* _pose_parent = nullptr;
  SkPoseOrder* _pose = nullptr;  // the joint's skeleton's update order
  // Past the frame's line: read only when a part is not plain or a direct value differs.
  GmQuat _raw;
  // Base, pre- and post-rotation, made when one of them is first given other than the identity.
  struct Turns;
  Turns* _turns = nullptr;

 private:
  friend class SkJoint;
  friend class SkPoseOrder;

  // The joint's offset or position changed.
  inline void translation_changed();
  void rotation_changed() {
    _lmat_uptodate = false;
    if (_pose) _pose->joint_changed(_pose_place);
  }
  void recompute_value();
  // After a change of the base, pre- or post-rotation.
  void update_plain();
  Turns& turns();
};

inline void SkJointQuat::translation_changed() {
  _translation_uptodate = false;
  if (_pose) _pose->joint_changed(_pose_place);
}

inline bool SkPoseOrder::current(const SkJointQuat* rotation) const {
  return _first_stale == kNone && lists(rotation->_pose_place, rotation);
}

inline void SkJoint::set_lmat_changed() { _quat->translation_changed(); }

inline void SkJoint::position_changed() {
  SkJointQuat* rotation =
      _pos._rotation_inside ? std::launder(reinterpret_cast<SkJointQuat*>(_rotation_room)) : _quat;
  rotation->translation_changed();
}

// The position part lies inside its joint at a fixed place (the joint is not standard layout
// for its base object, which offsetof does not mind here: no virtual base).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
inline SkJoint* SkJointPos::joint() const {
  return reinterpret_cast<SkJoint*>(reinterpret_cast<char*>(const_cast<SkJointPos*>(this)) -
                                    offsetof(SkJoint, _pos));
}
#pragma GCC diagnostic pop
