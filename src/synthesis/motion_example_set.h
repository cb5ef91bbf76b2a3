#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "synthesis/example_set.h"

class BodyMotionInterface;
class MotionExample;
class MotionParameter;
class SkJoint;
class SkSkeleton;

// The examples of an example blend engine or reach engine: real example motions (owned), the
// list of their sampled motions in the same order, and the measure and skeleton that new
// synthesised examples are measured with.
class AVATERA_API MotionExampleSet : public ExampleSet {
 public:
  MotionExampleSet() = default;
  // Deletes the motion examples.
  ~MotionExampleSet() override;

  // Takes ownership. Appends the example to the example and motion lists, takes the parameter
  // dimension from the first example and extends the parameter box. False for a null example.
  bool addMotionExample(MotionExample* example);
  // The first example whose motion has exactly this name, or null.
  MotionExample* getMotionExample(const std::string& motionName) const;
  // A ResampleMotion over motionData, weighted [(0, 1)], measured by motionParameterFunc.
  InterpolationExample* createEmptyExample() override;

  int parameterDim = 0;
  SkSkeleton* skeleton = nullptr;  // not owned
  std::vector<SkJoint*> affectedJoints;
  std::vector<BodyMotionInterface*> motionData;
  std::vector<MotionExample*> motionExamples;      // owned
  MotionParameter* motionParameterFunc = nullptr;  // not owned
};
