#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"
#include "bml/bml_sync_point.h"
#include "bml/bml_text.h"
#include "bml/sequence_request.h"

class AvScene;
class SpeechInterface;
class VisemeData;

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace BML {

// A word mark of the utterance (<tm id> in plain text, <mark name> in SSML).
struct AVATERA_API SpeechMark {
  XmlString id;
  double time = TIME_UNSET;
};

// A <speech> behaviour: its utterance is with the character's speech back-end, which answers
// through the processor's "bp speech_ready" command; only then is the block scheduled. The
// sync points are timed from the back-end's visemes, every word mark adds one ("<id>:<mark>"
// in the block), and lips and audio play as one command sequence named by the unique id.
//
// The back-ends belong to the scene's speech manager, which outlives every BML request; the
// processor cleans a speech up however its block ends (completed, interrupted, refused), which
// releases the back-end's record. The viseme records are the request's own.
class AVATERA_API SpeechRequest : public SequenceRequest {
 public:
  SpeechRequest(const std::string& uniqueId, const std::string& localId,
                const BehaviorSyncPoints& syncPoints, SpeechInterface* speechImpl,
                SpeechInterface* speechImplBackup, int speechRequestId,
                const std::string& policy, const std::vector<SpeechMark>& marks,
                const std::shared_ptr<BmlRequest>& request);
  ~SpeechRequest() override;

  // The status word after the request key of "bp speech_ready": SUCCESS, or ERROR and a text.
  void speech_response(gmArgBuffer& args);
  void speechResponse(gmArgBuffer& reply) override { speech_response(reply); }

  // Times the sync points from the back-end's visemes and marks; the base scheduler is not
  // used. Throws SchedulingException after an error answer.
  void schedule(double now) override;
  void realize_impl(const std::shared_ptr<BmlRequest>& request, AvScene* scene) override;
  // Stops the sequence, closes the lips over duration seconds and stops the audio.
  void unschedule(AvScene* scene, const std::shared_ptr<BmlRequest>& request,
                  double duration) override;
  // Drops the visemes and the back-end's record of the utterance.
  void cleanup(AvScene* scene, const std::shared_ptr<BmlRequest>& request) override;

  bool isSpeech() const override { return true; }
  std::string utterancePolicy() const override { return policy; }

  std::map<XmlString, SyncPointPtr>& getWorkBreakSync() { return wbToSync; }
  int getSpeechRequestId() const { return speech_request_id; }
  SpeechInterface* getSpeechImpl() const { return speech_impl; }
  const std::string& getSpeechError() const { return speechError; }
  const std::string& getAudioPlay() const { return audioPlay; }
  const std::string& getAudioStop() const { return audioStop; }
  const std::vector<VisemeData*>& getVisemes() const { return visemes; }
  const std::vector<std::pair<std::string, double>>& getCommands() const { return commands; }
  const std::vector<SpeechMark>& getMarks() const { return marks; }

 private:
  void clearVisemes();

  SpeechInterface* speech_impl;
  SpeechInterface* speech_impl_backup;
  int speech_request_id;
  std::string speechError;
  std::string audioPlay;
  std::string audioStop;
  std::vector<VisemeData*> visemes;
  std::vector<VisemeData*> phonemes;
  std::vector<std::pair<std::string, double>> commands;
  TriggerEventPtr trigger;
  std::map<XmlString, SyncPointPtr> wbToSync;
  std::vector<SpeechMark> marks;
  std::string policy;
  bool _unscheduled = false;
  bool _cleanedUp = false;
};

// The processor's callback command for speech back-ends' answers.
AVATERA_API extern const char* const kSpeechReadyCallback;

// Sends the utterance of a <speech> element to the character's voice (or its backup) and
// returns the new behaviour; empty (logged) when the character has no face controller. Throws
// ParsingException without a voice, or when every voice refuses.
AVATERA_API std::shared_ptr<SpeechRequest> parse_bml_speech(
    const XERCES_CPP_NAMESPACE::DOMElement* element, const std::string& uniqueId,
    const BehaviorSyncPoints& syncPoints, const std::shared_ptr<BmlRequest>& request,
    AvScene* scene, const char* callbackCmd = kSpeechReadyCallback);

}  // namespace BML
