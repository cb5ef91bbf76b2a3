/*
 * Builds rigid bodies and joints that mirror chosen joints of a character's skeleton, and computes
 * the torques that drive them towards reference rotations. initPhysicsCharacter makes a physics
 * joint and a body for each name it finds, links them to the bodies above, then sums the mass
 * carried from the root down. updatePDTorque relies on those links and masses, so setup must come
 * first. The character owns both, in two maps keyed by joint name. Contacts arrive through the
 * bodies, which share one pending collision record. The free functions supply the torque formula,
 * default limits and shapes.
 */
#include "world/av_physics_character.h"

#include <algorithm>
#include <cmath>

#include "gm/bool_attribute.h"
#include "gm/gm_box.h"
#include "gm/kcom_log.h"
#include "gm/string_attribute.h"
#include "gm/vec3_attribute.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "skeleton/av_joint.h"
#include "skeleton/av_skeleton.h"
#include "world/av_geom_object.h"
#include "world/av_physics_sim.h"

namespace {

GmMat rotationMatrix(const GmQuat& q) {
  GmMat m;
  q.get_mat(m);
  return m;
}

GmQuat conj(const GmQuat& q) { return q.inverse(); }

bool isRootJointName(const std::string& name) { return name == "base" || name == "JtPelvis"; }

}  // namespace

// --- AvPhysicsJoint ---

AvPhysicsJoint::AvPhysicsJoint(AvJoint* joint) : _joint(joint) {
  if (joint) setName(joint->getName());
  createDoubleAttribute("KScale", 1.0, true, "Basic", 20, false, false, false, "?");
}

void AvPhysicsJoint::notify(AvSubject* /*subject*/) {
  // The simulation is reached through the child body, so a change made before the joint has a
  // body, or while that body has no simulation, is not forwarded.
  AvPhysicsSim* simulation = _child ? _child->getSimulation() : nullptr;
  if (simulation) simulation->updatePhysicsJoint(this);
}

// Adds the child body's mass to the totals of the joints below, refreshing the whole subtree on
// the way. For a chain of masses 2, 3 and 1 the totals are 6, 4 and 1. A skeleton joint without a
// physics joint ends its branch, so nothing beneath it is counted.
void AvPhysicsJoint::updateTotalSupportMass() {
  float total = _child ? _child->getMass() : 0.0f;
  AvPhysicsCharacter* character = _child ? _child->getPhysicsCharacter() : nullptr;
  if (_joint && character) {
    for (int i = 0; i < _joint->getNumChildren(); ++i) {
      AvJoint* child = _joint->getChild(i);
      AvPhysicsJoint* below = child ? character->getPhyJoint(child->getName()) : nullptr;
      if (!below || below == this) continue;
      below->updateTotalSupportMass();
      total += below->getTotalSupportMass();
    }
  }
  _supportMass = total;
  LOG("joint %s, total mass = %f", getName().c_str(), double(total));
}

// --- AvmJointObj ---

AvJoint* AvmJointObj::getAvJoint() const { return _joint ? _joint->getAvJoint() : nullptr; }

AvmJointObj* AvmJointObj::getParentObj() const { return _joint ? _joint->getParentObj() : nullptr; }

int AvmJointObj::getNumChildJoints() const {
  AvJoint* joint = getAvJoint();
  return joint ? joint->getNumChildren() : 0;
}

// The index counts skeleton children, so a valid index still yields null when that child has no
// physics joint.
AvPhysicsJoint* AvmJointObj::getChildJoint(int index) const {
  AvJoint* joint = getAvJoint();
  if (!joint || !_character || index < 0 || index >= joint->getNumChildren()) return nullptr;
  AvJoint* child = joint->getChild(index);
  return child ? _character->getPhyJoint(child->getName()) : nullptr;
}

void AvmJointObj::initJoint(AvPhysicsJoint* joint) {
  _joint = joint;
  AvJoint* j = getAvJoint();
  if (!j) return;
  // The local centre and the joint's global matrix must be current before they are combined below.
  j->calculateLocalCenter();
  j->update_gmat_up();
  GmMat center;
  center.translation(j->getLocalCenter());
  // The body sits at the joint's local centre, not at the joint itself: the centre offset is
  // applied in the joint's frame, then the joint's global transform.
  setGlobalTransform(center * j->gmat());

  // Attributes are created only when absent, here and below, so values already set on the joint
  // survive.
  if (!joint->getAttribute("type"))
    joint->createStringAttribute("type", "ball", true, "Basic", 41, false, false, false,
                                 "joint type");
  const struct {
    const char* name;
    GmVec value;
    int priority;
    const char* description;
  } axes[] = {{"axis0", GmVec(1, 0, 0), 42, "rotation axis 0"},
              {"axis1", GmVec(0, 1, 0), 43, "rotation axis 1"},
              {"axis2", GmVec(0, 0, 1), 44, "rotation axis 2"}};
  for (const auto& axis : axes) {
    if (joint->getAttribute(axis.name)) continue;
    joint->createVec3Attribute(axis.name, axis.value.x, axis.value.y, axis.value.z, true, "Basic",
                               axis.priority, false, false, false, axis.description);
  }
  GmVec upper, lower;
  defaultJointLimits(j->getName(), upper, lower);
  const char* const names[] = {"axis0", "axis1", "axis2"};
  for (int i = 0; i < 3; ++i) {
    const std::string high = std::string(names[i]) + "LimitHigh";
    const std::string low = std::string(names[i]) + "LimitLow";
    if (!joint->getAttribute(high))
      joint->createDoubleAttribute(high, upper[i], true, "Basic", 45, false, false, false,
                                   "upper limit for " + std::string(names[i]) + " rotation");
    if (!joint->getAttribute(low))
      joint->createDoubleAttribute(low, lower[i], true, "Basic", 45, false, false, false,
                                   "lower limit for " + std::string(names[i]) + " rotation");
  }
}

GmMat AvmJointObj::getRelativeOrientation() {
  updateAvmObj();
  const GmMat global = getGlobalTransform().gmat();
  // Multiplying by the inverse on the right takes the parent's transform off. Without a parent
  // body the skeleton parent's matrix serves, and without either the global matrix is returned as
  // it is.
  if (AvmJointObj* parent = getParentObj()) return global * parent->getGlobalTransform().gmat().inverse();
  AvJoint* j = getAvJoint();
  if (AvJoint* parentJoint = j ? j->getParent() : nullptr) {
    parentJoint->update_gmat_up();
    return global * parentJoint->gmat().inverse();
  }
  return global;
}

void AvmJointObj::handleCollision(const GmVec& point, AvPhysicsObj* other) {
  if (!_character) return;
  // A character never collides with itself.
  if (auto* otherJoint = dynamic_cast<AvmJointObj*>(other)) {
    if (otherJoint->getPhysicsCharacter() == _character) return;
  }
  std::vector<CollisionRecord>& records = _character->getCollisionRecords();
  // The first contact wins: later ones are dropped until the record list is emptied.
  if (!records.empty()) return;
  CollisionRecord record;
  record.collisionPoint = point;
  // A contact without another body counts as zero momentum. A body of mass 2 moving at (3, 0, 0)
  // gives (6, 0, 0).
  record.momentum = other ? other->getLinearVel() * other->getMass() : GmVec();
  record.collider = this;
  record.collidee = other;
  records.push_back(record);
}

// --- AvPhysicsCharacter ---

AvPhysicsCharacter::AvPhysicsCharacter() {
  for (const char* name : {"enable", "kinematicRoot", "usePD"})
    createBoolAttribute(name, false, true, "Basic", 20, false, false, false, "?");
  // The pending record is the only one: a frame's contacts add none while it waits.
  _collisions.reserve(1);
}

AvPhysicsCharacter::~AvPhysicsCharacter() {
  // The simulation forgets the joints and bodies before they are freed.
  if (_simulation) _simulation->removePhysicsCharacter(this);
  // Must run before the joints are deleted, because it walks them to clear their body pointers.
  removeAllJointObjs();
  for (auto& entry : _joints) delete entry.second;
  _joints.clear();
}

void AvPhysicsCharacter::notify(AvSubject* subject) {
  auto* attribute = dynamic_cast<AvAttribute*>(subject);
  // Other attributes are ignored. The new value is not read: switching either way restarts the
  // bodies from their reference velocities.
  if (!attribute || attribute->getName() != "enable") return;
  for (auto& entry : _bodies) {
    AvmJointObj* body = entry.second;
    body->setLinearVel(body->getVec3Attribute("refLinearVelocity"));
    body->setAngularVel(body->getVec3Attribute("refAngularVelocity"));
    body->updatePhySim();
  }
}

void AvPhysicsCharacter::enablePhysicsSim(bool enable) {
  for (auto& entry : _bodies) entry.second->enablePhysicsSim(enable);
}

void AvPhysicsCharacter::enableCollisionSim(bool enable) {
  for (auto& entry : _bodies) entry.second->enableCollisionSim(enable);
}

void AvPhysicsCharacter::removeAllJointObjs() {
  for (auto& entry : _bodies) {
    AvmJointObj* body = entry.second;
    // Each body leaves its simulation and every joint that points to it before it is deleted, so
    // neither is left with a dangling pointer. The physics joints themselves stay in their map.
    if (AvPhysicsSim* simulation = body->getSimulation()) simulation->removePhysicsObj(body);
    for (auto& joint : _joints) {
      if (joint.second->getChildObj() == body) joint.second->setChildObj(nullptr);
      if (joint.second->getParentObj() == body) joint.second->setParentObj(nullptr);
    }
    delete body;
  }
  _bodies.clear();
  // A pending record holds a raw pointer to the body that was hit, so it cannot outlive the
  // bodies.
  _collisions.clear();
}

void AvPhysicsCharacter::initPhysicsCharacter(const std::string& characterName,
                                              const std::vector<std::string>& jointNames,
                                              bool buildGeometry) {
  AvScene* scene = AvScene::peekScene();
  AvCharacter* character = scene ? scene->getCharacter(characterName) : nullptr;
  // An unknown character leaves the present bodies untouched, whereas a missing skeleton is
  // noticed only after they have been removed.
  if (!character) return;
  _characterName = characterName;
  if (getName().empty()) setName(characterName);
  _height = character->getHeight();
  removeAllJointObjs();
  SkSkeleton* skeleton = character->getSkeleton();
  if (!skeleton) return;

  for (const std::string& name : jointNames) {
    auto* joint = dynamic_cast<AvJoint*>(skeleton->search_joint(name));
    // Names that match no joint are skipped, so there may be fewer bodies than names.
    if (!joint) continue;
    AvPhysicsJoint*& physicsJoint = _joints[name];
    // A physics joint made earlier is replaced; nothing holds it but this map.
    delete physicsJoint;
    physicsJoint = new AvPhysicsJoint(joint);
    auto* body = new AvmJointObj(this);
    body->setName(characterName + ":" + name);
    // A joint without a positive mass leaves the body with the mass it was constructed with.
    if (joint->getMass() > 0.0f) body->setMass(joint->getMass());
    if (buildGeometry) {
      AvGeomObject* shape = createJointGeometry(joint, _height, -1.0f);
      if (shape) body->setGeometry(shape);
    }
    body->initJoint(physicsJoint);
    _bodies[name] = body;
  }

  // Linking takes a second pass because a parent may come later in the name list than its child.
  // Only the direct skeleton parent is looked up: if it has no body, the joint gets no parent body
  // even when a higher ancestor has one.
  for (auto& entry : _bodies) {
    AvPhysicsJoint* joint = entry.second->getPhyJoint();
    auto own = _bodies.find(joint->getName());
    if (own != _bodies.end()) joint->setChildObj(own->second);
    AvJoint* parent = joint->getAvJoint()->getParent();
    if (!parent) continue;
    auto above = _bodies.find(parent->getName());
    if (above != _bodies.end()) joint->setParentObj(above->second);
  }

  _root = nullptr;
  for (auto& entry : _joints) {
    AvPhysicsJoint* joint = entry.second;
    // Requiring a child body keeps out joints left from an earlier setup, whose bodies are gone.
    // If several joints qualify, the last one visited becomes the root.
    if (!joint->getParentObj() && joint->getChildObj()) _root = joint;
    // Ball joints twist about their z axis.
    const GmVec axis0 = joint->getVec3Attribute("axis0");
    const GmVec axis1 = joint->getVec3Attribute("axis1");
    const GmVec axis2 = joint->getVec3Attribute("axis2");
    // All three axes were read beforehand, so the exchange of axis0 and axis2 does not overwrite a
    // value still needed. The defaults end up as (0, 0, 1), (0, 1, 0) and (1, 0, 0).
    joint->setVec3Attribute("axis2", axis0.x, axis0.y, axis0.z);
    joint->setVec3Attribute("axis1", axis1.x, axis1.y, axis1.z);
    joint->setVec3Attribute("axis0", axis2.x, axis2.y, axis2.z);
  }
  // Needs the body links made above, since the sum reads each joint's child body.
  if (_root) _root->updateTotalSupportMass();
}

AvmJointObj* AvPhysicsCharacter::getJointObj(const std::string& name) const {
  auto it = _bodies.find(name);
  return it == _bodies.end() ? nullptr : it->second;
}

AvPhysicsJoint* AvPhysicsCharacter::getPhyJoint(const std::string& name) const {
  auto it = _joints.find(name);
  return it == _joints.end() ? nullptr : it->second;
}

std::vector<AvmJointObj*> AvPhysicsCharacter::getJointObjList() const {
  std::vector<AvmJointObj*> list;
  for (const auto& entry : _bodies) list.push_back(entry.second);
  return list;
}

std::vector<AvPhysicsJoint*> AvPhysicsCharacter::getPhyJointList() const {
  std::vector<AvPhysicsJoint*> list;
  for (const auto& entry : _joints) list.push_back(entry.second);
  return list;
}

void AvPhysicsCharacter::updatePDTorque(double Ks, double Kd) {
  // Torques stay on the joints between calls, so turning the controller off has to clear them
  // explicitly.
  if (!getBoolAttribute("usePD")) {
    for (auto& entry : _joints) entry.second->setJointTorque(GmVec());
    return;
  }
  const bool kinematicRoot = getBoolAttribute("kinematicRoot");
  for (auto& entry : _bodies) {
    AvmJointObj* body = entry.second;
    AvPhysicsJoint* joint = body->getPhyJoint();
    AvJoint* j = body->getAvJoint();
    if (!joint || !j) continue;
    // Skipped joints keep the torque they already had; it is not reset here.
    if ((kinematicRoot && isRootJointName(j->getName())) || body->getBoolAttribute("constraint"))
      continue;
    const double k = joint->getDoubleAttribute("KScale");
    // Gains grow with the mass a joint carries, so one pair of settings serves both heavy and
    // light limbs. With KScale 1, Ks 10 and a carried mass of 6, ks is 60.
    const float mass = joint->getTotalSupportMass();
    const float ks = float(k * Ks * mass);
    const float kd = float(k * Kd * mass);
    const GmQuat pre = j->getPrerotation();
    // Removes the prerotation, so that q can be compared with the joint's reference rotation.
    GmQuat q(body->getRelativeOrientation() * rotationMatrix(conj(pre)));
    GmQuat parentRotation;
    GmVec parentVelocity;
    if (AvmJointObj* parent = joint->getParentObj()) {
      parentRotation = parent->getGlobalTransform().rotation;
      parentVelocity = parent->getAngularVel();
    }
    // The velocity relative to the parent body, taken out of the global frame by the parent's
    // rotation and then out of the prerotation, which puts it in the same frame as q.
    const GmVec w = ((body->getAngularVel() - parentVelocity) * conj(parentRotation)) * conj(pre);
    const GmVec t = computePDTorque(joint->getRefQuat(), GmVec(), q, w, ks, kd);
    // Undoes those two steps in reverse order to bring the torque back to the global frame.
    const GmVec world = (t * pre) * parentRotation;
    // A joint with no parent body gets no new torque.
    if (joint->getParentObj()) joint->setJointTorque(world);
  }
}

// --- Free functions ---

GmVec computePDTorque(const GmQuat& qRef, const GmVec& targetVelocity, const GmQuat& q,
                      const GmVec& w, float ks, float kd) {
  // The rotation still missing between q and the reference, normalised because acos below expects
  // a unit quaternion.
  GmQuat e = conj(q) * qRef;
  e.normalize();
  // A quaternion and its negative are the same rotation; a positive w selects the shorter way.
  // With w at -0.5 the angle would be 240 degrees, after the flip it is 120.
  if (e.w < 0.0f) e = GmQuat(-e.w, -e.x, -e.y, -e.z);
  const float s = std::min(1.0f, GmVec(e.x, e.y, e.z).norm());
  GmVec p;
  // Near zero rotation the axis is undefined, so only the damping term remains.
  if (s >= 1e-11f) {
    // A normalised w may land a rounding step above 1, where acos is NaN.
    const float angle = 2.0f * std::acos(std::max(-1.0f, std::min(1.0f, e.w)));
    p = e.axis() * (-ks * angle);
  }
  // The spring term is turned out of q's frame before damping is added. It carries a minus sign:
  // with q at identity, w zero, ks 10 and a reference turned 0.5 radians about x, the result is
  // (-5, 0, 0).
  return p * q + (w - targetVelocity) * kd;
}

void defaultJointLimits(const std::string& name, GmVec& upper, GmVec& lower) {
  struct Rule {
    const char* part;
    GmVec upper;
    GmVec lower;
  };
  static const Rule rules[] = {
      {"sternoclavicular", GmVec(0, 0, 0), GmVec(0, 0, 0)},
      {"acromioclavicular", GmVec(0, 0, 0), GmVec(0, 0, 0)},
      {"forefoot", GmVec(0, 0, 0), GmVec(0, 0, 0)},
      {"spine", GmVec(0.1f, 0.1f, 0.1f), GmVec(-0.1f, -0.1f, -0.1f)},
      {"shoulder", GmVec(2.9f, 2.9f, 2.5f), GmVec(-1.9f, -2.9f, -2.5f)},
      {"elbow", GmVec(0.2f, 1.9f, 0.2f), GmVec(-0.2f, 0.0f, -0.2f)},
      {"forearm", GmVec(0, 0, 0.8f), GmVec(0, 0, -0.8f)},
      {"wrist", GmVec(0.5f, 0.5f, 0.1f), GmVec(-0.5f, -0.5f, -0.1f)},
      {"hip", GmVec(0.7f, 0.7f, 0.6f), GmVec(-0.7f, -0.7f, -0.6f)},
      {"ankle", GmVec(0.5f, 0.5f, 0.0f), GmVec(-0.5f, -0.5f, 0.0f)},
      {"knee", GmVec(0.1f, 1.3f, 0.1f), GmVec(-0.1f, 0.0f, -0.1f)},
  };
  // The first rule whose text occurs anywhere in the name wins, so table order matters if a name
  // contains two parts. "l_knee" gets 0 to 1.3 on the second axis; a name without a match gets 1.9
  // either way on all three.
  for (const Rule& rule : rules) {
    if (name.find(rule.part) == std::string::npos) continue;
    upper = rule.upper;
    lower = rule.lower;
    return;
  }
  upper = GmVec(1.9f, 1.9f, 1.9f);
  lower = GmVec(-1.9f, -1.9f, -1.9f);
}

AvGeomObject* createJointGeometry(AvJoint* joint, float height, float radius) {
  if (!joint) return nullptr;
  const std::string& name = joint->getName();
  // A negative radius asks for the default of 3% of the height. The name rules below replace even
  // a radius that was passed in. At height 100 the default is 3 and a spine joint gets 6.
  float r = radius < 0.0f ? 0.03f * height : radius;
  float margin = 0.015f * height;
  if (name == "spine1" || name == "spine2" || name == "spine3") {
    r = 0.06f * height;
  } else if (name == "l_sternoclavicular" || name == "r_sternoclavicular" ||
             name == "l_acromioclavicular" || name == "r_acromioclavicular") {
    r = 0.01f * height;
  } else if (name == "l_hip" || name == "r_hip") {
    r = 0.04f * height;
  } else if (name == "l_wrist" || name == "r_wrist") {
    margin = 0.03f * height;
  }
  const int children = joint->getNumChildren();
  if (children >= 2) {
    joint->calculateLocalCenter();
    GmBox box;
    box.set_empty();
    box.extend(joint->getLocalCenter());
    // Only the local centre is padded; the origin and the child offsets are added afterwards as
    // they are. The padding also gives the box thickness when all these points lie in one plane.
    box.a -= GmVec(margin, margin, margin);
    box.b += GmVec(margin, margin, margin);
    box.extend(GmVec());
    for (int i = 0; i < children; ++i) box.extend(joint->getChild(i)->getOffset());
    // Only the size is kept, not where the box lay. At height 100, with centre (0, 5, 0) and
    // children at (4, 10, 0) and (-4, 10, 0), the half extents are (4, 5, 1.5).
    return new AvGeomBox((box.b - box.a) / 2.0f);
  }
  if (children == 1) {
    const GmVec offset = joint->getChild(0)->getOffset();
    const float length = offset.norm() + 0.1f * margin;
    // A child at zero offset gives no direction, so z is used; the margin added to the length
    // keeps the capsule's ends apart if the height is positive.
    const GmVec n = offset.norm() > 0.0f ? offset / offset.norm() : GmVec(0.0f, 0.0f, 1.0f);
    return new AvGeomCapsule(n * (-length / 2.0f), n * (length / 2.0f), r);
  }
  // A joint without children has no extent to measure and gets no shape, so callers must accept
  // null.
  return nullptr;
}
