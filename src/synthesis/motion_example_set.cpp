/*
 * Stores each added example's pointer in three lists, and gives newly created examples the address
 * of the motion list.
 */
#include "synthesis/motion_example_set.h"

#include "skeleton/av_motion.h"
#include "synthesis/motion_example.h"
#include "synthesis/resample_motion.h"

MotionExampleSet::~MotionExampleSet() {
  // motionData and examples hold these same pointers, so deleting through a second list would free
  // them twice.
  for (MotionExample* example : motionExamples) delete example;
}

bool MotionExampleSet::addMotionExample(MotionExample* example) {
  if (!example) return false;
  motionData.push_back(example);
  motionExamples.push_back(example);
  // Zero means not yet set: sizes 0, 3, 2 added in turn leave 3.
  if (parameterDim == 0) parameterDim = int(example->parameter.size());
  examples.push_back(example);
  parameterBox.extend(example->parameter);
  return true;
}

MotionExample* MotionExampleSet::getMotionExample(const std::string& motionName) const {
  for (MotionExample* example : motionExamples)
    if (example->motion && example->motion->getName() == motionName) return example;
  return nullptr;
}

InterpolationExample* MotionExampleSet::createEmptyExample() {
  auto* example = new ResampleMotion(&motionData);
  example->motionParameterFunc = motionParameterFunc;
  return example;
}
