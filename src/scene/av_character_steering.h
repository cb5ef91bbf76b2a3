#pragma once

#include <string>

#include "avatera_export.h"

class GmVec;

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
};
