#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_vec.h"
#include "scene/av_character_steering.h"
#include "world/av_steer_agent.h"
#include "world/steer_path.h"

class AvmCharacter;
class MeCtBasicLocomotion;
class MeCtParamAnimation;
class PABlend;
namespace SteerLib {
class AgentInterface;
class GridDatabase2D;
class SpatialDatabaseItem;
}  // namespace SteerLib

// The steering agent of one character: each steering update it tells its engine agent where
// the character stands, lets it plan, reports reached and failed goals as "locomotion" events
// and turns the engine's steering command into motion by the character's steer type. Its
// tuning comes from the character's "steering." attributes, which it creates with the
// character's other attributes (at their first look, when they still wait for it).
//
// The engine agent belongs to the engine and is set by the service between its start and stop
// (setAgent(nullptr) at stop); the target character is cleared by the service when that
// character is deleted.
class AVATERA_API PPRAISteeringAgent : public AvSteerAgent, public AvLocomotionAgent {
 public:
  explicit PPRAISteeringAgent(AvCharacter* character);

  void evaluate(double dt) override;

  void setAgent(SteerLib::AgentInterface* agent) { _agent = agent; }
  SteerLib::AgentInterface* getAgent() const { return _agent; }
  void setTargetAgent(AvmCharacter* target) { _target = target; }
  AvmCharacter* getTargetAgent() const { return _target; }

  void sendLocomotionEvent(const std::string& status);
  // The example type's walking through the character's parameterized states (Step,
  // Locomotion, StartingLeft, StartingRight, IdleTurn, Jump), and its path follower. Angles in
  // degrees, positive to the left.
  float evaluateExampleLocomotion(float dt, float x, float y, float z, float heading);
  void evaluatePathFollowing(float dt, float x, float y, float z, float heading);
  void startLocomotion(float angle);
  void adjustFacing(float angle);
  void stopLocomotion() override;
  void startParameterTesting();
  bool isParameterTesting() const { return _working && _working->testing.active; }
  // Set by the service when the agent is removed while it runs (an event handler deleted its
  // character): the running evaluation ends at once and the service frees the agent after.
  void markRemoved() { _removed = true; }
  bool isRemoved() const { return _removed; }

  void initSteeringAttributes();
  void updateSteeringParameters();
  void setParametersStale() { _parametersStale = true; }
  void updateSteerStateNames();
  void setSteeringConfiguration(int configuration) { _steeringConfig = configuration; }
  int getSteeringConfiguration() const { return _steeringConfig; }

  // Metres. Moves a goal that overlaps grid items towards the origin until it is free, or to
  // the origin when that lies within one agent radius.
  GmVec findFreeGoalPosition(const GmVec& goal, const GmVec& origin);
  // The deepest overlap of a disc with the grid's items, the excluded one left out.
  float computeGridPenetration(const GmVec& position, float radius,
                               const SteerLib::AgentInterface* exclude);

  // AvLocomotionAgent
  void setDistanceThreshold(float value) override { distThreshold = value; }
  void setDesiredLocomotionSpeed(float speed) override { desiredSpeed = speed; }
  void setPathMaxSpeed(float speed) override { pathMaxSpeed = speed; }
  void setAcceleration(float value) override { acceleration = value; }
  void setScootAcceleration(float value) override { scootAcceleration = value; }
  void setAngleAcceleration(float value) override { angleAcceleration = value; }
  void setFollowedCharacter(const std::string& name) override;
  void setStepAdjust(bool adjust) override { stepAdjust = adjust; }
  void clearStepTarget() override { stepTargetFlag = false; }
  void setStepTarget(float x, float z) override {
    stepTargetX = x;
    stepTargetZ = z;
    stepTargetFlag = true;
  }
  const std::string& getStateName(StateName which) const override {
    return stateNames[which == StepState ? Step : which == JumpState ? Jump : Locomotion];
  }

  // Goals queued by "steer move": x, y, z in scene units per goal.
  std::vector<float>& getGoalList() { return working().goalList; }
  SteerPath& getSteerPath() { return working().steerPath; }

  // Values "steer" sets directly; the attributes give their first values.
  float distThreshold = 1.8f;
  float distDownThreshold = 0.3f;
  float desiredSpeed = 1.0f;
  float brakingGain = 1.2f;
  float facingAngle = -200.0f;
  bool fastInitial = false;
  // Path look-ahead and path top speed, metres (per second).
  float lookAhead = 1.5f;

  // The rest of the "steering." parameters.
  float basicLocoAngleGain = 2, basicLocoScootGain = 10, locoSpdGain = 70, locoScootGain = 2;
  float paLocoAngleGain = 2, paLocoScootGain = 9, scootThreshold = 0.1f, speedThreshold = 0.1f;
  float angleSpeedThreshold = 10, pathAngleAcc = 1000, pathMaxSpeed = 1.5f, pathMinSpeed = 0.6f;
  bool pathStartStep = true;
  float facingAngleThreshold = 10, acceleration = 2, scootAcceleration = 200,
        angleAcceleration = 400;
  bool stepAdjust = false, smoothing = true, pathFollowingMode = false, terrainMode = false;
  int speedWindowSize = 10, angleWindowSize = 3, scootWindowSize = 3;
  float pedMaxTurningRateMultiplier = 20, tiltGain = 2;

  // Working state, read by tests and by the locomotion of the example type.
  float commandSpeed = 0.0f;
  GmVec steerFacing{-1, 0, 0};
  GmVec steerSide{0, 0, -1};
  float steerSpeed = 1.0f;
  GmVec steerVelocity{-1, 0, 0};
  GmVec position, facing;
  int lastGoalCount = 0;
  unsigned frameNumber = 0;
  std::string stateNames[6];
  enum StateIndex { Step, Locomotion, StartingLeft, StartingRight, IdleTurn, Jump };
  GmVec turnedFacing, previousPosition, pathTarget;
  // The engine agent's first goal, metres.
  GmVec currentGoal;
  float penetrationTime = 0.0f;
  bool stepFlag = false;
  // Where a BML step asked the character to step to (scene units), while the flag is up.
  bool stepTargetFlag = false;
  float stepTargetX = 0.0f, stepTargetZ = 0.0f;
  bool jumpNotPlaying = true;
  bool facingPending = false;
  // Speed, turning and third parameter last given to the Locomotion state.
  float locomotionParameters[3] = {0, 0, 0};

 protected:
  void setDesiredSpeed(float speed) override { desiredSpeed = speed; }

 private:
  float evaluateBasicLocomotion(float dt, float heading);
  void parameterTestingStep();
  void reportEngineProblem(const char* message);
  SteerLib::GridDatabase2D* grid() const;
  MeCtBasicLocomotion* basicLocomotion() const;

  // Runs "panim schedule char <name> state <state><options>" with the weights, each before or
  // after a blank.
  void scheduleState(int state, const char* options, const std::vector<double>& weights,
                     bool blankBefore);
  void scheduleIdle();
  PABlend* findBlend(int state) const;
  MeCtParamAnimation* paramAnimation() const;
  void handOverNextGoal(float x, float z, float scale);

  // What only a character that steers needs (its goals and path, the commands and weights it
  // schedules, the engine problems it reports, parameter testing), made at first use: most
  // characters never steer, and their agents stay small.
  struct Working {
    // Kept between updates, so that steering the playing state allocates nothing.
    std::vector<double> weights;
    std::string command;
    std::vector<float> goalList;
    // The penetration query's result list, kept so that queries allocate nothing.
    std::vector<SteerLib::SpatialDatabaseItem*> nearby;
    SteerPath steerPath;
    std::string lastError;
    int errorRepeats = 0;
    struct {
      float duration = 2.0f;
      double startTime = 0.0;
      bool active = false;
      float headingChange = 0.0f;
      float distance = 0.0f;
      float lastX = 0.0f, lastZ = 0.0f, lastHeading = 0.0f;
    } testing;
  };
  Working& working();

  SteerLib::AgentInterface* _agent = nullptr;
  AvmCharacter* _target = nullptr;
  int _steeringConfig = 0;
  bool _removed = false;
  bool _parametersStale = false;
  std::unique_ptr<Working> _working;
};

// Wraps an angle into [-180, 180] degrees by steps of 360.
AVATERA_API float wrapDegrees(float angle);
