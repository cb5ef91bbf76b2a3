#include "scene/avm_character.h"

#include "scene/av_mini_brain.h"

AvmCharacter::AvmCharacter(const char* name, const std::string& type) : AvPawn(name) {
  setClassType(type);
}

AvmCharacter::~AvmCharacter() = default;

void AvmCharacter::setMiniBrain(std::unique_ptr<AvMiniBrain> brain) {
  _miniBrain = std::move(brain);
}
