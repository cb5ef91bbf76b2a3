#include "world/me_ct_physics_controller.h"

#include <cstdio>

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
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_joint_quat.h"
#include "world/av_collision_manager.h"
#include "world/av_physics_character.h"
#include "world/av_physics_sim.h"

namespace {

void setJointPose(AvSkeleton& skeleton, const std::string& name, const GmQuat& rotation,
                  const GmVec& position) {
  auto* joint = dynamic_cast<AvJoint*>(skeleton.search_joint(name));
  if (!joint) return;
  for (int axis = 0; axis < 3; ++axis) joint->pos()->value(axis, position[axis]);
  if (joint->quat()) joint->quat()->value(rotation);
}

}  // namespace

MeCtPhysicsController::MeCtPhysicsController(AvmCharacter* character)
    : _character(character), _reference(std::make_unique<AvSkeleton>()) {
  set_type_name(MeTypeNames::PhysicsController());
  if (character && character->getSkeleton()) _reference->copy(character->getSkeleton());
}

MeCtPhysicsController::~MeCtPhysicsController() = default;

bool MeCtPhysicsController::controller_evaluate(double time, MeFrameData& frame) {
  if (_previousTime == 0.0) {
    _step = 0.016;
  } else {
    _step = time - _previousTime;
  }
  _previousTime = time;
  const float invStep = float(_step) > 1e-6f ? 1.0f / float(_step) : 62.5f;

  if (!context() || !_character) return true;
  AvPhysicsSim* sim = AvPhysicsSim::getPhysicsEngine();
  AvPhysicsCharacter* physics = sim ? sim->getPhysicsCharacter(_character->getName()) : nullptr;
  if (!physics) return true;
  const bool enabled = sim->isEnable() && physics->getBoolAttribute("enable");

  std::vector<CollisionRecord>& records = physics->getCollisionRecords();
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

  GmQuat rotation;
  GmVec position;
  getJointChannelValues("world_offset", frame, rotation, position);
  setJointPose(*_reference, "world_offset", rotation, position);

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
    setJointPose(*_reference, j->getName(), animated, animatedPosition);
    if (kinematicRoot && (j->getName() == "base" || j->getName() == "JtPelvis")) continue;
    GmMat unPre;
    j->getPrerotation().inverse().get_mat(unPre);
    const GmQuat simulated(relative * unPre);
    joint->setRefQuat(animated);
    if (enabled) {
      setJointChannelQuat(j->getName(), frame, simulated);
      if (!body->getParentObj())
        setJointChannelPos(j->getName(), frame, relative.get_translation() - j->getOffset());
      continue;
    }
    // From the pose before the last kinematic placement to the pose now: the other way round
    // the body would start against its motion.
    const AvTransform d = AvTransform::diff(body->getRefTransform(), body->getGlobalTransform());
    const GmVec linear = d.translation * invStep;
    const GmVec angular = (d.rotation.axisAngle() * body->getGlobalTransform().rotation) * invStep;
    body->setVec3Attribute("refLinearVelocity", linear.x, linear.y, linear.z);
    body->setVec3Attribute("refAngularVelocity", angular.x, angular.y, angular.z);
    body->setLinearVel(linear);
    body->setAngularVel(angular);
  }

  _reference->update_global_matrices();
  for (auto& entry : physics->getJointObjMap()) {
    AvJoint* j = entry.second->getAvJoint();
    auto* held = j ? dynamic_cast<AvJoint*>(_reference->search_joint(j->getName())) : nullptr;
    if (held) entry.second->setRefTransform(held->gmat());
  }
  return true;
}
