/*
 * Owns collision shapes by name, gives characters and pawns theirs on start, and turns overlaps
 * into events and pushes after each frame. The names link two stores: _objects owns the shapes and
 * _space refers to them by name, so a shape has to leave the space before it is freed. start
 * creates the space, and until then afterUpdate does nothing. afterUpdate first measures character
 * velocities, then takes candidate pairs from the space, tests them, raises events and, on
 * request, lets resolve move one character of the pair.
 */
#include "world/av_collision_manager.h"

#include <ode/ode.h>

#include <algorithm>
#include <cctype>

#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/gm_box.h"
#include "gm/kcom_log.h"
#include "gm/string_attribute.h"
#include "scene/av_character.h"
#include "scene/av_event_manager.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_joint.h"
#include "skeleton/av_motion_event.h"
#include "skeleton/av_skeleton.h"
#include "world/av_geom_object.h"
#include "world/ode_collision_space.h"
#include "world/ode_geometry.h"

namespace {

// Joints of the face and the fingers get no capsules, and none leads to them.
bool isExcludedJoint(const std::string& name) {
  // Matched anywhere in the lower-cased name, so "LeftHandRing1" is excluded through "ring". A new
  // part must not occur inside the name of a body joint that needs a capsule.
  static const char* const kParts[] = {"world_offset", "face", "brow", "eye", "nose", "lid",
                                       "jaw", "tongue", "lip", "cheek", "finger", "thumb",
                                       "index", "middle", "pinky", "ring"};
  std::string lower = name;
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char can hold.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  for (const char* part : kParts)
    if (lower.find(part) != std::string::npos) return true;
  return false;
}

// A pair's "collision" event whose text stays in the manager's buffer, so that raising one
// copies nothing. Handlers read it through getParameters, as any event's.
class PairEvent : public AvMotionEvent {
 public:
  explicit PairEvent(const std::string& text) : _text(text) { setType("collision"); }
  std::string getParameters() const override { return _text; }

 private:
  // A reference, so the string must outlive the event and stay unchanged while the event is
  // handled.
  const std::string& _text;
};

}  // namespace

// Does nothing when there is no scene or the scene has no event manager.
void AvCollisionManager::raiseCollisionEvent(const std::string& parameters, double time) {
  AvScene* scene = AvScene::peekScene();
  AvEventManager* events = scene ? scene->getEventManager() : nullptr;
  if (!events) return;
  AvMotionEvent event;
  event.setType("collision");
  event.setParameters(parameters);
  events->handleEvent(&event, time);
}

// The attributes take effect at different times: singleChrCapsuleMode and jointBVLenRadRatio are
// read by start, so a change waits for the next start, while afterUpdate reads
// collisionResolutionType and maxNumIterations on each call.
AvCollisionManager::AvCollisionManager() {
  setName("collision");
  createIntAttribute("maxNumIterations", 5, true, "Basic", 60, false, false, false,
                     "Max number collision response iterations.");
  StringAttribute* resolution =
      createStringAttribute("collisionResolutionType", "none", true, "Physics", 350, false, false,
                            false, "Set the collision resolution method");
  if (resolution) resolution->setValidValues({"none", "default"});
  createBoolAttribute("singleChrCapsuleMode", false, true, "basic", 5, false, false, false,
                      "Create single collision capsule for each character.");
  createDoubleAttribute("jointBVLenRadRatio", 4.0, true, "Basic", 60, false, false, false,
                        "Joint BV capsule length-radius ratio.");
}

AvCollisionManager::~AvCollisionManager() {
  // The space forgets the shapes before they are freed.
  _space.reset();
  _objects.clear();
}

// One object fills both roles, the scene's collision manager and its pawn collision interface, so
// that pawn shapes and character capsules share one registry.
void AvCollisionManager::installInScene(AvScene& scene) {
  auto* manager = new AvCollisionManager;
  scene.setCollisionManager(manager, manager);
  scene.setPawnCollision(manager);
}

void AvCollisionManager::uninstallFromScene(AvScene& scene) {
  AvCollisionManager* manager = scene.getCollisionManager();
  // Another pawn collision object set in the meantime is left in place; this manager's own pointer
  // is cleared before the delete so that the scene does not keep it dangling.
  if (scene.getPawnCollision() == manager) scene.setPawnCollision(nullptr);
  delete manager;
}

void AvCollisionManager::notify(AvSubject* subject) { AvService::notify(subject); }

void AvCollisionManager::setEnable(bool enable) {
  AvService::setEnable(enable);
  if (enable)
    start();
  else
    stop();
  if (auto* attribute = dynamic_cast<BoolAttribute*>(getAttribute("enable")))
    attribute->setValueFast(enable);
}

// The new shape is made before the old one of that name goes, so a failed creation leaves the old
// one registered. Replacing also takes the name out of the space and does not put it back: the
// caller follows with addObjectToCollisionSpace. The returned pointer stays owned by the registry
// and dies when the name is replaced or removed.
AvGeomObject* AvCollisionManager::createCollisionObject(const std::string& name,
                                                        const std::string& type, const GmVec& size,
                                                        const GmVec& from, const GmVec& to) {
  AvGeomObject* shape = createGeomObject(type, size, from, to);
  if (!shape) return nullptr;
  removeCollisionObject(name);
  _objects[name].reset(shape);
  return shape;
}

AvGeomObject* AvCollisionManager::getCollisionObject(const std::string& name) const {
  auto it = _objects.find(name);
  return it == _objects.end() ? nullptr : it->second.get();
}

bool AvCollisionManager::removeCollisionObject(const std::string& name) {
  auto it = _objects.find(name);
  if (it == _objects.end()) return false;
  if (_space) _space->removeObject(name);
  _objects.erase(it);
  return true;
}

// Fails for an unregistered name, and also before start has created the space.
bool AvCollisionManager::addObjectToCollisionSpace(const std::string& name) {
  if (!_objects.count(name) || !_space) return false;
  _space->addObject(name);
  return true;
}

// Leaves the shape registered, so it can be added again. True means that the name is registered,
// not that it was in the space.
bool AvCollisionManager::removeObjectFromCollisionSpace(const std::string& name) {
  if (!_objects.count(name)) return false;
  if (_space) _space->removeObject(name);
  return true;
}

AvGeomObject* AvCollisionManager::createGeometry(const std::string& name, const std::string& type,
                                                 const GmVec& size, const GmVec& from,
                                                 const GmVec& to) {
  return createCollisionObject(name, type, size, from, to);
}

// Refuses an unknown name and a target name already in use, which covers renaming a shape to its
// own name. The shape object itself is moved, not rebuilt, so pointers to it stay valid.
bool AvCollisionManager::renameGeometry(const std::string& from, const std::string& to) {
  auto it = _objects.find(from);
  if (it == _objects.end() || _objects.count(to)) return false;
  // Noted before the removal, so that a shape kept out of the space does not enter it by being
  // renamed.
  const bool inSpace = _space && _space->getMembers().count(from);
  if (_space) _space->removeObject(from);
  std::unique_ptr<AvGeomObject> shape = std::move(it->second);
  _objects.erase(it);
  _objects[to] = std::move(shape);
  if (inSpace) _space->addObject(to);
  return true;
}

std::string AvCollisionManager::getGeometryType(AvGeomObject* geometry) {
  return geometry ? geometry->geomType() : std::string();
}

void AvCollisionManager::setGeometrySize(AvGeomObject* geometry, const GmVec& size) {
  if (geometry) geometry->setGeomSize(size);
}

void AvCollisionManager::attachGeometry(AvGeomObject* geometry, AvTransformObjInterface* owner) {
  if (geometry) geometry->attachToObj(owner);
}

// Without a geometry the answer is false, and position and rotation are left as they were.
bool AvCollisionManager::computeContactPose(AvGeomObject* geometry, const GmQuat& hand,
                                            GmVec& position, GmQuat& rotation, float offset) {
  return geometry && geometry->computeContactPose(hand, position, rotation, offset);
}

bool AvCollisionManager::segmentHits(AvGeomObject* geometry, const GmVec& from, const GmVec& to,
                                     float tolerance) {
  return geometry && geometry->intersectsSegment(from, to, tolerance);
}

void AvCollisionManager::start() {
  _singleCapsule = getBoolAttribute("singleChrCapsuleMode");
  // Clamped to [0.001, 1000] because buildCharacterCapsules divides by it.
  _lengthRadiusRatio = std::min(1000.0f, std::max(0.001f, float(getDoubleAttribute("jointBVLenRadRatio"))));
  AvScene* scene = AvScene::peekScene();
  if (!scene) return;
  _characterRadius = 0.0f;
  if (AvService* steering = scene->getSlotService(AvSceneSlot::SteerManager)) {
    if (steering->getAttribute("initialConditions.radius"))
      _characterRadius = float(steering->getDoubleAttribute("initialConditions.radius"));
  }
  // Converts the radius by the scene's scale: 0.3 at a scale of 0.01 becomes 30. A scale of 0
  // leaves it unconverted.
  if (scene->getScale() != 0.0f) _characterRadius *= 1.0f / scene->getScale();
  _positions.clear();
  _velocities.clear();
  if (!_space) _space = std::make_unique<ODECollisionSpace>();
  for (const std::string& name : scene->getCharacterNames()) buildCharacterCapsules(name);
  for (const std::string& name : scene->getPawnNames()) {
    AvPawn* pawn = scene->getPawn(name);
    // Characters have their capsules from the pass above, upright or along their bones.
    if (!pawn || dynamic_cast<AvCharacter*>(pawn)) continue;
    const std::string& geometryName = pawn->getGeomObjectName();
    AvGeomObject* old = getCollisionObject(geometryName);
    if (!old || old->geomType() == "null") continue;
    // Type and size are copied out first, since createCollisionObject frees the old shape when it
    // registers the new one under the same name.
    const std::string type = old->geomType();
    const GmVec size = old->getGeomSize();
    AvGeomObject* shape = createCollisionObject(geometryName, type, size, GmVec(), GmVec());
    if (!shape) continue;
    shape->attachToObj(pawn);
    addObjectToCollisionSpace(geometryName);
  }
}

// Makes one upright capsule under the character's geometry name, or one per bone under names
// derived from it. A shape already registered under the geometry name, unless of type "null", is
// kept and ends the build. Bone capsules do not trip that check, so a restart replaces them name
// by name.
void AvCollisionManager::buildCharacterCapsules(const std::string& name) {
  AvScene* scene = AvScene::getScene();
  AvCharacter* character = scene->getCharacter(name);
  if (!character) return;
  _positions.emplace(name, GmVec());
  _velocities.emplace(name, GmVec());
  const std::string& g = character->getGeomObjectName();
  AvGeomObject* existing = getCollisionObject(g);
  if (existing && existing->geomType() != "null") return;
  SkSkeleton* skeleton = character->getSkeleton();
  if (_singleCapsule) {
    float lowest = 1.0f;
    if (skeleton) lowest = skeleton->getBoundingBox().a.y;
    // The lowest point relative to the character's own origin, as the capsule is attached to the
    // character. With the lowest point at 0, the origin at 1.0 and a height of 1.8, the capsule
    // runs from -1.0 to 0.8.
    const float h = lowest - character->get_world_offset().get_translation().y;
    AvGeomObject* capsule =
        createCollisionObject(g, "capsule", GmVec(0.0f, _characterRadius, 0.0f), GmVec(0.0f, h, 0.0f),
                              GmVec(0.0f, h + character->getHeight(), 0.0f));
    if (!capsule) return;
    capsule->attachToObj(character);
    addObjectToCollisionSpace(g);
    return;
  }
  LOG("%s", name.c_str());
  if (!skeleton) return;
  skeleton->update_global_matrices();
  // Bones under 3 % of the character's height get no capsule: at a height of 1.8 the limit is
  // 0.054.
  const float shortest = 0.03f * character->getHeight();
  for (SkJoint* parent : skeleton->joints()) {
    auto* joint = dynamic_cast<AvJoint*>(parent);
    if (!joint || isExcludedJoint(joint->getName())) continue;
    for (int k = 0; k < joint->getNumChildren(); ++k) {
      AvJoint* child = joint->getChild(k);
      if (!child || isExcludedJoint(child->getName())) continue;
      const GmVec offset = child->getOffset();
      const float length = offset.norm();
      // With a ratio of 4, a bone of length 0.4 gets a radius of 0.1.
      const float radius = length / _lengthRadiusRatio;
      if (length < shortest) continue;
      // The first child's capsule is "<geometry>:<joint>", later ones add ":1", ":2" and so on, so
      // that a branching joint does not overwrite its own capsules. removeJointCapsules relies on
      // the "<geometry>:" prefix.
      std::string capsuleName = g + ":" + joint->getName();
      if (k > 0) capsuleName += ":" + std::to_string(k);
      // Runs from the joint's origin to the child's offset, in the joint's own frame, hence the
      // attachment to the parent joint.
      AvGeomObject* capsule =
          createCollisionObject(capsuleName, "capsule", GmVec(0.0f, radius, 0.0f), GmVec(), offset);
      if (!capsule) continue;
      LOG("AvColMan: col primitive added: %s, len: %f, radius: %f", capsuleName.c_str(),
          double(length), double(radius));
      capsule->attachToObj(joint);
      addObjectToCollisionSpace(capsuleName);
    }
  }
}

// Builds temporary ODE geometries for this one test, outside the manager's space. The result is
// empty when either shape has no ODE geometry or the two do not touch.
std::vector<ContactPoint> AvCollisionManager::collideGeomObjects(AvGeomObject* a, AvGeomObject* b) {
  std::vector<ContactPoint> result;
  dGeomID ga = createODEGeometry(a);
  dGeomID gb = createODEGeometry(b);
  if (ga && gb) {
    placeODEGeometry(a, ga);
    placeODEGeometry(b, gb);
    dContactGeom contact;
    if (dCollide(ga, gb, 1, &contact, sizeof(dContact)) > 0) {
      ContactPoint point;
      point.position = GmVec(float(contact.pos[0]), float(contact.pos[1]), float(contact.pos[2]));
      point.normal = GmVec(float(contact.normal[0]), float(contact.normal[1]), float(contact.normal[2]));
      point.depth = float(contact.depth);
      result.push_back(point);
    }
  }
  // Freed one by one, since one may exist where the other could not be made.
  if (ga) dGeomDestroy(ga);
  if (gb) dGeomDestroy(gb);
  return result;
}

// Reuses _eventText, so its capacity carries over from pair to pair. The event refers to that
// buffer, whose text lasts until the next pair event overwrites it.
void AvCollisionManager::raisePairEvent(const std::string& a, const std::string& b, double time) {
  AvScene* scene = AvScene::peekScene();
  AvEventManager* events = scene ? scene->getEventManager() : nullptr;
  if (!events) return;
  _eventText.assign(a);
  _eventText += '/';
  _eventText += b;
  PairEvent event(_eventText);
  events->handleEvent(&event, time);
}

// Moves the faster of the two characters, or the second at equal speeds, out of the other. Speeds
// are horizontal and come from the velocities afterUpdate measured at the start of the frame, so
// pushes in earlier passes do not change who gives way.
void AvCollisionManager::resolve(const std::string& a, const std::string& b,
                                 const ContactPoint& contact) {
  AvScene* scene = AvScene::getScene();
  AvCharacter* first = scene->getCharacter(a);
  AvCharacter* second = scene->getCharacter(b);
  if (!first || !second) return;
  const GmVec va = _velocities[a];
  const GmVec vb = _velocities[b];
  const float speedA = GmVec(va.x, 0.0f, va.z).norm();
  const float speedB = GmVec(vb.x, 0.0f, vb.z).norm();
  AvCharacter* mover = speedB < speedA ? first : second;
  // ODE's contact normal is the direction in which the first shape moves to separate, so it is
  // reversed when the second one moves.
  const GmVec direction = speedA > speedB ? contact.normal : contact.normal * -1.0f;
  // Only the horizontal part is used, so that characters keep their height. A normal of (0.6, 0.8,
  // 0) with depth 0.2 pushes by 0.12 along x, which can leave some overlap for the next pass.
  const GmVec push(direction.x * contact.depth, 0.0f, direction.z * contact.depth);
  mover->setPosition(mover->getPosition() + push);
}

void AvCollisionManager::afterUpdate(double time) {
  if (!_space) return;
  AvScene* scene = AvScene::getScene();
  double dt = scene->getSimulationManager() ? scene->getSimulationManager()->getTimeDt() : 0.0;
  // A missing simulation manager or a zero step would otherwise divide by zero below.
  if (dt == 0.0) dt = 0.016;
  for (const std::string& name : scene->getCharacterNames()) {
    AvCharacter* character = scene->getCharacter(name);
    if (!character) continue;
    const GmVec at = character->get_world_offset().get_translation();
    const GmVec p = _positions[name];
    // Moving from x = 1.0 to 1.08 in 0.016 gives 5. Heights are stored as 0, so vertical motion
    // does not count. The position is recorded before any push, so a push shows up in the next
    // frame's velocity.
    _velocities[name] = GmVec(float((at.x - p.x) / dt), float((0.0f - p.y) / dt), float((at.z - p.z) / dt));
    _positions[name] = GmVec(at.x, 0.0f, at.z);
  }
  // Named once: the names are too long for a string's inline storage.
  static const std::string kResolution = "collisionResolutionType", kIterations = "maxNumIterations";
  const std::string mode = getAttribute(kResolution) ? getStringAttribute(kResolution) : std::string();
  // Scripts set the limit; at least one pass runs.
  if (getAttribute(kIterations)) _iterationLimit = std::max(1, getIntAttribute(kIterations));
  for (int iteration = 0; iteration < _iterationLimit; ++iteration) {
    bool again = false;
    // Asked for again in each pass, because the pushes of the pass before may have changed which
    // shapes are near each other.
    const std::vector<AvCollisionSpace::NamePair>& pairs = _space->getPotentialCollisionPairs();
    for (const AvCollisionSpace::NamePair& pair : pairs) {
      AvGeomObject* ga = getCollisionObject(pair.first);
      AvGeomObject* gb = getCollisionObject(pair.second);
      if (!ga || !gb) continue;
      if (!_singleCapsule) {
        auto* ja = dynamic_cast<AvJoint*>(ga->getAttachedObj());
        auto* jb = dynamic_cast<AvJoint*>(gb->getAttachedObj());
        // Neighbouring bones meet at their shared joint and would otherwise report a collision all
        // the time. Shapes attached to something other than a joint are not filtered here.
        if (ja && jb && ja->skeleton() == jb->skeleton()) continue;
      }
      ContactPoint contact;
      if (!_space->collideMembers(pair.first, pair.second, contact)) continue;
      if (_singleCapsule) {
        // In this mode only pairs of characters count, and events carry the character names; a
        // pair with a pawn's shape raises nothing. In the per-bone mode events carry the shape
        // names, and nothing is pushed.
        auto* ca = dynamic_cast<AvCharacter*>(ga->getAttachedObj());
        auto* cb = dynamic_cast<AvCharacter*>(gb->getAttachedObj());
        // Only a push changes what the next pass finds: without one a pass would raise the
        // same events again.
        if (ca && cb) {
          raisePairEvent(ca->getName(), cb->getName(), time);
          if (mode == "default") {
            resolve(ca->getName(), cb->getName(), contact);
            again = true;
          }
        }
      } else {
        raisePairEvent(pair.first, pair.second, time);
      }
    }
    // A pushed pair is tested again until no push was needed or the limit is reached, so one frame
    // can raise several events for the same pair.
    if (!again) break;
  }
}

void AvCollisionManager::removeJointCapsules(const std::string& geometryName) {
  const std::string prefix = geometryName + ":";
  // The map is sorted, so the names with the prefix lie side by side, starting at lower_bound. The
  // colon in the prefix keeps "a_BV" from matching "a_BV2:spine".
  for (auto it = _objects.lower_bound(prefix); it != _objects.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
    if (_space) _space->removeObject(it->first);
    it = _objects.erase(it);
  }
}

// Takes the shape out of the space, so that it is no longer proposed in pairs, but leaves it in
// the registry.
void AvCollisionManager::onPawnDelete(AvPawn* pawn) {
  if (!pawn) return;
  if (_space && getCollisionObject(pawn->getGeomObjectName()))
    _space->removeObject(pawn->getGeomObjectName());
}

void AvCollisionManager::onCharacterDelete(AvCharacter* character) {
  if (!character) return;
  onPawnDelete(character);
  // The capsules of its joints would stay attached to a freed skeleton.
  removeJointCapsules(character->getGeomObjectName());
}
