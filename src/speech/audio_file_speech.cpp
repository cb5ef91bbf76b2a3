/*
 * Turns a speech request that names a recording into an audio path, a list of timed visemes and a
 * map of time marks read from a .bml timing file. Requests go either through the Xerces DOM reader
 * or through RapidXML, and both routes store their result in _requests under a number from
 * _counter. The getters then look the request up by that number until requestComplete erases it.
 * One Xerces parser is shared by utterances and timing files, so each parsed document is adopted
 * from it or reset before the next parse. A request that fails returns 0.
 */
#include "speech/audio_file_speech.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <rapidxml/rapidxml.hpp>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include "commands/av_command_manager.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"
#include "gm/xml_utils.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/avm_character.h"
#include "speech/speech_request_text.h"

namespace fs = std::filesystem;
using xercesc::DOMDocument;
using xercesc::DOMElement;
using xercesc::DOMNodeList;

namespace {

constexpr const char* kVisemesNotRead =
    "AudioFileSpeech::requestSpeechAudio ERR: could not read visemes from file: %s\n";
constexpr const char* kMarksNotRead =
    "AudioFileSpeech::requestSpeechAudio ERR: could not read time markers file: %s\n";
constexpr const char* kNoCharacter =
    "AudioFileSpeech::requestSpeechAudio ERR: insert AudioFile voice code lookup FAILED, "
    "msgId=%s\n";
constexpr const char* kNoFolder = "AudioFileSpeech: path to audio file cannot be found: %s";
// Counts characters without the newline: a line of 511 is still read, and the 512th character
// marks it as too long.
constexpr size_t kMaxPhonemeLine = 511;

// Decimal text as the timing files write it; text that is no finite number reads as 0.
float decimalOf(const char* text) {
  if (!text) return 0.0f;
  const double value = gm_atof(text);
  // The bound lies below the largest float, so the cast cannot overflow: 1e39 becomes 0, not
  // infinity.
  return std::isfinite(value) && std::fabs(value) <= 3.0e38 ? float(value) : 0.0f;
}

// Xerces returns an empty string for an absent attribute, so callers cannot tell a missing
// attribute from an empty one.
std::string attributeOf(const DOMElement* element, const char16_t* name) {
  return xml_utils::xml_translate_string(element->getAttribute(name));
}

float decimalAttribute(const DOMElement* element, const char16_t* name) {
  return decimalOf(attributeOf(element, name).c_str());
}

// Puts one slash between the parts whether or not the folder ends in one: "audio" and "audio/"
// with "x" both give "audio/x".
std::string joinPath(const std::string& folder, const std::string& name) {
  // An absolute voice folder is used as it stands, whatever the asset path.
  if (folder.empty() || (!name.empty() && name.front() == '/')) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Normalising makes different spellings such as "a/../b" and "b" one path, which lets
// readVisemeFile use the result as a cache key. If the path cannot be made absolute it comes back
// unchanged.
std::string absoluteOf(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// The error_code overload makes a missing or unreachable path answer false instead of throwing.
bool isRegularFile(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool isFolder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// The added zero byte ends the text for the parsers, so the document's length is text.size() - 1
// and an empty file still gives one byte.
bool readWholeFile(const std::string& path, std::vector<char>& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  text.push_back('\0');
  return true;
}

// RapidXML's attributes of a node, "" when absent.
std::string attributeOf(const rapidxml::xml_node<char>* node, const char* name) {
  // RapidXML values point into the parsed buffer; copying them into a string lets the result
  // outlive that buffer.
  const rapidxml::xml_attribute<char>* attribute = node->first_attribute(name);
  return attribute ? std::string(attribute->value(), attribute->value_size()) : std::string();
}

// Passing null through lets lookups be chained: the first missing element makes the whole chain
// null.
rapidxml::xml_node<char>* childOf(rapidxml::xml_node<char>* node, const char* name) {
  return node ? node->first_node(name) : nullptr;
}

// The parse flags of both fast paths: a closing tag that does not match its opening one is an
// error, as it is for the DOM reader.
constexpr int kFastFlags = rapidxml::parse_validate_closing_tags;

}  // namespace

// The index is the position in the table, and several indexes share a name: 24, 32 and 36 all give
// "BMP". An index outside 0 to 42 gives null. The strings are static and must not be freed.
const char* phonemeIndexViseme(int index) {
  static const char* const kVisemes[43] = {
      "EE", "Ih", "Ih", "Ih",  "Ih", "Ao", "Ih", "Ih", "Ih", "Ao", "oh", "oh",  "oh", "oh", "Er",
      "Ih", "Z",  "j",  "Z",   "j",  "F",  "Th", "F",  "Th", "BMP", "NG", "NG", "D",  "R",  "OO",
      "OO", "Ih", "BMP", "D",  "j",  "KG", "BMP", "D", "KG", "j",  "_",  "_",   "_"};
  return index >= 0 && index < 43 ? kVisemes[index] : nullptr;
}

// Ramps and durations are derived from the distance between neighbouring starts, so a record is
// complete only once its successor is known. With starts 0, 0.2 and 0.6 and a plateau, the middle
// record gets rampIn 0.1, rampOut 0.2 and duration 0.45; without one it gets 0.2, 0.4 and 0.6.
std::vector<VisemeData> timeLipsVisemes(const std::vector<LipsElement>& lips, bool haveCharacter,
                                        bool plateau, float magnitude) {
  std::vector<VisemeData> records;
  records.reserve(lips.size());
  // Without a character there is no setting to ask, and the plateau shape is used.
  const bool withPlateau = !haveCharacter || plateau;
  for (const LipsElement& element : lips) {
    float rampOut = element.end - element.relax;
    if (rampOut <= 0.0f) rampOut = 0.1f;
    VisemeData record(element.viseme, element.articulation * magnitude, element.start,
                      element.end - element.start, 0.0f, rampOut);
    if (!records.empty()) {
      VisemeData& previous = records.back();
      float gap = element.start - previous.time;
      // The floor of 0.1 keeps ramps positive when two elements start together or out of order.
      if (gap <= 0.1f) gap = 0.1f;
      if (withPlateau) {
        const float half = gap * 0.5f;
        record.rampIn = half;
        previous.rampOut = half;
        // The duration is one and a half times both ramps, so a third of it is left between them.
        // The other branch leaves nothing: its duration is exactly the sum of the ramps.
        previous.duration = (half + previous.rampIn) * 1.5f;
      } else {
        record.rampIn = gap;
        previous.rampOut = gap;
        previous.duration = gap + previous.rampIn;
      }
    }
    records.push_back(record);
  }
  if (records.size() == 1) {
    // A lone record has no neighbour to measure against, so it gets fixed ramps, with or without a
    // plateau.
    records[0].rampIn = 0.1f;
    records[0].rampOut = 0.1f;
    records[0].duration = 0.2f;
  } else if (records.size() > 1) {
    // The first record has no predecessor and the last no successor, so each mirrors its one known
    // ramp. Durations are computed again because the loop used a rampIn of 0 for the first and
    // never reached the last. For starts 0, 0.2 and 0.6 with a plateau, the first gets 0.1, 0.1
    // and 0.3, the last 0.2, 0.2 and 0.6.
    const float scale = withPlateau ? 1.5f : 1.0f;
    VisemeData& first = records.front();
    first.rampIn = first.rampOut;
    first.duration = (first.rampIn + first.rampOut) * scale;
    VisemeData& last = records.back();
    last.rampOut = last.rampIn;
    last.duration = (last.rampIn + last.rampOut) * scale;
  }
  return records;
}

// Xerces documents are given back with release(), not with delete, so DocumentPtr needs this
// deleter.
void AudioFileSpeech::DocumentDeleter::operator()(DOMDocument* document) const {
  if (document) document->release();
}

// Xerces must already be initialised when this runs, because the parser is created here. Its
// settings are applied before anything is parsed with it.
AudioFileSpeech::AudioFileSpeech() : _parser(std::make_unique<xercesc::XercesDOMParser>()) {
  xml_utils::xml_make_parser_safe(_parser.get());
}

AudioFileSpeech::~AudioFileSpeech() {
  // The cached documents were adopted from the parser: release them before it goes.
  _cache.clear();
}

// Accepts only a ref that stays a relative path below the folder it is joined to. A leading slash
// is refused because joinPath would then drop the folder, and a double quote because the play and
// stop commands put the file name in quotes. Backslashes count as separators, so "..\x" is
// refused, while "a..b" passes because only a whole segment equal to ".." matters.
bool AudioFileSpeech::isSafeRef(const std::string& ref) {
  if (ref.find('"') != std::string::npos) return false;
  std::string path = ref;
  for (char& c : path)
    if (c == '\\') c = '/';
  if (!path.empty() && path.front() == '/') return false;
  size_t begin = 0;
  // begin may equal the size after a trailing slash, which compare accepts as an empty segment.
  // After the last segment end + 1 exceeds the size and ends the loop.
  while (begin <= path.size()) {
    size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    if (path.compare(begin, end - begin, "..") == 0) return false;
    begin = end + 1;
  }
  return true;
}

// Measures element depth in a flat scan before a parser sees the text, since RapidXML recurses
// once per nested element and deep input would use up the call stack. A depth equal to the limit
// is accepted. With limit 1, "<a><b/></a>" passes and "<a><b></b></a>" does not. Malformed text is
// not judged here; that is left to the parser.
bool AudioFileSpeech::nestingWithin(const char* text, size_t size, int limit) {
  int depth = 0;
  const char* c = text;
  const char* const end = text + size;
  // Leaves c just after the marker, or at end when the marker does not occur. The remaining length
  // is checked before the comparison so that nothing past end is read.
  const auto skipPast = [&](const char* marker) {
    const size_t length = std::strlen(marker);
    while (c < end && !(size_t(end - c) >= length && std::memcmp(c, marker, length) == 0)) ++c;
    c = c < end ? c + length : end;
  };
  while (c < end) {
    if (*c != '<') {
      ++c;
      continue;
    }
    ++c;
    if (c >= end) break;
    if (*c == '/') {
      --depth;
      skipPast(">");
    } else if (*c == '?') {
      skipPast("?>");
    } else if (*c == '!') {
      // Comments and CDATA sections may contain "<" and ">", so each is skipped to its own
      // terminator; otherwise their content would be counted as tags.
      if (size_t(end - c) >= 3 && std::memcmp(c, "!--", 3) == 0)
        skipPast("-->");
      else if (size_t(end - c) >= 8 && std::memcmp(c, "![CDATA[", 8) == 0)
        skipPast("]]>");
      else
        skipPast(">");
    } else {
      // An opening tag: its end, past quoted attribute values, tells whether it closes itself.
      char quote = 0;
      // Holds the last character before the closing ">". It is "/" for "<a/>", which adds no
      // depth, but a quote for "<a b="/">", which opens an element.
      char previous = 0;
      while (c < end && (quote || *c != '>')) {
        if (quote) {
          if (*c == quote) quote = 0;
        } else if (*c == '"' || *c == '\'') {
          quote = *c;
        }
        previous = *c;
        ++c;
      }
      if (c < end) ++c;
      if (previous != '/' && ++depth > limit) return false;
    }
  }
  return true;
}

// RapidXML writes into the text and its nodes point there, so the buffer must stay alive and
// unchanged for as long as the document is used. The text must end in a zero byte, which the depth
// scan leaves out. The context only names the source in log lines.
bool AudioFileSpeech::parseInPlace(rapidxml::xml_document<char>& document, std::vector<char>& text,
                                   const std::string& context) {
  if (!nestingWithin(text.data(), text.size() - 1, kMaxNestingDepth)) {
    LOG("AudioFileSpeech: %s is nested deeper than %d elements; refused.", context.c_str(),
        kMaxNestingDepth);
    return false;
  }
  try {
    document.parse<kFastFlags>(text.data());
    return true;
  } catch (const rapidxml::parse_error& e) {
    LOG("AudioFileSpeech: %s does not parse: %s", context.c_str(), e.what());
  } catch (const std::exception& e) {
    // Catches what is not a parse error, such as a failed allocation in RapidXML's memory pool.
    LOG("AudioFileSpeech: %s does not parse: %s", context.c_str(), e.what());
  }
  return false;
}

// The caller owns the returned document. Null covers an unreadable file, excessive nesting, parse
// errors and a document without a root element.
AudioFileSpeech::DocumentPtr AudioFileSpeech::parseFile(const std::string& path) {
  std::vector<char> text;
  if (!isRegularFile(path) || !readWholeFile(path, text)) {
    LOG("AudioFileSpeech: timing file %s cannot be read.", path.c_str());
    return nullptr;
  }
  // Both readers refuse the same files.
  if (!nestingWithin(text.data(), text.size() - 1, kMaxNestingDepth)) {
    LOG("AudioFileSpeech: %s is nested deeper than %d elements; refused.", path.c_str(),
        kMaxNestingDepth);
    return nullptr;
  }
  const int errors = xml_utils::parse_xml_buffer(_parser.get(), text.data());
  if (errors != 0) {
    // Only a positive result is an error count worth logging; a negative one is refused as well,
    // but without a line from here.
    if (errors > 0) LOG("AudioFileSpeech: %s: %d errors while parsing.", path.c_str(), errors);
    // The parser keeps a failed document in its pool, so it is dropped before the parser is used
    // again.
    _parser->resetDocumentPool();
    return nullptr;
  }
  // Adoption takes the document out of the parser's ownership, so it survives later parses and can
  // be cached.
  DocumentPtr document(_parser->adoptDocument());
  if (!document || !document->getDocumentElement()) return nullptr;
  return document;
}

// Both output names are set only on success. The fallback checks that the folder exists, not the
// files in it, so a missing timing file shows up only when it is read.
bool AudioFileSpeech::findFiles(const std::string& voiceCode, const std::string& ref,
                                bool tryVoiceFolder, std::string& audioFile,
                                std::string& timingFile) {
  if (!isSafeRef(ref)) {
    LOG("AudioFileSpeech: ref \"%s\" is refused: it must be a relative path without \"..\" and "
        "without double quotes.",
        ref.c_str());
    return false;
  }
  std::string folder;
  // Here the voice code is itself taken as a folder, and it wins as soon as it holds the timing
  // file.
  if (tryVoiceFolder && isRegularFile(joinPath(voiceCode, ref + ".bml"))) {
    folder = voiceCode;
  } else {
    AvScene* scene = AvScene::getScene();
    const std::vector<std::string> paths =
        scene ? scene->getAssetPaths("audio") : std::vector<std::string>();
    // Only the first audio path is used. With "data/audio" and voice code "bob" the folder is
    // data/audio/bob below the working directory; with no audio path it is bob itself.
    folder = absoluteOf(joinPath(paths.empty() ? std::string() : paths.front(), voiceCode));
    if (!isFolder(folder)) {
      LOG(kNoFolder, folder.c_str());
      return false;
    }
  }
  audioFile = joinPath(folder, ref + ".wav");
  timingFile = joinPath(folder, ref + ".bml");
  return true;
}

// Looks up the character first, so an unknown agent costs no file access. Null means that one of
// the two steps failed and has been logged; info.audioFilename is filled only on success.
AvmCharacter* AudioFileSpeech::speakerWithFiles(const char* agent, const std::string& voiceCode,
                                                const std::string& ref, bool tryVoiceFolder,
                                                SpeechRequestInfo& info, std::string& timingFile) {
  AvScene* scene = AvScene::getScene();
  AvmCharacter* character = scene ? scene->getCharacter(agent) : nullptr;
  if (!character) {
    LOG(kNoCharacter, agent);
    return nullptr;
  }
  if (!findFiles(voiceCode, ref, tryVoiceFolder, info.audioFilename, timingFile)) return nullptr;
  return character;
}

// Builds a line such as "cb bob 3 SUCCESS". It goes to execute_later because the caller has not
// yet received the number it mentions. agentName must not be null.
void AudioFileSpeech::scheduleSuccess(const char* callbackCmd, const char* agentName, int id) {
  AvScene* scene = AvScene::getScene();
  AvCommandManager* commands = scene ? scene->getCommandManager() : nullptr;
  const std::string line = std::string(callbackCmd ? callbackCmd : "") + " " + agentName + " " +
                           std::to_string(id) + " SUCCESS";
  if (commands) commands->execute_later(line.c_str(), 0.0f);
}

int AudioFileSpeech::requestSpeechAudio(const char* agentName, std::string voiceCode,
                                        std::string text, const char* callbackCmd) {
  const char* agent = agentName ? agentName : "";
  // The number is only borrowed here: _counter advances at the very end, so a request that fails
  // leaves its number to the next one.
  const int id = _counter;
  std::string ref;
  {
    DOMDocument* parsed = xml_utils::parseMessageXmlText(_parser.get(), text.c_str());
    const DOMElement* root = parsed ? parsed->getDocumentElement() : nullptr;
    if (!root) {
      _parser->resetDocumentPool();
      return 0;
    }
    // Both attributes are copied into strings before the document they come from is released.
    ref = attributeOf(root, u"ref");
    _requests[id].id = attributeOf(root, u"id");
    // The utterance is read: its document goes now, not with the parser.
    DocumentPtr(_parser->adoptDocument());
  }
  SpeechRequestInfo& info = _requests[id];
  std::string timingFile;
  // Passing true lets the voice code serve as a folder directly; requestSpeechAudioFast passes
  // false and goes straight to the audio asset path.
  AvmCharacter* character = speakerWithFiles(agent, voiceCode, ref, true, info, timingFile);
  if (!character) return 0;
  readVisemeFile(timingFile, info, character);
  if (info.visemes.empty()) {
    LOG(kVisemesNotRead, timingFile.c_str());
    return 0;
  }
  readSyncFile(timingFile, info.marks);
  // Missing marks do not fail the request, unlike missing visemes; getMarkTime then answers 0 for
  // every name.
  if (info.marks.empty()) LOG(kMarksNotRead, timingFile.c_str());
  scheduleSuccess(callbackCmd, agent, id);
  ++_counter;
  return id;
}

// The node is turned back into text, and either route parses that text again. The scene attribute
// is read on each call, so the route can change between requests; without a scene the DOM route is
// taken.
int AudioFileSpeech::requestSpeechAudio(const char* agentName, std::string voiceCode,
                                        const XERCES_CPP_NAMESPACE::DOMNode* node,
                                        const char* callbackCmd) {
  const std::string text = speechRequestUtf8Text(node);
  AvScene* scene = AvScene::getScene();
  if (scene && scene->getBoolAttribute("useFastXMLParsing"))
    return requestSpeechAudioFast(agentName, voiceCode, text, callbackCmd);
  return requestSpeechAudio(agentName, voiceCode, text, callbackCmd);
}

int AudioFileSpeech::requestSpeechAudioFast(const char* agentName, std::string voiceCode,
                                            std::string text, const char* callbackCmd) {
  const char* agent = agentName ? agentName : "";
  const int id = _counter;
  std::string ref;
  {
    // Parsing overwrites its input, so it works on a copy. The copy is declared before the
    // document and is therefore destroyed after it.
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    rapidxml::xml_document<char> utterance;
    const rapidxml::xml_node<char>* first = nullptr;
    // With these flags RapidXML makes no nodes for declarations or comments, so the first node is
    // the root element.
    if (parseInPlace(utterance, copy, "the speech request")) first = utterance.first_node();
    if (!first) {
      LOG("Problem parsing XML speech request.");
      return 0;
    }
    ref = attributeOf(first, "ref");
    _requests[id].id = attributeOf(first, "id");
  }
  SpeechRequestInfo& info = _requests[id];
  std::string timingFile;
  AvmCharacter* character = speakerWithFiles(agent, voiceCode, ref, false, info, timingFile);
  if (!character) return 0;

  std::vector<char> content;
  if (!readWholeFile(timingFile, content)) {
    LOG("AudioFileSpeech: timing file %s cannot be read.", timingFile.c_str());
    return 0;
  }
  // One parse serves both readers below, where the DOM route lets each reader get the file by
  // itself. The content buffer is declared first so that it outlives the nodes pointing into it.
  rapidxml::xml_document<char> document;
  if (!parseInPlace(document, content, timingFile)) return 0;
  info.visemes.clear();
  readVisemeFileFast(timingFile, info, character, document);
  if (info.visemes.empty()) {
    LOG(kVisemesNotRead, timingFile.c_str());
    return 0;
  }
  readSyncFileFast(timingFile, info.marks, document);
  if (info.marks.empty()) LOG(kMarksNotRead, timingFile.c_str());
  scheduleSuccess(callbackCmd, agent, id);
  ++_counter;
  return id;
}

void AudioFileSpeech::readVisemeFile(const std::string& path, SpeechRequestInfo& info,
                                     AvmCharacter* character) {
  info.visemes.clear();
  AvScene* scene = AvScene::getScene();
  // The two attributes do different jobs: useXMLCache allows lookups, useXMLCacheAuto adds newly
  // parsed files. With only the first set, a file not in the cache is parsed, used and dropped.
  const bool useCache = scene && scene->getBoolAttribute("useXMLCache");
  const bool autoCache = scene && scene->getBoolAttribute("useXMLCacheAuto");
  // parsed owns a fresh document, while document merely points at whichever one is in use. The
  // pointer stays valid after the move below, because the cache then owns the same object.
  DocumentPtr parsed;
  DOMDocument* document = nullptr;
  if (useCache) {
    const std::string key = absoluteOf(path);
    const auto found = _cache.find(key);
    if (found != _cache.end()) {
      // A hit does not open the file again, so later changes on disk are not seen.
      document = found->second.get();
    } else {
      parsed = parseFile(path);
      document = parsed.get();
      if (parsed && autoCache) {
        // The entry added earliest goes first, since a hit does not change the order. Making room
        // before inserting ensures the new document is not the one removed. A key must enter and
        // leave both containers together.
        if (_cache.size() >= kMaxCachedDocuments) {
          _cache.erase(_cacheOrder.front());
          _cacheOrder.pop_front();
        }
        _cacheOrder.push_back(key);
        _cache.emplace(key, std::move(parsed));
      }
    }
  } else {
    parsed = parseFile(path);
    document = parsed.get();
  }
  const DOMElement* root = document ? document->getDocumentElement() : nullptr;
  if (!root) return;

  if (_useCurves) {
    const DOMNodeList* curves = root->getElementsByTagName(u"curve");
    const XMLSize_t count = curves ? curves->getLength() : 0;
    for (XMLSize_t k = 0; k < count; ++k) {
      const auto* curve = static_cast<const DOMElement*>(curves->item(k));
      const float keys = decimalAttribute(curve, u"num_keys");
      // An absent num_keys reads as 0, so its curve is skipped.
      if (keys < 1.0f || keys > 2147483647.0f) continue;
      info.visemes.emplace_back(attributeOf(curve, u"name"), int(keys),
                                xml_utils::xml_translate_string(curve->getTextContent()));
    }
    // Curve elements rule out the lips even when every curve was skipped; the lips are the
    // fallback for files without curves.
    if (count > 0) return;
  }

  std::vector<LipsElement> lips;
  const DOMNodeList* elements = root->getElementsByTagName(u"lips");
  const XMLSize_t count = elements ? elements->getLength() : 0;
  lips.reserve(count);
  for (XMLSize_t k = 0; k < count; ++k) {
    const auto* element = static_cast<const DOMElement*>(elements->item(k));
    // The values are matched to the members by position, so two swapped times would still compile.
    lips.push_back({attributeOf(element, u"viseme"), decimalAttribute(element, u"articulation"),
                    decimalAttribute(element, u"start"), decimalAttribute(element, u"relax"),
                    decimalAttribute(element, u"end")});
  }
  // Without a character the articulation is used unscaled and with a plateau.
  info.visemes = timeLipsVisemes(lips, character != nullptr,
                                 character ? character->isVisemePlateau() : true,
                                 character ? character->getVisemeMagnitude() : 1.0f);
}

void AudioFileSpeech::readSyncFile(const std::string& path, std::map<std::string, float>& marks) {
  marks.clear();
  // The file is parsed afresh here, whether or not readVisemeFile has cached it.
  const DocumentPtr document = parseFile(path);
  const DOMElement* root = document ? document->getDocumentElement() : nullptr;
  if (!root) return;
  const DOMNodeList* syncs = root->getElementsByTagName(u"sync");
  const XMLSize_t count = syncs ? syncs->getLength() : 0;
  for (XMLSize_t k = 0; k < count; ++k) {
    const auto* sync = static_cast<const DOMElement*>(syncs->item(k));
    // When an id occurs twice the later time wins, and a missing time is stored as 0.
    marks[attributeOf(sync, u"id")] = decimalAttribute(sync, u"time");
  }
}

void AudioFileSpeech::readSyncFileFast(const std::string& /*path*/,
                                       std::map<std::string, float>& marks,
                                       rapidxml::xml_document<char>& document) {
  marks.clear();
  // Only sync elements directly inside bml, speech and text are found, whereas readSyncFile takes
  // them at any depth.
  rapidxml::xml_node<char>* text = childOf(childOf(document.first_node("bml"), "speech"), "text");
  if (!text) return;
  for (rapidxml::xml_node<char>* sync = text->first_node("sync"); sync;
       sync = sync->next_sibling("sync"))
    marks[attributeOf(sync, "id")] = decimalOf(attributeOf(sync, "time").c_str());
}

// Fills info from a document the caller has already parsed, so path is used only in log lines.
// Elements are expected at fixed places below bml, not at any depth as in readVisemeFile.
void AudioFileSpeech::readVisemeFileFast(const std::string& path, SpeechRequestInfo& info,
                                         AvmCharacter* character,
                                         rapidxml::xml_document<char>& document) {
  info.visemes.clear();
  rapidxml::xml_node<char>* bml = document.first_node("bml");
  if (_useCurves) {
    if (!bml) {
      LOG("Could not find <bml> tag in %s.", path.c_str());
      return;
    }
    rapidxml::xml_node<char>* curves = bml->first_node("curves");
    if (!curves) {
      LOG("Could not find <curves> tag in %s.", path.c_str());
    } else {
      bool found = false;
      for (rapidxml::xml_node<char>* curve = curves->first_node("curve"); curve;
           curve = curve->next_sibling()) {
        found = true;
        const rapidxml::xml_node<char>* content = curve->first_node();
        // A curve without content gives no record but still counts as found.
        if (!content) continue;
        const float keys = decimalOf(attributeOf(curve, "num_keys").c_str());
        // A curve without num_keys is kept with 0 keys here, where readVisemeFile leaves it out.
        const int keyCount = keys > 2147483647.0f || keys < -2147483647.0f ? 0 : int(keys);
        info.visemes.emplace_back(attributeOf(curve, "name"), keyCount,
                                  std::string(content->value(), content->value_size()));
      }
      // As in the DOM reader, finding a curve rules out the lips. A missing or empty curves
      // element falls through to them.
      if (found) return;
    }
  }
  if (!bml) {
    LOG("Could not find <bml> tag in %s.", path.c_str());
    return;
  }
  std::vector<LipsElement> lips;
  for (rapidxml::xml_node<char>* element = bml->first_node("lips"); element;
       element = element->next_sibling("lips"))
    lips.push_back({attributeOf(element, "viseme"),
                    decimalOf(attributeOf(element, "articulation").c_str()),
                    decimalOf(attributeOf(element, "start").c_str()),
                    decimalOf(attributeOf(element, "relax").c_str()),
                    decimalOf(attributeOf(element, "end").c_str())});
  info.visemes = timeLipsVisemes(lips, character != nullptr,
                                 character ? character->isVisemePlateau() : true,
                                 character ? character->getVisemeMagnitude() : 1.0f);
  if (info.visemes.empty()) LOG(kVisemesNotRead, path.c_str());
}

// Each phoneme becomes two records, weight 1 at its start and 0 at its end: "24 0.10 0.25" gives
// "BMP" at 0.10 and again at 0.25. True means only that the file could be opened; the list may
// still be empty.
bool AudioFileSpeech::readPhonemeTimingFile(const std::string& path, SpeechRequestInfo& info) {
  info.visemes.clear();
  std::ifstream in(path);
  if (!in) return false;
  // Lines are read in pieces of bounded size, so a line far longer than the format allows is
  // skipped whole without being held.
  const auto readLine = [&in](std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    char c;
    bool any = false;
    while (in.get(c)) {
      any = true;
      if (c == '\n') return true;
      if (line.size() < kMaxPhonemeLine)
        line += c;
      else
        tooLong = true;
    }
    // A last line without a newline still counts; false comes only when nothing was left to read.
    return any;
  };
  std::string line;
  bool tooLong = false;
  bool inList = false;
  while (readLine(line, tooLong)) {
    if (tooLong) {
      LOG("AudioFileSpeech: %s: a line longer than %zu characters is skipped.", path.c_str(),
          kMaxPhonemeLine);
      continue;
    }
    // Everything up to and including the heading is ignored.
    if (!inList) {
      inList = line.find("// Phoneme Timing List") != std::string::npos;
      continue;
    }
    if (line.find("// Function Curve Data") != std::string::npos) break;
    std::istringstream tokens(line);
    std::string index, start, end;
    // Lines with fewer than three fields are skipped, and further fields are ignored.
    if (!(tokens >> index >> start >> end)) continue;
    double number = 0.0;
    if (!gm_parse_number(index.c_str(), number) || number != std::floor(number)) continue;
    // The range is tested on the double, before the cast, because converting a huge number to int
    // is undefined. The -1 gives null, which skips the line.
    const char* viseme = phonemeIndexViseme(number >= 0 && number <= 42 ? int(number) : -1);
    if (!viseme) continue;
    info.visemes.emplace_back(viseme, 1.0f, decimalOf(start.c_str()));
    info.visemes.emplace_back(viseme, 0.0f, decimalOf(end.c_str()));
  }
  return true;
}

// Every call builds a new list of new records, which the caller must delete along with the list.
// An unknown request gives null, not an empty list.
std::vector<VisemeData*>* AudioFileSpeech::getVisemes(int requestId, AvmCharacter*) {
  const auto found = _requests.find(requestId);
  if (found == _requests.end()) return nullptr;
  auto* list = new std::vector<VisemeData*>;
  list->reserve(found->second.visemes.size());
  for (const VisemeData& v : found->second.visemes) {
    // The constructor chosen decides the mode of the copy, so each kind must be rebuilt with its
    // own argument list.
    if (v.isCurveMode)
      list->push_back(new VisemeData(v.id, v.numKeys, v.curveInfo));
    else if (v.isTrapezoidMode)
      list->push_back(new VisemeData(v.id, v.weight, v.time, v.duration, v.rampIn, v.rampOut));
    else
      list->push_back(new VisemeData(v.id, v.weight, v.time));
  }
  return list;
}

// The text is kept in the request, so the returned pointer lasts until the next call for the same
// request or until requestComplete.
const char* AudioFileSpeech::getSpeechPlayCommand(int requestId, AvmCharacter* character) {
  const auto found = _requests.find(requestId);
  if (!character || found == _requests.end()) return nullptr;
  SpeechRequestInfo& info = found->second;
  info.playCommand = "send PlaySound \"" + info.audioFilename + "\" " + character->getName();
  return info.playCommand.c_str();
}

// Unlike the play command this works without a character; the entry name is then empty.
const char* AudioFileSpeech::getSpeechStopCommand(int requestId, AvmCharacter* character) {
  const auto found = _requests.find(requestId);
  if (found == _requests.end()) return nullptr;
  SpeechRequestInfo& info = found->second;
  // The streaming client names a character's entry after the character.
  const std::string entry =
      character && character->getStreamEntry() ? character->getName() : std::string();
  info.stopCommand = "send StopSound \"" + info.audioFilename + "\" " + entry;
  return info.stopCommand.c_str();
}

const char* AudioFileSpeech::getSpeechAudioFilename(int requestId) {
  const auto found = _requests.find(requestId);
  return found == _requests.end() ? nullptr : found->second.audioFilename.c_str();
}

// An unknown request, a null name and a missing mark all give 0, the same as a mark at time 0.
float AudioFileSpeech::getMarkTime(int requestId, const XMLCh* markName) {
  const auto found = _requests.find(requestId);
  if (found == _requests.end() || !markName) return 0.0f;
  const auto mark = found->second.marks.find(xml_utils::xml_translate_string(markName));
  return mark == found->second.marks.end() ? 0.0f : mark->second;
}

// Ends the life of the strings returned by the command and file name getters. Lists from
// getVisemes are copies and remain valid, and an unknown number is ignored.
void AudioFileSpeech::requestComplete(int requestId) { _requests.erase(requestId); }
