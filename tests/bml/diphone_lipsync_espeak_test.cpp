// Lip-sync curves from the phoneme timing of a real synthesiser: Debian's espeak-ng library
// speaks into memory (no sound device) and reports each phoneme with its time.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "bml/diphone_lipsync.h"
#include "diphone_lipsync_test_support.h"
#include "scene/av_character.h"
#include "skeleton/av_skeleton.h"
#include "speech/av_diphone.h"
#include "speech/av_diphone_manager.h"

#ifdef AVATERA_HAVE_ESPEAK_NG
#include <espeak-ng/speak_lib.h>
#endif

namespace {

#ifdef AVATERA_HAVE_ESPEAK_NG

// One phoneme event as the callback saw it: the raw espeak-ng name, and its offset into the audio
// in milliseconds.
struct SpokenPhoneme {
  std::string name;
  int milliseconds;
};

// Where the callback puts its phonemes. It is set only while speak() runs; at other times it is
// null and phoneme events are dropped.
std::vector<SpokenPhoneme>* g_spoken = nullptr;

// Called by espeak-ng during synthesis. The samples are ignored, and the event array is walked up
// to its terminator entry, as no event count is passed.
int collectPhonemes(short* /*samples*/, int /*count*/, espeak_EVENT* events) {
  for (espeak_EVENT* event = events; event && event->type != espeakEVENT_LIST_TERMINATED; ++event)
    if (event->type == espeakEVENT_PHONEME && g_spoken) {
      // The event's name field holds eight bytes and need not end in a null when full, so the
      // ninth zeroed byte ends the string.
      char name[9] = {};
      for (int i = 0; i < 8 && event->id.string[i]; ++i) name[i] = event->id.string[i];
      g_spoken->push_back({name, event->audio_position});
    }
  // Zero tells espeak-ng to carry on; returning 1 would abort the synthesis.
  return 0;
}

// espeak-ng's English phoneme names to the common phonemes of diphone sets, by the mouth shape
// they make; stress and length marks are dropped first.
std::string commonPhonemeOf(std::string name) {
  // A colon is kept, so "3:" and "i:" have entries of their own. For example "'oU" becomes "oU",
  // which maps to "Ow".
  std::string bare;
  for (char c : name)
    if (c != '\'' && c != ',' && c != '#' && c != '%' && c != '=') bare += c;
  static const std::map<std::string, std::string> kMap = {
      {"_", "_"},    {"_:", "_"},   {"", "_"},     {"@", "Ah"},   {"@L", "L"},   {"@2", "Ah"},
      {"3", "Er"},   {"3:", "Er"},  {"V", "Ah"},   {"a", "Aa"},   {"A:", "Aa"},  {"A@", "Aa"},
      {"aa", "Aa"},  {"0", "Ao"},   {"O:", "Ao"},  {"O@", "Ao"},  {"e", "Eh"},   {"E", "Eh"},
      {"e@", "Eh"},  {"i", "Ih"},   {"i:", "Ih"},  {"I", "Ih"},   {"I2", "Ih"},  {"i@", "Ih"},
      {"u:", "W"},   {"U", "W"},    {"U@", "W"},   {"oU", "Ow"},  {"aU", "Aw"},  {"OI", "Oy"},
      {"aI", "Ay"},  {"eI", "Eh"},  {"h", "H"},    {"r", "R"},    {"r-", "R"},   {"l", "L"},
      {"s", "Z"},    {"z", "Z"},    {"S", "Sh"},   {"Z", "Sh"},   {"tS", "Sh"},  {"dZ", "Sh"},
      {"T", "Th"},   {"D", "Th"},   {"f", "F"},    {"v", "F"},    {"t", "D"},    {"d", "D"},
      {"n", "D"},    {"t#", "D"},   {"k", "KG"},   {"g", "KG"},   {"N", "KG"},   {"p", "BMP"},
      {"b", "BMP"},  {"m", "BMP"},  {"w", "W"},    {"j", "Ih"},
  };
  auto found = kMap.find(bare);
  // A name without an entry counts as "_", so every phoneme still gets a common name.
  return found == kMap.end() ? "_" : found->second;
}

class EspeakLipSyncTest : public DiphoneLipSyncTest {
 protected:
  void SetUp() override {
    DiphoneLipSyncTest::SetUp();
    // A positive result is the sample rate, a failure is negative. Without the DONT_EXIT flag,
    // missing voice data would end the whole test process instead of leaving _ready false.
    _ready = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr,
                               espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT) > 0;
  }
  void TearDown() override {
    if (_ready) espeak_Terminate();
    DiphoneLipSyncTest::TearDown();
  }

  // Needs _ready. Returns the phonemes in the order in which the callback received them.
  std::vector<SpokenPhoneme> speak(const std::string& text) {
    std::vector<SpokenPhoneme> spoken;
    g_spoken = &spoken;
    espeak_SetSynthCallback(&collectPhonemes);
    espeak_SetVoiceByName("en");
    // The size counts the terminating null, hence the + 1.
    const espeak_ERROR result = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8, nullptr, nullptr);
    // Synthesis must be finished before g_spoken is cleared, since it points to a local of this
    // call.
    espeak_Synchronize();
    g_spoken = nullptr;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(result, EE_OK);
    return spoken;
  }

  bool _ready = false;
};

TEST_F(EspeakLipSyncTest, RealPhonemeTimingGivesCurvesWithinTheUtterance) {
  if (!_ready) GTEST_SKIP() << "espeak-ng could not start (its voice data is missing)";
  const std::vector<SpokenPhoneme> spoken = speak("Hello world");
  ASSERT_GE(spoken.size(), 6u) << "espeak-ng reported too few phonemes";

  // Every pair of common phonemes, each with three visemes of four keys over [0, 1].
  AvDiphoneManager& diphones = *scene->getDiphoneManager();
  const std::vector<std::string>& common = diphones.getCommonPhonemes();
  std::mt19937 random(47);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const char* const visemes[] = {"open", "BMP", "W"};
  for (const std::string& from : common)
    for (const std::string& to : common) {
      AvDiphone* diphone = diphones.createDiphone(from, to, "espeak");
      for (const char* viseme : visemes)
        for (float t : {0.0f, 0.3f, 0.7f, 1.0f}) diphone->addKey(viseme, t, unit(random));
    }
  ASSERT_EQ(diphones.getNumDiphones("espeak"), 22 * 22);

  AvCharacter* bob = scene->createCharacter("bob", "");
  bob->init(new AvSkeleton);
  // Makes processDiphones look up pairs in the set filled above.
  bob->setStringAttribute("diphoneSetName", "espeak");

  std::vector<Phoneme> list;
  std::vector<std::string> names;
  // Phoneme keeps only a char pointer, so all names are stored before the next loop takes c_str()
  // from them; a later reallocation could leave those pointers dangling.
  names.reserve(spoken.size());
  for (const SpokenPhoneme& phoneme : spoken) names.push_back(commonPhonemeOf(phoneme.name));
  for (size_t i = 0; i < spoken.size(); ++i)
    list.push_back({names[i].c_str(), spoken[i].milliseconds / 1000.0f});
  std::vector<VisemeData*>& records = phonemes(list);
  const float first = list.front().time;
  const float last = list.back().time;
  const float beforeLast = list[list.size() - 2].time;
  // The last pair is stretched over twice its own gap. With phonemes at 0, 0.2 and 0.5 s the
  // curves may run to 0.2 + 2 * 0.3 = 0.8 s.
  const float end = (beforeLast - first) + 2 * (last - beforeLast);
  ASSERT_GT(end, 0.3f) << "espeak-ng's times do not span the utterance";

  processDiphones(&records, bob->getDiphoneScale(), bob);
  // The phoneme records have been replaced by one merged curve for each viseme.
  ASSERT_EQ(records.size(), 3u);
  for (const VisemeData* curve : records) {
    SCOPED_TRACE(curve->id);
    ASSERT_GE(curve->floatCurve.size(), 8u);
    // The curve is flat, with a time and then its weight for each key, so eight floats are four
    // keys.
    for (size_t k = 0; k < curve->floatCurve.size(); k += 2) {
      const float t = curve->floatCurve[k], w = curve->floatCurve[k + 1];
      EXPECT_GE(t, 0.0f);
      EXPECT_LE(t, end + 1e-5f);
      if (k > 0) {
        EXPECT_LE(curve->floatCurve[k - 2], t);
      }
      EXPECT_GE(w, 0.0f);
      EXPECT_LE(w, 1.0f);
    }
  }
}

#else

// Plain TEST, as the fixture is not compiled in this branch; the test keeps its name and shows up
// as skipped.
TEST(EspeakLipSyncTest, RealPhonemeTimingGivesCurvesWithinTheUtterance) {
  GTEST_SKIP() << "built without espeak-ng (Debian package libespeak-ng-dev)";
}

#endif

}  // namespace
