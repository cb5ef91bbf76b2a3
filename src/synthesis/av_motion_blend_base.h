#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "synthesis/av_animation_blend.h"

class MeCtBlendEngine;

// A three-dimensional state whose motion parameters are measured instead of typed in and whose
// weights come from a trained scattered-data interpolator instead of the state's simplices. A
// script creates it through the blend manager, adds motions and correspondence points and
// calls buildBlendBase with a parameter type and an interpolator type; it then plays like any
// 3-D state (getType() is 2 once a motion is added).
//
// Weight lists are indexed like the state's motion list, whatever order the engine measured the
// motions in; a motion the engine could not measure weighs 0.
class AVATERA_API AvMotionBlendBase : public AvAnimationBlend {
 public:
  AvMotionBlendBase();
  // The engine is made on the asset store's skeleton of that name; without one the state has
  // no engine and refuses to build or answer. The dimension argument is not used: a blend base
  // is always three-dimensional.
  AvMotionBlendBase(const std::string& name, const std::string& skeletonName, int dimension);
  ~AvMotionBlendBase() override;

  // With the "Barycentric" interpolator type, the state's own tetrahedrons answer (as in any
  // 3-D state); otherwise the engine's interpolator fills one weight per motion. False, with a
  // log line, without an engine, before a build, or for the 1-D and 2-D forms when the
  // measured parameters have another length (every measure has three values).
  bool getWeightsFromParameters(double x, double y, double z,
                                std::vector<double>& weights) override;
  bool getWeightsFromParameters(double x, double y, std::vector<double>& weights) override;
  bool getWeightsFromParameters(double x, std::vector<double>& weights) override;
  // The engine's weighted sum of the measured parameters, whatever the interpolator type; the
  // out-arguments keep their values without an engine or without a positive weight.
  void getParametersFromWeights(float& x, float& y, float& z,
                                const std::vector<double>& weights) override;
  void getParametersFromWeights(float& x, float& y, const std::vector<double>& weights) override;
  void getParametersFromWeights(float& x, const std::vector<double>& weights) override;
  void removeMotion(const std::string& name) override { removeMotionFromState(name); }
  // Python text that recreates the blend base through the blend manager: its motions with
  // their alignment, the correspondence points and the build call (the parameters are measured
  // again by the build; no tetrahedrons, events or key tags).
  std::string saveToString() override;

  // Adds the motion from the asset store, then sets its parameter; false when the store lacks
  // the motion.
  virtual bool addMotion(const std::string& name, const std::vector<double>& parameter);
  // One, two or three values set the motion's parameter; any other length is refused with a
  // log line.
  virtual void setMotionParameter(const std::string& name, const std::vector<double>& parameter);
  // The measured parameter of the motion; empty when it has not been measured.
  virtual std::vector<double> getMotionParameter(const std::string& name);

  // Measures the motions new to the engine with the parameter type ("reach", "kick", "jump",
  // "locomotion"; another type keeps the measure of an earlier build), trains a fresh
  // interpolator of the type over all of them and makes each motion's parameter the measured
  // one. With copyTetrahedrons, the engine's three-dimensional simplices become tetrahedrons.
  // False, with a log line, without an engine or when the engine refuses the build.
  bool buildBlendBase(const std::string& parameterType, const std::string& interpolatorType,
                      bool copyTetrahedrons);
  void addTetrahedron(const std::string& m1, const std::string& m2, const std::string& m3,
                      const std::string& m4) {
    PABlend::addTetrahedron(m1, m2, m3, m4);
  }

  int getNumDimensions() const { return _dimensions; }
  const std::string& getInterpType() const { return _interpolatorType; }
  const std::string& getBlendType() const { return _blendType; }
  const std::string& getSkeleton() const { return _skeleton; }
  MeCtBlendEngine* getBlendEngine() const { return _engine.get(); }

 private:
  // Engine weights (one per engine motion) onto the state's motions, and back.
  void toStateWeights(const std::vector<double>& engineWeights, std::vector<double>& weights) const;
  void toEngineWeights(const std::vector<double>& weights,
                       std::vector<double>& engineWeights) const;
  int stateIndexOf(const SkMotion* motion) const;
  bool engineWeights(std::vector<double>& weights);
  bool engineParameter(const std::vector<double>& weights);

  std::unique_ptr<MeCtBlendEngine> _engine;
  std::string _interpolatorType = "KNN";
  std::string _skeleton;
  std::string _blendType;
  int _dimensions = 3;
  // Scratch of the queries.
  std::vector<double> _parameter;
  std::vector<double> _engineWeights;
};
