/*
 * Runs a blend state whose weights and parameters come from an engine built on a named skeleton. A
 * build hands the state's motions to the engine, then copies the measured parameters back and, on
 * request, the engine's simplices as tetrahedrons. Weight queries afterwards go either to the
 * state's own simplices or to the engine, depending on the interpolator type of the last build.
 * The engine keeps its own motion list, so weights are reordered whenever they cross between the
 * two. Queries share two scratch vectors, so even the ones that look read-only change the object
 * and must not run concurrently.
 */
#include "synthesis/av_motion_blend_base.h"

#include "gm/av_attribute_script.h"
#include "gm/kcom_log.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/av_skeleton.h"
#include "synthesis/barycentric_interpolator.h"
#include "synthesis/me_ct_blend_engine.h"
#include "synthesis/motion_example.h"

AvMotionBlendBase::AvMotionBlendBase() : AvAnimationBlend("", "3D") {}

AvMotionBlendBase::AvMotionBlendBase(const std::string& name, const std::string& skeletonName,
                                     int /*dimension*/)
    : AvAnimationBlend(name, "3D") {
  // Without an asset manager or a skeleton of that name the constructor returns early and _engine
  // stays null. The other methods test for this before they use the engine.
  AvAssetManager* assets = AvSceneServices::get()->getAssetManager();
  AvSkeleton* skeleton = assets ? assets->getSkeleton(skeletonName) : nullptr;
  if (!skeleton) return;
  _skeleton = skeletonName;
  _engine = std::make_unique<MeCtBlendEngine>(skeleton, "base");
}

// Defined here because the header only forward-declares MeCtBlendEngine, and unique_ptr needs the
// complete type to delete it.
AvMotionBlendBase::~AvMotionBlendBase() = default;

// Matches by pointer, not by name, and returns the first hit, or -1 for a motion that is not in
// the state.
int AvMotionBlendBase::stateIndexOf(const SkMotion* motion) const {
  const std::vector<SkMotion*>& list = getMotions();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == motion) return int(i);
  return -1;
}

void AvMotionBlendBase::toStateWeights(const std::vector<double>& engineWeights,
                                       std::vector<double>& weights) const {
  // Zeroing first gives motions unknown to the engine a weight of 0. With state motions A, B, C
  // and engine motions C, A, engine weights 0.7, 0.3 become 0.3, 0, 0.7.
  weights.assign(size_t(getNumMotions()), 0.0);
  const std::vector<AvMotion*>& engineMotions = _engine->getMotions();
  for (size_t i = 0; i < engineMotions.size() && i < engineWeights.size(); ++i) {
    const int index = stateIndexOf(engineMotions[i]);
    if (index >= 0) weights[size_t(index)] = engineWeights[i];
  }
}

void AvMotionBlendBase::toEngineWeights(const std::vector<double>& weights,
                                        std::vector<double>& engineWeights) const {
  const std::vector<AvMotion*>& engineMotions = _engine->getMotions();
  // The reverse mapping: state weights 0.3, 0, 0.7 for A, B, C become 0.7, 0.3 for engine motions
  // C, A. A weight list shorter than the motion list counts as 0 for the missing entries.
  engineWeights.assign(engineMotions.size(), 0.0);
  for (size_t i = 0; i < engineMotions.size(); ++i) {
    const int index = stateIndexOf(engineMotions[i]);
    if (index >= 0 && index < int(weights.size())) engineWeights[i] = weights[size_t(index)];
  }
}

// Expects the caller to have put the query point in _parameter. On failure the caller's weights
// are left as they were, since they are written only after the engine has answered.
bool AvMotionBlendBase::engineWeights(std::vector<double>& weights) {
  if (!_engine) {
    LOG("ERROR: AvMotionBlendBase %s: skeleton '%s' did not exist when it was made, no weights",
        getName().c_str(), _skeleton.c_str());
    return false;
  }
  if (!_engine->getBlendWeights(_parameter, _engineWeights)) return false;
  toStateWeights(_engineWeights, weights);
  return true;
}

bool AvMotionBlendBase::getWeightsFromParameters(double x, double y, double z,
                                                 std::vector<double>& weights) {
  // The comparison is exact, so any other spelling of the type goes to the engine.
  if (_interpolatorType == "Barycentric")
    return PABlend::getWeightsFromParameters(x, y, z, weights);
  _parameter.assign({x, y, z});
  return engineWeights(weights);
}

bool AvMotionBlendBase::getWeightsFromParameters(double x, double y, std::vector<double>& weights) {
  if (_interpolatorType == "Barycentric") return PABlend::getWeightsFromParameters(x, y, weights);
  _parameter.assign({x, y});
  return engineWeights(weights);
}

bool AvMotionBlendBase::getWeightsFromParameters(double x, std::vector<double>& weights) {
  if (_interpolatorType == "Barycentric") return PABlend::getWeightsFromParameters(x, weights);
  _parameter.assign({x});
  return engineWeights(weights);
}

// Leaves its result in _parameter, which the getParametersFromWeights overloads read straight
// afterwards. The next query overwrites it.
bool AvMotionBlendBase::engineParameter(const std::vector<double>& weights) {
  if (!_engine) {
    LOG("ERROR: AvMotionBlendBase %s: skeleton '%s' did not exist when it was made, no "
        "parameters",
        getName().c_str(), _skeleton.c_str());
    return false;
  }
  toEngineWeights(weights, _engineWeights);
  return _engine->getParameterFromWeights(_engineWeights, _parameter);
}

void AvMotionBlendBase::getParametersFromWeights(float& x, float& y, float& z,
                                                 const std::vector<double>& weights) {
  if (!engineParameter(weights)) return;
  // The size checks leave an output untouched when the engine's parameter is shorter. The forms
  // with fewer outputs drop the trailing values.
  if (_parameter.size() > 0) x = float(_parameter[0]);
  if (_parameter.size() > 1) y = float(_parameter[1]);
  if (_parameter.size() > 2) z = float(_parameter[2]);
}

void AvMotionBlendBase::getParametersFromWeights(float& x, float& y,
                                                 const std::vector<double>& weights) {
  if (!engineParameter(weights)) return;
  if (_parameter.size() > 0) x = float(_parameter[0]);
  if (_parameter.size() > 1) y = float(_parameter[1]);
}

void AvMotionBlendBase::getParametersFromWeights(float& x, const std::vector<double>& weights) {
  if (!engineParameter(weights)) return;
  if (_parameter.size() > 0) x = float(_parameter[0]);
}

// The result tells only whether the motion was added; a parameter of unsupported length is logged
// but does not turn it false.
bool AvMotionBlendBase::addMotion(const std::string& name, const std::vector<double>& parameter) {
  const bool added = addSkMotion(name);
  setMotionParameter(name, parameter);
  return added;
}

void AvMotionBlendBase::setMotionParameter(const std::string& name,
                                           const std::vector<double>& parameter) {
  switch (parameter.size()) {
    case 1:
      setParameter(name, parameter[0]);
      return;
    case 2:
      setParameter(name, parameter[0], parameter[1]);
      return;
    case 3:
      setParameter(name, parameter[0], parameter[1], parameter[2]);
      return;
    default:
      LOG("AvMotionBlendBase %s: a parameter of %d values for motion %s is ignored, it takes 1 "
          "to 3",
          getName().c_str(), int(parameter.size()), name.c_str());
  }
}

// Reads the engine's example set, not the value stored through setMotionParameter, so a parameter
// set by hand does not show up here.
std::vector<double> AvMotionBlendBase::getMotionParameter(const std::string& name) {
  if (!_engine) return {};
  MotionExample* example = _engine->getExampleSet().getMotionExample(name);
  return example ? example->parameter : std::vector<double>();
}

bool AvMotionBlendBase::buildBlendBase(const std::string& parameterType,
                                       const std::string& interpolatorType, bool copyTetrahedrons) {
  _blendType = parameterType;
  LOG("build blend base");
  if (!_engine) {
    LOG("ERROR: AvMotionBlendBase %s: skeleton '%s' did not exist when it was made, nothing to "
        "build on",
        getName().c_str(), _skeleton.c_str());
    return false;
  }
  // Must come before init, which measures new motions with this parameter type.
  _engine->initMotionParameter(parameterType);
  LOG("num motions = %d, motion parameter = %s, interpolator type = %s", getNumMotions(),
      parameterType.c_str(), interpolatorType.c_str());
  // Set only past the engine check, so a state without an engine keeps its initial "KNN" and its
  // weight queries are refused instead of reaching the tetrahedrons. It is set before init, so it
  // changes even if the build then fails.
  _interpolatorType = interpolatorType;
  const bool built = _engine->init(getMotions(), interpolatorType);

  // Follows init because the measurements come from it, and runs whatever init returned. A motion
  // without a measurement yields an empty vector, which setMotionParameter logs and ignores, so
  // its earlier parameter stays.
  for (int i = 0; i < getNumMotions(); ++i) {
    const std::string name = getMotionName(i);
    setMotionParameter(name, getMotionParameter(name));
  }

  std::vector<Simplex>* simplices = _engine->getSimplexList();
  if (copyTetrahedrons && simplices) {
    // Simplex vertices index the engine's motion list, whose order may differ from the state's, so
    // each is translated to a motion name.
    const std::vector<AvMotion*>& engineMotions = _engine->getMotions();
    for (const Simplex& simplex : *simplices) {
      // Only a solid with four corners in three dimensions can become a tetrahedron; other
      // simplices are skipped.
      if (simplex.numDim != 3 || simplex.vertexIndices.size() != 4) continue;
      std::string names[4];
      bool known = true;
      for (size_t v = 0; v < 4 && known; ++v) {
        const int index = simplex.vertexIndices[v];
        // One index out of range drops the whole simplex, and the loop stops before looking up
        // further names.
        known = index >= 0 && index < int(engineMotions.size());
        if (known) names[v] = engineMotions[size_t(index)]->getName();
      }
      if (known) PABlend::addTetrahedron(names[0], names[1], names[2], names[3]);
    }
  }
  return built;
}

std::string AvMotionBlendBase::saveToString() {
  const std::string variable = scriptVariable(getName());
  std::string text = scriptHeader();
  text += "\n" + variable + " = blendManager.createMotionBlendBase(" + avScriptString(getName()) +
          ", " + avScriptString(_skeleton) + ", " + std::to_string(_dimensions) + ")\n";

  text += "\nmotions = StringVec()\n";
  for (int i = 0; i < getNumMotions(); ++i)
    text += "motions.append(" + avScriptString(getMotion(i)) + ")\n";
  // Three zeros serve as a placeholder that addMotion accepts as a three-value parameter; the
  // build call at the end of the script replaces it with the measured one.
  text += "para = DoubleVec()\n";
  text += "for i in range(0,3):\n";
  text += "\tpara.append(0)\n";
  text += "for i in range(0, len(motions)):\n";
  text += "\t" + variable + ".addMotion(motions[i], para)\n";

  text += "\n" + scriptCorrespondencePoints(variable);
  // The build comes last because it works on the motions added above. Its False argument means
  // that the recreated state gets no copied tetrahedrons.
  text += variable + ".buildBlendBase(" + avScriptString(_blendType) + ", " +
          avScriptString(_interpolatorType) + ", False)\n";
  return text;
}
