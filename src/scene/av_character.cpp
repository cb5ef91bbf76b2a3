#include "scene/av_character.h"

AvCharacter::AvCharacter(const char* name, const std::string& type) : AvmCharacter(name, type) {}

AvCharacter::~AvCharacter() = default;
