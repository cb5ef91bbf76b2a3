#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"
#include "speech/speech_interface.h"
#include "speech/viseme_data.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class XercesDOMParser;
XERCES_CPP_NAMESPACE_END

namespace rapidxml {
template <class Ch>
class xml_document;
}

class AvmCharacter;

// Recorded speech: a character's voice code names a folder that holds, for each utterance
// ref (the speech element's "ref" attribute), the audio ref.wav and its timing file ref.bml
// (lips, curves and word marks). A request reads the timing at once and answers SUCCESS at the
// next processing of command sequences. The scene attribute "useFastXMLParsing" chooses the
// in-place reader over the DOM one; "useXMLCache" and "useXMLCacheAuto" keep parsed timing
// documents for the DOM reader's visemes.
//
// The back-end is owned by the speech manager. Parsed documents are the back-end's: a timing
// document is released after its reading unless the cache keeps it, and the cache keeps at most
// kMaxCachedDocuments, dropping the oldest.
class AVATERA_API AudioFileSpeech : public SpeechInterface {
 public:
  struct AVATERA_API SpeechRequestInfo {
    std::vector<VisemeData> visemes;
    std::map<std::string, float> marks;
    std::string id;
    std::string audioFilename;
    std::string playCommand;
    std::string stopCommand;
  };

  static constexpr size_t kMaxCachedDocuments = 256;
  // Deeper timing files are refused before the in-place reader, which recurses per level.
  static constexpr int kMaxNestingDepth = 256;

  AudioFileSpeech();
  ~AudioFileSpeech() override;
  AudioFileSpeech(const AudioFileSpeech&) = delete;
  AudioFileSpeech& operator=(const AudioFileSpeech&) = delete;

  int requestSpeechAudio(const char* agentName, std::string voiceCode, std::string text,
                         const char* callbackCmd) override;
  int requestSpeechAudio(const char* agentName, std::string voiceCode,
                         const XERCES_CPP_NAMESPACE::DOMNode* node,
                         const char* callbackCmd) override;
  std::vector<VisemeData*>* getVisemes(int requestId, AvmCharacter* character) override;
  const char* getSpeechPlayCommand(int requestId, AvmCharacter* character) override;
  const char* getSpeechStopCommand(int requestId, AvmCharacter* character) override;
  const char* getSpeechAudioFilename(int requestId) override;
  // 0 for an unknown request or mark.
  float getMarkTime(int requestId, const XMLCh* markName) override;
  void requestComplete(int requestId) override;

  // The request through the in-place reader.
  int requestSpeechAudioFast(const char* agentName, std::string voiceCode, std::string text,
                             const char* callbackCmd);

  // A phoneme timing list (the lines after "// Phoneme Timing List": index, start, end) as
  // pairs of plain visemes, weight 1 at the start and 0 at the end. False when the file cannot
  // be opened.
  bool readPhonemeTimingFile(const std::string& path, SpeechRequestInfo& info);
  // The DOM readers: visemes (through the cache) and word marks.
  void readVisemeFile(const std::string& path, SpeechRequestInfo& info, AvmCharacter* character);
  void readSyncFile(const std::string& path, std::map<std::string, float>& marks);
  // The in-place readers over a parsed timing file.
  void readSyncFileFast(const std::string& path, std::map<std::string, float>& marks,
                        rapidxml::xml_document<char>& document);
  void readVisemeFileFast(const std::string& path, SpeechRequestInfo& info,
                          AvmCharacter* character, rapidxml::xml_document<char>& document);

  // Set by the speech behaviour before each request from the character's "visemecurve".
  void setUseCurves(bool use) { _useCurves = use; }
  bool getUseCurves() const { return _useCurves; }

  std::map<int, SpeechRequestInfo>& getSpeechRequestInfo() { return _requests; }
  size_t cachedDocumentCount() const { return _cache.size(); }
  // The id the next request will get.
  int nextRequestId() const { return _counter; }

  // Parses text (zero-terminated, the terminator counted in its size) in place for the fast
  // readers; false (logged with the context) on an error or a nesting too deep.
  static bool parseInPlace(rapidxml::xml_document<char>& document, std::vector<char>& text,
                           const std::string& context);
  // Whether a ref may be joined into a path and quoted in the play command: relative, no ".."
  // component (backslashes count as slashes), no double quote.
  static bool isSafeRef(const std::string& ref);
  // Text of no more than kMaxNestingDepth open elements at any point.
  static bool nestingWithin(const char* text, size_t size, int limit);

 private:
  struct DocumentDeleter {
    void operator()(XERCES_CPP_NAMESPACE::DOMDocument* document) const;
  };
  using DocumentPtr = std::unique_ptr<XERCES_CPP_NAMESPACE::DOMDocument, DocumentDeleter>;

  // The parsed file, owned by the caller; null (logged by the parser) when it does not parse.
  DocumentPtr parseFile(const std::string& path);
  // The folder, audio and timing paths of a request, or false (logged).
  bool findFiles(const std::string& voiceCode, const std::string& ref, bool tryVoiceFolder,
                 std::string& audioFile, std::string& timingFile);
  // The agent's character, with the request's audio and timing paths; null (logged) when
  // either is missing.
  AvmCharacter* speakerWithFiles(const char* agent, const std::string& voiceCode,
                                 const std::string& ref, bool tryVoiceFolder,
                                 SpeechRequestInfo& info, std::string& timingFile);
  void scheduleSuccess(const char* callbackCmd, const char* agentName, int id);

  std::unique_ptr<XERCES_CPP_NAMESPACE::XercesDOMParser> _parser;
  int _counter = 1;
  bool _useCurves = false;
  std::map<int, SpeechRequestInfo> _requests;
  std::map<std::string, DocumentPtr> _cache;
  std::deque<std::string> _cacheOrder;
};

// The viseme records of "lips" elements in file order, each (viseme, articulation, start,
// relax, end), with their ramps and durations set from the neighbours' starts; magnitude scales
// the weights. Without a character, plateau is taken as on.
struct AVATERA_API LipsElement {
  std::string viseme;
  float articulation;
  float start;
  float relax;
  float end;
};
AVATERA_API std::vector<VisemeData> timeLipsVisemes(const std::vector<LipsElement>& lips,
                                                    bool haveCharacter, bool plateau,
                                                    float magnitude);

// The viseme name of a phoneme index of the timing lists (0 to 42); null outside.
AVATERA_API const char* phonemeIndexViseme(int index);
