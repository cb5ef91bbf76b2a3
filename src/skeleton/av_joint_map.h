#pragma once

#include <string>
#include <utility>
#include <vector>

#include "avatera_export.h"
#include "gm/av_referable.h"

class AvMotion;
class AvSkeleton;

// An ordered list of joint renamings (source name, target name) applied to skeletons (joints
// and channels) or motions (channels), and in reverse to undo that. It remembers the names of
// the motions and skeletons it was applied to, once per application. Names compare exactly.
class AVATERA_API AvJointMap : public AvReferable {
 public:
  AvJointMap();
  ~AvJointMap();

  // The first pair with this source gets the new target; otherwise the pair is appended.
  void setMapping(const std::string& source, const std::string& target);
  // Removes every pair; the lists of mapped motions and skeletons stay.
  void clearMapping();
  void removeMapping(const std::string& source);
  void removeMappingTo(const std::string& target);
  // "" when no pair matches.
  std::string getMapTarget(const std::string& source) const;
  std::string getMapSource(const std::string& target) const;
  int getNumMappings() const { return int(_mappings.size()); }
  // "" for an index outside the pairs.
  std::string getSource(int index) const;
  std::string getTarget(int index) const;

  // Null motions and skeletons are ignored. One application renames each joint and channel at
  // most once, so the pairs (A, B) and (B, C) never turn A into C.
  void applyMotion(AvMotion* motion);
  void applyMotionInverse(AvMotion* motion);
  // Every registered motion whose file lies anywhere below the directory (relative ones are
  // taken below the media path).
  void applyMotionRecurse(const std::string& directory);
  void applySkeleton(AvSkeleton* skeleton);
  void applySkeletonInverse(AvSkeleton* skeleton);

  bool isAppliedToMotion(const std::string& name) const;
  bool isAppliedToSkeleton(const std::string& name) const;
  std::vector<std::string>& getMappedMotions() { return _mappedMotions; }
  std::vector<std::string>& getMappedSkeletons() { return _mappedSkeletons; }

  // Fills the map with pairs (joint name, standard joint name) guessed from the shape of a
  // humanoid joint tree and fragments of its names. False when the guess had to stop before
  // the fingers; the pairs found until then stay.
  bool guessMapping(AvSkeleton* skeleton, bool verbose);

 private:
  void renameSkeleton(AvSkeleton* skeleton, bool inverse);

  std::vector<std::pair<std::string, std::string>> _mappings;
  std::vector<std::string> _mappedMotions;
  std::vector<std::string> _mappedSkeletons;
};

// The names of the registered motions whose files lie at any depth below the directory (a
// relative one is taken below the media path), in the order of the asset manager's motion
// names; a directory is recognised by identity on disk, so any spelling of it serves. False,
// with a log line, when the path is not a directory or there is no asset manager.
AVATERA_API bool avFindMotionsBelowDirectory(const std::string& directory,
                                             std::vector<std::string>& names);
