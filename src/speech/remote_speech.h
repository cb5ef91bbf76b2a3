#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"
#include "speech/speech_interface.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
class XercesDOMParser;
XERCES_CPP_NAMESPACE_END

class AvCommandManager;

// Speech from a relay process: a request goes out as "RemoteSpeechCmd speak <agent> <id>
// <voice> <audio file> <utterance>"; the relay writes the audio and answers
// "RemoteSpeechReply <agent> <id> OK: <xml>" (visemes, marks, the sound file it wrote) or another
// status with a reason. A relay silent for the time-out fails the request. Replies are taken as
// inline XML only (no file a peer names is opened), and only for a pending id of the agent that
// asked.
//
// The back-end is owned by the speech manager; a request's data lives from the request to
// requestComplete.
class AVATERA_API remote_speech : public SpeechInterface {
 public:
  explicit remote_speech(float timeOutSeconds = 10.0f);
  ~remote_speech() override;
  remote_speech(const remote_speech&) = delete;
  remote_speech& operator=(const remote_speech&) = delete;

  // The new id; -1 when no character has the agent's name.
  int requestSpeechAudio(const char* agentName, std::string voiceCode, std::string text,
                         const char* callbackCmd) override;
  int requestSpeechAudio(const char* agentName, std::string voiceCode,
                         const XERCES_CPP_NAMESPACE::DOMNode* node,
                         const char* callbackCmd) override;
  std::vector<VisemeData*>* getVisemes(int requestId, AvmCharacter* character) override;
  const char* getSpeechPlayCommand(int requestId, AvmCharacter* character) override;
  const char* getSpeechStopCommand(int requestId, AvmCharacter* character) override;
  // The audio file without the relay's cache prefix (its first 23 characters).
  const char* getSpeechAudioFilename(int requestId) override;
  // -1 for an unknown request or mark, and for a name holding "+" or "-".
  float getMarkTime(int requestId, const XMLCh* markName) override;
  void requestComplete(int requestId) override;

  // The reply of a relay: 0 when this back-end took it, -1 when the id is not one of its
  // pending requests for that character, or the reply gave no document.
  int handleReply(int requestId, const std::string& character, const std::string& status,
                  const std::string& rest);
  // The time-out event of a request: reports a request still without reply (logged, the
  // callback runs with the time-out error, the request is completed); false otherwise.
  bool timeOut(int requestId);

  // Whether the id is a request still waiting or answered, not completed.
  bool hasRequest(int requestId) const { return _requests.count(requestId) != 0; }
  // The name of the request's time-out sequence.
  virtual std::string timeOutSequenceName(int requestId) const;

  // The viseme records of a reply document, in document order, timed from their neighbours.
  static std::vector<VisemeData*> extractVisemes(const XERCES_CPP_NAMESPACE::DOMDocument* document,
                                                 const AvmCharacter* character);

 protected:
  // Sends the request text to the relay.
  virtual void sendSpeechCommand(const std::string& text);
  // Arms the request's time-out sequence.
  virtual void rVoiceTimeOut(int requestId);
  // The event the time-out sequence runs.
  virtual std::string timeOutEvent(int requestId) const;
  void disarmTimeOut(int requestId);

 private:
  struct DocumentDeleter {
    void operator()(XERCES_CPP_NAMESPACE::DOMDocument* document) const;
  };
  struct Request {
    std::string audioFile;
    std::string callback;
    std::string agent;
    std::unique_ptr<XERCES_CPP_NAMESPACE::DOMDocument, DocumentDeleter> reply;
    // The reply's "mark" elements, listed once: a tag list walks the whole document per query.
    std::vector<const XERCES_CPP_NAMESPACE::DOMElement*> marks;
    std::string playCommand;
    std::string stopCommand;
  };

  void runCallback(const std::string& line);

  std::unique_ptr<XERCES_CPP_NAMESPACE::XercesDOMParser> _parser;
  std::map<int, Request> _requests;
  int _counter = 0;
  float _timeOut;
};

// The same exchange through the local command table: the request runs "RemoteSpeechCmd" at once
// (the local relays answer nothing in this engine; a host's relay may answer with
// "RemoteSpeechReply"). It arms the same time-out, as "LocalSpeechTimeOut<id>".
class AVATERA_API local_speech : public remote_speech {
 public:
  using remote_speech::remote_speech;
  std::string timeOutSequenceName(int requestId) const override;

 protected:
  void sendSpeechCommand(const std::string& text) override;
  std::string timeOutEvent(int requestId) const override;
};

// "RemoteSpeechReply", "RemoteSpeechTimeOut" and "RemoteSpeechReplyRecieved".
AVATERA_API void avAddRemoteSpeechCommands(AvCommandManager& manager);

// "speak <agent> <id> <voice> <file> <xml>": the request text of the relays.
AVATERA_API std::string remoteSpeechRequestText(const std::string& agent, int id,
                                                const std::string& voiceCode,
                                                const std::string& file, const std::string& xml);
// The utterance with its plain-text word marks <tm id> written as <mark name>.
AVATERA_API std::string rewriteTextMarks(std::string utterance);
