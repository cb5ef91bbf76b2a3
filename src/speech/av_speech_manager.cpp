/*
 * Builds the speech back-ends and the two local relays together and puts them at the scene's
 * disposal. Installation places one object in two scene slots, as speech manager and as back-ends,
 * so removal has to deal with both. Requests for a voice are then answered by word, and relay
 * calls are passed straight on.
 */
#include "speech/av_speech_manager.h"

#include "scene/av_scene.h"
#include "speech/audio_player.h"
#include "speech/audio_file_speech.h"
#include "speech/remote_speech.h"
#include "speech/text_speech.h"
#include "speech/speech_interface.h"
#include "speech/speech_relay_local.h"

AvSpeechManager::AvSpeechManager()
    : _rvoice(std::make_unique<remote_speech>(10.0f)),
      _localvoice(std::make_unique<local_speech>(10.0f)),
      _audiofile(std::make_unique<AudioFileSpeech>()),
      _text(std::make_unique<text_speech>()),
      _festivalRelay(std::make_unique<FestivalSpeechRelayLocal>()),
      _cereprocRelay(std::make_unique<CereprocSpeechRelayLocal>()) {}

// Defined here because deleting the relays needs their full type, which the header only
// forward-declares.
AvSpeechManager::~AvSpeechManager() = default;

SpeechInterface* AvSpeechManager::getSpeechBackend(const std::string& kind) {
  if (kind == "remote") return speech_rvoice();
  if (kind == "local") return speech_localvoice();
  if (kind == "audiofile") return speech_audiofile();
  if (kind == "text") return speech_text();
  return nullptr;
}

void AvSpeechManager::setLocalRelayVoice(const std::string& voice) {
  _festivalRelay->setVoice(voice);
}

void AvSpeechManager::relaySpeechCommand(const char* text) {
  // A null text is passed on as an empty command, since a string cannot be built from null.
  _cereprocRelay->processSpeechCommand(text ? text : "");
}

void AvSpeechManager::setupLocalSpeechRelays(const std::string& festivalLibrary,
                                             const std::string& cereprocVoices,
                                             const std::string& cacheDir) {
  _festivalRelay->initialize(festivalLibrary, cacheDir);
  _cereprocRelay->initialize(cereprocVoices, cacheDir);
}

void AvSpeechManager::installInScene(AvScene& scene) {
  // Ownership goes to the scene slot until uninstallFromScene deletes it.
  auto* manager = new AvSpeechManager;
  scene.setSpeechManager(manager);
  scene.setSpeechBackends(manager);
  // The player outlives the manager: the scene closes and reopens it after its cleanup.
  scene.setAudioPlayer(&AvInternalAudioPlayer::instance());
}

void AvSpeechManager::uninstallFromScene(AvScene& scene) {
  AvSpeechManager* manager = scene.getSpeechManager();
  // Something else may have been installed as the back-ends since (a test's fake).
  if (scene.getSpeechBackends() == manager) scene.setSpeechBackends(nullptr);
  // Deleted last, after the back-ends slot has been compared and cleared, so that slot is not left
  // pointing at a destroyed manager.
  delete manager;
}
