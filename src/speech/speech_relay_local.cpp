/*
 * Gives the two in-process relays bodies that drop their arguments and keep no state, so calls may
 * come in any order and none produces audio or a reply.
 */
#include "speech/speech_relay_local.h"

SpeechRelayLocal::~SpeechRelayLocal() = default;

void FestivalSpeechRelayLocal::initialize(std::string /*libraryPath*/, std::string /*cacheDir*/) {}
void FestivalSpeechRelayLocal::processSpeechCommand(const char* /*command*/) {}
void FestivalSpeechRelayLocal::setVoice(std::string /*voiceId*/) {}

void CereprocSpeechRelayLocal::initialize(std::string /*libraryPath*/, std::string /*cacheDir*/) {}
void CereprocSpeechRelayLocal::processSpeechCommand(const char* /*command*/) {}
void CereprocSpeechRelayLocal::setVoice(std::string /*voiceId*/) {}
