/*
 * Puts file access, queries and whole-skeleton edits on top of SkSkeleton. load(), rescale() and
 * jointsChanged() go through update(), which refreshes the joint list, rebuilds the active
 * channels and tells the scene services; loadFromString() leaves that call to its caller. A change
 * of the "orientation" attribute arrives in notify() and turns the root joint. The edits that work
 * from world-space values bring the global matrices up to date before they read them.
 */
#include "skeleton/av_skeleton.h"

#include <cmath>
#include <cstdio>

#include "gm/gm_input.h"
#include "gm/gm_mat.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"
#include "gm/kcom_log.h"
#include "gm/vec3_attribute.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_joint.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint_quat.h"

namespace {

// Elements 12 to 14 of the matrix hold its translation.
GmVec translationOf(const GmMat& m) { return GmVec(m.get(12), m.get(13), m.get(14)); }

}  // namespace

AvSkeleton::AvSkeleton() { createOrientationAttribute(); }

AvSkeleton::AvSkeleton(const std::string& fileName) : AvSkeleton() { load(fileName); }

AvSkeleton::AvSkeleton(const AvSkeleton& source) : SkSkeleton(const_cast<AvSkeleton*>(&source)) {}

AvSkeleton::~AvSkeleton() = default;

void AvSkeleton::createOrientationAttribute() {
  createVec3Attribute("orientation", 0, 0, 0, true, "Basic", 100, false, false, false,
                      "Change in orientation from initial loading of skeleton. Parameters are "
                      "rotation in degrees of the X, then Y, then Z axes.");
}

// Subjects that are not vector attributes, and vector attributes of another name, are ignored.
void AvSkeleton::notify(AvSubject* subject) {
  auto* attribute = dynamic_cast<Vec3Attribute*>(subject);
  if (!attribute || attribute->getName() != "orientation") return;
  const GmVec& v = attribute->getValue();
  applyOrientation(v.x, v.y, v.z);
}

void AvSkeleton::applyOrientation(float x, float y, float z) {
  SkJoint* rootJoint = root();
  if (!rootJoint || !rootJoint->quat()) return;
  SkJointQuat* rotation = rootJoint->quat();
  // The root's pre-rotation is saved on the first call and each later call starts from that saved
  // value, so turns do not add up in it: x = 90 followed by x = 45 leaves a pre-rotation of 45
  // degrees on top of the saved one, not 135.
  GmQuat q0 = _initialRotationSaved ? _initialRootRotation : rotation->prerot();
  _initialRootRotation = q0;
  _initialRotationSaved = true;

  // The turn is given in degrees; the conversion constant is the one saved scenes were made with.
  const float toRadians = 3.14159f / 180.0f;
  GmQuat qx = x != 0 ? GmQuat(GmVec(1, 0, 0), x * toRadians) : GmQuat();
  GmQuat qy = y != 0 ? GmQuat(GmVec(0, 1, 0), y * toRadians) : GmQuat();
  GmQuat qz = z != 0 ? GmQuat(GmVec(0, 0, 1), z * toRadians) : GmQuat();
  GmQuat q = qx * qy * qz;
  rotation->prerot(q * q0);
  rootJoint->offset(rootJoint->offset() * q);
}

bool AvSkeleton::load(const std::string& fileName) {
  AvAssetManager* assets = AvSceneServices::get()->getAssetManager();
  if (AvSkeleton* registered = assets ? assets->getSkeleton(fileName) : nullptr) {
    // A skeleton that is itself the registered one must not be copied: init() would empty it
    // before copy() could read it. It is only refreshed.
    if (registered != this) {
      init();
      copy(registered);
    }
    update();
    return true;
  }
  FILE* file = std::fopen(fileName.c_str(), "rt");
  if (!file) {
    LOG("No skeleton found for file %s.", fileName.c_str());
    return false;
  }
  GmInput in(file, 0);
  in.filename(fileName.c_str());
  if (!loadSk(in, 1.0)) {
    LOG("Problem loading skeleton from file %s.", fileName.c_str());
    return false;
  }
  update();
  return true;
}

bool AvSkeleton::save(const std::string& fileName) {
  FILE* file = std::fopen(fileName.c_str(), "w");
  if (!file) {
    LOG("Can't create skeleton file %s.", fileName.c_str());
    return false;
  }
  GmOutput out(file);
  out.margin_char('\t');
  out.filename(fileName.c_str());
  if (!SkSkeleton::save(out)) {
    LOG("Problem saving skeleton to file %s.", fileName.c_str());
    return false;
  }
  LOG("Skeleton saved to file %s.", fileName.c_str());
  return true;
}

// Returns an empty string when saving fails. The output is flushed before the text is read, so
// that nothing still pending is missed.
std::string AvSkeleton::saveToString() {
  GmString text;
  GmOutput out(text);
  out.margin_char('\t');
  if (!SkSkeleton::save(out)) return "";
  out.flush();
  return std::string(static_cast<const char*>(text));
}

void AvSkeleton::loadFromString(const std::string& text) {
  GmInput in(text.c_str(), 0);
  loadSk(in, 1.0);
}

AvJoint* AvSkeleton::getJoint(int index) const {
  // The range check comes first because a negative index would turn into a huge size_t. A joint
  // that is not an AvJoint also gives null.
  if (index < 0 || index >= getNumJoints()) return nullptr;
  return dynamic_cast<AvJoint*>(joints()[size_t(index)]);
}

AvJoint* AvSkeleton::getJointByName(const std::string& name) {
  return dynamic_cast<AvJoint*>(search_joint(name));
}

std::vector<std::string> AvSkeleton::getJointNames() const {
  std::vector<std::string> names;
  for (SkJoint* j : joints()) names.push_back(j->name());
  return names;
}

std::vector<std::string> AvSkeleton::getJointOriginalNames() const {
  std::vector<std::string> names;
  for (SkJoint* j : joints()) names.push_back(j->alt_name(0));
  return names;
}

std::vector<std::string> AvSkeleton::getUpperBodyJointNames() {
  std::vector<std::string> names;
  SkJoint* spine = search_joint("spine1");
  if (!spine) {
    LOG("AvSkeleton::getUpperBodyJointNames WARNING: cannot find spine1");
    return names;
  }
  std::vector<SkJoint*> list;
  SkJoint::recursive_children(list, spine);
  for (SkJoint* j : list) names.push_back(j->name());
  return names;
}

// A skeleton without a channel array counts as having none, and the range checks of getChannelType
// and getChannelSize rely on this to stay off a null pointer.
int AvSkeleton::getNumChannels() const {
  return channels_pointer() ? channels_pointer()->size() : 0;
}

std::string AvSkeleton::getChannelType(int index) const {
  if (index < 0 || index >= getNumChannels()) return "";
  return SkChannel::type_name(channels_pointer()->type(index));
}

int AvSkeleton::getChannelSize(int index) const {
  if (index < 0 || index >= getNumChannels()) return 0;
  return SkChannel::size(channels_pointer()->type(index));
}

AvPawn* AvSkeleton::getPawn() { return AvSceneServices::get()->findPawnWithSkeleton(this); }

// Joints come first, so that the channels are rebuilt from the refreshed joints and the scene is
// told only when both are in place.
void AvSkeleton::update() {
  refresh_joints();
  make_active_channels();
  AvSceneServices::get()->skeletonUpdated(this);
}

void AvSkeleton::jointsChanged() { update(); }

// newScale is an absolute scale, not a factor on the present one: an offset of 10 at scale 1
// becomes 20 after rescale(2) and 30 after rescale(3), since 20 * 3 / 2 = 30.
void AvSkeleton::rescale(float newScale) {
  // A zero scale has lost the offsets' lengths: there is nothing to scale back from.
  if (_scale == 0.0f) {
    LOG("AvSkeleton::rescale WARNING: skeleton %s has scale 0 and cannot be rescaled.",
        getName().c_str());
    return;
  }
  // Each update rebuilds the joint list breadth first, which reorders a list that did not start
  // at the root: the walk goes over the list as it was, so that every joint is scaled once.
  const std::vector<SkJoint*> list = joints();
  for (SkJoint* j : list) {
    const GmVec& o = j->offset();
    j->offset(GmVec(o.x * newScale / _scale, o.y * newScale / _scale, o.z * newScale / _scale));
    if (auto* skeleton = dynamic_cast<AvSkeleton*>(j->skeleton())) skeleton->update();
  }
  // Stored only after the loop, because each joint's offset is divided by the old scale.
  _scale = newScale;
}

void AvSkeleton::orientJointsLocalAxesToWorld() {
  update_global_matrices();
  // The rotations of all joints are gathered before any joint is changed, so that no inverse is
  // taken from a half-converted chain. Joints without a quaternion get a slot as well, which keeps
  // the indices in step with joints().
  std::vector<GmQuat> globalRotations;
  globalRotations.reserve(joints().size());
  for (SkJoint* j : joints()) globalRotations.push_back(GmQuat(j->gmat()));
  for (size_t i = 0; i < joints().size(); i++) {
    SkJoint* j = joints()[i];
    SkJointQuat* rotation = j->quat();
    if (!rotation) continue;
    // The present rotation moves into the base before the joint's own rotation is reset below;
    // resetting first would lose the pose.
    rotation->base(rotation->value());
    GmQuat toWorld = globalRotations[i].inverse();
    rotation->prerot(toWorld);
    rotation->postrot(toWorld);
  }
  for (SkJoint* j : joints()) j->reset_rotation();
  invalidate_global_matrices();
  update_global_matrices();
}

AvSkeleton* AvSkeleton::createSkelWithoutPreRot(const char* name) {
  auto* skeleton = new AvSkeleton;
  _createSkelWithoutPreRot(this, skeleton, name);
  return skeleton;
}

// Rebuilds destination as a copy of source whose joints, apart from the first, have neither pre-
// nor post-rotation. The offsets are replaced to make up for the rotations taken away, so the
// source's matrices must be current before anything is read from them.
void AvSkeleton::_createSkelWithoutPreRot(AvSkeleton* source, AvSkeleton* destination,
                                           const char* name) {
  if (!source || !destination) return;
  source->invalidate_global_matrices();
  source->update_global_matrices();
  destination->copy(source);
  if (name && *name) {
    destination->setName(name);
    const std::string& file = source->skfilename();
    // Either kind of slash ends the directory part, which keeps the slash: file "data/a.sk" with
    // name "b" gives "data/b".
    size_t cut = file.find_last_of("/\\");
    std::string directory = cut == std::string::npos ? file : file.substr(0, cut + 1);
    destination->skfilename((directory + name).c_str());
  }
  std::vector<SkJoint*>& dst = destination->joints();
  // Both loops start at 1, so the first joint of the list keeps its offset, its position and its
  // rotations.
  for (size_t i = 1; i < dst.size(); i++) {
    SkJoint* joint = dst[i];
    if (!joint->parent()) continue;
    SkJoint* sourceJoint = source->search_joint(joint->name());
    if (!sourceJoint || !sourceJoint->parent()) continue;
    // Without rotations above it a joint's offset is measured along world axes, so it is the
    // difference of two world positions: a parent at (0, 10, 0) and a joint at (0, 15, 2) give (0,
    // 5, 2). Reading the source's matrices keeps the result independent of the offsets already
    // replaced.
    joint->offset(translationOf(sourceJoint->gmat()) - translationOf(sourceJoint->parent()->gmat()));
  }
  for (size_t i = 1; i < dst.size(); i++) {
    SkJoint* joint = dst[i];
    joint->reset_position();
    joint->reset_rotation();
    if (SkJointQuat* rotation = joint->quat()) {
      rotation->prerot(GmQuat());
      rotation->postrot(GmQuat());
    }
  }
  destination->invalidate_global_matrices();
}
