#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/av_referable.h"

class AvAnimationBlend;
class AvAnimationTransitionRule;
class PABlend;

// How to leave one state for another: the intervals of a source motion on which the fade may
// start (ease-out), and the window of a destination motion over which it runs (ease-in), both
// in those motions' own times.
class AVATERA_API AvAnimationTransition : public AvReferable {
 public:
  AvAnimationTransition() = default;
  // The name is not kept: a transition is known by its two states.
  explicit AvAnimationTransition(const std::string& name) {}
  // The other's motion names and intervals between new states; the rule is not carried over.
  AvAnimationTransition(const AvAnimationTransition* other, PABlend* source, PABlend* destination);
  AvAnimationTransition(const AvAnimationTransition&) = delete;
  AvAnimationTransition& operator=(const AvAnimationTransition&) = delete;

  void set(PABlend* source, PABlend* destination);
  void setSourceBlend(PABlend* source) { _sourceBlend = source; }
  void setDestinationBlend(PABlend* destination) { _destinationBlend = destination; }
  // Null for a state that is not a scriptable blend.
  AvAnimationBlend* getSourceBlend() const;
  AvAnimationBlend* getDestinationBlend() const;
  PABlend* getSourcePABlend() const { return _sourceBlend; }
  PABlend* getDestinationPABlend() const { return _destinationBlend; }

  // Not owned.
  void setTransitionRule(AvAnimationTransitionRule* rule) { _rule = rule; }
  AvAnimationTransitionRule* getTransitionRule() const { return _rule; }

  // Names the source motion (replacing an earlier one) and appends the interval.
  void addEaseOutInterval(const std::string& motionName, float start, float end);
  void setEaseInInterval(const std::string& motionName, float start, float end);
  int getNumEaseOutIntervals() const { return int(_easeOutStart.size()); }
  // Start and end of interval index; empty outside the list.
  std::vector<double> getEaseOutInterval(int index) const;
  // Removes interval index; nothing outside the list.
  void removeEaseOutInterval(int index);
  const std::vector<double>& getEaseOutStart() const { return _easeOutStart; }
  const std::vector<double>& getEaseOutEnd() const { return _easeOutEnd; }
  std::vector<double>& getEaseOutStart() { return _easeOutStart; }
  std::vector<double>& getEaseOutEnd() { return _easeOutEnd; }
  double getEaseInStart() const { return _easeInStart; }
  double getEaseInEnd() const { return _easeInEnd; }
  void setEaseInStart(double start) { _easeInStart = start; }
  void setEaseInEnd(double end) { _easeInEnd = end; }
  const std::string& getSourceMotionName() const { return _sourceMotionName; }
  const std::string& getDestinationMotionName() const { return _destinationMotionName; }

  // Python text that recreates the transition through the scene's blend manager.
  std::string saveToString() const;

 private:
  AvAnimationTransitionRule* _rule = nullptr;
  PABlend* _sourceBlend = nullptr;
  PABlend* _destinationBlend = nullptr;
  std::string _sourceMotionName;
  std::string _destinationMotionName;
  std::vector<double> _easeOutStart;
  std::vector<double> _easeOutEnd;
  // Until an ease-in window is given the destination starts at its beginning, with no fade.
  double _easeInStart = 0.0;
  double _easeInEnd = 0.0;
};
