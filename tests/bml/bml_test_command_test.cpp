// "test bml" and "bml": documents built from a few words, sent at once or from a sequence.
#include <gtest/gtest.h>

#include <fstream>

#include "bml/controller_request.h"
#include "controllers/me_ct_channel_writer.h"
#include "controllers/me_ct_scheduler2.h"
#include "bml_test_fixture.h"
#include "gm/int_attribute.h"
#include "support/scratch_dir.h"

namespace {

const std::string kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Commands run against the character anna, and the text they hand to the recording sender is
// compared exactly, blanks and line breaks included. Most tests take the document through
// documentOf and build the expected one with wrapped; the loop back is switched on only where the
// message has to come back and be performed.
class BmlTestCommandTest : public BmlTest {
 protected:
  void SetUp() override {
    BmlTest::SetUp();
    frame(10.0);
    // With the loop back on, the sender would queue each vrSpeak as a later command, and the
    // engine would act on documents that are checked here only as text.
    sender.loopBack = false;
    // Lines without "char" or "recipient" fall back on these two, which is why the expected
    // messages begin with "anna ALL".
    scene->setStringAttribute("defaultCharacter", "anna");
    scene->setStringAttribute("defaultRecipient", "ALL");
  }
  // The document of the one message the line sent.
  std::string documentOf(const std::string& line) {
    // Earlier messages are dropped so that the count of one below covers this line alone.
    sender.messages.clear();
    EXPECT_EQ(run(line), 0) << line;
    EXPECT_EQ(sender.messages.size(), 1u) << line;
    // An ASSERT cannot be used in a function that returns a value, so a missing message is caught
    // here before the first element is read.
    if (sender.messages.empty()) return std::string();
    const std::string& m = sender.messages[0];
    // The first line holds the kind, the names and the message id. Cutting it off lets callers
    // compare documents without knowing the current id; a message without a line break gives an
    // empty string.
    const size_t newline = m.find('\n');
    return newline == std::string::npos ? std::string() : m.substr(newline + 1);
  }
  // The act tag brings its own line break, or none, because the commands differ in this once a
  // process id is set.
  static std::string wrapped(const std::string& line, const std::string& act = "<act>\n") {
    return kHeader + act + "\t<bml>\n" + line + "\t</bml>\n</act>";
  }
};

TEST_F(BmlTestCommandTest, EveryMessageTakesTheNextIdAndTheEchoTakesOneToo) {
  // Starting at 5, the unechoed message takes 5 and leaves 6. The second command then spends 6 on
  // the echo and 7 on the message, leaving 8.
  scene->setIntAttribute("bmlIndex", 5);
  EXPECT_EQ(run("test bml noecho posture Idle"), 0);
  ASSERT_EQ(sender.messages.size(), 1u);
  EXPECT_EQ(sender.messages[0],
            "vrSpeak anna ALL avm_test_bml_5\n" + wrapped("\t\t<body posture=\"Idle\"/>\n"));
  EXPECT_EQ(scene->getIntAttribute("bmlIndex"), 6);
  sender.messages.clear();
  log->lines.clear();
  EXPECT_EQ(run("bml posture Idle"), 0);
  EXPECT_TRUE(logged("anna ALL avm_test_bml_6\n"));
  ASSERT_EQ(sender.messages.size(), 1u);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix test
  // that leaves the document out.
  EXPECT_EQ(sender.messages[0].rfind("vrSpeak anna ALL avm_test_bml_7\n", 0), 0u);
  EXPECT_EQ(scene->getIntAttribute("bmlIndex"), 8);
}

TEST_F(BmlTestCommandTest, DocumentsOfTheSubcommands) {
  struct Case {
    const char* line;
    std::string document;
  };
  // Blanks are part of the expectation: "head orient" writes two after the tag name and "head nod"
  // one. Lines with inline XML get only the outer elements they lack, so a bare gaze gains both
  // act and bml, while text opening with an XML declaration passes unchanged.
  const std::vector<Case> cases = {
      {"bml noecho anim Wave", wrapped("\t\t<avm:animation name=\"Wave\"/>\n")},
      {"bml noecho gaze direction left Obj",
       wrapped("\t\t<gaze target=\"Obj\" direction=\"left\" />\n")},
      {"bml noecho gaze Obj speed 1 2 3 smoothing 0.1 0.2 0.3",
       wrapped("\t\t<gaze target=\"Obj\" avm:joint-speed=\"1 2 3\" "
               "avm:speed-smoothing=\"0.1 0.2 0.3\" />\n")},
      {"bml noecho head orient up", wrapped("\t\t<head  type=\"ORIENT\" direction=\"up\"/>\n")},
      {"bml noecho head orient left 30",
       wrapped("\t\t<head  type=\"ORIENT\" direction=\"left\" angle=\"30\"/>\n")},
      {"bml noecho head nod", wrapped("\t\t<head type=\"NOD\"/>\n")},
      {"bml noecho speech ref s7 more words",
       wrapped("\t\t<speech type=\"text/plain\" ref=\"s7\" ></speech>\n")},
      {"bml noecho speech hello there",
       wrapped("\t\t<speech type=\"text/plain\">hello there</speech>\n")},
      {"bml noecho speech ssml <p>hi</p>",
       wrapped("\t\t<speech type=\"application/ssml+xml\"><p>hi</p></speech>\n")},
      {"bml noecho interrupt m3", wrapped("\t\t<avm:interrupt act=\"m3\"/>\n")},
      {"bml noecho qdraw pawn1 roll 10 anim Draw",
       wrapped("\t\t<avm:quickdraw target=\"pawn1\" roll=\"10\" anim=\"Draw\"/>\n")},
      {"bml noecho <gaze target=\"x\"/>",
       "<?xml version=\"1.0\" ?><act><bml><gaze target=\"x\"/></bml></act>"},
      {"bml noecho <bml><gaze/></bml>", "<?xml version=\"1.0\" ?><act><bml><gaze/></bml> </act>"},
      {"bml noecho <act><bml/></act>", "<?xml version=\"1.0\" ?><act><bml/></act> "},
      {"bml noecho <?xml version=\"1.0\"?><act/>", "<?xml version=\"1.0\"?><act/>"},
  };
  for (const Case& c : cases) EXPECT_EQ(documentOf(c.line), c.document) << c.line;

  // This is set after the table has run, because from here on each document carries the procid
  // attribute. The anim document has no line break after its act tag, the posture document has
  // one.
  scene->setProcessId("p7");
  EXPECT_EQ(documentOf("bml noecho anim Wave"),
            wrapped("\t\t<avm:animation name=\"Wave\"/>\n", "<act procid=\"p7\">"));
  EXPECT_EQ(documentOf("bml noecho posture Idle"),
            wrapped("\t\t<body posture=\"Idle\"/>\n", "<act procid=\"p7\">\n"));
}

TEST_F(BmlTestCommandTest, BadWordsAreSaidAndSendNothing) {
  // Each entry gives the line, its result and a text to be logged. A bare "bml head" lists its
  // subcommands and returns 0, while the other incomplete lines fail with -1.
  expectCommands({
      {"bml char", -1, "ERROR: test bml: No actor specified."},
      {"bml char nobody posture Idle", -1, "No character named 'nobody'."},
      {"bml gaze Obj angle 30", -1, "WARNING: test bml gaze: Expected a direction when specifying angle."},
      {"bml gaze a b", -1, "ERROR: test bml gaze: Unexpected second target value."},
      {"bml head wave", -1, "ERROR: test bml head: Unrecognized command \"wave\". Expected: orient, shake, or nod"},
      {"bml head orient target x", -1, "Command \"target\" unimplemented."},
      {"bml head orient sideways", -1, "Unrecognized head orientation \"sideways\"."},
      {"bml head", 0, "Available \"test bml head\" commands:"},
      {"bml anim", -1, "ERROR: test bml anim: Missing animation name."},
      {"bml posture", -1, "ERROR: test bml posture Missing posture name."},
      {"bml interrupt", -1, "Missing BML performance id."},
      {"bml qdraw", -1, "ERROR: test bml qdraw: Missing target id."},
      {"bml dance", -1, "Unrecognized \"test bml\" subscommand \"dance\"."},
      {"test bml help", 0, "\tfile <filename>                  // calls vrSpeak on a BML file"},
      {"bml file nothing.xml", -1, "File nothing.xml was not found using media path"},
  });
  // This covers the whole table at once: neither the failed lines nor the help lines may have sent
  // a message.
  EXPECT_TRUE(sender.messages.empty());
  log->lines.clear();
  // Both names are unknown, and the message about the actor is the one expected.
  EXPECT_EQ(run("bml char ghost recipient ghost2 noecho nosend anim Wave"), -1);
  EXPECT_TRUE(logged("No character named 'ghost'."));
}

TEST_F(BmlTestCommandTest, ASequenceSendsToEveryCharacterWhenStarted) {
  addCharacter("bob");
  // With "nosend" the sequence is stored among the pending ones under its name and not started, so
  // its events can be read before anything is sent.
  EXPECT_EQ(run("test bml char * seq s1 nosend anim Wave"), 0);
  gmCmdSeq* seq = manager->getPendingSequences()->getSequence("s1");
  ASSERT_NE(seq, nullptr);
  std::vector<std::string> events;
  for (const gmCmdSeq::event_t* e = seq->first(); e; e = e->next) {
    EXPECT_EQ(e->time, 0.0f);
    events.push_back(e->cmd);
  }
  // The four events are a notice, an echo addressed to "*", and one send for each of the two
  // characters. The echo takes id 1, anna's message 2 and bob's 3.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0], "echo // Running sequence \"s1\"...");
  EXPECT_EQ(events[1].rfind("echo * ALL avm_test_bml_1\n", 0), 0u);
  EXPECT_EQ(events[2].rfind("send vrSpeak anna ALL avm_test_bml_2\n", 0), 0u);
  EXPECT_EQ(events[3].rfind("send vrSpeak bob ALL avm_test_bml_3\n", 0), 0u);
  EXPECT_TRUE(sender.messages.empty());

  // Without "nosend" the sequence becomes active at once. Its message has id 4, since the stored
  // sequence used 1 to 3 and "noecho" spends none.
  EXPECT_EQ(run("test bml noecho seq s2 head nod"), 0);
  EXPECT_TRUE(manager->getActiveSequences()->hasSequence("s2"));
  // The message is looked for only after a frame has run the active sequence.
  frame(10.1);
  ASSERT_EQ(sender.messages.size(), 1u);
  EXPECT_EQ(sender.messages[0].rfind("vrSpeak anna ALL avm_test_bml_4\n", 0), 0u);
}

TEST_F(BmlTestCommandTest, AHeadNodFromTheCommandBecomesANodOnTheHead) {
  // Here the message must come back as a command, because the test follows it through to the
  // behaviour it produces.
  sender.loopBack = true;
  // The callback has to be registered before the block is realized, or its behaviours would not be
  // recorded.
  recordRealizedBlocks();
  EXPECT_EQ(run("test bml char anna noecho head nod"), 0);
  // The returned message was queued for later, so a frame is needed to run it.
  frame(10.0);
  ASSERT_EQ(realizedBlocks.size(), 1u);
  ASSERT_EQ(realizedBlocks[0].size(), 1u);
  auto nod = std::dynamic_pointer_cast<BML::NodRequest>(realizedBlocks[0][0]);
  ASSERT_NE(nod, nullptr);
  EXPECT_EQ(nod->getTrackScheduler(), anna->getHeadScheduler());
}

TEST_F(BmlTestCommandTest, AFileIsSentAsItsDocumentAddressedToThisProcess) {
  ScratchDir media("bml_test_command");
  scene->setMediaPath(media.str());
  // The temporary stream closes at the end of the statement, so the text is on disk before a
  // command reads it.
  std::ofstream(media.file("nod.xml")) << "<act><bml><head type=\"nod\"/></bml></act>";
  std::ofstream(media.file("other.xml")) << "<speech/>";
  std::ofstream(media.file("bad.xml")) << "<act>";
  // The file has no blank before the closing slash but the message does: the document is written
  // anew from the parsed XML, not copied.
  EXPECT_EQ(documentOf("bml noecho file nod.xml"), "<act><bml><head type=\"nod\" /></bml></act>");
  // A full path in quotes finds the same file as the bare name looked up on the media path.
  EXPECT_EQ(documentOf("bml noecho file \"" + media.file("nod.xml") + "\""),
            "<act><bml><head type=\"nod\" /></bml></act>");
  // The process id is added to the act element of the file's document, which had no attributes.
  scene->setProcessId("p7");
  EXPECT_EQ(documentOf("bml noecho file nod.xml"),
            "<act procid=\"p7\"><bml><head type=\"nod\" /></bml></act>");
  // One file is well formed but has another root element, the other never closes its act; each has
  // its own message and neither is sent.
  expectCommands({{"bml noecho file other.xml", -1,
                   "File other.xml does not contain <act> element. BML will not be processed."},
                  {"bml noecho file bad.xml", -1,
                   "File bad.xml produced an empty document. BML will not be processed."}});
}

TEST_F(BmlTestCommandTest, FmlDocumentsGoOutAsVrExpress) {
  ScratchDir media("bml_test_fml");
  std::ofstream(media.file("intent.xml")) << "<act><fml/></act>";
  struct Case {
    std::string line;
    std::string document;
  };
  // The speech cases share this opening, which names anna as the participant because no "char" is
  // given.
  const std::string speech = kHeader + "<act>\n\t<participant id=\"anna\" role=\"actor\" />\n" +
                             "\t<bml>\n\t\t";
  // A bare fml element is wrapped in act, while text that already starts with act gains only the
  // declaration. The file goes out without one, just as it was written.
  const std::vector<Case> cases = {
      {"test fml noecho <fml><intent/></fml>",
       "<?xml version=\"1.0\" ?><act>\n<fml><intent/></fml></act>"},
      {"test fml noecho <act><fml/></act>", "<?xml version=\"1.0\" ?><act><fml/></act>"},
      {"test fml noecho <?xml version=\"1.0\"?><act/>", "<?xml version=\"1.0\"?><act/>"},
      {"test fml noecho speech hello there",
       speech + "<speech id=\"s1\" type=\"text/plain\">hello there</speech>\n\t</bml>\n</act>"},
      {"test fml noecho speech ssml <p>hi</p>",
       speech + "<speech id=\"s1\" type=\"application/ssml+xml\"><p>hi</p></speech>\n\t</bml>\n"
                "</act>"},
      {"test fml noecho file \"" + media.file("intent.xml") + "\"", "<act><fml/></act>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(documentOf(c.line), c.document) << c.line;
    // documentOf reports a missing message without stopping the test, so this guards the element
    // access below.
    ASSERT_FALSE(sender.messages.empty());
    EXPECT_EQ(sender.messages[0].rfind("vrExpress anna ALL avm_test_bml_", 0), 0u) << c.line;
  }
  // The fml element is joined to the rest of the line without a blank.
  EXPECT_EQ(documentOf("test fml noecho <fml> <x/></fml>"),
            "<?xml version=\"1.0\" ?><act>\n<fml><x/></fml></act>");

  expectCommands({
      {"test fml char", -1, "ERROR: test fml: No actor specified."},
      {"test fml noecho <bml/>", -1, "ERROR: test_fml_func: Unrecognized test FML command: \"<bml/>\""},
      {"test fml file nowhere.xml", -1, "ERROR: test_fml_func: Unable to open file: \"nowhere.xml\""},
      {"test fml dance", -1, "ERROR: test bml: Unrecognized command \"dance\"."},
      {"test fml help", 0, "\t<fml>...</fml>              // sends inline <fml> XML"},
  });
  log->lines.clear();
  sender.messages.clear();
  // An unknown actor is only a warning here: the command returns 0 and the message still goes out,
  // whereas "bml char" with an unknown name returns -1 and sends nothing.
  EXPECT_EQ(run("test fml char ghost noecho <fml/>"), 0);
  EXPECT_TRUE(logged("WARNING: test fml: Unknown actor id \"ghost\"."));
  EXPECT_EQ(sender.messages.size(), 1u);
}

TEST_F(BmlTestCommandTest, BonePosPinsTheJointOfTheTestCharacter) {
  MeCtScheduler2* posture = anna->getPostureScheduler();
  ASSERT_NE(posture, nullptr);
  // The count is taken first because the posture scheduler may already hold tracks; the command
  // must add exactly one, at the back of the list.
  const size_t before = posture->track_list().size();
  EXPECT_EQ(run("test bone_pos l_wrist 1.5 -2 3"), 0);
  ASSERT_EQ(posture->track_list().size(), before + 1);
  auto* writer =
      dynamic_cast<MeCtChannelWriter*>(posture->track_list().back()->animation_ct());
  // The cast gives null if the new track runs another kind of controller, and the checks below
  // would then read through it.
  ASSERT_NE(writer, nullptr);
  SkChannelArray& channels = writer->controller_channels();
  ASSERT_EQ(channels.size(), 3);
  const SkChannel::Type types[] = {SkChannel::YPos, SkChannel::XPos, SkChannel::ZPos};
  const float values[] = {1.5f, -2.0f, 3.0f};
  // Each position channel holds a single float, so the channel index is also the index into the
  // data. The values are exact in binary, which allows comparing them with EXPECT_EQ.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(channels.name(k), "l_wrist");
    EXPECT_EQ(channels.type(k), types[k]);
    EXPECT_EQ(writer->get_data()[k], values[k]);
  }
  EXPECT_TRUE(writer->is_writing());

  // A default name that matches no character and an empty default are told apart, each with its
  // own error.
  scene->setStringAttribute("defaultCharacter", "nobody");
  expectCommands({{"test bone_pos l_wrist 0 0 0", -1, "ERROR: Unknown test character \"nobody\""}});
  scene->setStringAttribute("defaultCharacter", "");
  expectCommands({{"test bone_pos l_wrist 0 0 0", -1, "ERROR: No test character defined"}});
}

}  // namespace
