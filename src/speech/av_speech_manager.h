#pragma once

#include <memory>
#include <string>

#include "avatera_export.h"
#include "gm/av_object.h"
#include "scene/av_speech_backends.h"

class AvScene;
class SpeechRelayLocal;

// The scene's speech back-ends and local synthesiser relays, one of each, owned here: pointers
// the accessors hand out (and that characters keep as their voices) stay valid until the
// scene's cleanup deletes the manager, after it has removed every character. The manager is the
// scene's AvSpeechBackends, so the voice settings of the layers below find the back-ends by
// their word.
//
// A back-end not built into this engine yet is null, and a voice naming it selects none.
class AVATERA_API AvSpeechManager : public AvObject, public AvSpeechBackends {
 public:
  AvSpeechManager();
  ~AvSpeechManager() override;

  // The relay over the message bus, the same protocol through the local command table,
  // recorded audio with its timing files, and timing written into the text.
  SpeechInterface* speech_rvoice() const { return _rvoice.get(); }
  SpeechInterface* speech_localvoice() const { return _localvoice.get(); }
  SpeechInterface* speech_audiofile() const { return _audiofile.get(); }
  SpeechInterface* speech_text() const { return _text.get(); }
  SpeechRelayLocal* festivalRelay() const { return _festivalRelay.get(); }
  SpeechRelayLocal* cereprocRelay() const { return _cereprocRelay.get(); }

  // "remote", "local", "audiofile", "text" (exactly); null for any other word.
  SpeechInterface* getSpeechBackend(const std::string& kind) override;
  // To the Festival relay.
  void setLocalRelayVoice(const std::string& voice) override;
  // To the CereVoice relay.
  void relaySpeechCommand(const char* text) override;

  // The host's start-up: both relays get their synthesiser folders and the cache folder.
  void setupLocalSpeechRelays(const std::string& festivalLibrary,
                              const std::string& cereprocVoices, const std::string& cacheDir);

  // The scene extension of the speech slot: a new manager, also the scene's speech back-ends;
  // then deleting it.
  static void installInScene(AvScene& scene);
  static void uninstallFromScene(AvScene& scene);

 private:
  std::unique_ptr<SpeechInterface> _rvoice;
  std::unique_ptr<SpeechInterface> _localvoice;
  std::unique_ptr<SpeechInterface> _audiofile;
  std::unique_ptr<SpeechInterface> _text;
  std::unique_ptr<SpeechRelayLocal> _festivalRelay;
  std::unique_ptr<SpeechRelayLocal> _cereprocRelay;
};
