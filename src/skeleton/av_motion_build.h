#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_vec.h"

class AvMotion;
class GmQuat;
class SkJoint;
class SkMotion;
class SkSkeleton;

// Operations that derive a new motion from an existing one, and the base-joint registration
// that the cyclic editing operations rely on. Every builder leaves its source unchanged and
// returns a new, unnamed, unregistered AvMotion that the caller owns, with the source's
// channels, key times and sync points. Joint and channel names compare exactly; the joint named
// "base" is the skeleton's root-motion joint.

// Moves the "base" position (XPos, YPos, ZPos) and rotation (Quat) of every frame into the
// motion's registered lists, leaving zero and the identity in the frames. Without those
// channels it logs and changes nothing. Returns whether the motion was registered.
AVATERA_API bool registerBase(SkMotion& motion);
// Writes the registered lists back into the frames; the lists must hold one entry per frame
// (fewer entries are refused with a log line). Returns whether the frames were restored.
AVATERA_API bool unregisterBase(SkMotion& motion);

// Key times, channels and sync points of source, with empty postures for the caller to fill.
AVATERA_API AvMotion* newMotionFrom(const SkMotion& source);

// An exact copy of key times, postures, channels and sync points.
AVATERA_API AvMotion* copyMotion(const SkMotion& source);

// A copy whose first and last frames are blended toward each other over a window of interval
// seconds at each end, so that the cycle closes. The "base" channels keep their values. A
// window shorter than one frame gives the unsmoothed copy.
AVATERA_API AvMotion* buildSmoothCycleMotion(const SkMotion& source, float interval);

// The motion re-expressed for target: joint rotations carried across the two skeletons' rest
// orientations (bones of target first turned to point as in source), positions scaled by the
// ratio of the base heights. endJoints are never turned; relativeJoints are passed through.
// offsets is accepted for callers of the older form and not used.
AVATERA_API AvMotion* buildRetargetMotionV2(const SkMotion& source, SkSkeleton* sourceSkeleton,
                                SkSkeleton* targetSkeleton, std::vector<std::string>& endJoints,
                                std::vector<std::string>& relativeJoints,
                                std::map<std::string, GmVec>& offsets);

// The left/right mirror over the global y-z plane; "l_"/"r_" pairs trade their values.
AVATERA_API AvMotion* buildMirrorMotion(const SkMotion& source, SkSkeleton* skeleton);
// The mirror restricted to the joints named by the keys of joints.
AVATERA_API AvMotion* buildMirrorMotionJoints(const SkMotion& source, SkSkeleton* skeleton,
                                  const std::map<std::string, bool>& joints);
// The mirror of the joints below parentJointName (the parent itself excluded). A parent the
// skeleton lacks is refused with a warning and gives null, as does a null skeleton.
AVATERA_API AvMotion* buildMirrorChildrenMotion(const SkMotion& source, SkSkeleton* skeleton,
                                    const std::string& parentJointName);

// Turns the joint jointName of target so that the global direction toward its first descendant
// present in both skeletons matches that direction in source. Nothing happens for an end joint
// or a joint missing in either skeleton.
AVATERA_API void alignJointDirection(const std::string& jointName, SkSkeleton* target, SkSkeleton* source,
                         std::vector<std::string>& endJoints);

// Turns the bones of target, breadth first from "base", to point as in source. "skullbase" and
// everything below it keep their rest; "base" and the relativeJoints are passed through. With
// stopAtEndJoints the end joints' descendants are left alone too. Both skeletons are expected
// in their zero pose with their global matrices up to date.
AVATERA_API void alignSkeletonToSource(SkSkeleton* target, SkSkeleton* source,
                           std::vector<std::string>& endJoints,
                           std::vector<std::string>& relativeJoints, bool stopAtEndJoints);

// The rotation offsets (a, b) that carry a source joint value q onto the target as a q b: the
// source's change from its rest in world axes, expressed in the target joint's frame. Both
// joints' global matrices must be up to date.
AVATERA_API void retargetRotationOffsets(SkJoint* sourceJoint, SkJoint* targetJoint, GmQuat& a, GmQuat& b);

// A copy of skeleton in its zero pose (values cleared) with its global matrices up to date.
AVATERA_API std::unique_ptr<SkSkeleton> zeroPoseSkeletonCopy(SkSkeleton* skeleton);

// The height ratio retargeting uses: target base height over source base height. A source base
// height of 0 (no "base" joint, or the base at the lowest point) gives 1 with a warning.
AVATERA_API float retargetHeightRatio(SkSkeleton* source, SkSkeleton* target);
