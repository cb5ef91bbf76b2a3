/*
 * Turns attribute changes into placement and service calls, and placement back into attributes.
 * The world offset kept by AvmPawn is the source of the placement: getters read it, setters write
 * it. After an update, afterUpdate advances smoothed moves through those setters and copies the
 * offset into the transform attributes silently; notify runs the other way, from a changed
 * attribute to the offset, the visual or a service the scene supplies. The attributes are made
 * from queued steps at the first look, so mirroring has to work before and after that.
 */
#include "scene/av_pawn.h"

#include <algorithm>

#include "gm/action_attribute.h"
#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/kcom_log.h"
#include "gm/qarn_math.h"
#include "gm/string_attribute.h"
#include "gm/vec3_attribute.h"
#include "scene/av_pawn_collision.h"
#include "scene/av_pawn_mesh_loader.h"
#include "scene/av_pawn_physics.h"
#include "scene/av_pawn_visual.h"
#include "scene/av_scene.h"
#include "skeleton/av_skeleton.h"

namespace {

// Used by index: 0 to 2 are the position's components, 3 to 5 the rotations, which
// mirrorWorldOffset and notify map from and to heading, pitch, roll.
const char* const kTransformAttributes[6] = {"posX", "posY", "posZ", "rotX", "rotY", "rotZ"};

// euler_t takes the pitch first, so heading and pitch change places here; quatHpr swaps them back,
// and the two have to stay in step.
qarn::quat_t hprQuat(const GmVec& hpr) { return qarn::quat_t(qarn::euler_t(hpr.y, hpr.x, hpr.z)); }

GmVec quatHpr(qarn::quat_t q) {
  q.normalize();
  const qarn::euler_t e = q.euler();
  return GmVec(float(e.y), float(e.x), float(e.z));
}

// Where an active smoothed move stands at the time: false when nothing is to be set, else the
// fraction u of the way. A move whose end has passed (a zero duration included) lands on its
// target and stops; one whose start lies ahead (the clock was set back) stops where it is.
// The times are kept in single precision, so the time is compared as one: a move started in
// this frame is then at its start, not ahead of the clock.
bool smoothingStep(bool& active, float start, float end, double time, double& u) {
  if (!active) return false;
  const float now = float(time);
  if (now < start) {
    active = false;
    return false;
  }
  if (now >= end || end == start) {
    active = false;
    u = 1.0;
    return true;
  }
  // The end == start test above keeps this divisor from being zero. A move from 2 s to 4 s gives u
  // = 0.5 at 3 s.
  u = double(now - start) / double(end - start);
  return true;
}

void loadMesh(const std::string& pawnName, const std::string& file) {
  AvPawnMeshLoader* loader = AvScene::getScene()->getPawnMeshLoader();
  if (!loader) {
    LOG("ERROR: No mesh loader; mesh '%s' not loaded for %s.", file.c_str(), pawnName.c_str());
    return;
  }
  loader->loadMesh(pawnName, file);
}

}  // namespace

AvPawn::AvPawn() : AvmPawn() { deferOwnAttributes(); }

AvPawn::AvPawn(const char* name) : AvmPawn(name) { deferOwnAttributes(); }

void AvPawn::deferOwnAttributes() {
  // The list has to exist before makeAttributesWith is called: a null list means the first look is
  // over, and the step would run at once, inside the constructor.
  _attributeSteps = std::make_unique<std::vector<AttributeStep>>();
  deferAttributes(&AvPawn::runAttributeSteps);
  makeAttributesWith(ownAttributeNames(), [this] {
    defineAttributes();
    // defineAttributes creates these with 0.0, so the placement last mirrored is put in here,
    // without a notify that would write it back into the offset.
    for (int i = 0; i < 6; ++i)
      if (auto* attribute = dynamic_cast<DoubleAttribute*>(getAttribute(kTransformAttributes[i])))
        attribute->setValueFast(_mirroredTransform[i]);
  });
}

const std::vector<std::string>& AvPawn::ownAttributeNames() {
  // Has to name everything defineAttributes creates: for a name left out,
  // deferredAttributesMayInclude would answer false while the steps wait.
  static const std::vector<std::string> names = {
      "visible", "posX", "posY", "posZ", "rotX", "rotY", "rotZ", "mesh", "meshScale",
      "createPhysics", "enablePhysics", "collisionShape", "collisionShapeScale"};
  return names;
}

void AvPawn::makeAttributesWith(const std::vector<std::string>& names,
                                std::function<void()> step) {
  if (_attributeSteps) _attributeSteps->emplace_back(&names, std::move(step));
  else step();
}

std::vector<std::string> AvPawn::waitingAttributeNames() const {
  std::vector<std::string> result;
  if (_attributeSteps)
    for (const AttributeStep& step : *_attributeSteps)
      result.insert(result.end(), step.first->begin(), step.first->end());
  return result;
}

bool AvPawn::deferredAttributesMayInclude(const std::string& name) const {
  if (!_attributeSteps) return true;
  for (const AttributeStep& step : *_attributeSteps)
    if (std::find(step.first->begin(), step.first->end(), name) != step.first->end()) return true;
  return false;
}

void AvPawn::runAttributeSteps(AvObject& object) {
  auto& pawn = static_cast<AvPawn&>(object);
  // Taken first: from here on a step asked for runs at once, after those taken.
  const std::unique_ptr<std::vector<AttributeStep>> steps = std::move(pawn._attributeSteps);
  if (steps)
    for (const AttributeStep& step : *steps) step.second();
}

AvPawn::~AvPawn() = default;

void AvPawn::defineAttributes() {
  createBoolAttribute("visible", true, true, "Basic", 5, false, false, false, "");
  const char* descriptions[6] = {"X position", "Y position", "Z position",
                                 "X rotation", "Y rotation", "Z rotation"};
  for (int i = 0; i < 6; ++i)
    createDoubleAttribute(kTransformAttributes[i], 0.0, true, "transform", 10 * (i + 1), false,
                          false, false, descriptions[i]);
  createStringAttribute("mesh", "", true, "Basic", 400, false, false, false, "Geometry/mesh");
  createDoubleAttribute("meshScale", 1.0, true, "Basic", 410, false, false, false,
                        "Scale of geometry/mesh");
  createActionAttribute("createPhysics", true, "Physics", 300, false, false, false,
                        "Initializes the pawn as a physics object.");
  createBoolAttribute("enablePhysics", false, true, "Physics", 310, false, false, false,
                      "Enables or disables physics for this pawn.");
  StringAttribute* shape =
      createStringAttribute("collisionShape", "null", true, "Physics", 350, false, false, false,
                            "Initializes the pawn as a physics object.");
  shape->setValidValues({"null", "sphere", "box", "capsule"});
  createVec3Attribute("collisionShapeScale", 1.0f, 1.0f, 1.0f, true, "Physics", 360, false, false,
                      false, "Scaling of physics-based shape.");
}

void AvPawn::setName(const std::string& name) {
  if (name == getName()) return;
  AvScene* scene = AvScene::getScene();
  AvPawn* holder = scene->getPawn(name);
  if (holder && holder != this) {
    LOG("ERROR: Pawn '%s' cannot be renamed to '%s': that name is taken.", getName().c_str(),
        name.c_str());
    return;
  }
  // The geometry is renamed while getName() still gives the old name; the scene's names are
  // refreshed last, when the pawn already has the new one.
  renameGeometry(name);
  AvmPawn::setName(name);
  scene->updatePawnNames();
  scene->updateCharacterNames();
}

void AvPawn::addMesh(std::string file) { loadMesh(getName(), file); }

AvSkeleton* AvPawn::getSkeleton() {
  SkSkeleton* current = skeleton();
  return current ? current->asAvSkeleton() : nullptr;
}

void AvPawn::setSkeleton(AvSkeleton* newSkeleton) {
  // The placement is read before the swap and written back after setup(), so it overrides whatever
  // offset the new skeleton starts with. Without an earlier AvSkeleton nothing is restored.
  const bool hadSkeleton = getSkeleton() != nullptr;
  GmVec position, hpr;
  if (hadSkeleton) {
    position = getPosition();
    hpr = getHPR();
  }
  AvmPawn::setSkeleton(newSkeleton);
  setup();
  if (hadSkeleton) {
    setPosition(position);
    setHPR(hpr);
  }
}

GmVec AvPawn::getPosition() {
  // The cache holds x, y, z, then heading, pitch, roll. setPosition and setHPR pass the three
  // values they do not change straight back.
  const float* c = world_offset_cache();
  return GmVec(c[0], c[1], c[2]);
}

GmVec AvPawn::getHPR() {
  const float* c = world_offset_cache();
  return GmVec(c[3], c[4], c[5]);
}

GmQuat AvPawn::getOrientation() {
  const qarn::quat_t q = hprQuat(getHPR());
  return GmQuat(float(q.w), float(q.x), float(q.y), float(q.z));
}

void AvPawn::setPosition(const GmVec& position) {
  const float* c = world_offset_cache();
  set_world_offset(position.x, position.y, position.z, c[3], c[4], c[5]);
}

void AvPawn::setHPR(const GmVec& hpr) {
  const float* c = world_offset_cache();
  set_world_offset(c[0], c[1], c[2], hpr.x, hpr.y, hpr.z);
}

// The rotation is stored as angles, so getOrientation returns an equivalent unit quaternion, not
// necessarily the one given: its length is lost and its sign may differ.
void AvPawn::setOrientation(const GmQuat& orientation) {
  world_offset_cache();
  setHPR(quatHpr(qarn::quat_t(double(orientation.w), double(orientation.x), double(orientation.y),
                              double(orientation.z))));
}

// Starts from where the pawn is now, so a call during a move redirects it from the point reached.
// At 5 s with a duration of 2 the move spans 5 to 7. Until it ends, afterUpdate overwrites any
// position set by other means.
void AvPawn::setPositionSmooth(const GmVec& target, float duration) {
  _positionStart = getPosition();
  _positionTarget = target;
  _positionStartTime = float(AvScene::getScene()->getSimulationTime());
  _positionEndTime = _positionStartTime + duration;
  _positionSmoothing = true;
}

// Has its own times and flag, so a turn and a move may overlap with different durations.
void AvPawn::setHPRSmooth(const GmVec& targetHpr, float duration) {
  _hprStart = getHPR();
  _hprTarget = targetHpr;
  _hprStartTime = float(AvScene::getScene()->getSimulationTime());
  _hprEndTime = _hprStartTime + duration;
  _hprSmoothing = true;
}

void AvPawn::afterUpdate(double time) {
  double u = 0.0;
  // Linear blend: from x = 0 to x = 10, u = 0.25 sets 2.5.
  if (smoothingStep(_positionSmoothing, _positionStartTime, _positionEndTime, time, u))
    setPosition(_positionTarget * float(u) + _positionStart * float(1.0 - u));
  // The end sets the target angles as given, because a trip through a quaternion may return an
  // equivalent set, such as -90 for 270.
  if (smoothingStep(_hprSmoothing, _hprStartTime, _hprEndTime, time, u))
    setHPR(u >= 1.0 ? _hprTarget
                    : quatHpr(qarn::slerp(hprQuat(_hprStart), hprQuat(_hprTarget), u)));
  mirrorWorldOffset();
}

void AvPawn::mirrorWorldOffset() {
  const float* c = world_offset_cache();
  // rotX holds the pitch, rotY the heading.
  const float values[6] = {c[0], c[1], c[2], c[4], c[3], c[5]};
  // Looking up an attribute here would end the deferral on the first frame, so the values are only
  // remembered for the step that makes the attributes.
  if (attributesDeferred()) {
    for (int i = 0; i < 6; ++i) _mirroredTransform[i] = values[i];
    return;
  }
  // Found again by name whenever the attributes changed: a script may replace one (a saved
  // scene re-creates them all).
  if (_transformGeneration != attributeGeneration()) {
    // An attribute that is missing or of another type becomes null and is skipped below.
    for (int i = 0; i < 6; ++i)
      _transformAttributes[i] = dynamic_cast<DoubleAttribute*>(getAttribute(kTransformAttributes[i]));
    _transformGeneration = attributeGeneration();
  }
  for (int i = 0; i < 6; ++i)
    if (DoubleAttribute* attribute = _transformAttributes[i]) attribute->setValueFast(values[i]);
}

AvPhysicsObj* AvPawn::getPhysicsObject() {
  AvPawnPhysics* physics = AvScene::getScene()->getPawnPhysics();
  return physics ? physics->getPhysicsObject(getName()) : nullptr;
}

// Double attributes are told apart by type first and all return inside that branch; the rest are
// matched by name. A service or visual that is absent leaves the change in the attribute alone.
void AvPawn::notify(AvSubject* subject) {
  auto* attribute = dynamic_cast<AvAttribute*>(subject);
  if (!attribute) return;
  const std::string& name = attribute->getName();
  AvScene* scene = AvScene::getScene();

  if (auto* value = dynamic_cast<DoubleAttribute*>(attribute)) {
    for (int i = 0; i < 6; ++i) {
      if (name != kTransformAttributes[i]) continue;
      const float v = float(value->getValue());
      if (i < 3) {
        // One component is changed in the current placement, so the other five values survive.
        GmVec position = getPosition();
        position[i] = v;
        setPosition(position);
      } else {
        // rotX, rotY, rotZ: pitch, heading, roll; the HPR vector is heading, pitch, roll.
        GmVec hpr = getHPR();
        // rotY = 90 arrives with i = 4 and sets hpr[0], the heading; rotX goes to hpr[1] and rotZ
        // to hpr[2].
        hpr[i == 3 ? 1 : (i == 4 ? 0 : 2)] = v;
        setHPR(hpr);
      }
      return;
    }
    if (name == "meshScale") {
      if (AvPawnVisual* visual = getVisual()) visual->setMeshScale(value->getValue());
    }
    return;
  }

  if (name == "collisionShape") {
    const std::string& shape = getStringAttribute("collisionShape");
    LOG("collisionShape = %s", shape.c_str());
    AvPawnCollision* collision = scene->getPawnCollision();
    if (!collision) return;
    AvGeomObject* current = collision->getGeometry(getGeomObjectName());
    // Setting the shape it already has keeps the existing geometry and its attachment.
    if (current && collision->getGeometryType(current) == shape) return;
    const GmVec zero(0.0f, 0.0f, 0.0f);
    AvGeomObject* geometry = collision->createGeometry(
        getGeomObjectName(), shape, getVec3Attribute("collisionShapeScale"), zero, zero);
    // A null result means the type could not be made; the earlier geometry then stays registered.
    if (geometry) collision->attachGeometry(geometry, this);
    return;
  }
  if (name == "collisionShapeScale") {
    AvPawnCollision* collision = scene->getPawnCollision();
    // With no geometry yet the scale waits in the attribute, and the collisionShape branch reads
    // it when it creates one.
    AvGeomObject* geometry = collision ? collision->getGeometry(getGeomObjectName()) : nullptr;
    if (geometry) collision->setGeometrySize(geometry, getVec3Attribute("collisionShapeScale"));
    return;
  }
  if (name == "enablePhysics") {
    AvPawnPhysics* physics = scene->getPawnPhysics();
    AvPhysicsObj* object = physics ? physics->getPhysicsObject(getName()) : nullptr;
    if (object) physics->enablePhysicsSim(object, getBoolAttribute("enablePhysics"));
    return;
  }
  if (name == "createPhysics") {
    // Shape and scale are read at the moment the action fires, so they have to be set before it.
    if (AvPawnPhysics* physics = scene->getPawnPhysics())
      physics->createPhysicsPawn(getName(), getStringAttribute("collisionShape"),
                                 getVec3Attribute("collisionShapeScale"));
    return;
  }
  if (name == "mesh") {
    loadMesh(getName(), getStringAttribute("mesh"));
    return;
  }
  if (name == "visible") {
    if (AvPawnVisual* visual = getVisual()) visual->setVisible(getBoolAttribute("visible"));
  }
}
