/*
 * Puts index-checked accessors for scripts on top of the base joint. Setters that change the
 * hierarchy, the offset or the channels in use write to the base first and then report to the
 * skeleton, if there is one. Pose getters bring the matrix they need up to date before reading,
 * except the global transform, which is built from the matrix as it stands.
 */
#include "skeleton/av_joint.h"

#include <deque>

#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

// The scriptable joint's own member lies in its base's last bytes: a joint of either kind is
// the same whole number of cache lines.
static_assert(sizeof(AvJoint) == sizeof(SkJoint), "AvJoint's members fit in SkJoint's tail");

AvJoint::AvJoint() = default;

AvJoint::AvJoint(SkSkeleton* skeleton, SkJoint* parent, RotType type, int index)
    : SkJoint(skeleton, parent, type, index) {}

AvJoint::~AvJoint() = default;

// The cast gives null for a plain SkJoint parent as well as for a root, so null alone does not
// prove that this is the root.
AvJoint* AvJoint::getParent() const { return dynamic_cast<AvJoint*>(parent()); }

AvJoint* AvJoint::getChild(int i) const {
  if (i < 0 || i >= num_children()) return nullptr;
  return dynamic_cast<AvJoint*>(child(i));
}

void AvJoint::notifySkeletonChanged() {
  if (skeleton()) skeleton()->jointsChanged();
}

void AvJoint::addChild(AvJoint* joint) {
  if (!joint) return;
  add_child(joint);
  joint->set_parent(this);
  joint->skeleton(skeleton());
  notifySkeletonChanged();
}

void AvJoint::setSkeleton(SkSkeleton* s) {
  skeleton(s);
  // Notifying after the assignment reaches the new skeleton; the former one is not told.
  notifySkeletonChanged();
}

AvSkeleton* AvJoint::getSkeleton() const { return skeleton() ? skeleton()->asAvSkeleton() : nullptr; }

std::vector<AvJoint*> AvJoint::getDescendants() const {
  std::vector<AvJoint*> result;
  std::deque<const SkJoint*> queue;
  queue.push_back(this);
  while (!queue.empty()) {
    const SkJoint* j = queue.front();
    queue.pop_front();
    // Plain joints are left out of the result but their children are still queued, so a scriptable
    // joint below a plain one is found.
    if (j != this)
      if (AvJoint* a = dynamic_cast<AvJoint*>(const_cast<SkJoint*>(j))) result.push_back(a);
    for (SkJoint* c : j->children()) queue.push_back(c);
  }
  return result;
}

void AvJoint::setOffset(const GmVec& v) {
  offset(v);
  notifySkeletonChanged();
}

GmVec AvJoint::getPosition() {
  update_gmat();
  return GmVec(pos()->value(0), pos()->value(1), pos()->value(2));
}

GmQuat AvJoint::getQuaternion() {
  update_gmat();
  return quat()->value();
}

GmMat AvJoint::getMatrixGlobal() {
  update_gmat();
  return gmat();
}

GmMat AvJoint::getMatrixLocal() {
  update_lmat();
  return lmat();
}

void AvJoint::setUseRotation(bool flag) {
  quat()->active(flag);
  notifySkeletonChanged();
}

bool AvJoint::isUseRotation() const { return quat()->active(); }

void AvJoint::setUsePosition(int axis, bool flag) {
  if (axis < 0 || axis > 2) return;
  pos()->limits(axis, flag);
  notifySkeletonChanged();
}

bool AvJoint::isUsePosition(int axis) const {
  if (axis < 0 || axis > 2) return false;
  return pos()->limits(axis);
}

void AvJoint::setPrerotation(const GmQuat& q) {
  if (quat()) quat()->prerot(q);
}

void AvJoint::setPostrotation(const GmQuat& q) {
  if (quat()) quat()->postrot(q);
}

GmQuat AvJoint::getPrerotation() const { return quat() ? quat()->prerot() : GmQuat(); }

GmQuat AvJoint::getPostrotation() const { return quat() ? quat()->postrot() : GmQuat(); }

AvJoint::Placement& AvJoint::placement() {
  // Made once and kept until the joint dies, so references handed out from it stay valid.
  if (!_placement) _placement = std::make_unique<Placement>();
  return *_placement;
}

void AvJoint::calculateLocalCenter() {
  GmVec& center = placement().localCenter;
  center = GmVec();
  // Leaves return here, before the division by the child count. Child offsets (2,0,0) and (0,4,0)
  // sum to (1,2,0) after halving and give (0.5,1,0).
  if (num_children() == 0) return;
  for (SkJoint* c : children()) center += c->offset() * 0.5f;
  center /= float(num_children());
}

const AvTransform& AvJoint::getGlobalTransform() {
  // The returned reference points at this one stored transform, so the next call changes what
  // earlier callers still hold.
  AvTransform& transform = placement().globalTransform;
  transform.translation = gmat().get_translation();
  transform.rotation.set(gmat());
  return transform;
}

void AvJoint::setGlobalTransform(const AvTransform& /*transform*/) {}
