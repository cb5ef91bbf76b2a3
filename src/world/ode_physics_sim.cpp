/*
 * Mirrors the program's physics objects and joints in an ODE world and carries state both ways.
 * Registration makes a body and, for a shaped object, a geometry; linking a character's joints
 * comes after its bodies exist. A step applies forces and torques, collides the space through a
 * callback that makes temporary contact joints, advances the world, empties those joints and has
 * the objects read their new state back. The record maps tie program pointers to ODE handles, and
 * the objects must still exist when the simulation is destroyed, since the destructor calls into
 * them.
 */
#include "world/ode_physics_sim.h"

#include <ode/ode.h>

#include <cmath>
#include <cstdio>

#include "gm/kcom_log.h"
#include "world/av_geom_object.h"
#include "skeleton/av_joint.h"
#include "world/av_physics_character.h"
#include "world/av_physics_obj.h"
#include "world/ode_geometry.h"
#include "world/ode_runtime.h"

// The ODE handles of one simulation, passed whole to nearCallback as its data pointer.
struct ODEPhysicsSim::World {
  dWorldID world = nullptr;
  dSpaceID space = nullptr;
  // The plane has no body, so the callback recognises it by comparing geometry handles.
  dGeomID ground = nullptr;
  // Holds the contact joints of the current step. Ball joints, fixed joints and motors are made
  // outside this group, so emptying it leaves them alone.
  dJointGroupID contacts = nullptr;
  int contactCount = 0;
};

// What ODE holds for one object; geometry stays null while the object has no shape.
struct ODEPhysicsSim::ObjectRecord {
  dBodyID body = nullptr;
  dGeomID geometry = nullptr;
  // Kept beside the body because a kinematic body has no effective mass of its own:
  // enablePhysicsSim hands this copy back when the body turns dynamic.
  dMass mass;
  AvPhysicsObj* owner = nullptr;
};

// Joins two bodies, the parent attached as ODE's first body and the child as its second. The motor
// axes and the torque signs in stepSimulation rely on that order.
struct ODEPhysicsSim::JointRecord {
  dJointID joint = nullptr;
  // Null for a fixed joint, which is how the getters and updatePhysicsJoint tell that there is
  // nothing to drive.
  dJointID motor = nullptr;
  dBodyID parentBody = nullptr;
  dBodyID childBody = nullptr;
  AvPhysicsJoint* physicsJoint = nullptr;
};

namespace {

// A joint of another type is linked rigidly, as a fixed joint.
bool isBallJoint(AvPhysicsJoint* joint) {
  return joint && joint->getStringAttribute("type") == "ball";
}

// ODE ends the process on a zero motor axis and on the two Euler axes lying parallel.
bool usableMotorAxes(const GmVec& first, const GmVec& last) {
  auto finite = [](const GmVec& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
  };
  // Finite values and lengths are tested first because the next line divides by the lengths.
  if (!finite(first) || !finite(last) || first.norm() < 1e-6f || last.norm() < 1e-6f) return false;
  // The cross product of two unit vectors has the sine of their angle as its length. (0, 0, 1)
  // with (1, 0, 0) gives 1 and passes; (0, 0, 1) with (0, 0.0005, 1) gives about 0.0005 and is
  // refused.
  return cross(first / first.norm(), last / last.norm()).norm() > 1e-3f;
}

// Guards the values handed to ODE: one NaN in a body would spread to whatever it is jointed to or
// touches. Callers skip the call, so the body keeps its former value.
bool finiteVec(const GmVec& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The body data was stored as an AvPhysicsObj pointer, so it must be cast back to exactly that
// type before the dynamic cast. A body without data, or one that is no joint object, belongs to no
// character here.
bool sameCharacter(dBodyID b1, dBodyID b2) {
  auto* j1 = dynamic_cast<AvmJointObj*>(static_cast<AvPhysicsObj*>(dBodyGetData(b1)));
  if (!j1) return false;
  auto* j2 = dynamic_cast<AvmJointObj*>(static_cast<AvPhysicsObj*>(dBodyGetData(b2)));
  return j2 && j1->getPhysicsCharacter() == j2->getPhysicsCharacter();
}

// Called by dSpaceCollide for pairs that may touch. It filters the pair, finds the exact contact
// points, tells the objects, then makes one contact joint per point for the coming solver step.
void nearCallback(void* data, dGeomID o1, dGeomID o2) {
  auto* world = static_cast<ODEPhysicsSim::World*>(data);
  const bool touchesGround = o1 == world->ground || o2 == world->ground;
  dBodyID b1 = dGeomGetBody(o1);
  dBodyID b2 = dGeomGetBody(o2);
  // A disabled body counts as fixed surroundings: the contact then holds the other body against
  // something immovable, and two such sides need no contact.
  if (b1 && !dBodyIsEnabled(b1)) b1 = nullptr;
  if (b2 && !dBodyIsEnabled(b2)) b2 = nullptr;
  if (!b1 && !b2) return;
  // A joint body never collides with the bodies it is jointed to.
  if (b1 && b2 && dAreConnectedExcluding(b1, b2, dJointTypeContact)) return;
  // Nor with the other bodies of its character: their shapes overlap round every joint with
  // several children, and contacts there would push the character apart from inside.
  if (b1 && b2 && sameCharacter(b1, b2)) return;
  constexpr int kMaxContacts = 4;
  dContact contacts[kMaxContacts];
  // The stride is the size of a whole dContact because ODE writes just the geom part of each array
  // element, leaving the surface part to be filled below.
  const int n = dCollide(o1, o2, kMaxContacts, &contacts[0].geom, sizeof(dContact));
  if (n <= 0) return;
  // Contacts with the ground push bodies but are not reported to the objects.
  if (!touchesGround) {
    const dReal* where = contacts[0].geom.pos;
    const GmVec point{float(where[0]), float(where[1]), float(where[2])};
    // An object is told of its partner, or of null when the other side has no enabled body. Only
    // the first contact point is passed on.
    auto* a = b1 ? static_cast<AvPhysicsObj*>(dBodyGetData(b1)) : nullptr;
    auto* b = b2 ? static_cast<AvPhysicsObj*>(dBodyGetData(b2)) : nullptr;
    if (a) a->handleCollision(point, b);
    if (b) b->handleCollision(point, a);
  }
  for (int i = 0; i < n; ++i) {
    dSurfaceParameters& surface = contacts[i].surface;
    // With dContactApprox1, mu is a friction coefficient that scales with the normal force;
    // without it, ODE would read mu as a fixed force limit.
    surface.mode = dContactBounce | dContactSoftERP | dContactSoftCFM | dContactApprox1;
    surface.mu = 1.0;
    surface.bounce = 0.0;
    surface.bounce_vel = 0.0;
    // Softens the contact: about a tenth of the penetration is corrected per step, which avoids
    // the kick of a full correction.
    surface.soft_erp = 0.1;
    surface.soft_cfm = 0.001;
    dJointID joint = dJointCreateContact(world->world, world->contacts, &contacts[i]);
    dJointAttach(joint, b1, b2);
  }
  world->contactCount += n;
}

}  // namespace

ODEPhysicsSim::ODEPhysicsSim() { initSimulation(); }

// Joints go before bodies, and the world before the runtime is released. unlinkJoint erases its
// entry, so the loop takes the first one until none is left.
ODEPhysicsSim::~ODEPhysicsSim() {
  while (!_jointRecords.empty()) unlinkJoint(_jointRecords.begin()->first);
  for (auto& entry : _characters) {
    // An object or character that has since moved to another simulation keeps its link to that
    // one.
    if (entry.second->getSimulation() == this) entry.second->setSimulation(nullptr);
  }
  for (auto& entry : _records) {
    if (entry.second->geometry) dGeomDestroy(entry.second->geometry);
    if (entry.second->body) dBodyDestroy(entry.second->body);
    if (entry.first->getSimulation() == this) entry.first->setSimulation(nullptr);
  }
  _records.clear();
  if (_world) {
    dJointGroupDestroy(_world->contacts);
    // Destroying the space also destroys the ground plane it still contains.
    dSpaceDestroy(_world->space);
    dWorldDestroy(_world->world);
    _world.reset();
    odeRuntimeRelease();
  }
}

// Does nothing when a world exists, so repeated calls take just one use of the ODE runtime,
// matching the single release in the destructor.
void ODEPhysicsSim::initSimulation() {
  if (_world) return;
  odeRuntimeAcquire();
  // The quick-step solver reorders its rows with ODE's process-wide random generator: seeded
  // anew, a scene plays the same whatever ran before it.
  dRandSetSeed(0);
  _world = std::make_unique<World>();
  _world->world = dWorldCreate();
  // A starting value; stepSimulation sets gravity again from the attribute before it advances the
  // world.
  dWorldSetGravity(_world->world, 0.0, -980.0, 0.0);
  dWorldSetLinearDamping(_world->world, dReal(0.0001f));
  dWorldSetAngularDamping(_world->world, dReal(0.03f));
  _world->space = dSimpleSpaceCreate(nullptr);
  _world->ground = dCreatePlane(_world->space, 0.0, 1.0, 0.0, 0.0);
  _world->contacts = dJointGroupCreate(0);
}

ODEPhysicsSim::ObjectRecord* ODEPhysicsSim::findRecord(AvPhysicsObj* object) const {
  auto it = _records.find(object);
  return it == _records.end() ? nullptr : it->second.get();
}

// Registers an object once; a second call returns early. The body receives its pose and velocities
// before its shape is attached.
void ODEPhysicsSim::addPhysicsObj(AvPhysicsObj* object) {
  if (!object || !_world || hasPhysicsObj(object)) return;
  // The base class must know the object first, because updatePhyObjGeometry ignores objects that
  // are not registered.
  AvPhysicsSim::addPhysicsObj(object);
  auto& record = _records[object];
  if (!record) {
    record = std::make_unique<ObjectRecord>();
    dMassSetZero(&record->mass);
    record->owner = object;
  }
  if (!record->body) {
    record->body = dBodyCreate(_world->world);
    dBodySetData(record->body, object);
  }
  // A new body is kinematic until it is switched to simulation.
  if (object->hasPhysicsSim())
    dBodySetDynamic(record->body);
  else
    dBodySetKinematic(record->body);
  updatePhySim(object);
  if (object->getColObj()) updatePhyObjGeometry(object, object->getColObj());
}

void ODEPhysicsSim::removePhysicsObj(AvPhysicsObj* object) {
  if (!object || !_world || !hasPhysicsObj(object)) return;
  AvPhysicsSim::removePhysicsObj(object);
  auto it = _records.find(object);
  if (it == _records.end()) return;
  // The joints of a body go with it; ODE would keep them attached to nothing.
  for (auto joint = _jointRecords.begin(); joint != _jointRecords.end();) {
    // unlinkJoint erases the current entry. In a std::map the other iterators stay valid, so the
    // next one is taken beforehand.
    auto next = std::next(joint);
    if (joint->second->parentBody == it->second->body || joint->second->childBody == it->second->body)
      unlinkJoint(joint->first);
    joint = next;
  }
  if (it->second->geometry) dGeomDestroy(it->second->geometry);
  if (it->second->body) dBodyDestroy(it->second->body);
  _records.erase(it);
}

// The flag is stored on the object even when it has no body yet; addPhysicsObj reads it later to
// choose between dynamic and kinematic.
void ODEPhysicsSim::enablePhysicsSim(AvPhysicsObj* object, bool enable) {
  if (!object) return;
  object->hasPhysicsSim(enable);
  ObjectRecord* record = findRecord(object);
  if (!record || !record->body) return;
  if (enable) {
    dBodySetDynamic(record->body);
    // Set-dynamic restores the mass the body was given, and wakes it.
    dBodySetMass(record->body, &record->mass);
  } else {
    dBodySetKinematic(record->body);
  }
}

// The flag outlives the geometry: updatePhyObjGeometry disables a newly built one when collision
// is off.
void ODEPhysicsSim::enableCollisionSim(AvPhysicsObj* object, bool enable) {
  if (!object) return;
  object->hasCollisionSim(enable);
  ObjectRecord* record = findRecord(object);
  if (!record || !record->geometry) return;
  if (enable)
    dGeomEnable(record->geometry);
  else
    dGeomDisable(record->geometry);
}

// Copies ODE's result to the object. Objects that are not simulated are left alone, so a pose set
// from elsewhere is not overwritten by their kinematic body.
void ODEPhysicsSim::updateAvmObj(AvPhysicsObj* object) {
  if (!object || !object->hasPhysicsSim()) return;
  ObjectRecord* record = findRecord(object);
  if (!record || !record->body) return;
  const dReal* q = dBodyGetQuaternion(record->body);
  const dReal* p = dBodyGetPosition(record->body);
  // ODE stores a quaternion with w first, so q[0] is the scalar part.
  object->setGlobalTransform(AvTransform(GmQuat(float(q[0]), float(q[1]), float(q[2]), float(q[3])),
                                         GmVec(float(p[0]), float(p[1]), float(p[2]))));
  const dReal* v = dBodyGetLinearVel(record->body);
  const dReal* w = dBodyGetAngularVel(record->body);
  object->setLinearVel(GmVec(float(v[0]), float(v[1]), float(v[2])));
  object->setAngularVel(GmVec(float(w[0]), float(w[1]), float(w[2])));
}

// The opposite of updateAvmObj: pushes the object's pose and velocities into its body, whether it
// is simulated or not.
void ODEPhysicsSim::updatePhySim(AvPhysicsObj* object) {
  if (!object) return;
  ObjectRecord* record = findRecord(object);
  if (!record || !record->body) return;
  const AvTransform& transform = object->getGlobalTransform();
  dQuaternion q;
  toODEQuaternion(transform.rotation, q);
  dBodySetQuaternion(record->body, q);
  const GmVec& p = transform.translation;
  if (finiteVec(p)) dBodySetPosition(record->body, p.x, p.y, p.z);
  const GmVec& v = object->getLinearVel();
  const GmVec& w = object->getAngularVel();
  if (finiteVec(v)) dBodySetLinearVel(record->body, v.x, v.y, v.z);
  if (finiteVec(w)) dBodySetAngularVel(record->body, w.x, w.y, w.z);
}

// Rebuilds the ODE geometry from the object's shape and derives the mass from it again. With no
// shape the old geometry is still removed.
void ODEPhysicsSim::updatePhyObjGeometry(AvPhysicsObj* object, AvGeomObject* geometry) {
  if (!_world || !object || !hasPhysicsObj(object)) return;
  ObjectRecord* record = findRecord(object);
  if (!record) return;
  // The object takes the new shape first, since the steps below read it back through getColObj.
  if (geometry && geometry != object->getColObj()) object->setGeometry(geometry);
  if (record->geometry) {
    dGeomDestroy(record->geometry);
    record->geometry = nullptr;
  }
  AvGeomObject* shape = object->getColObj();
  record->geometry = createODEGeometry(shape);
  // The shape may have been lengthened for ODE: the body's attributes show what it now is.
  if (shape && shape->getGeomSize() != object->getVec3Attribute("geomSize"))
    object->setGeometry(shape);
  if (record->geometry) dSpaceAdd(_world->space, record->geometry);
  setODEMass(shape, record->mass, object->getMass());
  if (record->geometry && shape) {
    // The geometry must be attached to a body before its offset is set: ODE keeps the offset
    // relative to that body.
    dGeomSetBody(record->geometry, record->body);
    const AvTransform& local = shape->getLocalTransform();
    dGeomSetOffsetPosition(record->geometry, local.translation.x, local.translation.y,
                           local.translation.z);
    dQuaternion q;
    toODEQuaternion(local.rotation, q);
    dGeomSetOffsetQuaternion(record->geometry, q);
    // The mass stays centred on the body: ODE refuses a body mass whose centre is off its origin,
    // and the geometry's offset already places the shape.
    if (!object->hasCollisionSim()) dGeomDisable(record->geometry);
  }
  LOG("obj mass = %f", double(record->mass.mass));
  // A kinematic body keeps its infinite mass; the shaped one is given when it turns dynamic.
  if (dBodyIsKinematic(record->body)) {
    dBodySetMass(record->body, &record->mass);
    // Setting a mass makes an ODE body dynamic again, so the kinematic state has to be restored
    // after it.
    dBodySetKinematic(record->body);
  } else {
    dBodySetMass(record->body, &record->mass);
  }
}

// Advances the world by one step. ODE clears a body's accumulated force and torque after stepping,
// which is why they are added anew here.
void ODEPhysicsSim::stepSimulation(float step) {
  if (!_world) return;
  // Written as a negated test so that NaN is refused along with zero, negative and infinite steps.
  if (!(std::isfinite(step) && step > 0.0f)) {
    LOG("ERROR: A physics step must be positive, not %g; no step made.", double(step));
    return;
  }
  // The sign of the attribute does not matter: 980 and -980 both pull down the y axis with 980. A
  // value that is not finite gives no gravity.
  const float gravity = std::fabs(float(getDoubleAttribute("gravity")));
  dWorldSetGravity(_world->world, 0.0, std::isfinite(gravity) ? -gravity : 0.0, 0.0);
  for (auto& entry : _records) {
    ObjectRecord& record = *entry.second;
    if (!record.owner || !record.body) continue;
    const GmVec& force = record.owner->getExternalForce();
    if (force.norm() > 0.00001f && finiteVec(force))
      dBodyAddForce(record.body, force.x, force.y, force.z);
    const GmVec& torque = record.owner->getExternalTorque();
    if (finiteVec(torque)) dBodyAddTorque(record.body, torque.x, torque.y, torque.z);
  }
  for (auto& entry : _jointRecords) {
    JointRecord& record = *entry.second;
    const GmVec& torque = record.physicsJoint->getJointTorque();
    if (!finiteVec(torque)) continue;
    // Equal and opposite torques in world axes keep the pair free of net torque: (0, 5, 0) on the
    // parent means (0, -5, 0) on the child.
    dBodyAddTorque(record.parentBody, torque.x, torque.y, torque.z);
    dBodyAddTorque(record.childBody, -torque.x, -torque.y, -torque.z);
  }
  // Reset here and not after the step, so getContactCount can be asked between steps.
  _world->contactCount = 0;
  dSpaceCollide(_world->space, _world.get(), &nearCallback);
  dWorldQuickStep(_world->world, step);
  // The contacts must live through the solver step and go right after it; otherwise old contacts
  // would pile up and hold bodies where they no longer touch.
  dJointGroupEmpty(_world->contacts);
  for (AvPhysicsObj* object : _objects) object->updateAvmObj();
}

void ODEPhysicsSim::addPhysicsCharacter(AvPhysicsCharacter* character) {
  if (!character || !_world || hasPhysicsCharacter(character)) return;
  AvPhysicsSim::addPhysicsCharacter(character);
  for (auto& entry : character->getJointObjMap()) {
    AvmJointObj* body = entry.second;
    addPhysicsObj(body);
    LOG("joint obj name = %s", entry.first.c_str());
    body->updatePhySim();
  }
  // A second pass, because linkJointObj gives up when the parent's body is not registered, and the
  // map need not list parents before children.
  for (auto& entry : character->getJointObjMap()) linkJointObj(entry.second);
}

// Joints that were not linked are skipped by unlinkJoint.
void ODEPhysicsSim::removePhysicsCharacter(AvPhysicsCharacter* character) {
  if (!character) return;
  for (AvPhysicsJoint* joint : character->getPhyJointList()) unlinkJoint(joint);
  AvPhysicsSim::removePhysicsCharacter(character);
}

ODEPhysicsSim::JointRecord* ODEPhysicsSim::findJointRecord(AvPhysicsJoint* joint) const {
  auto it = _jointRecords.find(joint);
  return it == _jointRecords.end() ? nullptr : it->second.get();
}

// Needs both bodies registered and in their current pose, since anchors and fixed offsets are
// taken from it. A root body, having no parent, gets no joint, and a joint already linked is left
// as it is.
void ODEPhysicsSim::linkJointObj(AvmJointObj* body) {
  AvPhysicsJoint* joint = body ? body->getPhyJoint() : nullptr;
  AvmJointObj* parent = joint ? joint->getParentObj() : nullptr;
  if (!parent || !_world || findJointRecord(joint)) return;
  ObjectRecord* own = hasPhysicsObj(body) ? findRecord(body) : nullptr;
  ObjectRecord* above = hasPhysicsObj(parent) ? findRecord(parent) : nullptr;
  if (!own || !above) return;
  auto record = std::make_unique<JointRecord>();
  record->physicsJoint = joint;
  record->childBody = own->body;
  record->parentBody = above->body;
  if (isBallJoint(joint)) {
    record->joint = dJointCreateBall(_world->world, nullptr);
    // Attachment comes before the anchor, because ODE stores the anchor relative to the attached
    // bodies.
    dJointAttach(record->joint, record->parentBody, record->childBody);
    AvJoint* skeletonJoint = joint->getAvJoint();
    skeletonJoint->update_gmat_up();
    const GmVec anchor = skeletonJoint->gmat().get_translation();
    if (finiteVec(anchor)) dJointSetBallAnchor(record->joint, anchor.x, anchor.y, anchor.z);
    GmVec first = joint->getVec3Attribute("axis0");
    GmVec last = joint->getVec3Attribute("axis2");
    if (!usableMotorAxes(first, last)) {
      LOG("ERROR: Joint '%s' cannot drive axes (%g, %g, %g) and (%g, %g, %g): they must be "
          "non-zero and not parallel; it uses (0, 0, 1) and (1, 0, 0).",
          joint->getName().c_str(), first.x, first.y, first.z, last.x, last.y, last.z);
      first = GmVec(0.0f, 0.0f, 1.0f);
      last = GmVec(1.0f, 0.0f, 0.0f);
    }
    record->motor = dJointCreateAMotor(_world->world, nullptr);
    dJointAttach(record->motor, record->parentBody, record->childBody);
    // In Euler mode ODE wants axis 0 fixed to the first body and axis 2 to the second, and works
    // out axis 1 from them.
    dJointSetAMotorMode(record->motor, dAMotorEuler);
    dJointSetAMotorAxis(record->motor, 0, 1, first.x, first.y, first.z);
    dJointSetAMotorAxis(record->motor, 2, 2, last.x, last.y, last.z);
  } else {
    record->joint = dJointCreateFixed(_world->world, nullptr);
    dJointAttach(record->joint, record->parentBody, record->childBody);
    // Freezes the relative pose the two bodies have at this moment, so it must follow the
    // attachment.
    dJointSetFixed(record->joint);
  }
  _jointRecords[joint] = std::move(record);
  _joints.insert(joint);
  // Comes after the record is stored, because updatePhysicsJoint looks it up to find the motor.
  updatePhysicsJoint(joint);
}

void ODEPhysicsSim::unlinkJoint(AvPhysicsJoint* joint) {
  auto it = _jointRecords.find(joint);
  if (it == _jointRecords.end()) return;
  if (it->second->motor) dJointDestroy(it->second->motor);
  if (it->second->joint) dJointDestroy(it->second->joint);
  _jointRecords.erase(it);
  _joints.erase(joint);
}

// Turns spring and damping gains into ODE's stop parameters, scaled by the supported mass. With h
// = 0.01, Ks = 1000, Kd = 10 and mass 2, ks is 2000 and kd is 20, so the denominator is 40, CFM
// 0.025 and ERP 0.5. Doubling the mass halves CFM and leaves ERP unchanged.
void ODEPhysicsSim::updatePhysicsJoint(AvPhysicsJoint* joint) {
  JointRecord* record = findJointRecord(joint);
  if (!record || !record->motor || !isBallJoint(joint)) return;
  const double h = getStepLength();
  const double mass = joint->getTotalSupportMass();
  const double ks = getDoubleAttribute("Ks") * mass;
  const double kd = getDoubleAttribute("Kd") * mass;
  const double denominator = h * ks + kd;
  // Without gains the stops keep ODE's defaults rather than an infinite mixing.
  if (!std::isfinite(denominator) || denominator <= 0.0) return;
  const double cfm = 1.0 / denominator;
  const double erp = h * ks / denominator;
  for (int param : {dParamStopCFM1, dParamStopCFM2, dParamStopCFM3})
    dJointSetAMotorParam(record->motor, param, cfm);
  for (int param : {dParamStopERP1, dParamStopERP2, dParamStopERP3})
    dJointSetAMotorParam(record->motor, param, erp);
}

// Gives the zero vector for an unlinked or fixed joint, which a caller cannot tell from an anchor
// at the origin.
GmVec ODEPhysicsSim::getJointAnchor(AvPhysicsJoint* joint) {
  JointRecord* record = findJointRecord(joint);
  if (!record || !isBallJoint(joint) || !record->motor) return GmVec();
  dVector3 anchor;
  dJointGetBallAnchor(record->joint, anchor);
  return GmVec(float(anchor[0]), float(anchor[1]), float(anchor[2]));
}

// The axis comes in world coordinates and is stretched to ten units, so normalise it before using
// it as a direction. An index outside 0 to 2 gives the zero vector.
GmVec ODEPhysicsSim::getJointAxis(AvPhysicsJoint* joint, int axis) {
  JointRecord* record = findJointRecord(joint);
  if (!record || !isBallJoint(joint) || !record->motor || axis < 0 || axis > 2) return GmVec();
  dVector3 result;
  dJointGetAMotorAxis(record->motor, axis, result);
  return GmVec(float(result[0]), float(result[1]), float(result[2])) * 10.0f;
}

// Reading the first axis is enough, as updatePhysicsJoint gives the three axes the same value.
double ODEPhysicsSim::getJointStopCFM(AvPhysicsJoint* joint) const {
  JointRecord* record = findJointRecord(joint);
  return record && record->motor ? dJointGetAMotorParam(record->motor, dParamStopCFM1) : 0.0;
}

double ODEPhysicsSim::getJointStopERP(AvPhysicsJoint* joint) const {
  JointRecord* record = findJointRecord(joint);
  return record && record->motor ? dJointGetAMotorParam(record->motor, dParamStopERP1) : 0.0;
}

// Counts contact points, not pairs: one pair can add up to four.
int ODEPhysicsSim::getContactCount() const { return _world ? _world->contactCount : 0; }

// Read from the record, so a kinematic body reports its shaped mass too.
double ODEPhysicsSim::getBodyMass(AvPhysicsObj* object) const {
  ObjectRecord* record = findRecord(object);
  return record ? record->mass.mass : 0.0;
}

GmVec ODEPhysicsSim::getBoxSides(AvPhysicsObj* object) const {
  ObjectRecord* record = findRecord(object);
  // The class is checked first because the ODE box getter accepts nothing but a box.
  if (!record || !record->geometry || dGeomGetClass(record->geometry) != dBoxClass) return GmVec();
  dVector3 sides;
  dGeomBoxGetLengths(record->geometry, sides);
  return GmVec(float(sides[0]), float(sides[1]), float(sides[2]));
}

// ODE's length leaves out the round caps: radius 1 and length 4 make a capsule 6 long overall.
double ODEPhysicsSim::getCapsuleLength(AvPhysicsObj* object) const {
  ObjectRecord* record = findRecord(object);
  if (!record || !record->geometry || dGeomGetClass(record->geometry) != dCapsuleClass) return 0.0;
  dReal radius = 0.0, length = 0.0;
  dGeomCapsuleGetParams(record->geometry, &radius, &length);
  return length;
}
