#pragma once

#include "avatera_export.h"

// The internal audio player as the scene switches it; the audio subsystem provides it.
class AVATERA_API AvAudioPlayerControl {
 public:
  virtual ~AvAudioPlayerControl() = default;

  // Creates the player and opens the device; false when one is open already or the device
  // cannot be opened.
  virtual bool open() = 0;
  // Closes the device and frees the player; nothing when there is none.
  virtual void close() = 0;
};
