#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/av_referable.h"

class AvCharacter;

// A character's steering agent, owned by the steering service, which frees it when the
// character is deleted; the character outlives it. Scripts refer to it without owning it.
class AVATERA_API AvSteerAgent : public AvReferable {
 public:
  explicit AvSteerAgent(AvCharacter* character) : _character(character) {}
  virtual ~AvSteerAgent() = default;
  AvSteerAgent(const AvSteerAgent&) = delete;
  AvSteerAgent& operator=(const AvSteerAgent&) = delete;

  virtual void evaluate(double /*dt*/) {}

  // "basic", "example" (basic when the character lacks the example states) or "procedural";
  // any other text is stored and changes nothing else.
  void setSteerType(const std::string& type);
  const std::string& getSteerType() const { return _steerType; }
  void setSteerStateNamePrefix(const std::string& prefix);
  const std::string& getSteerStateNamePrefix() const { return _stateNamePrefix; }
  AvCharacter* getCharacter() const { return _character; }

 protected:
  // The speed the procedural type asks for.
  virtual void setDesiredSpeed(float /*speed*/) {}

 private:
  std::string _steerType;
  std::string _stateNamePrefix;
  AvCharacter* _character;
};
