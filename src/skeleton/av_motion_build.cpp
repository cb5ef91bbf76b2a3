/*
 * Builds smoothed, retargeted and mirrored motions from existing ones, and moves the base
 * transform in and out of registration. The builders start from a new motion with the source's
 * channels, key times and sync points and then fill its postures, leaving the source unchanged.
 * Retargeting and mirroring read rest rotations from private zero-pose copies of the skeletons, so
 * the caller's skeletons keep their pose. Retargeting first turns the target copy's bones toward
 * the source's, and only then derives the rotation factors that it applies to each frame.
 */
#include "skeleton/av_motion_build.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>

#include "gm/gm_quat.h"
#include "gm/kcom_log.h"
#include "gm/qarn_math.h"
#include "skeleton/av_motion.h"
#include "skeleton/sk_channel.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_motion.h"
#include "skeleton/sk_skeleton.h"

namespace {

// The registered flag is set only by registration, which is not a member of the motion.
struct RegistrationFlag : SkMotion {
  // The pointer is taken through the derived struct, where a protected member may be named, yet
  // its type belongs to SkMotion, so it can be applied to any motion. The declared type also
  // selects the overload that takes a bool.
  static void set(SkMotion& motion, bool value) {
    void (SkMotion::*setter)(bool) = &RegistrationFlag::registered;
    (motion.*setter)(value);
  }
};

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// After findBaseChannels succeeds these are float offsets into a posture, not channel indices.
// They stay -1 when it fails, as they are written only once all four channels are found.
struct BaseChannels {
  int x = -1, y = -1, z = -1, quat = -1;
};

// Float positions of the base channels; false (after the log line) when one is missing.
bool findBaseChannels(SkMotion& motion, BaseChannels& base, const char* what) {
  SkChannelArray& channels = motion.channels();
  const int x = channels.search("base", SkChannel::XPos);
  const int y = channels.search("base", SkChannel::YPos);
  const int z = channels.search("base", SkChannel::ZPos);
  const int q = channels.search("base", SkChannel::Quat);
  if (x < 0 || y < 0 || z < 0) {
    LOG("No base position found in motion %s, cannot %s.", motion.getName().c_str(), what);
    return false;
  }
  if (q < 0) {
    LOG("No base orientation found in motion %s, cannot %s.", motion.getName().c_str(), what);
    return false;
  }
  // Index and offset differ as soon as a quaternion, which takes four floats, comes earlier: after
  // three position channels and a Quat, the channel with index 4 starts at float 7.
  base.x = channels.float_position(x);
  base.y = channels.float_position(y);
  base.z = channels.float_position(z);
  base.quat = channels.float_position(q);
  return true;
}

GmQuat rotationOf(const GmMat& m) { return GmQuat(m); }

void readQuat(const float* p, GmQuat& q) { q.set(p[0], p[1], p[2], p[3]); }

// Postures store quaternions as w, x, y, z; readQuat depends on the same order.
void writeQuat(float* p, const GmQuat& q) {
  p[0] = q.w;
  p[1] = q.x;
  p[2] = q.y;
  p[3] = q.z;
}

bool isPosition(SkChannel::Type t) {
  return t == SkChannel::XPos || t == SkChannel::YPos || t == SkChannel::ZPos;
}


// Converts a unit quaternion to its axis scaled by the angle in radians; (0.7071, 0, 0.7071, 0)
// gives about (0, 1.571, 0). The clamp keeps acos from returning NaN when rounding pushes w
// slightly past 1, and the length test avoids dividing by zero when there is no rotation.
GmVec rotationVector(const GmQuat& q) {
  float w = q.w;
  if (w > 1.0f) w = 1.0f;
  if (w < -1.0f) w = -1.0f;
  GmVec axis(q.x, q.y, q.z);
  const float length = axis.norm();
  if (length <= 0.0f) return GmVec();
  return axis * (2.0f * std::acos(w) / length);
}

// Mirrors one joint rotation over the global y-z plane: taken into world axes by the joint's
// zero-pose rotation, reflected (pitch kept, heading and roll negated), and expressed in the
// zero-pose frame of the joint that receives it.
GmQuat mirrorRotation(const GmQuat& q, const GmQuat& fromZero, const GmQuat& toZero) {
  const GmVec world = rotationVector(q) * fromZero;
  const GmQuat qg(world);
  qarn::quat_t d(double(qg.w), double(qg.x), double(qg.y), double(qg.z));
  d.normalize();
  const qarn::euler_t e = d.euler();
  const qarn::quat_t m(qarn::euler_t(e.x, -e.y, -e.z));
  const double w = std::max(-qarn::TRIG_CLAMP, std::min(qarn::TRIG_CLAMP, m.w));
  const double angle = 2.0 * std::acos(w);
  qarn::vector_t axis(m.x, m.y, m.z);
  const double length = axis.length();
  // With almost no axis part there is no direction to normalize, so X is used instead of dividing
  // by nearly zero. The choice hardly matters because the angle is then close to zero or to a full
  // turn.
  axis = length < qarn::EPSILON ? qarn::vector_t(1.0, 0.0, 0.0) : axis / length;
  const GmVec v(float(axis.x * angle), float(axis.y * angle), float(axis.z * angle));
  return GmQuat(v * toZero.inverse());
}

// Turns "l_wrist" into "r_wrist" and the reverse. A name without either prefix yields an empty
// string, which the caller reads as having no counterpart.
std::string counterpartName(const std::string& name) {
  if (name.size() < 2 || name[1] != '_') return std::string();
  if (name[0] == 'l') return "r" + name.substr(1);
  if (name[0] == 'r') return "l" + name.substr(1);
  return std::string();
}

}  // namespace

// Clearing the values alone would leave the global matrices showing the old pose, so they are
// invalidated and recomputed before anyone reads them. The copy belongs to the caller.
std::unique_ptr<SkSkeleton> zeroPoseSkeletonCopy(SkSkeleton* skeleton) {
  std::unique_ptr<SkSkeleton> copy(new SkSkeleton(skeleton));
  copy->clearJointValues();
  copy->invalidate_global_matrices();
  copy->update_global_matrices();
  return copy;
}

// Moves each frame's base transform into the registered vectors and leaves a zero position and
// default rotation in the posture. The vectors are emptied first so that entry f belongs to frame
// f. It must be called on an unregistered motion, because a second call would replace the stored
// transforms with the neutral ones.
bool registerBase(SkMotion& motion) {
  if (motion.frames() == 0) return false;
  BaseChannels base;
  if (!findBaseChannels(motion, base, "register")) return false;
  std::vector<GmVec>& positions = motion.registered_positions();
  std::vector<GmQuat>& rotations = motion.registered_rotations();
  positions.clear();
  rotations.clear();
  for (int f = 0; f < motion.frames(); f++) {
    float* p = motion.posture(f);
    positions.push_back(GmVec(p[base.x], p[base.y], p[base.z]));
    GmQuat q;
    readQuat(p + base.quat, q);
    rotations.push_back(q);
    p[base.x] = p[base.y] = p[base.z] = 0.0f;
    writeQuat(p + base.quat, GmQuat());
  }
  RegistrationFlag::set(motion, true);
  return true;
}

// Writes the stored transforms back into the base channels, undoing registerBase. The vectors must
// cover the whole motion; this is checked before the first write, so a failure leaves the postures
// and the flag as they were. The stored transforms are kept afterwards.
bool unregisterBase(SkMotion& motion) {
  BaseChannels base;
  if (!findBaseChannels(motion, base, "unregister")) return false;
  const std::vector<GmVec>& positions = motion.registered_positions();
  const std::vector<GmQuat>& rotations = motion.registered_rotations();
  const size_t frames = size_t(motion.frames());
  if (positions.size() < frames || rotations.size() < frames) {
    LOG("Motion %s has %d frames but only %d registered base transforms, cannot unregister.",
        motion.getName().c_str(), motion.frames(), int(std::min(positions.size(), rotations.size())));
    return false;
  }
  for (size_t f = 0; f < frames; f++) {
    float* p = motion.posture(int(f));
    p[base.x] = positions[f].x;
    p[base.y] = positions[f].y;
    p[base.z] = positions[f].z;
    writeQuat(p + base.quat, rotations[f]);
  }
  RegistrationFlag::set(motion, false);
  return true;
}

// Inserts the frames but does not fill their postures, which is left to the caller. The channels
// are set first because they fix the posture size. Name, events and metadata are not carried over.
AvMotion* newMotionFrom(const SkMotion& source) {
  AvMotion* motion = new AvMotion;
  motion->synch_points().copy_scaled(source.synch_points(), 0.0, 1.0);
  motion->init(source.channels());
  for (int f = 0; f < source.frames(); f++) motion->insert_frame(f, source.keytime(f));
  return motion;
}

AvMotion* copyMotion(const SkMotion& source) {
  AvMotion* motion = newMotionFrom(source);
  const size_t bytes = sizeof(float) * size_t(source.posture_size());
  for (int f = 0; f < source.frames(); f++) {
    // The size is 0 for a motion without channels; memcpy requires valid pointers even for zero
    // bytes, so it is skipped then.
    if (bytes) std::memcpy(motion->posture(f), source.posture(f), bytes);
  }
  return motion;
}

// Eases the two ends of a cycle toward each other so that the last frame leads into the first.
// Only frames within the window at either end change, and the base channels keep their values.
// Motions too short to blend come back as plain copies.
AvMotion* buildSmoothCycleMotion(const SkMotion& source, float interval) {
  AvMotion* motion = copyMotion(source);
  const int frames = source.frames();
  const float duration = source.frames() > 0 ? source.duration() : 0.0f;
  if (frames < 2 || !(duration > 0.0f)) return motion;
  // The interval expressed in frames: 60 frames lasting 2 seconds with an interval of 0.5 give 15.
  const float window = float(frames) * interval / duration;
  // A window shorter than one frame would divide by zero below; nothing is blended then.
  if (!(window >= 1.0f)) return motion;
  // A window wider than the motion puts every frame in the start window already; the cap keeps
  // the frame index plus the window inside the int range.
  const double widest = double(INT_MAX - frames);
  const int n = double(window) < widest ? int(window) : int(widest);

  const SkChannelArray& channels = source.channels();
  // Both point into the source, not the copy, so frames already blended do not influence later
  // ones.
  const float* first = source.posture(0);
  const float* last = source.posture(frames - 1);
  for (int i = 0; i < frames; i++) {
    // Position across the seam, from 0 to n - 1 over the closing frames and from n to 2n over the
    // opening ones. With 60 frames and n 15, frame 45 has g 0, frame 59 has 14, frame 0 has 15 and
    // frame 15 has 30. Frames in between are skipped.
    int g;
    if (i <= n)
      g = i + n;
    else if (i >= frames - n)
      g = i + n - frames;
    else
      continue;
    const float s = float(g) / float(n);
    // The weight climbs from 0 to nearly 0.5 at the last frame, is -0.5 at frame 0 and returns to
    // 0 at g 2n, so both ends move about halfway. If a value is 10 in the first frame and 20 in
    // the last, frame 0 becomes 10 - 0.5 * (10 - 20) = 15, and with n 15 the last frame becomes
    // about 15.6.
    const float w = g < n ? s * s / 2.0f : 2.0f * s - s * s / 2.0f - 2.0f;
    float* p = motion->posture(i);
    int position = 0;
    for (int c = 0; c < channels.size(); c++) {
      const SkChannel::Type type = channels.type(c);
      const int size = SkChannel::size(type);
      if (channels.name(c) != "base") {
        if (type == SkChannel::Quat) {
          GmQuat q, target;
          readQuat(p + position, q);
          // The sign of the weight cannot steer a slerp, so the target is chosen instead: opening
          // frames turn toward the last posture, closing frames toward the first.
          readQuat((g >= n ? last : first) + position, target);
          writeQuat(p + position, slerp(q, target, std::fabs(w)));
        } else {
          for (int k = 0; k < size; k++)
            p[position + k] += w * (first[position + k] - last[position + k]);
        }
      }
      position += size;
    }
  }
  return motion;
}

// Turns one target joint so that its bone points the same way as in the source. Joints listed in
// endJoints or absent from either skeleton are left alone, and so is the direction of a joint with
// no shared descendant.
void alignJointDirection(const std::string& jointName, SkSkeleton* target, SkSkeleton* source,
                         std::vector<std::string>& endJoints) {
  if (!target || !source || contains(endJoints, jointName)) return;
  SkJoint* joint = target->search_joint(jointName);
  SkJoint* sourceJoint = source->search_joint(jointName);
  if (!joint || !sourceJoint) return;

  // A breadth-first search finds the nearest source descendant that the target also has, which
  // bridges joints the target lacks. If the source runs from spine1 through spine2 to neck and the
  // target has no spine2, neck gives the direction.
  std::string descendant;
  std::deque<std::string> queue;
  for (SkJoint* c : sourceJoint->children()) queue.push_back(c->name());
  while (!queue.empty()) {
    const std::string name = queue.front();
    queue.pop_front();
    if (target->search_joint(name)) {
      descendant = name;
      break;
    }
    if (SkJoint* j = source->search_joint(name))
      for (SkJoint* c : j->children()) queue.push_back(c->name());
  }

  GmQuat turn;
  if (!descendant.empty()) {
    GmVec b = source->boneGlobalDirection(jointName, descendant);
    GmVec a = target->boneGlobalDirection(jointName, descendant);
    // Coinciding joints give a zero vector, which must not be normalized.
    if (b.norm() > 0.0f) b.normalize();
    if (a.norm() > 0.0f) a.normalize();
    float d = dot(a, b);
    // Nearly parallel directions are snapped to an angle of exactly 0, so rounding noise does not
    // turn the joint. The lower limit keeps acos within its domain.
    if (d >= 0.9999995f) d = 1.0f;
    if (d < -1.0f) d = -1.0f;
    const float angle = std::acos(d);
    GmVec axis = cross(a, b);
    if (axis.norm() > 0.0f) axis.normalize();
    turn = GmQuat(axis * angle);
  }

  // The world-space turn expressed in the joint's own frame. A post-rotation sits between the
  // joint's value and its frame, so the turn is carried through it.
  joint->update_gmat_up();
  const GmQuat global = rotationOf(joint->gmat());
  const GmQuat local = global.inverse() * turn * global;
  SkJointQuat* part = joint->quat();
  const GmQuat post = part->postrot();
  part->value(part->rawValue() * post * local * post.inverse());
  // The new value makes the joint's local matrix and the global matrices stale; both are marked
  // before the joint's global matrix is rebuilt.
  joint->set_lmat_changed();
  target->invalidate_global_matrices();
  joint->update_gmat();
}

// Walks the target breadth-first from the base, so a parent is turned before its children are
// measured. The base and the relative joints are passed through unturned when both skeletons have
// them, and skullbase is skipped with all below it. An end joint is not turned either;
// stopAtEndJoints decides whether the walk continues into its children.
void alignSkeletonToSource(SkSkeleton* target, SkSkeleton* source,
                           std::vector<std::string>& endJoints,
                           std::vector<std::string>& relativeJoints, bool stopAtEndJoints) {
  if (!target || !source) return;
  std::deque<std::string> queue;
  queue.push_back("base");
  while (!queue.empty()) {
    const std::string name = queue.front();
    queue.pop_front();
    if (name == "skullbase") continue;
    SkJoint* t = target->search_joint(name);
    if (t && (name == "base" || contains(relativeJoints, name)) && source->search_joint(name)) {
      for (SkJoint* c : t->children()) queue.push_back(c->name());
      continue;
    }
    if (stopAtEndJoints && t && contains(endJoints, name)) continue;
    alignJointDirection(name, target, source, endJoints);
    // The next joints are compared by global direction, so the effect of this turn has to reach
    // their matrices first.
    target->invalidate_global_matrices();
    target->update_global_matrices();
    if (t)
      for (SkJoint* c : t->children()) queue.push_back(c->name());
  }
}

// Computes factors for which a * q * b turns a source value q into the target's value. Putting the
// source's rest value rs in for q cancels everything except rt, so the source at rest gives the
// target at rest. Both skeletons must be in their rest pose with current global matrices.
void retargetRotationOffsets(SkJoint* sourceJoint, SkJoint* targetJoint, GmQuat& a, GmQuat& b) {
  const GmQuat gs = rotationOf(sourceJoint->gmat());
  const GmQuat gt = rotationOf(targetJoint->gmat());
  const GmQuat rs = sourceJoint->quat()->rawValue();
  const GmQuat rt = targetJoint->quat()->rawValue();
  // The source's local change from its rest, carried into world axes and back into the
  // target's frame; post-rotations (identity on most joints) frame each value.
  const GmQuat ps = sourceJoint->quat()->postrot();
  const GmQuat pt = targetJoint->quat()->postrot();
  a = rt * pt * gt.inverse() * gs * ps.inverse() * rs.inverse();
  b = ps * gs.inverse() * gt * pt.inverse();
}

float retargetHeightRatio(SkSkeleton* source, SkSkeleton* target) {
  if (!source || !target) return 1.0f;
  const float hs = source->search_joint("base") ? source->getBaseHeight("base") : 0.0f;
  const float ht = target->search_joint("base") ? target->getBaseHeight("base") : 0.0f;
  // A target base at 90 over a source base at 100 gives 0.9. Dividing before the test works
  // because floating-point division by zero gives infinity or NaN, and the fallback below catches
  // both.
  const float ratio = ht / hs;
  if (hs == 0.0f || !std::isfinite(ratio)) {
    LOG("Retargeting from skeleton %s: its base height is 0, positions are not scaled.",
        source->getName().c_str());
    return 1.0f;
  }
  return ratio;
}

AvMotion* buildRetargetMotionV2(const SkMotion& source, SkSkeleton* sourceSkeleton,
                                SkSkeleton* targetSkeleton, std::vector<std::string>& endJoints,
                                std::vector<std::string>& relativeJoints,
                                std::map<std::string, GmVec>& /*offsets*/) {
  if (!sourceSkeleton || !targetSkeleton) return nullptr;
  std::unique_ptr<SkSkeleton> sourceCopy = zeroPoseSkeletonCopy(sourceSkeleton);
  std::unique_ptr<SkSkeleton> targetCopy = zeroPoseSkeletonCopy(targetSkeleton);
  SkSkeleton* s = sourceCopy.get();
  SkSkeleton* t = targetCopy.get();
  AvMotion* motion = newMotionFrom(source);
  // This must come before the offsets are computed, since they read the rest values and global
  // matrices of the turned target.
  alignSkeletonToSource(t, s, endJoints, relativeJoints, false);
  const float ratio = retargetHeightRatio(s, t);

  struct Offsets {
    bool mapped = false;
    GmQuat a, b;
  };
  const SkChannelArray& channels = source.channels();
  // The factors depend only on the rest poses, so they are computed once per channel and reused
  // for each frame. A quaternion channel whose joint is missing from either skeleton stays
  // unmapped and is copied as it is.
  std::vector<Offsets> offsets(size_t(channels.size()));
  for (int c = 0; c < channels.size(); c++) {
    if (channels.type(c) != SkChannel::Quat) continue;
    SkJoint* p = s->search_joint(channels.name(c));
    SkJoint* q = t->search_joint(channels.name(c));
    if (!p || !q) continue;
    offsets[size_t(c)].mapped = true;
    retargetRotationOffsets(p, q, offsets[size_t(c)].a, offsets[size_t(c)].b);
  }

  for (int f = 0; f < source.frames(); f++) {
    const float* in = source.posture(f);
    float* out = motion->posture(f);
    int position = 0;
    for (int c = 0; c < channels.size(); c++) {
      const SkChannel::Type type = channels.type(c);
      const int size = SkChannel::size(type);
      if (isPosition(type)) {
        // Position channels of all joints are scaled, not just those of the base.
        out[position] = in[position] * ratio;
      } else if (type == SkChannel::Quat && offsets[size_t(c)].mapped) {
        GmQuat q;
        readQuat(in + position, q);
        GmQuat r = offsets[size_t(c)].a * q * offsets[size_t(c)].b;
        // Rounding in the two products can move the quaternion off unit length.
        r.normalize();
        writeQuat(out + position, r);
      } else {
        for (int k = 0; k < size; k++) out[position + k] = in[position + k];
      }
      position += size;
    }
  }
  return motion;
}

// Selects every joint of the skeleton. Without a skeleton the set is empty, and the result carries
// the source's values unmirrored.
AvMotion* buildMirrorMotion(const SkMotion& source, SkSkeleton* skeleton) {
  std::map<std::string, bool> joints;
  if (skeleton)
    for (SkJoint* j : skeleton->joints()) joints[j->name()] = true;
  return buildMirrorMotionJoints(source, skeleton, joints);
}

// Mirrors the channels of the given joints in two passes per frame: each value is first reflected
// in its own slot, then left and right slots are exchanged. Channels of other joints are copied in
// the first pass.
AvMotion* buildMirrorMotionJoints(const SkMotion& source, SkSkeleton* skeleton,
                                  const std::map<std::string, bool>& joints) {
  AvMotion* motion = newMotionFrom(source);
  std::unique_ptr<SkSkeleton> zeroCopy = skeleton ? zeroPoseSkeletonCopy(skeleton) : nullptr;
  SkSkeleton* zero = zeroCopy.get();
  SkChannelArray& channels = motion->channels();
  const int count = channels.size();

  // Per channel: whether it is mirrored, and the zero-pose rotations of its joint and of the
  // joint that receives its mirrored value.
  std::vector<char> inSet(size_t(count), 0);
  std::vector<char> hasJoint(size_t(count), 0);
  std::vector<GmQuat> from(static_cast<size_t>(count)), to(static_cast<size_t>(count));
  std::vector<int> position(size_t(count), 0), swapWith(size_t(count), -1);
  int floats = 0;
  for (int c = 0; c < count; c++) {
    const std::string& name = channels.name(c);
    position[size_t(c)] = floats;
    floats += SkChannel::size(channels.type(c));
    inSet[size_t(c)] = joints.count(name) != 0;
    if (zero && channels.type(c) == SkChannel::Quat) {
      if (SkJoint* j = zero->search_joint(name)) {
        hasJoint[size_t(c)] = 1;
        // A joint without a counterpart keeps its own mirrored value, so both frames start out as
        // its own. For a left or right joint the receiving frame is then replaced by that of the
        // opposite joint, where the swap will put the value.
        from[size_t(c)] = to[size_t(c)] = rotationOf(j->gmat());
        const std::string other = counterpartName(name);
        if (!other.empty())
          if (SkJoint* k = zero->search_joint(other)) to[size_t(c)] = rotationOf(k->gmat());
      }
    }
  }
  for (int c = 0; c < count; c++) {
    const std::string& name = channels.name(c);
    // Only the left channel of a pair records its partner. Recording it on both sides would swap
    // each pair twice and undo the exchange. A negative search result means there is nothing to
    // swap with.
    if (!inSet[size_t(c)] || name.compare(0, 2, "l_") != 0) continue;
    swapWith[size_t(c)] = channels.search("r" + name.substr(1), channels.type(c));
  }

  for (int f = 0; f < source.frames(); f++) {
    const float* in = source.posture(f);
    float* out = motion->posture(f);
    for (int c = 0; c < count; c++) {
      const int p = position[size_t(c)];
      const SkChannel::Type type = channels.type(c);
      if (type == SkChannel::XPos) {
        // Reflection over the y-z plane negates X alone, so Y and Z positions take the plain copy
        // below.
        out[p] = inSet[size_t(c)] ? -in[p] : in[p];
      } else if (type == SkChannel::Quat && inSet[size_t(c)] && hasJoint[size_t(c)]) {
        GmQuat q;
        readQuat(in + p, q);
        writeQuat(out + p, mirrorRotation(q, from[size_t(c)], to[size_t(c)]));
      } else {
        for (int k = 0; k < SkChannel::size(type); k++) out[p + k] = in[p + k];
      }
    }
    // Runs after all channels of the frame are written, because it exchanges finished output
    // values.
    for (int c = 0; c < count; c++) {
      const int other = swapWith[size_t(c)];
      if (other < 0) continue;
      const int p = position[size_t(c)], q = position[size_t(other)];
      for (int k = 0; k < SkChannel::size(channels.type(c)); k++) std::swap(out[p + k], out[q + k]);
    }
  }
  return motion;
}

// Mirrors only the joints below the named one. An unknown joint or a null skeleton is logged and
// gives null, before any motion is allocated.
AvMotion* buildMirrorChildrenMotion(const SkMotion& source, SkSkeleton* skeleton,
                                    const std::string& parentJointName) {
  SkJoint* parent = skeleton ? skeleton->search_joint(parentJointName) : nullptr;
  if (!parent) {
    LOG("No joint named '%s' found in skeleton %s, mirror motion not built.",
        parentJointName.c_str(), skeleton ? skeleton->getName().c_str() : "(none)");
    return nullptr;
  }
  std::vector<SkJoint*> subtree;
  SkJoint::recursive_children(subtree, parent);
  std::map<std::string, bool> joints;
  // The parent is filtered out here, so its own channels are not reflected.
  for (SkJoint* j : subtree)
    if (j != parent) joints[j->name()] = true;
  return buildMirrorMotionJoints(source, skeleton, joints);
}
