#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "skeleton/av_asset_manager_fixture.h"
#include "skeleton/av_motion.h"
#include "synthesis/av_animation_blend.h"

// An asset store of the test's own, where motions of a given length are made by name, and a
// capture of the log.
class BlendTest : public AvAssetManagerFixture {
 protected:
  AvMotion* motion(const std::string& name, double duration = 1.0) {
    return manager->addMotionDefinition(name, duration);
  }

  void motions(const std::vector<std::string>& names, double duration = 1.0) {
    for (const std::string& name : names) motion(name, duration);
  }

  // A motion with its parameters; the components a state does not use are left out.
  struct Example {
    std::string motion;
    float x = 0, y = 0, z = 0;
  };

  // A new state of the blend class holding the examples in order; motions the store lacks
  // are made first (length 1).
  template <class Blend>
  std::unique_ptr<Blend> makeState(const std::string& name, const std::vector<Example>& examples) {
    auto state = std::make_unique<Blend>(name);
    for (const Example& e : examples) {
      if (!manager->getMotion(e.motion)) motion(e.motion);
      if constexpr (std::is_same_v<Blend, AvAnimationBlend0D>)
        state->addMotion(e.motion);
      else if constexpr (std::is_same_v<Blend, AvAnimationBlend1D>)
        state->addMotion(e.motion, e.x);
      else if constexpr (std::is_same_v<Blend, AvAnimationBlend2D>)
        state->addMotion(e.motion, e.x, e.y);
      else
        state->addMotion(e.motion, e.x, e.y, e.z);
    }
    return state;
  }
};

// Weight lists compared entry by entry within tolerance.
inline ::testing::AssertionResult weightsNear(const std::vector<double>& actual,
                                              const std::vector<double>& expected,
                                              double tolerance = 1e-6) {
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure() << actual.size() << " weights, expected "
                                         << expected.size();
  for (size_t i = 0; i < actual.size(); ++i)
    if (!(std::abs(actual[i] - expected[i]) <= tolerance))
      return ::testing::AssertionFailure()
             << "weight " << i << " is " << actual[i] << ", expected " << expected[i];
  return ::testing::AssertionSuccess();
}
