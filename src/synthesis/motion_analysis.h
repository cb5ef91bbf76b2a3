#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_mat.h"
#include "gm/gm_vec.h"
#include "synthesis/me_ct_ccd_ik.h"
#include "synthesis/me_ct_ik_effector_constraint.h"

class AvAnimationBlend;
class AvSkeleton;
class AvmPawn;
class MeCtIKTreeScenario;
class SkMotion;
class SkSkeleton;
struct BodyMotionFrame;

// One leg of the analysis: the joints it is found by, and the IK targets of its feet.
struct AVATERA_API MotionLegDescription {
  std::string baseJointName;
  std::string hipJointName;
  // The forefoot, then the ankle.
  std::vector<std::string> footJointNames;
  // Per foot joint: where the character's foot sits off the analysed skeleton's scaled one.
  std::vector<GmVec> skeletonOffsets;
  // One constant target per foot joint, keyed by the joint's name.
  std::vector<std::unique_ptr<EffectorConstantConstraint>> constraints;
  MeCtIKConstraintMap constraintMap;
};

// One step cycle of one leg in one motion: from a foot plant ("stance") to the next, with the
// times of its events and where the foot joints are throughout, in the base joint's frame.
struct AVATERA_API MotionLegCycle {
  static constexpr int kSamples = 50;
  enum Event { Stance, Lift, Liftoff, Strike, Land, EventCount };
  // The tag names of the events, in Event order.
  static const char* const kEventNames[EventCount];

  // The time moved into the cycle's own run (past the motion's end when the cycle wraps),
  // divided by its length: 0 at the stance, 1 at the next stance. 0 for a cycle of no length.
  float normalizedTime(float t) const;
  // Foot joint footJoint at motion time t, between the two samples around it; the last sample's
  // neighbour is the first.
  GmVec samplePosition(float t, int footJoint) const;
  const GmVec& sample(int s, int footJoint) const {
    return samples[size_t(s) * size_t(footCount) + size_t(footJoint)];
  }

  int index = 0;
  float motionStart = 0.0f;
  float motionEnd = 0.0f;
  float cycleStart = 0.0f;
  float cycleEnd = 0.0f;
  // -1 for an event the leg's tags lack.
  float events[EventCount] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
  float phases[EventCount] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float length = 0.0f;
  int footCount = 0;
  std::vector<GmVec> endPositions;
  // kSamples rows of footCount positions, row after row.
  std::vector<GmVec> samples;
};

// The cycles of each leg in one motion of the state.
struct AVATERA_API MotionAnalysisRecord {
  std::string motionName;
  // The motion's index in the state, which its weight and clock are found under.
  int stateIndex = -1;
  float motionStart = 0.0f;
  float motionEnd = 0.0f;
  std::vector<MotionLegCycle> legCycles[2];
};

// One leg in the current frame, rebuilt every frame from the blended cycles.
struct AVATERA_API MotionLegState {
  // Per foot joint: the blended positions (base frame), the world targets and the blended
  // positions at the cycles' ends (base frame).
  std::vector<GmVec> footPositions;
  std::vector<GmVec> worldTargets;
  std::vector<GmVec> cycleEndPositions;
  float elapsedTime = 0.0f;
  float remainingTime = 0.0f;
  // The current cycle of the most-weighted motion, kept from frame to frame.
  int cycleIndex = -1;
  // That motion and how far into the cycle it was, which tells a motion of one cycle per leg
  // starting it again.
  int dominantMotion = -1;
  float dominantPhase = 0.0f;
  bool cycleChanged = false;
  // Per analysed motion.
  std::vector<int> motionCycleIndices;
  // False when a weighted motion has no cycle at its time: the leg is left as the motion has it.
  bool valid = false;
};

// Keeps a locomotion state's feet planted. Built once for a state from its motions and their
// per-leg key tags, it cuts each motion into step cycles and records where each foot is
// throughout each cycle. Every frame it blends those foot paths by the state's weights and
// motion times, places the feet in the world, predicts the next foot plants (kept on the
// character), raises feet and body to the ground when the character's "terrainWalk" is true,
// and pulls each leg onto its feet with the CCD solver while the feet keep the motion's angles.
//
// All sampling happens when it is built; a frame allocates nothing once the character's
// skeleton has been measured.
class AVATERA_API MotionAnalysis {
 public:
  // Ground sits this much below what the navigation mesh reports: its polygons approximate the
  // walkable surface from below.
  static constexpr float kGroundClearance = 0.05f;

  MotionAnalysis();
  MotionAnalysis(const MotionAnalysis&) = delete;
  MotionAnalysis& operator=(const MotionAnalysis&) = delete;
  ~MotionAnalysis();

  // Copies the asset store's skeleton of that name and analyses the asset store's motions of
  // the given names, whose key tags the state holds under prefix + name. False, with a log
  // line, when the skeleton or its leg joints are missing; a motion the store or the state
  // lacks is left out with a log line.
  bool init(const std::string& skeletonName, const std::vector<std::string>& motionNames,
            const std::string& prefix, AvAnimationBlend* state);

  // The per-frame correction of the input pose, into output: weights and motionTimes are the
  // playing state's (indexed like its motions), rootVelocity the character's travel per second,
  // worldMatrix its world placement. The scenario is an IK tree from "base" over the
  // character's skeleton whose nodes the frames follow; its root matrix ends up raised to the
  // ground when the ground is followed. The character may be null (no ground, no foot steps).
  void applyIKFix(AvmPawn* character, const std::vector<double>& motionTimes,
                  MeCtIKTreeScenario& scenario, const std::vector<double>& weights,
                  const GmVec& rootVelocity, const GmMat& worldMatrix,
                  const BodyMotionFrame& input, BodyMotionFrame& output);

  // The leg's cycle that holds motion time t: start <= t < the next cycle's start, or for the
  // cycle that wraps, t >= start or t < the next start. Null when none does.
  static const MotionLegCycle* findLegCycle(const MotionAnalysisRecord& record, int leg,
                                            float t);

  const std::vector<MotionAnalysisRecord>& records() const { return _records; }
  const MotionLegState& legState(int leg) const { return _legStates[leg == 1 ? 1 : 0]; }
  const MotionLegDescription& legDescription(int leg) const { return _legs[leg == 1 ? 1 : 0]; }
  AvSkeleton* skeleton() const { return _skeleton; }
  // The character's skeleton height over the analysed one's (1 until a frame measured it).
  float heightRatio() const { return _heightRatio; }

 private:
  bool buildLegCycles(SkMotion* motion, AvAnimationBlend* state, int stateIndex,
                      MotionAnalysisRecord& record);
  void sampleCycle(SkMotion* motion, MotionLegCycle& cycle, const MotionLegDescription& leg);
  // Foot joint positions of the posed skeleton copy in its base joint's frame.
  void footPositionsInBase(const MotionLegDescription& leg, std::vector<GmVec>& out);
  // The height ratio and foot offsets for the character's skeleton; measured once per skeleton.
  void measureCharacter(SkSkeleton* characterSkeleton);
  void blendCycles(const std::vector<double>& motionTimes, const std::vector<double>& weights);
  void predictFootSteps(AvmPawn* character, const GmMat& base, const GmVec& rootVelocity);
  void followGround(AvmPawn* character, MeCtIKTreeScenario& scenario, const GmMat& worldMatrix);

  AvSkeleton* _skeleton = nullptr;
  MotionLegDescription _legs[2];
  MotionLegState _legStates[2];
  std::vector<MotionAnalysisRecord> _records;
  MeCtCCDIK _solver;

  std::string _measuredSkeleton;
  bool _measured = false;
  float _heightRatio = 1.0f;
};
