/*
 * Keeps the renaming pairs in a vector searched from the front, so the first matching pair
 * decides. A motion has just its channels renamed; a skeleton has its joints renamed, then its
 * channels, and then its name lookup reset. Each application appends the object's name to a record
 * and each inverse run removes one such entry. The directory search only collects motion names,
 * which are then renamed one by one.
 */
#include "skeleton/av_joint_map.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "gm/kcom_log.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/gm_path_list.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"

namespace fs = std::filesystem;

namespace {

// Drops one entry per call, so a motion applied twice still counts as applied after a single
// inverse.
void removeFirst(std::vector<std::string>& list, const std::string& name) {
  auto it = std::find(list.begin(), list.end(), name);
  if (it != list.end()) list.erase(it);
}

// Whether the file lies anywhere below the directory, compared as file-system objects.
bool liesBelow(const fs::path& file, const fs::path& directory) {
  // Starts at the parent, so the file itself is not compared, and climbs until the path is used up
  // or a root is its own parent: /m/a/x is tested as /m/a, /m and /.
  fs::path ancestor = file.parent_path();
  while (!ancestor.empty()) {
    // With an error code, a path missing on disk compares as false instead of throwing.
    std::error_code ec;
    if (fs::equivalent(ancestor, directory, ec)) return true;
    if (!ancestor.has_parent_path() || ancestor.parent_path() == ancestor) break;
    ancestor = ancestor.parent_path();
  }
  return false;
}

}  // namespace

AvJointMap::AvJointMap() = default;

AvJointMap::~AvJointMap() = default;

void AvJointMap::setMapping(const std::string& source, const std::string& target) {
  for (auto& pair : _mappings) {
    if (pair.first == source) {
      pair.second = target;
      return;
    }
  }
  _mappings.emplace_back(source, target);
}

void AvJointMap::clearMapping() { _mappings.clear(); }

void AvJointMap::removeMapping(const std::string& source) {
  _mappings.erase(std::remove_if(_mappings.begin(), _mappings.end(),
                                 [&](const auto& pair) { return pair.first == source; }),
                  _mappings.end());
}

void AvJointMap::removeMappingTo(const std::string& target) {
  _mappings.erase(std::remove_if(_mappings.begin(), _mappings.end(),
                                 [&](const auto& pair) { return pair.second == target; }),
                  _mappings.end());
}

std::string AvJointMap::getMapTarget(const std::string& source) const {
  for (const auto& pair : _mappings)
    if (pair.first == source) return pair.second;
  return std::string();
}

std::string AvJointMap::getMapSource(const std::string& target) const {
  for (const auto& pair : _mappings)
    if (pair.second == target) return pair.first;
  return std::string();
}

std::string AvJointMap::getSource(int index) const {
  if (index < 0 || index >= getNumMappings()) return std::string();
  return _mappings[size_t(index)].first;
}

std::string AvJointMap::getTarget(int index) const {
  if (index < 0 || index >= getNumMappings()) return std::string();
  return _mappings[size_t(index)].second;
}

void AvJointMap::applyMotion(AvMotion* motion) {
  if (!motion) return;
  SkChannelArray& channels = motion->channels();
  // Opens one pass for the whole list. It has to stay outside the loop, because a later pair could
  // otherwise pick up a name an earlier pair has just written.
  channels.begin_renaming();
  for (const auto& pair : _mappings) channels.rename_joint_channels(pair.first, pair.second);
  _mappedMotions.push_back(motion->getName());
}

void AvJointMap::applyMotionInverse(AvMotion* motion) {
  if (!motion) return;
  SkChannelArray& channels = motion->channels();
  channels.begin_renaming();
  // Pairs sharing a target cannot be told apart on the way back: with (A, X) and (B, X), whatever
  // is called X returns to A, the first pair's source.
  for (const auto& pair : _mappings) channels.rename_joint_channels(pair.second, pair.first);
  removeFirst(_mappedMotions, motion->getName());
}

bool avFindMotionsBelowDirectory(const std::string& directory, std::vector<std::string>& names) {
  const std::string text = gm_path_slashes(directory);
  const fs::path path(gm_path_has_root_directory(text) ? text : gm_path_prefix_media(text));
  std::error_code ec;
  if (!fs::is_directory(path, ec)) {
    LOG("Path %s is not a directory, so motion mapping will not occur.", path.string().c_str());
    return false;
  }
  AvAssetManager* assets = AvSceneServices::get()->getAssetManager();
  if (!assets) {
    LOG("No asset manager, so motion mapping will not occur.");
    return false;
  }
  for (const std::string& name : assets->getMotionNames()) {
    AvMotion* motion = assets->getMotion(name);
    if (!motion) {
      LOG("Motion not found for name '%s'.", name.c_str());
      continue;
    }
    const std::string& file = motion->getMotionFileName();
    // Motions without a file name are skipped. Matches are appended, so entries already in the
    // list stay.
    if (!file.empty() && liesBelow(fs::path(file), path)) names.push_back(name);
  }
  return true;
}

void AvJointMap::applyMotionRecurse(const std::string& directory) {
  std::vector<std::string> names;
  if (!avFindMotionsBelowDirectory(directory, names)) return;
  // Needs no null check, since the search above succeeds only when there is an asset manager.
  AvAssetManager* assets = AvSceneServices::get()->getAssetManager();
  for (const std::string& name : names) applyMotion(assets->getMotion(name));
}

void AvJointMap::renameSkeleton(AvSkeleton* skeleton, bool inverse) {
  // A copy of the pointers, which keeps the index into the flags below steady whatever the name
  // setters do to the skeleton's own list.
  std::vector<SkJoint*> joints = skeleton->joints();
  std::vector<bool> renamed(joints.size(), false);
  for (size_t i = 0; i < joints.size(); i++) {
    for (const auto& pair : _mappings) {
      const std::string& from = inverse ? pair.second : pair.first;
      const std::string& to = inverse ? pair.first : pair.second;
      // The flag stops a second rename: with (A, B) and (B, C), a joint A becomes B at the first
      // pair and is then passed over by the second, although its name now matches.
      if (renamed[i] || joints[i]->name() != from) continue;
      // Through the scriptable joint's setter, and directly for a plain joint, whose object
      // name is not the one the skeleton looks it up by.
      joints[i]->setName(to);
      joints[i]->name(to);
      renamed[i] = true;
    }
  }
  SkChannelArray& channels = skeleton->channels();
  channels.begin_renaming();
  for (const auto& pair : _mappings) {
    if (inverse)
      channels.rename_joint_channels(pair.second, pair.first);
    else
      channels.rename_joint_channels(pair.first, pair.second);
  }
  // Has to follow the renaming, since lookups remembered under the old names no longer fit the
  // joints.
  skeleton->resetSearchJoint();
  if (!inverse) skeleton->updateJointMap();
  if (skeleton->getPawn()) AvSceneServices::get()->notifySkeletonChannelsChanged(skeleton);
}

void AvJointMap::applySkeleton(AvSkeleton* skeleton) {
  if (!skeleton) return;
  renameSkeleton(skeleton, false);
  _mappedSkeletons.push_back(skeleton->getName());
}

void AvJointMap::applySkeletonInverse(AvSkeleton* skeleton) {
  if (!skeleton) return;
  renameSkeleton(skeleton, true);
  removeFirst(_mappedSkeletons, skeleton->getName());
}

bool AvJointMap::isAppliedToMotion(const std::string& name) const {
  return std::find(_mappedMotions.begin(), _mappedMotions.end(), name) != _mappedMotions.end();
}

bool AvJointMap::isAppliedToSkeleton(const std::string& name) const {
  return std::find(_mappedSkeletons.begin(), _mappedSkeletons.end(), name) !=
         _mappedSkeletons.end();
}
