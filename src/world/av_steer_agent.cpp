/*
 * Keeps an agent's steering type and state prefix and passes both on to its character.
 */
#include "world/av_steer_agent.h"

#include "scene/av_character.h"

void AvSteerAgent::setSteerType(const std::string& type) {
  _steerType = type;
  if (!_character) return;
  if (type == "example") {
    // Type 1 needs the example states; without them the character falls back to 0, the basic type.
    _character->setSteerType(_character->checkSteeringConfig() ? 1 : 0);
  } else if (type == "procedural") {
    _character->setSteerType(2);
    setDesiredSpeed(1.6f);
  } else if (type == "basic") {
    _character->setSteerType(0);
  }
}

void AvSteerAgent::setSteerStateNamePrefix(const std::string& prefix) {
  _stateNamePrefix = prefix;
  if (_character) _character->setSteerStateNamePrefix(prefix);
}
