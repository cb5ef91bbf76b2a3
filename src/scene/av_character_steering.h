#pragma once

#include <string>

#include "avatera_export.h"

class GmVec;

// What the BML locomotion behaviour sets on a character's steering agent before it moves it.
class AVATERA_API AvLocomotionAgent {
 public:
  enum StateName { StepState, LocomotionState, JumpState };
  virtual ~AvLocomotionAgent() = default;

  virtual void stopLocomotion() = 0;
  virtual void setDistanceThreshold(float value) = 0;
  virtual void setDesiredLocomotionSpeed(float speed) = 0;
  virtual void setPathMaxSpeed(float speed) = 0;
  virtual void setAcceleration(float value) = 0;
  virtual void setScootAcceleration(float value) = 0;
  virtual void setAngleAcceleration(float value) = 0;
  // The character the agent follows; an empty or unknown name follows none.
  virtual void setFollowedCharacter(const std::string& name) = 0;
  virtual void setStepAdjust(bool adjust) = 0;
  virtual void clearStepTarget() = 0;
  // Scene units; raises the step-target flag.
  virtual void setStepTarget(float x, float z) = 0;
  // The parameterized state the agent plays for it.
  virtual const std::string& getStateName(StateName which) const = 0;
};

// What characters need of the steering service, which lives in a layer above the scene: each
// character's steering agent, found by the character's name. Installed on the scene by the
// steering service.
class AVATERA_API AvCharacterSteering {
 public:
  virtual ~AvCharacterSteering() = default;

  // Logs and does nothing when the character has one.
  virtual void createSteerAgent(const std::string& character) = 0;
  virtual bool hasSteerAgent(const std::string& character) = 0;
  // The agent reloads its parameters from the character's "steering." attributes before its
  // next update.
  virtual void reloadSteerParameters(const std::string& character) = 0;
  // The agent rebuilds its locomotion state names from the character's state-name prefix.
  virtual void updateSteerStateNames(const std::string& character) = 0;
  // 1 the standard example-based configuration, 0 the minimal one.
  virtual void setSteerConfiguration(const std::string& character, int configuration) = 0;
  // The target of the agent's current goal, and whether the character walks to a reach target
  // it has not reached yet; false (nothing written) without an agent.
  virtual bool getLocomotionGoal(const std::string& character, GmVec& target,
                                 bool& toReachTarget) = 0;
  // Whether the steering engine is started and can move agents.
  virtual bool isSteeringRunning() { return false; }
  // The character's agent as locomotion sees it; null without one.
  virtual AvLocomotionAgent* getLocomotionAgent(const std::string& /*character*/) {
    return nullptr;
  }
};
