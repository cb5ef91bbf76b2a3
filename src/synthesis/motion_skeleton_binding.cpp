/*
 * Borrows a motion for the lifetime of one object: the constructor notes the skeleton and buffer
 * in use before it rebinds the motion, and the destructor reconnects the skeleton if it can, else
 * the buffer, else leaves the motion disconnected.
 */
#include "synthesis/motion_skeleton_binding.h"

#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel_array.h"

MotionSkeletonBinding::MotionSkeletonBinding(AvMotion* motion, SkSkeleton* skeleton)
    : _motion(motion),
      _previousSkeleton(motion->connected_skeleton()),
      _previousBuffer(motion->connected_buffer()) {
  if (AvSkeleton* scriptable = skeleton->asAvSkeleton()) {
    motion->connect(scriptable);
  } else {
    motion->disconnect();
    motion->channels().connect(skeleton);
  }
}

MotionSkeletonBinding::~MotionSkeletonBinding() {
  AvSkeleton* previous = _previousSkeleton ? _previousSkeleton->asAvSkeleton() : nullptr;
  if (previous)
    _motion->connect(previous);
  else if (_previousBuffer)
    _motion->connect(_previousBuffer);
  else
    _motion->disconnect();
}
