#pragma once

#include "avatera_export.h"

class AvMotion;
class SkSkeleton;

// Connects a motion to a skeleton for one sampling and gives the motion back its own
// connection afterwards, so that a player that has the motion connected keeps it.
class AVATERA_API MotionSkeletonBinding {
 public:
  MotionSkeletonBinding(AvMotion* motion, SkSkeleton* skeleton);
  MotionSkeletonBinding(const MotionSkeletonBinding&) = delete;
  MotionSkeletonBinding& operator=(const MotionSkeletonBinding&) = delete;
  ~MotionSkeletonBinding();

 private:
  AvMotion* _motion;
  SkSkeleton* _previousSkeleton;
  float* _previousBuffer;
};
