#pragma once

#include <string>

#include "scene/avm_character.h"

// The scriptable character: what scripts and the registry hold.
class AvCharacter : public AvmCharacter {
 public:
  AvCharacter(const char* name, const std::string& type);
  ~AvCharacter() override;
};
