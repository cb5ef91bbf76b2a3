#pragma once

#include <string>

#include "avatera_export.h"

class SpeechInterface;

// The speech back-ends a character's voice settings choose from; the speech manager, which
// lives in a layer above the scene and owns them, installs itself on the scene.
class AVATERA_API AvSpeechBackends {
 public:
  virtual ~AvSpeechBackends() = default;

  // "remote" (the relay over the message bus), "audiofile" (prerecorded audio with timing
  // files), "text" (timing from the text alone) or "local" (the local relay); null for any
  // other kind.
  virtual SpeechInterface* getSpeechBackend(const std::string& kind) = 0;

  // The voice a "local" voice setting names, for the local synthesiser relay.
  virtual void setLocalRelayVoice(const std::string& /*voice*/) {}
  // The text of a "RemoteSpeechCmd" command, for the in-process relay that answers it.
  virtual void relaySpeechCommand(const char* /*text*/) {}
};
