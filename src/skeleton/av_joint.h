#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/av_transform.h"
#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "skeleton/av_transform_obj_interface.h"
#include "skeleton/sk_joint.h"

class AvSkeleton;

// The joint class of every skeleton: joint data plus the scripting interface, physics data
// and the global-transform interface.
class AVATERA_API AvJoint : public SkJoint, public AvTransformObjInterface {
 public:
  AvJoint();
  AvJoint(SkSkeleton* skeleton, SkJoint* parent, RotType type, int index);
  ~AvJoint() override;

  AvJoint* getParent() const;
  int getNumChildren() const { return num_children(); }
  AvJoint* getChild(int index) const;
  void addChild(AvJoint* joint);
  void setSkeleton(SkSkeleton* skeleton);
  // The owning skeleton when it is a scriptable one, else null.
  AvSkeleton* getSkeleton() const;
  int getIndex() const { return index(); }
  // Every joint below this one, nearest levels first.
  std::vector<AvJoint*> getDescendants() const;

  GmVec getOffset() const { return offset(); }
  void setOffset(const GmVec& v);
  // The position channel values (translation added to the offset), not the global position.
  GmVec getPosition();
  GmQuat getQuaternion();
  GmMat getMatrixGlobal();
  GmMat getMatrixLocal();

  void setUseRotation(bool flag);
  bool isUseRotation() const;
  void setUsePosition(int axis, bool flag);
  bool isUsePosition(int axis) const;

  void setPrerotation(const GmQuat& q);
  void setPostrotation(const GmQuat& q);
  GmQuat getPrerotation() const;
  GmQuat getPostrotation() const;

  // Mean over the children of half of each child's offset.
  void calculateLocalCenter();
  GmVec& getLocalCenter() { return placement().localCenter; }
  void setMass(float m) { mass(m); }
  float getMass() const { return mass(); }

  // From the global matrix as it stands: it is not brought up to date first.
  const AvTransform& getGlobalTransform() override;
  // A joint's pose comes from its values; placing it globally is not supported.
  void setGlobalTransform(const AvTransform& transform) override;

 private:
  void notifySkeletonChanged();

  // What only physics and the transform interface use, made when first asked for.
  struct Placement {
    GmVec localCenter;
    AvTransform globalTransform;
  };
  Placement& placement();

  std::unique_ptr<Placement> _placement;
};
