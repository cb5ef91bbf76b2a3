// Recorded speech: timing files beside the audio, read by the DOM and the in-place readers.
#include "speech/audio_file_speech.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands/av_command_manager.h"
#include "scene/av_character.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_skeleton.h"
#include "speech/av_speech_manager.h"
#include "speech_test_support.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The files here are only read. A test that needs to change a timing file writes to the scratch
// folder instead, so the shared data stays the same for the other tests.
std::string dataFile(const std::string& name) {
  return std::string(AVATERA_TEST_DATA_DIR) + "/speech/" + name;
}

// An existing file is truncated, which the cache test uses to replace hello.bml. Binary mode keeps
// line ends and lengths exactly as given, and the stream closes on return, so a reader called next
// finds the whole text.
void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The floats follow the order weight, start, total length, ramp in, ramp out. The ramps are
// lengths within the duration, not points in time.
struct Expected {
  std::string id;
  float weight, time, duration, rampIn, rampOut;
};

// The size check ends this helper before the loop could index past a short list, but the calling
// test still goes on. Only these six fields are compared, so curve data and the mode flags need
// checks of their own.
void expectVisemes(const std::vector<VisemeData>& actual, const std::vector<Expected>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(actual[k].id, expected[k].id);
    EXPECT_NEAR(actual[k].weight, expected[k].weight, 1e-6);
    EXPECT_NEAR(actual[k].time, expected[k].time, 1e-6);
    EXPECT_NEAR(actual[k].duration, expected[k].duration, 1e-6);
    EXPECT_NEAR(actual[k].rampIn, expected[k].rampIn, 1e-6);
    EXPECT_NEAR(actual[k].rampOut, expected[k].rampOut, 1e-6);
  }
}

// Each ramp is built from the gap to the neighbouring start, and the first and last element use
// their one gap for both sides. Without a plateau the ramps are the full gaps and the duration is
// their sum: starts 0 and 0.3 give 0.3 + 0.3 = 0.6. With a plateau the ramps are half the gaps and
// the duration is three quarters of the sum: 0.75 * 0.6 = 0.45.
TEST(LipsTiming, RampsAndDurationsComeFromTheNeighboursStarts) {
  struct Case {
    const char* name;
    std::vector<LipsElement> lips;
    bool haveCharacter, plateau;
    float magnitude;
    std::vector<Expected> expected;
  };
  // In the three-element row the gap from a to b is 0.05 and counts as 0.1, while b to c is 0.45.
  // So b ramps in over 0.05 and out over 0.225, and lasts 0.75 * (0.1 + 0.45) = 0.4125. A lone
  // element gets gaps of 0.1, hence 0.2 in length, and its weight is articulation times magnitude,
  // 0.5 * 2 = 1.
  const std::vector<Case> cases = {
      {"two, plateau off",
       {{"Ih", 1, 0.0f, 0.2f, 0.3f}, {"_", 1, 0.3f, 0.5f, 0.6f}},
       true, false, 1,
       {{"Ih", 1, 0.0f, 0.6f, 0.3f, 0.3f}, {"_", 1, 0.3f, 0.6f, 0.3f, 0.3f}}},
      {"two, plateau on",
       {{"Ih", 1, 0.0f, 0.2f, 0.3f}, {"_", 1, 0.3f, 0.5f, 0.6f}},
       true, true, 1,
       {{"Ih", 1, 0.0f, 0.45f, 0.15f, 0.15f}, {"_", 1, 0.3f, 0.45f, 0.15f, 0.15f}}},
      {"one, whatever it says", {{"D", 0.5f, 0.7f, 2.0f, 3.0f}}, true, false, 2,
       {{"D", 1, 0.7f, 0.2f, 0.1f, 0.1f}}},
      {"close starts take 0.1, no character is a plateau",
       {{"a", 1, 0.0f, 0, 0}, {"b", 1, 0.05f, 0, 0}, {"c", 1, 0.5f, 0, 0}},
       false, false, 1,
       {{"a", 1, 0.0f, 0.15f, 0.05f, 0.05f},
        {"b", 1, 0.05f, 0.4125f, 0.05f, 0.225f},
        {"c", 1, 0.5f, 0.675f, 0.225f, 0.225f}}},
      {"none", {}, true, true, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectVisemes(timeLipsVisemes(c.lips, c.haveCharacter, c.plateau, c.magnitude), c.expected);
  }
}

// Valid indices run from 0 to 42. An index on either side of that range gives null rather than a
// default viseme, so a caller has to check before using the name.
TEST(PhonemeIndexViseme, TheTableHas43Entries) {
  EXPECT_STREQ(phonemeIndexViseme(0), "EE");
  EXPECT_STREQ(phonemeIndexViseme(3), "Ih");
  EXPECT_STREQ(phonemeIndexViseme(24), "BMP");
  EXPECT_STREQ(phonemeIndexViseme(30), "OO");
  EXPECT_STREQ(phonemeIndexViseme(42), "_");
  EXPECT_EQ(phonemeIndexViseme(43), nullptr);
  EXPECT_EQ(phonemeIndexViseme(-1), nullptr);
}

TEST(AudioFileSpeechRefs, OnlyRelativeRefsInsideTheFolderAreSafe) {
  struct Case {
    const char* ref;
    bool safe;
  };
  // Two dots are refused only as a whole path step, so "a..b" passes while "x/.." does not, even
  // though it climbs no higher than the folder. A backslash separates steps just as a slash does.
  // Quotes are refused too; the file name is later placed between quotes in the PlaySound and
  // StopSound commands.
  const Case cases[] = {{"hello", true},          {"sub/hello", true},     {"a..b", true},
                        {"..", false},            {"../x", false},         {"sub/../x", false},
                        {"sub\\..\\x", false},    {"/etc/passwd", false},  {"\\x", false},
                        {"say \"hi\"", false},    {"x/..", false}};
  for (const Case& c : cases) EXPECT_EQ(AudioFileSpeech::isSafeRef(c.ref), c.safe) << c.ref;
}

TEST(AudioFileSpeechNesting, DepthIsCountedPastCommentsQuotesAndEmptyElements) {
  struct Case {
    std::string text;
    bool within;  // limit 2
  };
  // With a limit of 2, an open <c> inside <a><b> is the third level and fails, but the
  // self-closing <c/> in the same place adds no level. Siblings do not add up, because each
  // closing tag takes its level back. Tags inside a comment, a quoted attribute or CDATA are plain
  // text to the counter.
  const std::vector<Case> cases = {
      {"<a><b/><b/></a>", true},
      {"<a><b><c/></b></a>", true},
      {"<a><b><c></c></b></a>", false},
      {"<a><!-- <b><c><d> --><b x=\"<c>\"/></a>", true},
      {"<?xml version=\"1.0\"?><a><![CDATA[<b><c><d>]]></a>", true},
      {"<a><b></b><b></b><b></b></a>", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AudioFileSpeech::nestingWithin(c.text.c_str(), c.text.size(), 2), c.within)
        << c.text;
}

class AudioFileSpeechTest : public SpeechSceneTest {
 protected:
  // Plateau is switched off so that the expected ramps are the full gaps between starts. Only the
  // .bml files are copied, because a request reads its timing from them and merely names the .wav
  // beside them.
  void SetUp() override {
    SpeechSceneTest::SetUp();
    bob = scene->createCharacter("bob", "");
    bob->init(new AvSkeleton);
    bob->setVisemePlateau(false);
    audio = dynamic_cast<AudioFileSpeech*>(scene->getSpeechManager()->speech_audiofile());
    ASSERT_NE(audio, nullptr);
    for (const char* name : {"hello", "curves", "nested", "no_curves"})
      fs::copy_file(dataFile(std::string(name) + ".bml"),
                    dir.path() / (std::string(name) + ".bml"));
  }

  // Returns the new request id, or 0 when the request is refused. The ref goes into the XML
  // unescaped, so a quote inside it ends the attribute early and spoils the request text itself,
  // which one of the refusal cases relies on.
  int request(const std::string& ref, bool fast, const std::string& agent = "bob") {
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><speech id=\"s1\" ref=\"" +
                             ref + "\" type=\"text/plain\">x</speech>";
    return fast ? audio->requestSpeechAudioFast(agent.c_str(), dir.str(), text, "echo")
                : audio->requestSpeechAudio(agent.c_str(), dir.str(), text, "echo");
  }
  // The result refers to the stored record, not to a copy, so it must not be used after
  // requestComplete for that id.
  const AudioFileSpeech::SpeechRequestInfo& info(int id) {
    return audio->getSpeechRequestInfo()[id];
  }
  // The success message for a request is sent from the scene update, not from the request call, so
  // a test that waits for it has to step the scene first.
  void update() {
    scene->getSimulationManager()->setTime(scene->getSimulationManager()->getTime() + 0.1);
    scene->update();
  }

  AvCharacter* bob = nullptr;
  AudioFileSpeech* audio = nullptr;
  ScratchDir dir{"audio_file_speech"};
};

TEST_F(AudioFileSpeechTest, ARequestReadsItsTimingAtOnceAndAnswersAtTheNextUpdate) {
  const int id = request("hello", false);
  ASSERT_EQ(id, 1);
  EXPECT_FALSE(logged("bob 1 SUCCESS"));
  const AudioFileSpeech::SpeechRequestInfo& record = info(1);
  EXPECT_EQ(record.id, "s1");
  EXPECT_EQ(record.audioFilename, dir.file("hello.wav"));
  expectVisemes(record.visemes,
                {{"Ih", 1, 0.0f, 0.6f, 0.3f, 0.3f}, {"_", 1, 0.3f, 0.6f, 0.3f, 0.3f}});
  EXPECT_EQ(record.marks, (std::map<std::string, float>{{"T1", 0.4f}}));
  update();
  EXPECT_TRUE(logged("bob 1 SUCCESS"));

  // An unknown mark and an unknown request both give 0, which a caller cannot tell from a mark
  // that really lies at time 0.
  EXPECT_FLOAT_EQ(audio->getMarkTime(1, u"T1"), 0.4f);
  EXPECT_EQ(audio->getMarkTime(1, u"T9"), 0.0f);
  EXPECT_EQ(audio->getMarkTime(5, u"T1"), 0.0f);
  // The play command ends with the character's name and is null without a character. The stop
  // command leaves the name out, so it comes out the same, trailing space included, with or
  // without one.
  EXPECT_EQ(audio->getSpeechPlayCommand(1, nullptr), nullptr);
  EXPECT_EQ(std::string(audio->getSpeechPlayCommand(1, bob)),
            "send PlaySound \"" + dir.file("hello.wav") + "\" bob");
  EXPECT_EQ(std::string(audio->getSpeechStopCommand(1, nullptr)),
            "send StopSound \"" + dir.file("hello.wav") + "\" ");
  EXPECT_EQ(std::string(audio->getSpeechStopCommand(1, bob)),
            "send StopSound \"" + dir.file("hello.wav") + "\" ");
  EXPECT_EQ(audio->getSpeechStopCommand(2, bob), nullptr);
  EXPECT_EQ(std::string(audio->getSpeechAudioFilename(1)), dir.file("hello.wav"));

  // The caller owns both the vector and every viseme in it: the unique_ptr frees only the vector,
  // and the loop below has to delete the elements.
  std::unique_ptr<std::vector<VisemeData*>> copies(audio->getVisemes(1, nullptr));
  ASSERT_EQ(copies->size(), 2u);
  EXPECT_TRUE((*copies)[0]->isTrapezoidMode);
  EXPECT_FLOAT_EQ((*copies)[1]->rampOut, 0.3f);
  for (VisemeData* v : *copies) delete v;

  // Completing a request drops its record, and later lookups give null. Its id is not handed out
  // again: the next request gets 2, although it takes the fast path, because both paths draw from
  // one counter.
  audio->requestComplete(1);
  EXPECT_EQ(audio->getVisemes(1, nullptr), nullptr);
  EXPECT_EQ(audio->getSpeechAudioFilename(1), nullptr);
  EXPECT_EQ(request("hello", true), 2);
}

TEST_F(AudioFileSpeechTest, BothReadersAgreeWhereTheyShareTheFormat) {
  struct Case {
    const char* file;
    bool curves;
    size_t domVisemes, fastVisemes;
    std::map<std::string, float> domMarks, fastMarks;
  };
  const std::vector<Case> cases = {
      {"hello", false, 2, 2, {{"T1", 0.4f}}, {{"T1", 0.4f}}},
      {"hello", true, 2, 2, {{"T1", 0.4f}}, {{"T1", 0.4f}}},
      {"curves", false, 1, 1, {{"w1", 0.25f}, {"w2", 0.5f}}, {{"w1", 0.25f}, {"w2", 0.5f}}},
      {"curves", true, 2, 2, {{"w1", 0.25f}, {"w2", 0.5f}}, {{"w1", 0.25f}, {"w2", 0.5f}}},
      // The DOM reader takes lips and marks at any depth, the fast one only where it looks.
      {"nested", false, 2, 1, {{"T1", 0.1f}, {"T2", 0.7f}}, {{"T1", 0.1f}}},
      // Curves of no key: the DOM reader drops them and so has no visemes at all; the fast one
      // takes any count.
      {"no_curves", true, 0, 1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.curves ? " with curves" : ""));
    audio->setUseCurves(c.curves);
    const int dom = request(c.file, false);
    // A DOM request that finds no visemes fails as a whole and returns 0, as happens for no_curves
    // with curves wanted.
    EXPECT_EQ(dom != 0, c.domVisemes > 0);
    // A successful DOM request holds the id just before the next one. After a failure the next id
    // is looked up instead, which has no visemes yet. This must be a copy, since the fast request
    // that follows then takes that same id and fills its record.
    const AudioFileSpeech::SpeechRequestInfo domRecord =
        info(audio->nextRequestId() - (dom ? 1 : 0));
    const int fast = request(c.file, true);
    ASSERT_NE(fast, 0);
    const AudioFileSpeech::SpeechRequestInfo& fastRecord = info(fast);
    EXPECT_EQ(domRecord.visemes.size(), c.domVisemes);
    EXPECT_EQ(fastRecord.visemes.size(), c.fastVisemes);
    if (dom) {
      EXPECT_EQ(domRecord.marks, c.domMarks);
    }
    EXPECT_EQ(fastRecord.marks, c.fastMarks);
    // Visemes are compared pairwise only where both readers found the same number; for "nested"
    // the lists differ in length and have no matching positions.
    if (c.domVisemes == c.fastVisemes) {
      for (size_t k = 0; k < c.domVisemes; ++k) {
        const VisemeData& a = domRecord.visemes[k];
        const VisemeData& b = fastRecord.visemes[k];
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.isCurveMode, b.isCurveMode);
        EXPECT_EQ(a.numKeys, b.numKeys);
        EXPECT_EQ(a.curveInfo, b.curveInfo);
        EXPECT_FLOAT_EQ(a.time, b.time);
        EXPECT_FLOAT_EQ(a.duration, b.duration);
        EXPECT_FLOAT_EQ(a.weight, b.weight);
      }
    }
    audio->requestComplete(fast);
  }
  // With curves wanted and present, no lips is read.
  audio->setUseCurves(true);
  const int id = request("curves", false);
  ASSERT_NE(id, 0);
  for (const VisemeData& v : info(id).visemes) EXPECT_TRUE(v.isCurveMode) << v.id;
  EXPECT_EQ(info(id).visemes[1].numKeys, 3);
  EXPECT_FLOAT_EQ(info(id).visemes[1].duration, 0.6f);
}

TEST_F(AudioFileSpeechTest, BadFilesAndRequestsAreRefusedWithAReason) {
  // The 100000 levels are far past the limit of 256 and the tags are balanced, so depth alone is
  // the reason for refusing this file.
  std::string deep;
  for (int k = 0; k < 100000; ++k) deep += "<a>";
  for (int k = 0; k < 100000; ++k) deep += "</a>";
  writeFile(dir.path() / "deep.bml", "<bml>" + deep + "<lips viseme=\"a\"/></bml>");
  writeFile(dir.path() / "bad.bml", "<bml><lips viseme=\"a\" start=\"0\"></bml>");
  writeFile(dir.path() / "mismatch.bml", "<bml><lips viseme=\"a\"></lipz></bml>");
  writeFile(dir.path() / "empty.bml", "");
  writeFile(dir.path() / "nolips.bml", "<bml><speech><text><sync id=\"a\" time=\"1\"/></text>"
                                       "</speech></bml>");
  // At just over 10 MiB the file is well formed but holds no lips element, so it is read through
  // and refused for lack of visemes, not for its size.
  std::string big = "<bml>";
  while (big.size() < 10u * 1024 * 1024) big += "<other a=\"1\">text text text text</other>\n";
  writeFile(dir.path() / "big.bml", big + "</bml>");
  struct Case {
    const char* ref;
    const char* agent;
    const char* logLine;
  };
  // An empty log line means only that something must be logged, without fixing the wording.
  const std::vector<Case> cases = {
      {"hello", "nobody", "insert AudioFile voice code lookup FAILED, msgId=nobody"},
      {"missing", "bob", "cannot be read"},
      {"deep", "bob", "is nested deeper than 256 elements; refused."},
      {"bad", "bob", ""},
      {"mismatch", "bob", ""},
      {"empty", "bob", "could not read visemes from file"},
      {"nolips", "bob", "could not read visemes from file"},
      {"big", "bob", "could not read visemes from file"},
      {"../x", "bob", "is refused"},
      {"a\\\"b", "bob", ""},
  };
  for (bool fast : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.ref) + (fast ? " fast" : " dom"));
      log->lines.clear();
      const int next = audio->nextRequestId();
      EXPECT_EQ(request(c.ref, fast, c.agent), 0);
      EXPECT_FALSE(log->lines.empty());
      if (*c.logLine) { EXPECT_TRUE(logged(c.logLine)); }
      // A failed request leaves its id to the next one.
      EXPECT_EQ(audio->nextRequestId(), next);
    }
  }
  log->lines.clear();
  EXPECT_EQ(audio->requestSpeechAudio("bob", dir.str(), "not xml", "echo"), 0);
  EXPECT_EQ(audio->requestSpeechAudioFast("bob", dir.str(), "<speech", "echo"), 0);
  EXPECT_TRUE(logged("Problem parsing XML speech request."));
  EXPECT_EQ(audio->requestSpeechAudio("bob", dir.str() + "/nowhere",
                                      "<speech ref=\"hello\"/>", "echo"),
            0);
  EXPECT_TRUE(logged("path to audio file cannot be found"));
  // Every request so far was refused, so the first id is still unused.
  EXPECT_EQ(audio->nextRequestId(), 1);

  // The fast path says twice that it found no visemes: the reader and the request.
  log->lines.clear();
  EXPECT_EQ(request("nolips", true), 0);
  int count = 0;
  for (const std::string& line : log->lines)
    if (line.find("could not read visemes from file") != std::string::npos) ++count;
  EXPECT_EQ(count, 2);

  // Numbers that are none read as 0.
  writeFile(dir.path() / "words.bml",
            "<bml><speech><text><sync id=\"w\" time=\"soon\"/></text></speech>"
            "<lips viseme=\"a\" articulation=\"x\" start=\"1,5\" relax=\"nan\" "
            "end=\"inf\"/></bml>");
  // "1,5" reads as 1, because the number ends at the comma. "x", "soon", "nan" and "inf" each read
  // as 0. The weight is therefore 0, but the viseme is kept, with the 0.2 length of a lone
  // element.
  for (bool fast : {false, true}) {
    const int id = request("words", fast);
    ASSERT_NE(id, 0);
    expectVisemes(info(id).visemes, {{"a", 0, 1, 0.2f, 0.1f, 0.1f}});
    EXPECT_EQ(info(id).marks, (std::map<std::string, float>{{"w", 0.0f}}));
  }
}

TEST_F(AudioFileSpeechTest, TheCacheFillsOnlyWhenAskedAndKeepsTheLatestDocuments) {
  // The first setting alone stores nothing, so two requests for the same file leave the cache
  // empty. Documents are kept once useXMLCacheAuto is set as well.
  scene->setBoolAttribute("useXMLCache", true);
  ASSERT_NE(request("hello", false), 0);
  ASSERT_NE(request("hello", false), 0);
  EXPECT_EQ(audio->cachedDocumentCount(), 0u);

  scene->setBoolAttribute("useXMLCacheAuto", true);
  ASSERT_NE(request("hello", false), 0);
  EXPECT_EQ(audio->cachedDocumentCount(), 1u);
  // A cached document answers even when the file has changed since.
  writeFile(dir.path() / "hello.bml", "<bml><lips viseme=\"D\" start=\"0\"/>"
                                      "<speech><text><sync id=\"T1\" time=\"0.4\"/></text></speech>"
                                      "</bml>");
  const int cached = request("hello", false);
  ASSERT_NE(cached, 0);
  EXPECT_EQ(info(cached).visemes.size(), 2u);

  const std::string lips = "<bml><lips viseme=\"a\" start=\"0\"/></bml>";
  // Ten files more than the cache can hold are enough to push out hello, which was requested just
  // before the loop. Completing each request removes its record but not its cached document.
  for (size_t k = 0; k < AudioFileSpeech::kMaxCachedDocuments + 10; ++k) {
    writeFile(dir.path() / ("u" + std::to_string(k) + ".bml"), lips);
    const int id = request("u" + std::to_string(k), false);
    ASSERT_NE(id, 0);
    audio->requestComplete(id);
  }
  EXPECT_EQ(audio->cachedDocumentCount(), AudioFileSpeech::kMaxCachedDocuments);
  // The oldest went: hello is read again, now with its one viseme.
  const int fresh = request("hello", false);
  ASSERT_NE(fresh, 0);
  EXPECT_EQ(info(fresh).visemes.size(), 1u);
}

TEST_F(AudioFileSpeechTest, AVoiceFolderBesideTheWorkingDirectoryStaysRelative) {
  // The working directory belongs to the whole process, so it is restored before the names are
  // checked. A failed request gives an empty name here instead of an ASSERT, which would return
  // early and leave later tests in the scratch folder.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.str().c_str()), 0);
  fs::create_directories("voice");
  fs::copy_file("hello.bml", "voice/hello.bml");
  const std::string text = "<speech ref=\"hello\"/>";
  const int id = audio->requestSpeechAudio("bob", "voice", text, "echo");
  const std::string name = id ? info(id).audioFilename : std::string();
  // The fast path always goes through the audio asset path, made absolute.
  const int fast = audio->requestSpeechAudioFast("bob", "voice", text, "echo");
  const std::string fastName = fast ? info(fast).audioFilename : std::string();
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(name, "voice/hello.wav");
  EXPECT_EQ(fastName, (dir.path() / "voice" / "hello.wav").string());
}

TEST_F(AudioFileSpeechTest, PhonemeTimingListsGivePairsOfPlainVisemes) {
  AudioFileSpeech::SpeechRequestInfo record;
  // Each row of the list becomes two visemes of the same name: weight 1 at its start and weight 0
  // at its end. The row from 0.10 to 0.25 thus gives Ih on at 0.10 and off at 0.25. No ramps or
  // durations are set.
  ASSERT_TRUE(audio->readPhonemeTimingFile(dataFile("phonemes.txt"), record));
  expectVisemes(record.visemes, {{"Ih", 1, 0.10f, 0, 0, 0},
                                 {"Ih", 0, 0.25f, 0, 0, 0},
                                 {"_", 1, 0.25f, 0, 0, 0},
                                 {"_", 0, 0.40f, 0, 0, 0}});
  for (const VisemeData& v : record.visemes) EXPECT_FALSE(v.isTrapezoidMode);

  // A line longer than the format allows is skipped whole, not read as several.
  writeFile(dir.path() / "long.txt", "// Phoneme Timing List\n3 0.1 0.2" + std::string(600, ' ') +
                                         "\n" + std::string(520, ' ') + "4 0.3 0.4\n1 0.5 0.6\n");
  ASSERT_TRUE(audio->readPhonemeTimingFile(dir.file("long.txt"), record));
  expectVisemes(record.visemes, {{"Ih", 1, 0.5f, 0, 0, 0}, {"Ih", 0, 0.6f, 0, 0, 0}});
  EXPECT_TRUE(logged("a line longer than 511 characters is skipped"));

  // A file that cannot be opened also empties the record, so no visemes from the previous list
  // remain.
  EXPECT_FALSE(audio->readPhonemeTimingFile(dir.file("none.txt"), record));
  EXPECT_TRUE(record.visemes.empty());
}

}  // namespace
