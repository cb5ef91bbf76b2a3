#pragma once

#include <memory>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_buffer.h"
#include "gm/gm_linear_curve.h"
#include "gm/gm_mat.h"

class AvAnimationTransition;
class MeControllerContext;
class PABlendData;

// One transition of the parameterized-animation controller from its current state (the source)
// to its next one (the destination): when the cross-fade starts, how long it lasts, how the two
// clocks run against each other meanwhile, and how the two poses and world-offset deltas mix.
// A fade begins at once; a deferred fade waits for a point of the source's cycle; a defined
// transition takes the ease-out intervals of a source motion and the ease-in window of a
// destination motion from the blend manager, converted into the two states' blended times.
class AVATERA_API PATransitionManager {
 public:
  // A fade of length seconds that begins at once.
  explicit PATransitionManager(double length);
  // A fade of length seconds that begins when the source's cycle reaches start.
  PATransitionManager(double start, double length);
  // A transition defined in the blend manager, between these two blend data.
  PATransitionManager(PABlendData* source, const AvAnimationTransition* definition,
                      PABlendData* destination);
  PATransitionManager(const PATransitionManager&) = delete;
  PATransitionManager& operator=(const PATransitionManager&) = delete;
  ~PATransitionManager();

  // While pending: starts the cross-fade when the source's last step crossed an ease-out start.
  void update(PABlendData* source, PABlendData* destination);
  // Writes the cross-fade of the two poses into out and returns the frame's world-offset delta:
  // the product of the two deltas when direct, else their blend by the source's weight.
  GmMat blend(const GmBuffer<float>& source, const GmBuffer<float>& destination,
              MeControllerContext* context, GmBuffer<float>& out, const GmMat& sourceDelta,
              const GmMat& destinationDelta, bool direct);
  // Positions and rotations of every context channel but the world offset's, mixed with the
  // source's weight w.
  static void blendBuffers(const GmBuffer<float>& source, const GmBuffer<float>& destination,
                           MeControllerContext* context, GmBuffer<float>& out, double w);
  // Converts the definition's intervals into the states' blended times again (after the
  // weights changed).
  void updateEaseIntervals();
  // A motion time t of a motion with keys motionKeys, as the blended time of a state with keys
  // stateKeys and weights; -1, with a log line, outside every key segment.
  static double getTime(const std::vector<double>& motionKeys,
                        const std::vector<std::vector<double>>& stateKeys,
                        const std::vector<double>& weights, double t);

  // How fast the source's clock runs against the destination's.
  double sourceRate() const;
  double sourceWeight() { return _weightCurve.evaluate(_time); }

  bool active() const { return _active; }
  bool blending() const { return _blending; }
  void setBlending(bool blending) { _blending = blending; }
  bool aligned() const { return _aligned; }
  void setAligned(bool aligned) { _aligned = aligned; }
  double duration() const { return _duration; }
  double time() const { return _time; }
  void advance(double dt) { _time += dt; }
  const std::vector<double>& easeOutStarts() const { return _easeOutStarts; }
  const std::vector<double>& easeOutEnds() const { return _easeOutEnds; }
  double easeOutStart() const { return _easeOutStart; }
  double easeOutEnd() const { return _easeOutEnd; }
  double easeInStart() const { return _easeInStart; }
  double easeInEnd() const { return _easeInEnd; }
  const AvAnimationTransition* definition() const { return _definition.get(); }

 private:
  void setWeightKeys();

  bool _active;
  bool _blending = true;
  bool _aligned = false;
  PABlendData* _source = nullptr;
  PABlendData* _destination = nullptr;
  std::unique_ptr<AvAnimationTransition> _definition;
  gmLinearCurve _weightCurve;
  double _duration;
  double _time = 0.0;
  std::vector<double> _easeOutStarts;
  std::vector<double> _easeOutEnds;
  double _easeOutStart;
  double _easeOutEnd;
  double _easeInStart;
  double _easeInEnd;
};
