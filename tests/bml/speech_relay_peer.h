#pragma once

// A speech relay for the tests, as a relay process would answer the engine's "RemoteSpeechCmd":
// it reads "speak <agent> <id> <voice> <file> <xml>", speaks the utterance with espeak-ng's
// library into the file (AIFF through libsndfile), resolved against its base folder, and answers
// "<agent> <id> OK: <xml>" with its phoneme events as "viseme" elements, the utterance's marks
// and a "soundFile" naming the file's absolute path. Without espeak-ng it answers a fixed reply
// of the same form and writes no file.

#include <sndfile.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#ifdef AVATERA_HAVE_ESPEAK_NG
#include <espeak-ng/speak_lib.h>
#endif

#include "bml_test_fixture.h"
#include "scene/av_scene.h"

class SpeechRelayPeer {
 public:
  struct Event {
    bool mark;  // a mark, else a phoneme
    std::string name;
    int milliseconds;
  };

  // Files are resolved against `base` and must stay inside `root`.
  SpeechRelayPeer(std::filesystem::path root, std::filesystem::path base)
      : _root(std::move(root).lexically_normal()), _base(std::move(base)) {
#ifdef AVATERA_HAVE_ESPEAK_NG
    // espeak-ng 1.51 cannot be terminated a second time in one process (the call never
    // returns): it stays initialised until the process ends.
    _rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr,
                              espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
    _ready = _rate > 0 && espeak_SetVoiceByName("en") == EE_OK;
#endif
  }
  SpeechRelayPeer(const SpeechRelayPeer&) = delete;
  SpeechRelayPeer& operator=(const SpeechRelayPeer&) = delete;

  // Whether utterances are really spoken (else the canned reply).
  bool speaks() const { return _ready; }

  // When set, the reply document of every request, instead of speaking.
  std::string canned;

  // The reply's arguments for a request text.
  std::string answer(const std::string& request) {
    std::istringstream words(request);
    std::string verb, agent, id, voice, file;
    words >> verb >> agent >> id >> voice >> file;
    std::string xml;
    std::getline(words >> std::ws, xml);
    if (!canned.empty()) return agent + " " + id + " OK: " + canned;
    if (verb != "speak" || file.empty()) return agent + " " + id + " ERROR not a speak request";
    const std::filesystem::path path = (_base / file).lexically_normal();
    const std::filesystem::path inside = path.lexically_relative(_root);
    // The file name comes in a message: it may not reach out of the relay's folder.
    if (std::filesystem::path(file).is_absolute() || inside.empty() ||
        *inside.begin() == "..")
      return agent + " " + id + " ERROR refused file " + file;
    events.clear();
    if (_ready) {
      std::error_code ignored;
      std::filesystem::create_directories(path.parent_path(), ignored);
      if (!speak(innerText(xml), path.string()))
        return agent + " " + id + " ERROR synthesis failed";
    } else {
      events = {{false, "h", 0}, {false, "@", 80}, {true, "T1", 250}, {false, "l", 300},
                {false, "oU", 400}, {false, "_", 700}};
    }
    std::string reply = "<speak><soundFile name=\"" + escaped(path.string()) + "\"/>";
    for (const Event& e : events)
      reply += e.mark ? "<mark name=\"" + escaped(e.name) + "\" time=\"" + seconds(e.milliseconds) +
                            "\"/>"
                      : "<viseme start=\"" + seconds(e.milliseconds) + "\" type=\"" +
                            escaped(e.name) + "\" articulation=\"1\"/>";
    return agent + " " + id + " OK: " + reply + "</speak>";
  }

  // What the latest answer was made of.
  std::vector<Event> events;

 private:
  // The utterance's content, its root element taken off; espeak-ng reads the marks in it.
  static std::string innerText(const std::string& xml) {
    const size_t declaration = xml.rfind("?>");
    const size_t open = xml.find('>', declaration == std::string::npos ? 0 : declaration + 2);
    const size_t close = xml.rfind("</");
    if (open == std::string::npos || close == std::string::npos || close < open) return xml;
    return "<speak>" + xml.substr(open + 1, close - open - 1) + "</speak>";
  }

  static std::string seconds(int milliseconds) {
    std::string fraction = std::to_string(milliseconds % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    return std::to_string(milliseconds / 1000) + "." + fraction;
  }

  static std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '"') out += "&quot;";
      else if (c == '&') out += "&amp;";
      else if (c == '<') out += "&lt;";
      else out += c;
    }
    return out;
  }

#ifdef AVATERA_HAVE_ESPEAK_NG
  static int collect(short* samples, int count, espeak_EVENT* list) {
    auto* peer = static_cast<SpeechRelayPeer*>(list ? list->user_data : nullptr);
    if (!peer) return 0;
    if (samples && count > 0) peer->_samples.insert(peer->_samples.end(), samples, samples + count);
    for (espeak_EVENT* e = list; e->type != espeakEVENT_LIST_TERMINATED; ++e) {
      if (e->type == espeakEVENT_PHONEME)
        peer->events.push_back({false, std::string(e->id.string, strnlen(e->id.string, 8)),
                                e->audio_position});
      else if (e->type == espeakEVENT_MARK && e->id.name)
        peer->events.push_back({true, e->id.name, e->audio_position});
    }
    return 0;
  }

  bool speak(const std::string& text, const std::string& file) {
    _samples.clear();
    espeak_SetSynthCallback(&SpeechRelayPeer::collect);
    if (espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                     espeakCHARS_UTF8 | espeakSSML, nullptr, this) != EE_OK)
      return false;
    // Synchronous: the call returns when the utterance is spoken (waiting for espeak's event
    // thread after a mark never returns).
    SF_INFO info{};
    info.samplerate = _rate;
    info.channels = 1;
    info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!out) return false;
    const sf_count_t written = sf_write_short(out, _samples.data(), sf_count_t(_samples.size()));
    sf_close(out);
    return written == sf_count_t(_samples.size()) && !_samples.empty();
  }
#else
  bool speak(const std::string&, const std::string&) { return false; }
#endif

  std::filesystem::path _root;
  std::filesystem::path _base;
  std::vector<short> _samples;
  int _rate = 0;
  bool _ready = false;
};

// A bus for the tests: every message loops back as the disabled bus does, and each
// "RemoteSpeechCmd" goes to the relay peer, whose reply arrives at the next update.
class SpeechRelayBus : public RecordingSender {
 public:
  explicit SpeechRelayBus(SpeechRelayPeer& peer) : _peer(peer) {}
  using RecordingSender::send;
  void send(const std::string& kind, const std::string& arguments) override {
    RecordingSender::send(kind, arguments);
    if (kind != "RemoteSpeechCmd") return;
    AvScene::getScene()->getCommandManager()->execute_later(
        ("RemoteSpeechReply " + _peer.answer(arguments)).c_str(), 0.0f);
  }

 private:
  SpeechRelayPeer& _peer;
};
