#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "synthesis/body_motion_interface.h"
#include "synthesis/interpolation_example.h"

// A synthesised blend of example motions: its weight list names entries of an example set's
// motion list (motionDataRef), and every query blends the answers of the motions it names.
// Entries naming no motion of the list are skipped.
class AVATERA_API ResampleMotion : public InterpolationExample, public BodyMotionInterface {
 public:
  // Weighted [(0, 1)] over the given list, which must outlive the blend.
  explicit ResampleMotion(const std::vector<BodyMotionInterface*>* motionData);

  // The parameter its measure gives the blend as it is weighted now.
  void getExampleParameter(std::vector<double>& parameter) override;

  // Pose, base rotation: the first named motion's, then moved towards each further motion i by
  // w_i over the running weight sum (slerp for rotations), skipping entries while that sum is
  // 0. -1 (frame untouched) and the identity when the list names no motion.
  double getMotionFrame(float refTime, SkSkeleton* skeleton,
                        const std::vector<SkJoint*>& affectedJoints,
                        BodyMotionFrame& frame) override;
  GmQuat getMotionBaseRotation(float refTime, const std::string& baseJointName) override;
  // Weighted sums of the motions' answers, not normalised: 0 for an empty list.
  GmVec getMotionBaseTranslation(float refTime, const std::string& baseJointName) override;
  double strokeEmphasisTime() override;
  double motionDuration(DurationType type) override;
  double motionPercent(float refTime) override;
  double getRefDeltaTime(float refTime, float actualDelta) override;

  const std::vector<BodyMotionInterface*>* motionDataRef;  // not owned

 private:
  BodyMotionInterface* motionAt(int index) const;
  template <class Query>
  double weightedSum(Query query) const;

  // The further motions' poses, kept so that sampling a blend allocates nothing.
  BodyMotionFrame _scratch;
};
