#pragma once

#include <string>

#include "avatera_export.h"

class SkJoint;
class SkMotion;
class SkSkeleton;

// Measures one scalar property of a motion over a range of its frames: how fast its base joint
// travels or turns, how far it moves sideways, forwards or up, how high it sits on average. It
// plays the motion frame by frame onto a private copy of the skeleton and reads the base
// joint's world transform. Lives for one measurement; the motion is bound to the copy for that
// long and disconnected at the end.
class AVATERA_API MotionParameterCalculator {
 public:
  enum Kind {
    Speed1 = 0,       // straight-line distance / motion duration
    Speed2 = 1,       // path length / motion duration
    Angular1 = 2,     // heading change / duration, degrees per second
    Angular2 = 3,     // summed heading steps / duration, degrees per second
    TransitionX = 4,  // displacement across the start heading
    TransitionY = 5,  // displacement along the start heading
    TransitionZ = 6,  // world z displacement
    AvgRootY = 7      // mean height
  };
  // What a measurement that cannot be made gives: callers take any value below -9000 as
  // "no measurement".
  static constexpr double kNoMeasurement = -9999.0;

  // An empty base joint name means the joint of the motion's first channel.
  MotionParameterCalculator(SkMotion* motion, const std::string& baseJointName,
                            SkSkeleton* skeleton);
  MotionParameterCalculator(const MotionParameterCalculator&) = delete;
  MotionParameterCalculator& operator=(const MotionParameterCalculator&) = delete;
  ~MotionParameterCalculator();

  // The range from motion-local seconds, each divided by the frame interval and truncated.
  // Nothing changes for a motion of fewer than two frames or no length.
  void setFrameId(double startTime, double endTime);
  // The measurement over [startFrame, endFrame]; -1 for an unknown kind; kNoMeasurement for a
  // motion of fewer than two frames or no length, or a base joint the skeleton lacks.
  double getParameter(int kind);

  int startFrame() const { return _startFrame; }
  int endFrame() const { return _endFrame; }
  SkJoint* baseJoint() const { return _baseJoint; }

 private:
  void applyFrame(int frame);
  // Heading of the base joint's global matrix after the last frame applied, radians.
  double heading() const;

  int _startFrame = 0;
  int _endFrame = 0;
  SkMotion* _motion;
  SkSkeleton* _skeleton = nullptr;
  SkJoint* _baseJoint = nullptr;
};
