/*
 * Passes poses between the animation frame and a character's physics bodies. With physics enabled,
 * the simulated rotations are written into the frame; otherwise the bodies are given velocities
 * derived from the animated motion. Collision records are turned into start and end events around
 * an episode of about two seconds. A private reference skeleton, posed from the frame, supplies
 * the bodies' reference transforms. It is built on first use, so the constructor saves the joint
 * rotations that this later copy must reproduce.
 */
#include "world/me_ct_physics_controller.h"

#include <cstdio>
#include <cstring>

#include "controllers/me_controller_type_names.h"
#include "gm/av_transform.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"
#include "scene/av_event_manager.h"
#include "scene/av_scene.h"
#include "scene/avm_character.h"
#include "skeleton/av_joint.h"
#include "skeleton/av_motion_event.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_joint_swing_twist.h"
#include "world/av_collision_manager.h"
#include "world/av_physics_character.h"
#include "world/av_physics_sim.h"

namespace {

constexpr GmQuat kIdentity;

// A joint's own rotation, also on a part that is not active (as a copy sets it).
void setRawRotation(SkJointQuat& rotation, const GmQuat& raw) {
  // The part is switched on just for the write, and its former state is put back afterwards.
  const bool wasActive = rotation.active();
  rotation.active(true);
  rotation.value(raw);
  rotation.active(wasActive);
}

void setJointPose(AvSkeleton& skeleton, const std::string& name, const GmQuat& rotation,
                  const GmVec& position) {
  auto* joint = dynamic_cast<AvJoint*>(skeleton.search_joint(name));
  if (!joint) return;
  for (int axis = 0; axis < 3; ++axis) joint->pos()->value(axis, position[axis]);
  if (joint->quat()) joint->quat()->value(rotation);
}

}  // namespace

MeCtPhysicsController::MeCtPhysicsController(AvmCharacter* character) : _character(character) {
  set_type_name(MeTypeNames::PhysicsController());
  AvSkeleton* skeleton = character ? character->getSkeleton() : nullptr;
  if (!skeleton) return;
  if (!skeleton->root()) {
    // Nothing to copy later either; the copy says so now, as it always has.
    _reference = std::make_unique<AvSkeleton>();
    _reference->copy(skeleton);
    return;
  }
  _referenceHasJoints = true;
  // A copy computes its source's zero pose (a joint's zero matrix read does the same): it is
  // computed now, from the joints as they are now.
  skeleton->root()->gmatZero();
  for (SkJoint* joint : skeleton->joints()) {
    SkJointQuat* rotation = joint->quat();
    HeldRotation held;
    held.raw = rotation->rawValue();
    held.params = rotation->params_uptodate();
    // Joints at the identity are not recorded, since reference() gives the identity to whatever
    // has no entry. The comparison is bitwise, so a rotation holding a negative zero is recorded,
    // which costs an entry but loses nothing.
    if (!held.params && std::memcmp(&held.raw, &kIdentity, sizeof kIdentity) == 0) continue;
    held.joint = joint->name();
    if (held.params) {
      if (SkJointEuler* euler = joint->euler()) {
        for (int axis = 0; axis < 3; ++axis) held.values[axis] = euler->SkVecLimits::value(axis);
      } else if (SkJointSwingTwist* st = joint->st()) {
        held.values[0] = st->swingx();
        held.values[1] = st->swingy();
        held.values[2] = st->twist();
      }
    }
    _heldRotations.push_back(std::move(held));
  }
}

MeCtPhysicsController::~MeCtPhysicsController() = default;

// Builds the skeleton on the first call and returns the same one afterwards. The copy takes the
// character's rotations as they are now, so they are first reset to the identity and then overlaid
// with the held ones. Without a usable source it stays an empty skeleton, in which joint lookups
// by name find nothing to pose.
AvSkeleton& MeCtPhysicsController::reference() {
  if (_reference) return *_reference;
  _reference = std::make_unique<AvSkeleton>();
  AvSkeleton* skeleton = _referenceHasJoints && _character ? _character->getSkeleton() : nullptr;
  if (!skeleton || !skeleton->root()) return *_reference;
  _reference->copy(skeleton);
  // The joints' rotations as they were at construction: the identity unless held.
  for (SkJoint* joint : _reference->joints()) {
    SkJointQuat* rotation = joint->quat();
    if (!rotation->params_uptodate() &&
        std::memcmp(&rotation->rawValue(), &kIdentity, sizeof kIdentity) == 0)
      continue;
    setRawRotation(*rotation, kIdentity);
  }
  for (const HeldRotation& held : _heldRotations) {
    SkJoint* joint = _reference->search_joint(held.joint);
    if (!joint) continue;
    setRawRotation(*joint->quat(), held.raw);
    if (!held.params) continue;
    // In the order a copy sets them, so that limits clamp alike.
    if (SkJointEuler* euler = joint->euler()) {
      for (int axis = 0; axis < 3; ++axis) euler->value(axis, held.values[axis]);
    } else if (SkJointSwingTwist* st = joint->st()) {
      st->swing(held.values[0], held.values[1]);
      st->twist(held.values[2]);
    }
  }
  // The held rotations are needed for this one build, so their memory is given back.
  _heldRotations.clear();
  _heldRotations.shrink_to_fit();
  return *_reference;
}

bool MeCtPhysicsController::controller_evaluate(double time, MeFrameData& frame) {
  if (_previousTime == 0.0) {
    _step = 0.016;
  } else {
    _step = time - _previousTime;
  }
  // Stored before the early returns, so that the step stays one frame long when a physics
  // character appears later.
  _previousTime = time;
  // A zero or negative step, as when the same time is evaluated twice, falls back to 62.5, which
  // is 1 / 0.016.
  const float invStep = float(_step) > 1e-6f ? 1.0f / float(_step) : 62.5f;

  if (!context() || !_character) return true;
  AvPhysicsSim* sim = AvPhysicsSim::getPhysicsEngine();
  // Without any physics character the name (the character's line) need not be read.
  if (!sim || sim->getCharacterMap().empty()) return true;
  AvPhysicsCharacter* physics = sim->getPhysicsCharacter(_character->getName());
  if (!physics) return true;
  const bool enabled = sim->isEnable() && physics->getBoolAttribute("enable");

  std::vector<CollisionRecord>& records = physics->getCollisionRecords();
  // One episode at a time: the first record raises "start", and records arriving during the
  // episode are discarded. A hit at time 5 sets the end to 7, and the first evaluation after 7
  // raises "end".
  if (!_inCollision) {
    if (!records.empty()) {
      const CollisionRecord& r = records.front();
      auto* collider = dynamic_cast<AvmJointObj*>(r.collider);
      const std::string collidee = r.collidee ? r.collidee->getName() : std::string();
      const std::string joint =
          collider && collider->getAvJoint() ? collider->getAvJoint()->getName() : std::string();
      char message[1024];
      gm_snprintf(message, sizeof message, "start %s %s %s %f %f %f %f", _character->getName().c_str(),
                  collidee.c_str(), joint.c_str(), r.collisionPoint.x, r.collisionPoint.y,
                  r.collisionPoint.z, r.momentum.norm());
      LOG("eventMsg = %s", message);
      records.clear();
      _inCollision = true;
      _endTime = float(time) + 2.0f;
      AvCollisionManager::raiseCollisionEvent(message, time);
    }
  } else if (time > _endTime) {
    // A record made in this frame stays and starts the next episode.
    _inCollision = false;
    _endTime = 0.0f;
    AvCollisionManager::raiseCollisionEvent("end " + _character->getName(), time);
  } else {
    records.clear();
  }

  AvSkeleton& held = reference();
  GmQuat rotation;
  GmVec position;
  getJointChannelValues("world_offset", frame, rotation, position);
  setJointPose(held, "world_offset", rotation, position);

  const bool kinematicRoot = physics->getBoolAttribute("kinematicRoot");
  for (auto& entry : physics->getJointObjMap()) {
    AvmJointObj* body = entry.second;
    AvPhysicsJoint* joint = body->getPhyJoint();
    AvJoint* j = body->getAvJoint();
    if (!joint || !j) continue;
    const GmMat relative = body->getRelativeOrientation();
    GmQuat animated;
    GmVec animatedPosition;
    getJointChannelValues(j->getName(), frame, animated, animatedPosition);
    setJointPose(held, j->getName(), animated, animatedPosition);
    // The root keeps its animated channels here, yet its pose is already in the reference
    // skeleton, because the joints below it need it for their global matrices.
    if (kinematicRoot && (j->getName() == "base" || j->getName() == "JtPelvis")) continue;
    GmMat unPre;
    j->getPrerotation().inverse().get_mat(unPre);
    // The body's orientation includes the joint's prerotation while the channel does not, so the
    // inverse is multiplied in before writing.
    const GmQuat simulated(relative * unPre);
    joint->setRefQuat(animated);
    if (enabled) {
      setJointChannelQuat(j->getName(), frame, simulated);
      // A body with a parent gets its place from the joint chain, so a position is written just
      // for the topmost ones. The joint's fixed offset is subtracted because the channel holds the
      // displacement from it.
      if (!body->getParentObj())
        setJointChannelPos(j->getName(), frame, relative.get_translation() - j->getOffset());
      continue;
    }
    // From the pose before the last kinematic placement to the pose now: the other way round
    // the body would start against its motion.
    const AvTransform d = AvTransform::diff(body->getRefTransform(), body->getGlobalTransform());
    // Displacement over one step becomes a speed: 0.5 units in a step of 0.016 give 0.5 * 62.5 =
    // 31.25 units a second.
    const GmVec linear = d.translation * invStep;
    const GmVec angular = (d.rotation.axisAngle() * body->getGlobalTransform().rotation) * invStep;
    body->setVec3Attribute("refLinearVelocity", linear.x, linear.y, linear.z);
    body->setVec3Attribute("refAngularVelocity", angular.x, angular.y, angular.z);
    body->setLinearVel(linear);
    body->setAngularVel(angular);
  }

  // This second pass must follow the whole loop. The loop still reads the previous reference
  // transforms for its velocities, and the global matrices are right once every joint has its new
  // pose.
  held.update_global_matrices();
  for (auto& entry : physics->getJointObjMap()) {
    AvJoint* j = entry.second->getAvJoint();
    auto* copy = j ? dynamic_cast<AvJoint*>(held.search_joint(j->getName())) : nullptr;
    if (copy) entry.second->setRefTransform(copy->gmat());
  }
  return true;
}
