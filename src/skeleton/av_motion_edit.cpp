/*
 * Edits motions in two ways. Some methods change the motion in place, shifting its cycle or
 * altering positions, rotations or key times, while the others derive a new motion and pass it
 * through avRegisterEditedMotion to be named and added to the asset manager. The cyclic edits
 * first lift the base transform out of the frames with registerBase, work on the registered lists,
 * and write them back with unregisterBase. In between, the frames hold a neutral base, so postures
 * can be copied freely while the root path is computed separately.
 */
#include "skeleton/av_motion_edit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "gm/kcom_log.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_motion_build.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_motion.h"

namespace {

// Degrees to radians in single precision, as the scripts' angles have always been converted.
float toRadians(float degrees) { return degrees * 3.1415927f / 180.0f; }

// Packs a base rotation and position into one matrix, so that cycle steps can be chained by
// multiplication; callers split the result again with get_translation and GmQuat(t).
GmMat transformOf(const GmQuat& rotation, const GmVec& translation) {
  GmMat m;
  rotation.get_mat(m);
  m.set_translation(translation);
  return m;
}

AvSkeleton* registeredSkeleton(const std::string& name) {
  AvAssetManager* assets = AvSceneServices::get()->getAssetManager();
  return assets ? assets->getSkeleton(name) : nullptr;
}

bool isPosition(SkChannel::Type t) {
  return t == SkChannel::XPos || t == SkChannel::YPos || t == SkChannel::ZPos;
}

}  // namespace

// Takes over built: without an asset manager it is deleted, so callers must go on with the
// returned pointer and not their own. A null built passes straight through as null, which lets
// callers hand in a builder's result unchecked. The name is newName if given, else the one built
// already has, else the source's name plus suffix.
AvMotion* avRegisterEditedMotion(AvMotion* built, const AvMotion& source,
                                 const std::string& newName, const std::string& suffix) {
  if (!built) return nullptr;
  std::string name = newName;
  if (name.empty()) name = built->getName();
  if (name.empty()) name = source.getName() + suffix;
  AvAssetManager* assets = AvSceneServices::get()->getAssetManager();
  if (!assets) {
    LOG("ERROR: No asset manager to register motion %s in, motion discarded.", name.c_str());
    delete built;
    return nullptr;
  }
  built->setName(name);
  assets->addMotion(built);
  return built;
}

// Valid only between registerBase and unregisterBase, with f inside the registered lists; the
// index is not checked.
GmMat avRegisteredBaseTransform(SkMotion& motion, int f) {
  return transformOf(motion.registered_rotations()[size_t(f)],
                     motion.registered_positions()[size_t(f)]);
}

// The matrix that, multiplied on the right of frame 0's transform, gives T1 * T0^-1 * Tlast: the
// last frame advanced by the change between the first two frames. With base x at 1, 3, ..., 11 and
// no rotation the step is -1 + 3 - 1 + 11 = 12, so frame 0 lands at 13, two past the end. Needs a
// registered base and at least two frames.
GmMat avCycleForwardStep(SkMotion& motion) {
  const int last = motion.frames() - 1;
  const GmMat inverseFirst = avRegisteredBaseTransform(motion, 0).inverse();
  return inverseFirst * avRegisteredBaseTransform(motion, 1) * inverseFirst *
         avRegisteredBaseTransform(motion, last);
}

// Mirror image of the forward step: the last frame lands just before the first, by the change
// between the last two frames. With base x at 1, ..., 9, 11 the step is -11 + 9 - 11 + 1 = -12,
// which takes 11 to -1.
GmMat avCycleBackwardStep(SkMotion& motion) {
  const int last = motion.frames() - 1;
  const GmMat inverseLast = avRegisteredBaseTransform(motion, last).inverse();
  return inverseLast * avRegisteredBaseTransform(motion, last - 1) * inverseLast *
         avRegisteredBaseTransform(motion, 0);
}

bool AvMotion::alignToEnd(int numFrames) { return alignToSide(numFrames, 0); }

bool AvMotion::alignToBegin(int numFrames) { return alignToSide(numFrames, 1); }

// The sign of the align index tells which side was shifted: positive came from alignToBegin and is
// answered by a shift to the end, negative the reverse. A successful call brings the index back to
// 0.
bool AvMotion::recoverAlign() {
  const int index = getAlignIndex();
  if (index > 0) return alignToSide(index, 0);
  if (index < 0) return alignToSide(-index, 1);
  return true;
}

// Rotates the cycle in place by numFrames: direction 0 moves the leading frames to the end, 1
// moves the trailing frames to the front. Only postures and base transforms move; key times stay
// with their slots. Any refusal happens before the motion is touched.
bool AvMotion::alignToSide(int numFrames, int direction) {
  const int count = frames();
  // A negative count would index frames before the first.
  if (numFrames < 0) {
    LOG("AvMotion::alignToSide WARNING: number of frames %d can not be negative.", numFrames);
    return false;
  }
  if (numFrames >= count) {
    LOG("AvMotion::alignToSide WARNING: number of frames %d exceed the motion cycle.", numFrames);
    return false;
  }
  if (direction != 0 && direction != 1) {
    LOG("AvMotion::alignToSide WARNING: direction %d not valid.", direction);
    return false;
  }
  // An empty motion has already been refused above, since numFrames >= 0 is then never below
  // count. Past this check there are at least two frames, which the step functions need.
  if (count == 1) {
    LOG("AvMotion::alignToSide WARNING: motion %s only has one frame, no need to align.",
        getName().c_str());
    return false;
  }

  // Without base channels the postures are permuted alone.
  const bool based = registerBase(*this);
  // The step must be taken now, while the registered lists are still in their old order.
  GmMat step;
  if (based) step = direction == 0 ? avCycleForwardStep(*this) : avCycleBackwardStep(*this);

  // For each new slot, sourceOf is the old frame that fills it and moved tells whether that frame
  // wrapped round the cycle. With 5 frames and numFrames 2, direction 0 gives sources 2, 3, 4, 0,
  // 1 with the last two moved; direction 1 gives 3, 4, 0, 1, 2 with the first two moved.
  std::vector<int> sourceOf(static_cast<size_t>(count));
  std::vector<bool> moved(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) {
    if (direction == 0) {
      moved[size_t(i)] = i >= count - numFrames;
      sourceOf[size_t(i)] = moved[size_t(i)] ? i - (count - numFrames) : i + numFrames;
    } else {
      moved[size_t(i)] = i < numFrames;
      sourceOf[size_t(i)] = moved[size_t(i)] ? count - numFrames + i : i - numFrames;
    }
  }

  if (based) {
    std::vector<GmVec> positions(static_cast<size_t>(count));
    std::vector<GmQuat> rotations(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
      const size_t from = size_t(sourceOf[size_t(i)]);
      if (!moved[size_t(i)]) {
        // Frames that keep their place in the cycle keep their transform exactly.
        positions[size_t(i)] = registered_positions()[from];
        rotations[size_t(i)] = registered_rotations()[from];
        continue;
      }
      // A wrapped frame is carried over by one whole cycle, so the root path continues past the
      // end or before the start instead of jumping back.
      const GmMat t = avRegisteredBaseTransform(*this, int(from)) * step;
      positions[size_t(i)] = t.get_translation();
      rotations[size_t(i)] = GmQuat(t);
    }
    registered_positions().swap(positions);
    registered_rotations().swap(rotations);
  }

  const size_t floats = size_t(posture_size());
  if (floats > 0) {
    // The permutation reads from a full copy, because writing slots in place would overwrite
    // postures still needed for later slots.
    std::vector<float> before(size_t(count) * floats);
    for (int f = 0; f < count; f++)
      std::memcpy(before.data() + size_t(f) * floats, posture(f), floats * sizeof(float));
    for (int i = 0; i < count; i++)
      std::memcpy(posture(i), before.data() + size_t(sourceOf[size_t(i)]) * floats,
                  floats * sizeof(float));
  }

  // Must follow the posture copy: the frames held a neutral base until now, and the reordered
  // lists go into the slots they were built for.
  if (based) unregisterBase(*this);
  setAlignIndex(getAlignIndex() + (direction == 0 ? -numFrames : numFrames));
  return true;
}

// Builds cycles + 1 copies laid end to end in a new motion, so 0 gives a single copy. This
// motion's base is registered only for the duration of the copying and then restored.
AvMotion* AvMotion::duplicateCycle(int cycles, const std::string& newName) {
  // cycles + 1 copies: a negative count would build a motion without frames.
  if (cycles < 0) {
    LOG("AvMotion::duplicateCycle WARNING: number of cycles %d can not be negative.", cycles);
    return nullptr;
  }
  const int count = frames();
  const int copies = cycles + 1;
  const double duration = getDuration();
  const bool based = registerBase(*this);

  AvMotion* motion = new AvMotion;
  motion->synch_points().copy_scaled(synch_points(), 0.0, 1.0);
  motion->init(channels());

  // One step needs two frames; a single frame repeats in place.
  GmMat step;
  if (based && count >= 2) step = avCycleForwardStep(*this);
  std::vector<GmVec> positions;
  std::vector<GmQuat> rotations;
  const size_t floats = size_t(posture_size());
  // Holds step to the power c during copy c. It starts as the identity, so the first copy keeps
  // its base path and each later one starts where the previous left off.
  GmMat power;
  for (int c = 0; c < copies; c++) {
    for (int i = 0; i < count; i++) {
      // With 10 source frames, frame 3 of copy 1 becomes frame 13, its key time shifted by one
      // duration.
      const int position = c * count + i;
      motion->insert_frame(position, float(duration * c) + keytime(i));
      if (floats > 0) std::memcpy(motion->posture(position), posture(i), floats * sizeof(float));
      if (based) {
        const GmMat t = avRegisteredBaseTransform(*this, i) * power;
        positions.push_back(t.get_translation());
        rotations.push_back(GmQuat(t));
      }
    }
    power = power * step;
  }

  if (based) {
    // The source gets its base back first; the new motion's frames were copied with a neutral base
    // and receive theirs from the computed lists, one entry per inserted frame.
    unregisterBase(*this);
    motion->registered_positions().swap(positions);
    motion->registered_rotations().swap(rotations);
    unregisterBase(*motion);
  }
  std::string name = newName;
  // The name is settled here and can't be empty, so the suffix passed on is never used.
  if (name.empty()) name = getName() + "_duplicate" + std::to_string(cycles);
  return avRegisterEditedMotion(motion, *this, name, std::string());
}

AvMotion* AvMotion::retarget(const std::string& newName, const std::string& sourceSkeletonName,
                             const std::string& targetSkeletonName,
                             std::vector<std::string>& endJoints,
                             std::vector<std::string>& relativeJoints,
                             std::map<std::string, GmVec>& offsets) {
  AvSkeleton* source = registeredSkeleton(sourceSkeletonName);
  if (!source) {
    LOG("No retarget source skeleton named %s found.", sourceSkeletonName.c_str());
    return nullptr;
  }
  AvSkeleton* target = registeredSkeleton(targetSkeletonName);
  if (!target) {
    LOG("No retarget destination skeleton named %s found.", targetSkeletonName.c_str());
    return nullptr;
  }
  // Retargeting compares rest orientations, so both skeletons must be in their zero pose. This
  // resets the looked-up skeletons themselves, and any pose they held is lost.
  source->clearJointValues();
  target->clearJointValues();
  AvMotion* built =
      buildRetargetMotionV2(*this, source, target, endJoints, relativeJoints, offsets);
  return avRegisterEditedMotion(built, *this, newName, "_retarget");
}

AvMotion* AvMotion::mirror(const std::string& newName, const std::string& skeletonName) {
  AvSkeleton* skeleton = registeredSkeleton(skeletonName);
  if (!skeleton) {
    LOG("Skeleton %s not found. Mirror motion %s not built.", skeletonName.c_str(),
        newName.c_str());
    return nullptr;
  }
  AvMotion* motion =
      avRegisterEditedMotion(buildMirrorMotion(*this, skeleton), *this, newName, "_mirror");
  if (!motion) return nullptr;
  // The attributes go on the new motion and record its origin by name, after registration has
  // succeeded.
  motion->createStringAttribute("mirrorMotion", getName(), false, "mirroring", 110, false, false,
                                false, "Which motion has this motion been mirrored from");
  motion->createStringAttribute("mirrorSkeleton", skeletonName, false, "mirroring", 120, false,
                                false, false, "Which skeleton has this motion been mirrored from");
  return motion;
}

// An unknown parent joint makes the builder return null, which comes back from here as null with
// nothing registered.
AvMotion* AvMotion::mirrorChildren(const std::string& newName, const std::string& skeletonName,
                                   const std::string& parentJointName) {
  AvSkeleton* skeleton = registeredSkeleton(skeletonName);
  if (!skeleton) {
    LOG("Skeleton %s not found. Mirror motion %s not built.", skeletonName.c_str(),
        newName.c_str());
    return nullptr;
  }
  return avRegisterEditedMotion(buildMirrorChildrenMotion(*this, skeleton, parentJointName),
                                *this, newName, "_mirror");
}

// Even when the interval is too short to smooth anything, the plain copy is still registered as a
// new motion.
AvMotion* AvMotion::smoothCycle(const std::string& newName, float interval) {
  return avRegisterEditedMotion(buildSmoothCycleMotion(*this, interval), *this, newName,
                                "_smoothCycle");
}

// Edits the frames in place. The joint must have all three position channels; if one is missing,
// nothing is changed.
bool AvMotion::translate(float x, float y, float z, const std::string& jointName) {
  SkChannelArray& layout = channels();
  const int cx = layout.search(jointName, SkChannel::XPos);
  const int cy = layout.search(jointName, SkChannel::YPos);
  const int cz = layout.search(jointName, SkChannel::ZPos);
  if (cx < 0 || cy < 0 || cz < 0) {
    LOG("No joint named '%s' found in motion %s, cannot translate.", jointName.c_str(),
        getName().c_str());
    return false;
  }
  // The search gives channel indices, but channels differ in their number of floats, so each index
  // is converted to an offset within the posture.
  const int px = layout.float_position(cx);
  const int py = layout.float_position(cy);
  const int pz = layout.float_position(cz);
  for (int f = 0; f < frames(); f++) {
    float* p = posture(f);
    p[px] += x;
    p[py] += y;
    p[pz] += z;
  }
  LOG("Motion %s with %d frames offset by (%f, %f, %f)", getName().c_str(), frames(), x, y, z);
  return true;
}

// Angles are in degrees. The combined rotation rx * ry * rz is multiplied on the right of the
// joint's rotation in every frame, in place.
bool AvMotion::rotate(float x, float y, float z, const std::string& jointName) {
  SkChannelArray& layout = channels();
  const int channel = layout.search(jointName, SkChannel::Quat);
  if (channel < 0) {
    LOG("No joint named '%s' found in motion %s, cannot rotate.", jointName.c_str(),
        getName().c_str());
    return false;
  }
  const int position = layout.float_position(channel);
  GmMat rx, ry, rz, r;
  rx.rotx(toRadians(x));
  ry.roty(toRadians(y));
  rz.rotz(toRadians(z));
  r.mult(rx, ry);
  r.mult(r, rz);
  for (int f = 0; f < frames(); f++) {
    float* p = posture(f) + position;
    GmMat m;
    GmQuat(p).get_mat(m);
    m *= r;
    const GmQuat q(m);
    // The posture stores a quaternion as w, x, y, z.
    p[0] = q.w;
    p[1] = q.x;
    p[2] = q.y;
    p[3] = q.z;
  }
  LOG("Motion %s with %d frames rotated by (%f, %f, %f)", getName().c_str(), frames(), x, y, z);
  return true;
}

// Scales the position channels of all joints in place and leaves other channels as they are.
bool AvMotion::scale(float factor) {
  const SkChannelArray& layout = channels();
  for (int f = 0; f < frames(); f++) {
    float* p = posture(f);
    int position = 0;
    for (int c = 0; c < layout.size(); c++) {
      if (isPosition(layout.type(c))) p[position] *= factor;
      // Advances for every channel, scaled or not, to keep the offset in step with the layout.
      position += SkChannel::size(layout.type(c));
    }
  }
  LOG("Motion %s with %d frames scaled by a factor of %f", getName().c_str(), frames(), factor);
  return true;
}

// Multiplies every key time in place, so a factor of 2 moves a key from 0.5 to 1.0 and plays at
// half speed. The negated comparison also refuses NaN.
bool AvMotion::retime(float factor) {
  // Zero would fold every key onto one time and a negative factor reverse the key order that
  // sampling relies on; neither can be undone by a later retime.
  if (!(factor > 0.0f) || !std::isfinite(factor)) {
    LOG("Motion %s cannot be retimed by a factor of %f, the factor must be positive.",
        getName().c_str(), factor);
    return false;
  }
  for (int f = 0; f < frames(); f++) keytime(f, keytime(f) * factor);
  LOG("Motion %s with %d frames retimed by a factor of %f", getName().c_str(), frames(), factor);
  return true;
}
