#pragma once

#include "avatera_export.h"

class AvCharacter;

// A character's automatic-gaze brain (behaviour layer), owned by the character.
class AVATERA_API AvMiniBrain {
 public:
  virtual ~AvMiniBrain() = default;

  virtual void update(AvCharacter* character, double time, double dt) = 0;
};
