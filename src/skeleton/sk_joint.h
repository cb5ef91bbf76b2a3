#pragma once

#include <string>
#include <vector>

#include "gm/av_object.h"
#include "gm/gm_mat.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_joint_pos.h"

class GmModel;
class SkJointEuler;
class SkJointQuat;
class SkJointSwingTwist;
class SkSkeleton;

// One node of a skeleton's tree: a fixed offset from the parent, a position part and a rotation
// part of one of three kinds. Local and global matrices are recomputed lazily.
class SkJoint : public AvObject {
 public:
  enum RotType : unsigned char { TypeQuat = 0, TypeSwingTwist = 1, TypeEuler = 2 };

  SkJoint();
  // Appends the new joint to the parent's children when a parent is given.
  SkJoint(SkSkeleton* skeleton, SkJoint* parent, RotType type, int index);
  ~SkJoint() override;

  // Replaces the rotation part by a default one of the type (anything but 1 and 2 is a
  // quaternion); setting the current type does nothing.
  void rot_type(int type);
  RotType rot_type() const { return _rtype; }

  void offset(const GmVec& v);
  const GmVec& offset() const { return _offset; }
  void end_offset(const GmVec& v);
  const GmVec& end_offset() const { return _end_offset; }

  const std::string& name() const { return _name; }
  void name(const std::string& n) { _name = n; }
  const std::string& alt_name(int i = 0) const { return _alt_names[i]; }
  void alt_name(int i, const std::string& n) { _alt_names[i] = n; }

  SkJoint* parent() const { return _parent; }
  void set_parent(SkJoint* p) { _parent = p; }
  SkJoint* child(int i) const { return _children[i]; }
  int num_children() const { return int(_children.size()); }
  std::vector<SkJoint*>& children() { return _children; }
  const std::vector<SkJoint*>& children() const { return _children; }
  void add_child(SkJoint* j) { _children.push_back(j); }

  int index() const { return _index; }
  void index(int i) { _index = i; }
  SkSkeleton* skeleton() const { return _skeleton; }
  void skeleton(SkSkeleton* s) { _skeleton = s; }

  SkJointPos* pos() { return &_pos; }
  const SkJointPos* pos() const { return &_pos; }
  SkJointQuat* quat() const { return _quat; }
  // The rotation part as its derived class, or null when the rotation type differs.
  SkJointEuler* euler() const;
  SkJointSwingTwist* st() const;

  GmModel* visgeo() const { return _visgeo; }
  GmModel* colgeo() const { return _colgeo; }
  // Takes a reference on the new model and releases the old one.
  void visgeo(GmModel* m);
  void colgeo(GmModel* m);

  float mass() const { return _mass; }
  void mass(float m) { _mass = m; }
  int kind() const { return _kind; }
  void kind(int k) { _kind = k; }

  const GmMat& gmat() const { return _gmat; }
  GmMat& gmat() { return _gmat; }
  const GmMat& gmatZero() const { return _gmatZero; }
  void gmatZero(const GmMat& m) { _gmatZero = m; }
  const GmMat& lmat() const { return _lmat; }
  bool lmat_uptodate() const { return _lmat_uptodate; }

  // The local matrix is stale; so are the skeleton's global matrices.
  void set_lmat_changed();
  void update_lmat();
  // Local matrix, global = local x parent global, then every child recursively.
  void update_gmat();
  // The same, not descending below the joints in stop (those themselves are updated).
  void update_gmat(const std::vector<SkJoint*>& stop);
  // Only the chain from below ancestor (or the root when null) down to this joint.
  void update_gmat_up(SkJoint* ancestor = nullptr);

  // World axis i expressed in the joint's frame at the zero pose.
  GmVec localGlobalAxis(int i) const;

  // Appends joint and then its descendants, depth first in child order.
  static void recursive_children(std::vector<SkJoint*>& list, SkJoint* joint);

  void reset_position();
  void reset_rotation();

 private:
  void update_gmat_from_parent();

  GmModel* _visgeo = nullptr;
  GmModel* _colgeo = nullptr;
  SkJoint* _parent = nullptr;
  std::vector<SkJoint*> _children;
  GmMat _gmat;
  GmMat _gmatZero;
  GmMat _lmat;
  bool _lmat_uptodate = false;
  std::string _name;
  std::string _alt_names[3];
  int _index = -1;
  SkSkeleton* _skeleton = nullptr;
  GmVec _offset;
  GmVec _end_offset;
  RotType _rtype = TypeQuat;
  SkJointQuat* _quat = nullptr;
  SkJointPos _pos;
  float _mass = 0;
  int _kind = 0;
};
