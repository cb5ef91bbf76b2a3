#pragma once

#include <string>

#include "avatera_export.h"

// An in-process speech synthesiser that answers the local speech back-end's requests. None is
// linked into this engine: both relays below accept every call and do nothing, so a request
// through the local back-end gets no reply unless something else answers it.
class AVATERA_API SpeechRelayLocal {
 public:
  virtual ~SpeechRelayLocal();

  virtual void initialize(std::string libraryPath, std::string cacheDir) = 0;
  // The argument text of a "RemoteSpeechCmd" command.
  virtual void processSpeechCommand(const char* command) = 0;
  virtual void setVoice(std::string voiceId) = 0;
};

// Stands for the Festival synthesiser; the "local" voice setting passes it the voice id.
class AVATERA_API FestivalSpeechRelayLocal : public SpeechRelayLocal {
 public:
  void initialize(std::string libraryPath, std::string cacheDir) override;
  void processSpeechCommand(const char* command) override;
  void setVoice(std::string voiceId) override;
};

// Stands for the CereVoice synthesiser; "RemoteSpeechCmd" hands it its text.
class AVATERA_API CereprocSpeechRelayLocal : public SpeechRelayLocal {
 public:
  void initialize(std::string libraryPath, std::string cacheDir) override;
  void processSpeechCommand(const char* command) override;
  void setVoice(std::string voiceId) override;
};
