#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"
#include "speech/speech_interface.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class XercesDOMParser;
XERCES_CPP_NAMESPACE_END

class AvCommandManager;
class gmCmdSeq;

// Speech timed by its own text: each text piece of the utterance (a direct child of its root) is
// spoken at the time of the "mark" before it, as "text_speech <id> <agent> <text>", which hands
// the text to the skeleton-streaming renderer. There is no audio; the play command
// "text_speech <id>" starts the pieces. Every request is answered SUCCESS at the next update.
//
// The back-end is owned by the speech manager. A request's document lives until requestComplete;
// its sequence of pieces stays for replay, for the kMaxCompletedSequences latest completed
// requests.
class AVATERA_API text_speech : public SpeechInterface {
 public:
  static constexpr size_t kMaxCompletedSequences = 64;

  text_speech();
  ~text_speech() override;
  text_speech(const text_speech&) = delete;
  text_speech& operator=(const text_speech&) = delete;

  // Always the new id, also for an utterance that does not parse.
  int requestSpeechAudio(const char* agentName, std::string voiceCode, std::string text,
                         const char* callbackCmd) override;
  int requestSpeechAudio(const char* agentName, std::string voiceCode,
                         const XERCES_CPP_NAMESPACE::DOMNode* node,
                         const char* callbackCmd) override;
  // Plain records from "viseme" elements, each closing the one before (unless its name begins
  // with "_").
  std::vector<VisemeData*>* getVisemes(int requestId, AvmCharacter* character) override;
  const char* getSpeechPlayCommand(int requestId, AvmCharacter* character) override;
  const char* getSpeechStopCommand(int requestId, AvmCharacter* character) override;
  const char* getSpeechAudioFilename(int requestId) override { return nullptr; }
  float getMarkTime(int requestId, const XMLCh* markName) override;
  void requestComplete(int requestId) override;

  // Starts a copy of the request's pieces now, as the sequence "text_speech_<id>"; false when
  // the id has none (or one of that name still plays).
  bool play(int requestId);
  // The request's pieces, null for an id without them.
  const gmCmdSeq* speechSequence(int requestId) const;

 private:
  struct DocumentDeleter {
    void operator()(XERCES_CPP_NAMESPACE::DOMDocument* document) const;
  };
  struct Request {
    std::unique_ptr<XERCES_CPP_NAMESPACE::DOMDocument, DocumentDeleter> document;
    std::unique_ptr<gmCmdSeq> sequence;
    std::string agent;
  };

  std::unique_ptr<XERCES_CPP_NAMESPACE::XercesDOMParser> _parser;
  std::map<int, Request> _requests;
  std::deque<int> _completed;
  std::string _playCommand;
  int _counter = 0;
};

// "text_speech <id>" (play) and "text_speech <id> <agent> <text>" (to the streaming renderer).
AVATERA_API void avAddTextSpeechCommands(AvCommandManager& manager);
