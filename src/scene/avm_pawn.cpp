/*
 * Binds a skeleton to a controller tree and keeps one position and rotation, the world offset, in
 * step between callers, cache and joint. Construction makes an empty skeleton, a tree root and a
 * channel writer; init, or setSkeleton followed by setup, then supplies a real skeleton and its
 * root joint. From there set_world_offset fills the cache and the writer, and reads come from the
 * cache or, at another simulation time, from the joint. Collision, physics and steering are fed
 * from those reads. Scene services are optional, so their pointers are tested before use.
 */
#include "scene/avm_pawn.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "controllers/me_controller.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_channel_writer.h"
#include "controllers/me_frame_data.h"
#include "gm/gm_prefetch.h"
#include "gm/kcom_log.h"
#include "gm/qarn_math.h"
#include "scene/av_character_listener.h"
#include "scene/avm_character.h"
#include "scene/av_pawn_collision.h"
#include "scene/av_pawn_physics.h"
#include "scene/av_pawn_visual.h"
#include "scene/av_scene.h"
#include "scene/av_steering_obstacle.h"
#include "scene/av_steering_space.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

namespace {

const char* const kWorldOffset = "world_offset";

// Before any set_world_offset, so that the first read always goes to the joint.
constexpr double kNeverSet = -static_cast<double>(FLT_MAX);

// The four channels of every pawn's world_offset joint, shared by all pawns.
SkChannelArray& worldOffsetChannels() {
  // Built on the first call and empty until insertWorldOffsetJoint first fills it.
  static SkChannelArray channels;
  return channels;
}

// The Euler type takes x, y, z angles, so pitch goes first, heading second and roll third. Readers
// of the angles must undo the same order: y is heading, x is pitch, z is roll.
qarn::quat_t hprQuat(double h, double p, double r) { return qarn::quat_t(qarn::euler_t(p, h, r)); }

AvCharacterListener* sceneListener() {
  AvScene* scene = AvScene::peekScene();
  return scene ? scene->getCharacterListener() : nullptr;
}

// Without a scene the time stays 0.0, so an offset set then is served from the cache on each read
// until a scene reports another time.
double sceneTime() {
  AvScene* scene = AvScene::peekScene();
  return scene ? scene->getSimulationTime() : 0.0;
}

}  // namespace

AvObject* AvmPawn::asObject(AvmPawn* pawn) { return pawn; }

SkSkeleton* AvmPawn::skeletonOf(AvmPawn* pawn) { return pawn->skeleton(); }

const GmLifeline* AvmPawn::lifelineOf(AvmPawn* pawn) { return &pawn->lifeline(); }

bool AvmPawn::isCharacter(AvmPawn* pawn) { return dynamic_cast<AvmCharacter*>(pawn) != nullptr; }

AvmPawn::AvmPawn() : _woCacheTime(kNeverSet) {
  // The name has to be in place before initData, which derives the writer's name and the geometry
  // key from it.
  AvObject::setName(AvScene::getScene()->getValidName("object"));
  initData();
}

AvmPawn::AvmPawn(const char* name) : _woCacheTime(kNeverSet) {
  AvObject::setName(name ? name : "");
  initData();
}

void AvmPawn::initData() {
  // The pawn holds one reference each on the skeleton, the tree root and the writer; the
  // destructor gives them back. This first skeleton is not added to the tree root and gets no
  // world_offset joint here.
  _skeleton = new AvSkeleton;
  _skeleton->ref();
  _treeRoot = MeControllerTreeRoot::create();
  _treeRoot->setPawn(this);
  _worldOffsetWriter = new MeCtChannelWriter;
  _worldOffsetWriter->setName(getName() + "_worldOffsetWriter");
  _worldOffsetWriter->ref();
  _woCacheTime = kNeverSet;
  _treeRoot->ref();
  _treeRoot->addController(_worldOffsetWriter, MeControllerTreeRoot::kAppend);

  // The key is set even when there is no collision service, so later lookups and renames have a
  // name to work with. A pawn named "a" gets "a_BV".
  _geomName = getName() + "_BV";
  if (AvPawnCollision* collision = AvScene::getScene()->getPawnCollision()) {
    const GmVec zero(0.0f, 0.0f, 0.0f);
    if (AvGeomObject* geometry = collision->createGeometry(_geomName, "null", zero, zero, zero))
      collision->attachGeometry(geometry, this);
  }
  for (float& value : _woCache) value = 0.0f;
}

AvmPawn::~AvmPawn() {
  // The listener hears of the deletion first, while the pawn's name and members are still intact.
  if (AvCharacterListener* listener = sceneListener()) listener->OnCharacterDelete(getName());
  _streamEntry = nullptr;
  _worldOffsetWriter->unref();
  // The tree lets go of its skeletons, and the visual is destroyed, before the pawn drops its own
  // skeleton reference, so neither outlives what it points at.
  _treeRoot->removeAllSkeletons();
  _visual.reset();
  if (_skeleton) _skeleton->unref();
  _skeleton = nullptr;
  _treeRoot->unref();

  AvScene* scene = AvScene::peekScene();
  if (_steeringObstacle) {
    AvSteeringSpace* space = scene ? scene->getSteeringSpace() : nullptr;
    // A stopped steering engine is not called; the obstacle is then only freed.
    if (space && space->isRunning()) space->removeObstacle(_steeringObstacle.get());
    _steeringObstacle.reset();
  }
  if (AvPawnCollision* collision = scene ? scene->getPawnCollision() : nullptr)
    collision->removeGeometry(_geomName);
}

// Null is accepted: the old skeleton is released, the pawn is left without one and the result is
// 0.
int AvmPawn::init(SkSkeleton* skeleton) {
  // The new skeleton is held before the old one is released: they may be the same object.
  if (skeleton) skeleton->ref();
  if (_skeleton) {
    // Must run while _skeleton still points at the old skeleton, because it compares that pointer
    // with the one in the tree.
    releaseTreeSkeleton();
    _skeleton->unref();
  }
  _skeleton = skeleton;
  _worldOffsetFound = false;
  if (skeleton) {
    // The joint goes in before the tree root receives the skeleton. On failure the listener is not
    // told and no visual is made.
    if (init_skeleton_offset() < 0) return -1;
    _treeRoot->addSkeleton(skeleton->getName(), skeleton);
    if (AvCharacterListener* listener = sceneListener()) listener->OnCharacterChanged(getName());
    ensureVisual();
  }
  _worldOffsetWriter->setName(getName() + "'s world_offset writer");
  return 0;
}

void AvmPawn::ensureVisual() {
  // An existing visual is kept, so repeated calls create at most one until it is cleared.
  if (_visual || !_skeleton) return;
  AvScene* scene = AvScene::peekScene();
  AvScene::PawnVisualFactory factory = scene ? scene->getPawnVisualFactory() : nullptr;
  if (AvPawnVisual* visual = factory ? factory(*this) : nullptr) setVisual(std::unique_ptr<AvPawnVisual>(visual));
}

int AvmPawn::init_skeleton_offset() { return insertWorldOffsetJoint(false); }

void AvmPawn::releaseTreeSkeleton() {
  // The tree root knows the skeleton by the name it was added under, which a rename since then
  // does not change: removing it by its current name would leave it driven.
  if (_treeRoot->getSkeleton() == _skeleton) _treeRoot->removeAllSkeletons();
}

// Suits a skeleton installed by setSkeleton, which adds no joint. After an init that inserted the
// joint, the duplicate check makes this return -1 and the listener hears nothing.
int AvmPawn::setup() {
  const int result = insertWorldOffsetJoint(true);
  if (result < 0) return result;
  // The drawing shows the new world-offset joint too.
  if (_visual && _skeleton) _visual->setSkeleton(_skeleton);
  if (AvCharacterListener* listener = sceneListener())
    listener->OnCharacterUpdate(getName(), getClassType());
  return 0;
}

int AvmPawn::insertWorldOffsetJoint(bool rebuildChannels) {
  if (!_skeleton) {
    LOG("ERROR: AvmPawn::init_skeleton_offset: Pawn %s has no skeleton.", getName().c_str());
    return -1;
  }
  // Both checks come before any change, so a refused skeleton is left as it was.
  if (_skeleton->search_joint(kWorldOffset)) {
    LOG("ERROR: AvmPawn::init_skeleton_offset: Skeleton already contains joint "
        "\"world_offset\".");
    return -1;
  }
  SkJoint* joint = _skeleton->insert_new_root_joint(SkJoint::TypeQuat);
  joint->name(kWorldOffset);
  joint->alt_name(0, kWorldOffset);
  // The joint got its name only after insertion, so name lookups are reset to let later searches
  // find it.
  _skeleton->resetSearchJoint();
  // Limits come off all three position axes, so the pawn can be placed at any distance from the
  // origin.
  for (int axis = 0; axis < 3; ++axis) joint->pos()->limits(axis, false);
  joint->quat()->active(true);
  if (rebuildChannels) _skeleton->make_active_channels();

  SkChannelArray& channels = worldOffsetChannels();
  // The array is shared, so only the first pawn to get here fills it; adding again would give
  // later writers duplicate channels. Three positions and one quaternion make 3 + 4 = 7 floats,
  // the size set_world_offset checks for.
  if (channels.empty()) {
    channels.add(kWorldOffset, SkChannel::XPos);
    channels.add(kWorldOffset, SkChannel::YPos);
    channels.add(kWorldOffset, SkChannel::ZPos);
    channels.add(kWorldOffset, SkChannel::Quat);
  }
  _worldOffsetWriter->init(this, channels);
  // Zeros stand for the origin with no rotation. The cache time is left alone, so a read at the
  // time of an earlier set returns these zeros.
  for (float& value : _woCache) value = 0.0f;
  return 0;
}

void AvmPawn::setSkeleton(SkSkeleton* skeleton) {
  if (!skeleton) {
    LOG("Cannot set a null skeleton on object %s", getName().c_str());
    return;
  }
  // Taken before the old reference is dropped, as in init, so passing the current skeleton again
  // cannot destroy it.
  skeleton->ref();
  if (_skeleton) {
    releaseTreeSkeleton();
    _skeleton->unref();
  }
  _skeleton = skeleton;
  // Forces a new search even if the new skeleton has the same address and version number as the
  // old one.
  _worldOffsetFound = false;
  _treeRoot->addSkeleton(skeleton->getName(), skeleton);
  if (AvCharacterListener* listener = sceneListener()) listener->OnCharacterChanged(getName());
  if (_visual) {
    _visual->setSkeleton(skeleton);
  } else {
    ensureVisual();
  }
  // Height is the box's extent along y, taken once here: a box from y = 2 to y = 180 gives 178. It
  // does not follow later poses, and init does not set it.
  const GmBox box = skeleton->getBoundingBox();
  _height = box.b.y - box.a.y;
}

const SkJoint* AvmPawn::get_joint(const char* name) const {
  return _skeleton ? _skeleton->search_joint(name) : nullptr;
}

const SkJoint* AvmPawn::get_world_offset_joint() const { return worldOffsetJoint(); }

SkJoint* AvmPawn::worldOffsetJoint() const {
  if (!_skeleton) return nullptr;
  // A failed search is remembered too: a skeleton without the joint returns null without another
  // search until its joint names change.
  if (!_worldOffsetFound || _worldOffsetVersion != _skeleton->joint_names_version()) {
    _worldOffsetJoint = _skeleton->search_joint(kWorldOffset);
    // Read after the search, which may rebuild the name maps and so move the version on.
    _worldOffsetVersion = _skeleton->joint_names_version();
    _worldOffsetFound = true;
  }
  return _worldOffsetJoint;
}

GmBox AvmPawn::getBoundingBox() { return _skeleton ? _skeleton->getBoundingBox() : GmBox(); }

// Levels must be asked for in rising order, since each follows pointers the one before fetched.
// Levels outside 0 to 3 do nothing.
void AvmPawn::prefetchFrameStart(int level) const {
  switch (level) {
    case 0:
      gm_prefetch(&_skeleton);
      gm_prefetch(&_treeRoot);
      break;
    case 1:
      // The root's first line, which holds what its calls are dispatched through.
      gm_prefetch(_treeRoot);
      if (_skeleton) _skeleton->prefetch_frame_start(0);
      break;
    case 2:
      _treeRoot->prefetchFrameStart(0);
      if (_skeleton) _skeleton->prefetch_frame_start(1);
      break;
    case 3:
      _treeRoot->prefetchFrameStart(1);
      break;
  }
}

void AvmPawn::reset_all_channels() {
  if (_skeleton) _treeRoot->resetChannels(_skeleton->channels());
}

// Without the joint the cache keeps its old values. With an unsupported rotation type the position
// is refreshed but the angles stay as they were.
void AvmPawn::wo_cache_update() {
  SkJoint* joint = worldOffsetJoint();
  if (!joint) return;
  for (int axis = 0; axis < 3; ++axis) _woCache[axis] = joint->pos()->value(axis);
  if (joint->rot_type() != SkJoint::TypeQuat) {
    LOG("ERROR: AvmPawn::wo_cache_update(..): Unsupported world_offset rotation type: %d "
        "(Expected TypeQuat, 0)",
        static_cast<int>(joint->rot_type()));
    return;
  }
  const GmQuat& q = joint->quat()->value();
  // Read every frame, and most pawns do not turn: the angles of the rotation last converted are
  // kept (the same bits give the same angles).
  if (!_woAnglesValid || std::memcmp(&q, &_woAnglesRotation, sizeof q) != 0) {
    const qarn::euler_t e = qarn::quat_t(double(q.w), double(q.x), double(q.y), double(q.z)).euler();
    _woAngles[0] = static_cast<float>(e.y);
    _woAngles[1] = static_cast<float>(e.x);
    _woAngles[2] = static_cast<float>(e.z);
    _woAnglesRotation = q;
    _woAnglesValid = true;
  }
  for (int i = 0; i < 3; ++i) _woCache[3 + i] = _woAngles[i];
}

// A refresh does not move the cache time; only set_world_offset does. After a set at time 2.0,
// reads at 2.0 return the set values even though the joint may not have them yet, while each read
// at 2.5 goes to the joint.
const float* AvmPawn::world_offset_cache() {
  if (_woCacheTime != sceneTime()) wo_cache_update();
  return _woCache;
}

void AvmPawn::get_world_offset(float& x, float& y, float& z, float& h, float& p, float& r) {
  const float* c = world_offset_cache();
  x = c[0];
  y = c[1];
  z = c[2];
  h = c[3];
  p = c[4];
  r = c[5];
}

GmMat AvmPawn::get_world_offset() {
  const float* c = world_offset_cache();
  const qarn::quat_t q = hprQuat(c[3], c[4], c[5]);
  GmMat m;
  GmQuat(float(q.w), float(q.x), float(q.y), float(q.z)).get_mat(m);
  // Elements 12 to 14 hold the translation; setWorldOffset reads them back from the same places.
  m[12] = c[0];
  m[13] = c[1];
  m[14] = c[2];
  return m;
}

void AvmPawn::set_world_offset(float x, float y, float z, float h, float p, float r) {
  _woCache[0] = x;
  _woCache[1] = y;
  _woCache[2] = z;
  _woCache[3] = h;
  _woCache[4] = p;
  _woCache[5] = r;
  _woCacheTime = sceneTime();
  const qarn::quat_t q = hprQuat(h, p, r);
  // The order must match the shared channels: x, y, z, then the quaternion with w first. Position
  // (10, 0, 5) with zero angles gives 10, 0, 5, 1, 0, 0, 0.
  const float data[7] = {x, y, z, float(q.w), float(q.x), float(q.y), float(q.z)};
  // Before the skeleton has its world_offset joint the writer holds no channels to take them.
  if (_worldOffsetWriter->get_data().size() == 7) _worldOffsetWriter->set_data(data);
}

// Only rotation and translation survive. The rotation passes through Euler angles because the
// cache stores angles, and set_world_offset turns them back into a quaternion.
void AvmPawn::setWorldOffset(const GmMat& m) {
  GmQuat rotation(m);
  rotation.normalize();
  const qarn::euler_t e =
      qarn::quat_t(double(rotation.w), double(rotation.x), double(rotation.y), double(rotation.z))
          .euler();
  set_world_offset(m[12], m[13], m[14], float(e.y), float(e.x), float(e.z));
}

// The returned reference is to a member that the next call overwrites, so copy it to keep an older
// value.
const AvTransform& AvmPawn::getGlobalTransform() {
  const GmMat m = get_world_offset();
  _globalTransform.translation = GmVec(m[12], m[13], m[14]);
  _globalTransform.rotation = GmQuat(m);
  return _globalTransform;
}

void AvmPawn::setGlobalTransform(const AvTransform& transform) { setWorldOffset(transform.gmat()); }

AvGeomObject* AvmPawn::getGeomObject() {
  AvPawnCollision* collision = AvScene::getScene()->getPawnCollision();
  return collision ? collision->getGeometry(_geomName) : nullptr;
}

// The stored key changes only if the geometry took the new one or none exists under the old. After
// a refusal the old key stays, so getGeomObject and the destructor still find the geometry.
void AvmPawn::renameGeometry(const std::string& newName) {
  const std::string newKey = newName + "_BV";
  if (newKey == _geomName) return;
  if (AvPawnCollision* collision = AvScene::getScene()->getPawnCollision()) {
    if (collision->getGeometry(_geomName) && !collision->renameGeometry(_geomName, newKey)) {
      LOG("WARNING: The collision geometry '%s' could not take the key '%s'.", _geomName.c_str(),
          newKey.c_str());
      return;
    }
  }
  _geomName = newKey;
}

void AvmPawn::updateToColObject() {
  AvPawnPhysics* physics = AvScene::getScene()->getPawnPhysics();
  if (!physics) return;
  // Physics objects are looked up by the pawn's name, not by its geometry key.
  AvPhysicsObj* object = physics->getPhysicsObject(getName());
  if (!object) return;
  AvTransform transform;
  transform.gmat(get_world_offset());
  physics->updatePhysicsObject(object, transform);
}

void AvmPawn::setSteeringHalfSize(float x, float y, float z) {
  _steeringHalfSize[0] = x;
  _steeringHalfSize[1] = y;
  _steeringHalfSize[2] = z;
}

void AvmPawn::initSteeringSpaceObject() {
  AvScene* scene = AvScene::getScene();
  AvSteeringSpace* space = scene->getSteeringSpace();
  if (!space || !space->isRunning()) return;

  const float invScale = 1.0f / scene->getScale();
  const float* c = world_offset_cache();
  // Holds a low and high pair per axis: x at 0 and 1, y at 2 and 3, z at 4 and 5.
  float bounds[6];
  for (int axis = 0; axis < 3; ++axis) {
    bounds[2 * axis] = (c[axis] - _steeringHalfSize[axis]) / invScale;
    bounds[2 * axis + 1] = (c[axis] + _steeringHalfSize[axis]) / invScale;
  }

  if (_steeringObstacle) {
    // Changes of up to 0.0001 on all six bounds count as standing still and skip the grid work.
    bool moved = false;
    for (int i = 0; i < 6; ++i)
      if (std::fabs(_steeringObstacle->bounds[i] - bounds[i]) > 0.0001f) moved = true;
    if (!moved) return;
    // Leaves the grid while it still has its old bounds, and goes back in below once the new ones
    // are written.
    space->removeFromGrid(_steeringObstacle.get());
    for (int i = 0; i < 6; ++i) _steeringObstacle->bounds[i] = bounds[i];
  } else {
    _steeringObstacle.reset(space->createObstacle(bounds));
    if (!_steeringObstacle) return;
  }
  space->addToGrid(_steeringObstacle.get());
}

void AvmPawn::removeSteeringSpaceObject() {
  if (!_steeringObstacle) return;
  AvScene* scene = AvScene::peekScene();
  AvSteeringSpace* space = scene ? scene->getSteeringSpace() : nullptr;
  if (space && space->isRunning()) space->removeObstacle(_steeringObstacle.get());
  // Freed even when the engine is stopped or the scene is gone, so the pawn never keeps a stale
  // obstacle.
  _steeringObstacle.reset();
}

void AvmPawn::updateToSteeringSpaceObject() {
  if (!_steeringObstacle) return;
  AvSteeringSpace* space = AvScene::getScene()->getSteeringSpace();
  if (!space || !space->isRunning()) return;
  initSteeringSpaceObject();
}

void AvmPawn::setVisual(std::unique_ptr<AvPawnVisual> visual) {
  // The previous visual is deleted here; passing null just clears it.
  _visual = std::move(visual);
  if (_visual && _skeleton) _visual->setSkeleton(_skeleton);
}
