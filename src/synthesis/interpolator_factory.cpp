/*
 * Matches the name exactly, case included, against four literals and allocates the interpolator it
 * stands for. The result still needs init and train, and MeCtBlendEngine::init relies on null to
 * refuse an unknown name.
 */
#include "synthesis/interpolator_factory.h"

#include "synthesis/barycentric_interpolator.h"
#include "synthesis/inverse_interpolation.h"
#include "synthesis/knn_interpolator.h"
#include "synthesis/rbf_interpolator.h"

namespace {

// The spacing of the KNN interpolator's random blends in parameter space.
constexpr float kKnnSampleDistance = 0.001f;

}  // namespace

DataInterpolator* createDataInterpolator(const std::string& type) {
  if (type == "KNN") return new KNNInterpolator(kKnnSampleDistance);
  if (type == "Inverse") return new InverseInterpolation(8);
  if (type == "RBF") return new RBFInterpolator;
  if (type == "Barycentric") return new BarycentricInterpolator;
  return nullptr;
}
