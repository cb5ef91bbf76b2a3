/*
 * Holds the example list that interpolators work on and screens query points before they are used.
 */
#include "synthesis/data_interpolator.h"

#include <cmath>

#include "gm/kcom_log.h"
#include "synthesis/example_set.h"

void DataInterpolator::init(ExampleSet* exampleSet) {
  _exampleSet = exampleSet;
  // The list is a snapshot of pointers: examples added to the set later are not seen until init
  // runs again.
  _examples = exampleSet ? exampleSet->examples : std::vector<InterpolationExample*>();
}

int DataInterpolator::parameterDimension() const {
  return _examples.empty() ? 0 : int(_examples.front()->parameter.size());
}

bool DataInterpolator::acceptsPoint(const std::vector<double>& point,
                                    const char* interpolatorName) const {
  // Without examples the dimension is 0, so an empty point passes this test.
  if (int(point.size()) != parameterDimension()) {
    LOG("ERROR: %s: a parameter of %d values for examples of %d", interpolatorName,
        int(point.size()), parameterDimension());
    return false;
  }
  for (double v : point)
    if (!std::isfinite(v)) {
      LOG("ERROR: %s: a parameter value is not a number", interpolatorName);
      return false;
    }
  return true;
}
