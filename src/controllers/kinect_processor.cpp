/*
 * Turns the joint data of a depth sensor into poses for a character skeleton. initKinectSkeleton
 * takes one frame and registers a sensor skeleton from it; the two processRetarget methods then
 * map later frames from that skeleton to a target, through a retarget that is looked up by the two
 * skeleton names. filterRotation needs neither and smooths a frame in place, so it can run on the
 * rotations before they are retargeted. The slot table ties these steps together, as its order is
 * also the order of the incoming arrays.
 */
#include "controllers/kinect_processor.h"

#include <algorithm>

#include "gm/kcom_log.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_retarget.h"
#include "skeleton/av_retarget_manager.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

namespace {

struct Slot {
  const char* name;
  int parent;
};

// Parent numbers are slots of this same table: l_wrist is slot 6 and its parent 5 is l_elbow. Each
// parent has a lower number than its child, which initKinectSkeleton needs because it adds joints
// in slot order and gives the parent by index. Slots 20 to 23 lie beyond _joint_count and get no
// joint.
constexpr Slot kSlots[KinectProcessor::kSlotCount] = {
    {"base", -1},       {"spine2", 0},     {"spine3", 1},     {"spine5", 2},
    {"l_shoulder", 2},  {"l_elbow", 4},    {"l_wrist", 5},    {"l_index1", 6},
    {"r_shoulder", 2},  {"r_elbow", 8},    {"r_wrist", 9},    {"r_index1", 10},
    {"l_hip", 0},       {"l_knee", 12},    {"l_ankle", 13},   {"l_forefoot", 14},
    {"r_hip", 0},       {"r_knee", 16},    {"r_ankle", 17},   {"r_forefoot", 18},
    {"l_acromioclavicular", 0}, {"r_acromioclavicular", 0}, {"", 0}, {"", 0},
};

// Their rest rotation relative to the parent goes into the pre-rotation, so the sensor's
// shoulder and hip rotations apply about the limb's own rest frame.
bool takesRestRotation(const std::string& name) {
  return name == "l_shoulder" || name == "r_shoulder" || name == "l_hip" || name == "r_hip";
}

const std::string& emptyName() {
  static const std::string empty;
  return empty;
}

}  // namespace

void KinectProcessor::History::pop_front() {
  if (_count == 0) return;
  _first = (_first + 1) % _items.size();
  _count--;
}

// On a full ring the oldest entry is dropped first and the write wraps onto its place: with
// capacity 11 and _first at 2, the pop leaves _first 3 and 10 entries, so the write goes to (3 +
// 10) % 11 = 2.
void KinectProcessor::History::push_back(const GmQuat& q) {
  if (size_t(_count) == _items.size()) pop_front();
  _items[(_first + size_t(_count)) % _items.size()] = q;
  _count++;
}

KinectProcessor::KinectProcessor() {
  _joint_names.reserve(kSlotCount);
  for (int i = 0; i < kSlotCount; i++) {
    _joint_names.emplace_back(kSlots[i].name);
    _parents[i] = kSlots[i].parent;
  }
  // A full history holds one more than the window: it is trimmed before the new rotation goes in.
  _rotation_histories.assign(size_t(kSlotCount), History(_filter_window + 1));
}

const std::string& KinectProcessor::getJointName(int slot) const {
  if (slot < 0 || slot >= int(_joint_names.size())) return emptyName();
  return _joint_names[size_t(slot)];
}

int KinectProcessor::getParent(int slot) const {
  auto found = _parents.find(slot);
  return found == _parents.end() ? -1 : found->second;
}

bool KinectProcessor::filterRotation(std::vector<GmQuat>& rotations) {
  // The size is checked before any history changes, so the tracked histories keep equal lengths.
  // That is why the trimming loop can measure slot 0 alone and pop from all of them.
  if (int(rotations.size()) < _joint_count) {
    LOG("KinectProcessor::filterRotation ERR: %d rotations received, %d needed: frame ignored.",
        int(rotations.size()), _joint_count);
    return false;
  }
  while (_rotation_histories[0].size() > _filter_window)
    for (int i = 0; i < _joint_count; i++) _rotation_histories[size_t(i)].pop_front();
  for (int i = 0; i < _joint_count; i++)
    _rotation_histories[size_t(i)].push_back(rotations[size_t(i)]);
  for (int i = 0; i < _joint_count; i++) {
    const History& history = _rotation_histories[size_t(i)];
    // Starts at the oldest entry and moves halfway to each newer one, halving the weight of what
    // came before. Three entries weigh about 1/4, 1/4 and 1/2, oldest first; a single entry comes
    // back unchanged.
    GmQuat r = history.at(0);
    const int blended = std::min(history.size() - 1, _filter_window - 1);
    for (int k = 1; k <= blended; k++) {
      // slerp may negate its first argument; the history keeps its own copy.
      GmQuat newer = history.at(k);
      r = slerp(newer, r, 0.5f);
    }
    rotations[size_t(i)] = r;
  }
  return true;
}

bool KinectProcessor::initKinectSkeleton(const std::vector<GmVec>& positions,
                                         const std::vector<GmQuat>& rotations) {
  if (int(positions.size()) < _joint_count || int(rotations.size()) < _joint_count) {
    LOG("KinectProcessor::initKinectSkeleton ERR: %d positions and %d rotations received, %d "
        "needed: skeleton not built.",
        int(positions.size()), int(rotations.size()), _joint_count);
    return false;
  }
  AvAssetManager* assets = AvSceneServices::get()->getAssetManager();
  if (!assets) {
    LOG("KinectProcessor::initKinectSkeleton ERR: no asset manager: skeleton not built.");
    return false;
  }
  const size_t n = size_t(_joint_count);
  std::vector<GmVec> offsets(n);
  std::vector<GmQuat> prerotations(n);
  std::vector<bool> hasPrerotation(n, false);
  // The root's pre-rotation cancels its rotation in this frame: processRetargetRotation multiplies
  // it with the incoming root rotation, so the same pose gives the identity.
  prerotations[0] = rotations[0].inverse();
  hasPrerotation[0] = true;
  for (size_t i = 1; i < n; i++) {
    const int g = getParent(int(i));
    if (g < 0) continue;
    // The global vector from the parent is turned back by the joint's own global rotation. For
    // shoulders and hips it is then turned by the rest rotation too, the same one that is stored
    // as the joint's pre-rotation.
    const GmVec d = positions[i] - positions[size_t(g)];
    const GmQuat local = rotations[i] * rotations[size_t(g)].inverse();
    GmVec offset = d * rotations[i].inverse();
    if (takesRestRotation(_joint_names[i])) {
      offset = offset * local;
      prerotations[i] = local;
      hasPrerotation[i] = true;
    }
    offsets[i] = offset;
  }

  auto* skeleton = new AvSkeleton;
  skeleton->setName(kSkeletonName);
  skeleton->setFileName(kSkeletonName);
  SkChannelArray& channels = skeleton->channels();
  for (size_t i = 0; i < n; i++) {
    const int parent = getParent(int(i));
    // Past every index: the first joint becomes the root.
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, parent < 0 ? _joint_count : parent);
    const std::string& name = _joint_names[i];
    joint->name(name);
    for (int k = 0; k < 3; k++) joint->alt_name(k, name);
    if (hasPrerotation[i]) joint->quat()->prerot(prerotations[i]);
    joint->quat()->active(true);
    channels.add(joint, name, SkChannel::XPos);
    channels.add(joint, name, SkChannel::YPos);
    channels.add(joint, name, SkChannel::ZPos);
    channels.add(joint, name, SkChannel::Quat);
    for (int axis = 0; axis < 3; axis++) joint->pos()->limits(axis, false);
    joint->offset(offsets[i]);
  }
  // The search structures are refreshed once all joints are named and all channels added, and
  // registration comes last, so a lookup by name meets a finished skeleton.
  skeleton->resetSearchJoint();
  channels.rebuild_search_map();
  assets->addSkeleton(skeleton);
  return true;
}

AvRetarget* KinectProcessor::retargetTo(const std::string& skeletonName) {
  AvSceneServices* services = AvSceneServices::get();
  AvAssetManager* assets = services->getAssetManager();
  AvRetargetManager* retargets = services->getRetargetManager();
  if (!assets || !retargets) return nullptr;
  if (!assets->getSkeleton(kSkeletonName) || !assets->getSkeleton(skeletonName)) return nullptr;
  // Reusing a registered retarget spares the per-frame callers from creating and initialising one
  // each time.
  if (AvRetarget* existing = retargets->getRetarget(kSkeletonName, skeletonName)) return existing;
  AvRetarget* retarget = retargets->createRetarget(kSkeletonName, skeletonName);
  if (!retarget) return nullptr;
  std::vector<std::string> endJoints = {"l_forefoot", "l_toe", "l_wrist",
                                        "r_forefoot", "r_toe", "r_wrist"};
  std::vector<std::string> relativeJoints = {
      "spine1", "spine2", "spine3", "spine4", "spine5", "r_sternoclavicular",
      "l_sternoclavicular", "r_acromioclavicular", "l_acromioclavicular"};
  retarget->initRetarget(endJoints, relativeJoints);
  return retarget;
}

bool KinectProcessor::processRetargetPosition(const float in[3], float out[3],
                                              const std::string& skeletonName) {
  AvRetarget* retarget = retargetTo(skeletonName);
  if (!retarget) return false;
  // Each component is read before its own result is stored, so in and out may be the same array.
  for (int k = 0; k < 3; k++) out[k] = retarget->applyRetargetJointTranslation(getJointName(0), in[k]);
  return true;
}

bool KinectProcessor::processRetargetRotation(const std::vector<GmQuat>& in,
                                              std::vector<GmQuat>& out,
                                              const std::string& skeletonName) {
  if (int(in.size()) < _joint_count) {
    LOG("KinectProcessor::processRetargetRotation ERR: %d rotations received, %d needed: frame "
        "ignored.",
        int(in.size()), _joint_count);
    return false;
  }
  AvRetarget* retarget = retargetTo(skeletonName);
  if (!retarget) return false;
  // This overwrites out before in is read, so the two must be different vectors.
  out.assign(in.size(), GmQuat());
  for (int i = 0; i < _joint_count; i++) {
    const int g = getParent(i);
    // Slots 0 (base) and 2 (spine3) have several children whose rotations would overwrite one
    // another, so they are passed over; the root is set after the loop. For i = 6, l_wrist, the
    // parent is 5, so in[6] drives l_elbow.
    if (g < 0 || g == 0 || g == 2) continue;
    out[size_t(g)] = retarget->applyRetargetJointRotation(getJointName(g), in[size_t(i)]);
  }
  GmQuat prerotation;
  // The asset manager is known to exist here because retargetTo returned a retarget. If the base
  // joint is not found, the identity is used and the root rotation goes in uncorrected.
  AvSkeleton* sensor = AvSceneServices::get()->getAssetManager()->getSkeleton(kSkeletonName);
  if (SkJoint* base = sensor ? sensor->search_joint(getJointName(0)) : nullptr)
    if (base->quat()) prerotation = base->quat()->prerot();
  out[0] = retarget->applyRetargetJointRotation(getJointName(0), prerotation * in[0]);
  return true;
}
