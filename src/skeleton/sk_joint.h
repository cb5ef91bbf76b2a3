#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/av_object.h"
#include "gm/gm_frame_pool.h"
#include "gm/gm_mat.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_pose_order.h"

class GmModel;
class SkJointEuler;
class SkJointQuat;
class SkJointSwingTwist;
class SkSkeleton;

// One node of a skeleton's tree: a fixed offset from the parent, a position part and a rotation
// part of one of three kinds. Local and global matrices are recomputed lazily. The tree changes
// through add_child, set_parent and the skeleton's own calls, which tell the skeleton to
// rebuild its update order; children() is for reading. The joint owns its rotation part: a
// plain quaternion part lives inside the joint, an Euler or swing-twist part is allocated; a new
// rotation type (rot_type) destroys the old part, and the pointers quat(), euler() and st() gave.
// What most joints never have (geometry, alternative names, end offset, mass, kind) is kept
// apart, made when first set to something else than its default. Joints live in the frame pool.
class AVATERA_API SkJoint : public AvObject, public GmFramePooled {
 public:
  enum RotType : unsigned char { TypeQuat = 0, TypeSwingTwist = 1, TypeEuler = 2 };

  SkJoint();
  // Appends the new joint to the parent's children when a parent is given.
  SkJoint(SkSkeleton* skeleton, SkJoint* parent, RotType type, int index);
  ~SkJoint() override;

  // Replaces the rotation part by a default one of the type (anything but 1 and 2 is a
  // quaternion); setting the current type does nothing.
  void rot_type(int type);
  RotType rot_type() const;

  void offset(const GmVec& v);
  const GmVec& offset() const { return _pos._offset; }
  void end_offset(const GmVec& v);
  const GmVec& end_offset() const;

  // Kept as the object's name: the scriptable joint answers that with this one.
  const std::string& name() const { return AvObject::getName(); }
  void name(const std::string& n) { AvObject::setName(n); }
  // Alternative names 0 to 2; empty unless set.
  const std::string& alt_name(int i = 0) const;
  void alt_name(int i, const std::string& n);

  SkJoint* parent() const { return _parent; }
  void set_parent(SkJoint* p);
  SkJoint* child(int i) const { return _children[i]; }
  int num_children() const { return int(_children.size()); }
  std::vector<SkJoint*>& children() { return _children; }
  const std::vector<SkJoint*>& children() const { return _children; }
  void add_child(SkJoint* j);

  int index() const { return _index; }
  void index(int i) { _index = i; }
  SkSkeleton* skeleton() const { return _skeleton; }
  void skeleton(SkSkeleton* s);

  SkJointPos* pos() { return &_pos; }
  const SkJointPos* pos() const { return &_pos; }
  SkJointQuat* quat() const { return _quat; }
  // The rotation part as its derived class, or null when the rotation type differs.
  SkJointEuler* euler() const;
  SkJointSwingTwist* st() const;

  GmModel* visgeo() const;
  GmModel* colgeo() const;
  // Takes a reference on the new model and releases the old one.
  void visgeo(GmModel* m);
  void colgeo(GmModel* m);

  float mass() const;
  void mass(float m);
  int kind() const;
  void kind(int k);

  const GmMat& gmat() const { return _gmat; }
  GmMat& gmat() { return _gmat; }
  // The global matrix of the skeleton's zero pose (see SkSkeleton::updateGlobalMatricesZero).
  const GmMat& gmatZero() const;
  // Sets this joint's zero pose; the others keep theirs (those of the rest posture when the
  // skeleton had none stored).
  void gmatZero(const GmMat& m);
  // The local matrix of the current rotation and translation. The pose pass does not store
  // it (it is made in registers on the way to the global matrix): it is worked out here, with
  // the pass's own operations, at each call. A copy rather than a kept matrix, so that reading
  // it writes nothing and readers on several threads do not meet.
  GmMat lmat() const;
  // Whether the pose pass or update_lmat has seen the current rotation and translation.
  bool lmat_uptodate() const;

  // The local matrix is stale (its translation at least: a change of the rotation part marks
  // its rotation itself); so are the skeleton's global matrices from this joint on.
  // Inline (defined with the rotation part, which holds the flag): position channels call it
  // every frame.
  inline void set_lmat_changed();
  // Brings the local translation up to date and marks the local matrix as current.
  void update_lmat();
  // Local matrix, global = local x parent global, then every child recursively.
  void update_gmat();
  // The same, not descending below the joints in stop (those themselves are updated).
  void update_gmat(const std::vector<SkJoint*>& stop);
  // Only the chain from below ancestor (or the root when null) down to this joint. Nothing to do
  // when the skeleton's pass has made the joint's matrix and nothing changed since.
  void update_gmat_up(SkJoint* ancestor = nullptr);

  // World axis i expressed in the joint's frame at the zero pose.
  GmVec localGlobalAxis(int i) const;

  // Appends joint and then its descendants, depth first in child order.
  static void recursive_children(std::vector<SkJoint*>& list, SkJoint* joint);

  void reset_position();
  void reset_rotation();

  // The bytes of a joint that a frame's channel writes and pose pass touch for a joint only
  // turned: two cache lines (see the layout below).
  static constexpr size_t kFrameBytes = 2 * 64;

  // Whether the skeletons' pose pass takes its AVX loops (the default where the processor has
  // AVX) or the portable one; both give the same matrices. The setter answers the choice now
  // in force: false where AVX is missing. For tests that compare the two.
  static bool avx_pose_pass();
  static bool avx_pose_pass(bool use);

 private:
  friend class SkPoseOrder;
  friend class SkJointPos;
  struct Extras;
  struct Pass;

  void update_gmat_from_parent();
  // update_gmat_up's walk, without asking whether the matrices are current.
  void update_chain(SkJoint* ancestor);
  // The position part's change: as set_lmat_changed, the rotation part found without reading
  // _quat when it lies inside the joint.
  inline void position_changed();
  void destroy_rotation_part();
  SkPoseOrder* pose() const;
  Extras& extras();
  // The skeleton's pass over the places [first, last) of its update order.
  static void update_pose(const SkPoseOrder::Entry* first, const SkPoseOrder::Entry* last);

  // Room for a plain quaternion part inside the joint; the Euler and swing-twist parts, larger,
  // are allocated apart (sk_joint.cpp checks the size).
  static constexpr size_t kRotationRoom = 88;

  // The layout follows the frame's walk. A frame's channel writes and the pose pass touch two
  // whole cache lines of a joint only turned: the first line of the rotation part (which holds
  // the joint's update-order place, its translation and their staleness too) and the global
  // matrix. A position channel adds the position part's line, which holds the offset too: the
  // offset and position values are read only there, when the translation changed. The local
  // matrix is made only when asked for. What only setup, searches and drawing read
  // lies around them; the name is the base object's. A joint that a controller reads every
  // frame (its zero pose, parent, and a refresh up its chain) adds two whole lines: the zero
  // pose's, and the one holding the rotation part's pointer, the parent and the skeleton.
  int _index = -1;
  alignas(64) GmMat _gmatZero;
  alignas(64) unsigned char _rotation_room[kRotationRoom];
  SkJointQuat* _quat = nullptr;  // in _rotation_room for a plain quaternion, else owned apart
  std::unique_ptr<Extras> _extras;
  SkJoint* _parent = nullptr;
  SkSkeleton* _skeleton = nullptr;
  alignas(64) GmMat _gmat;
  SkJointPos _pos;  // with the offset; read by position channels and translation refreshes
  // After the position part; the joint's last bytes are left to the derived scriptable joint's
  // own members.
  std::vector<SkJoint*> _children;
};

// Completes the inline members of SkJoint that read the rotation part.
#include "skeleton/sk_joint_quat.h"
