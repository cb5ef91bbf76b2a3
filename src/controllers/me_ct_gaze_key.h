#pragma once

#include "avatera_export.h"

// The settings of one group of gaze joints (lower back, chest, neck and head, eyes) as callers
// give them; the gaze controller spreads them over the group's joints before it evaluates.
// Angles in degrees.
class AVATERA_API MeCtGazeKey {
 public:
  enum Limit { PitchUp = 0, PitchDown = 1, Heading = 2, Roll = 3 };

  int index = -1;
  double bias_pitch = 0.0;
  double bias_heading = 0.0;
  double bias_roll = 0.0;
  // Pitch up is negative: a rotation that lifts the gaze has negative pitch.
  float limits[4] = {90.0f, 90.0f, 180.0f, 180.0f};
  float blend_weight = 1.0f;
  float smoothing = 0.0f;
};
