#pragma once

#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMNode;
XERCES_CPP_NAMESPACE_END

class AvmCharacter;
class VisemeData;

// What the speech behaviour asks of a speech back-end. A request returns its id at once (0 when
// refused); the back-end answers later by running one command line built from the callback
// command, the agent's name, the id and "SUCCESS" or "ERROR <reason>". Ids are numbered by each
// back-end on its own, so an id means something only with the back-end that issued it. Texts
// returned are the back-end's until requestComplete of that request: callers copy them at once.
class AVATERA_API SpeechInterface {
 public:
  virtual ~SpeechInterface();

  // The utterance as XML text.
  virtual int requestSpeechAudio(const char* agentName, std::string voiceCode, std::string text,
                                 const char* callbackCmd) = 0;
  // The utterance as its speech element (see speechRequestText).
  virtual int requestSpeechAudio(const char* agentName, std::string voiceCode,
                                 const XERCES_CPP_NAMESPACE::DOMNode* node,
                                 const char* callbackCmd) = 0;
  // A new list the caller owns (records and vector), or null for an id the back-end does not
  // know. The character may be null.
  virtual std::vector<VisemeData*>* getVisemes(int requestId, AvmCharacter* character) = 0;
  // Command lines that start and stop the audio, or null.
  virtual const char* getSpeechPlayCommand(int requestId, AvmCharacter* character) = 0;
  virtual const char* getSpeechStopCommand(int requestId, AvmCharacter* character) = 0;
  virtual const char* getSpeechAudioFilename(int requestId) = 0;
  // Seconds from the start of the utterance; what a back-end answers for an unknown mark is its
  // own (-1 or 0).
  virtual float getMarkTime(int requestId, const XMLCh* markName) = 0;
  // Releases what the back-end keeps for the request.
  virtual void requestComplete(int requestId) = 0;
};
