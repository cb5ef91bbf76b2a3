/*
 * Drives the BML processor through its text commands and checks what comes back: the command's
 * result, the log, the standard output, the messages sent and the map of live requests. A request
 * enters that map when its command runs and leaves it at the next update, at an end message or at
 * an interrupt, so most tests send a line, look at the map, then run a frame. Results and reports
 * are separate matters here, since several refused requests still return 0. Speech replies are
 * tested on a processor of their own, the rest on the one that belongs to the scene.
 */
#include <gtest/gtest.h>

#include "bml_test_fixture.h"

namespace {

// The smallest document that is accepted: it has the bml block the processor looks for but no
// behaviours, so it ends as soon as it starts.
const std::string kEmptyBlock = "<act><bml/></act>";

class BmlProcessorTest : public BmlTest {
 protected:
  // The time is set to 10 before the first request; later frames at 10.0 therefore update the
  // processor without moving time on.
  void SetUp() override {
    BmlTest::SetUp();
    frame(10.0);
  }
  size_t liveRequests() const { return processor->getBMLRequestMap().size(); }
  // The key is the character's name and the message id joined by a bar, such as "anna|m1".
  bool live(const std::string& key) const { return processor->getBMLRequestMap().count(key) > 0; }
  // Each line's result, and a line it logs when the case names one.
  void expectLines(const std::vector<CommandCase>& cases) {
    for (const CommandCase& c : cases) {
      SCOPED_TRACE(c.line);
      // The log is emptied for each line, so a text left by an earlier case cannot satisfy this
      // one.
      log->lines.clear();
      EXPECT_EQ(run(c.line), c.result);
      // An empty expectation means the log is not looked at, not that it has to be empty.
      if (!c.logs.empty()) { EXPECT_TRUE(logged(c.logs)); }
    }
  }
  // The standard output of one command, whose result is checked.
  std::string printed(const std::string& line, int expectedResult) {
    // Only output written between these two calls is returned. The capture is ended before the
    // result is checked, so a failure message is not swallowed by it.
    testing::internal::CaptureStdout();
    const int result = run(line);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, expectedResult) << line;
    return text;
  }
};

// The request only becomes live when the command runs; start and end are both sent by the
// following update, which also removes it.
TEST_F(BmlProcessorTest, AnEmptyBlockAnswersStartAndEndAtTheNextUpdateAndFreesItsId) {
  EXPECT_EQ(run(request("anna", "m1", kEmptyBlock)), 0);
  EXPECT_TRUE(live("anna|m1"));
  EXPECT_TRUE(sender.messages.empty());
  // A duplicate id is logged and dropped, yet the command succeeds. The first request is
  // untouched, so one pair of messages follows and not two.
  EXPECT_EQ(run(request("anna", "m1", kEmptyBlock)), 0);
  EXPECT_TRUE(logged("Duplicate BML Request Message ID: anna|m1"));

  frame(10.0);
  EXPECT_EQ(sender.messages,
            (std::vector<std::string>{"vrAgentBML anna m1 start", "vrAgentBML anna m1 end complete"}));
  EXPECT_EQ(liveRequests(), 0u);
  EXPECT_EQ(activeCount(), 0);

  sender.messages.clear();
  // The id is free again once its request has ended, and a second pair of messages proves that it
  // really ran.
  EXPECT_EQ(run(request("anna", "m1", kEmptyBlock)), 0);
  frame(10.1);
  EXPECT_EQ(sender.messages.size(), 2u);
}

// With no sender, a message is handed back to the command manager when its first word is a command
// there, and is otherwise discarded.
TEST_F(BmlProcessorTest, WithoutMessageSenderOwnMessagesComeBackAndOthersAreDropped) {
  scene->setParloManager(nullptr, nullptr, nullptr);
  // The whole life of a request must still work this way, although start and end now travel
  // through the command queue.
  EXPECT_EQ(run(request("anna", "m1", kEmptyBlock)), 0);
  frame(10.0);
  EXPECT_EQ(liveRequests(), 0u);
  // vrSpeakFailed is no command here: dropped without a word; the end error comes back.
  log->lines.clear();
  BML::Processor::send(scene, "vrSpeakFailed", "anna RECIPIENT m2 oops");
  BML::Processor::send(scene, "vrAgentBML", "anna m2 end complete");
  EXPECT_TRUE(log->lines.empty());
  // The message waits among the active commands, so it is carried out later and not inside the
  // send call.
  EXPECT_TRUE(hasActiveCommand("vrAgentBML anna m2 end complete"));
  EXPECT_FALSE(hasActiveCommand("vrSpeakFailed anna RECIPIENT m2 oops"));
}

// Covers what is decided from the words of the command alone. An unknown agent is only a warning
// with result 0, while an empty document or an unknown subcommand gives -1.
TEST_F(BmlProcessorTest, RequestsAreCheckedBeforeTheyAreParsed) {
  expectLines({
      {request("nobody", "m1", kEmptyBlock), 0, "WARNING: BmlProcessor: Unknown agent \"nobody\"."},
      {"vrSpeak nobody all m1 " + kEmptyBlock, 0, "Unknown agent \"nobody\"."},
      {"vrAgentBML anna m1 request", -1,
       "\"vrAgentBML .. request\" message incomplete (empty XML argument)."},
      {"vrSpeak anna all m1", -1, "vrSpeak message incomplete (empty XML argument)."},
      {"vrAgentBML anna m1 wave hello", -1,
       "ERROR: vrAgentBML: Unknown subcommand \"wave\" in message:\n\tvrAgentBML anna m1 wave "
       "hello"},
      {"vrAgentBML anna m1 START", 0, ""},
  });
  // Unknown agents are answered by no one.
  EXPECT_EQ(sender.messages,
            (std::vector<std::string>{
                "vrSpeakFailed anna RECIPIENT m1 \"vrAgentBML .. request\" message incomplete "
                "(empty XML argument).",
                "vrAgentBML anna m1 end error \"vrAgentBML .. request\" message incomplete (empty "
                "XML argument).",
                "vrSpeakFailed anna RECIPIENT m1 vrSpeak message incomplete (empty XML argument).",
                "vrAgentBML anna m1 end error vrSpeak message incomplete (empty XML argument)."}));
  EXPECT_EQ(liveRequests(), 0u);
}

// Decides whether a parsed document is meant for this process and where its block is. A refusal at
// this stage returns 0 and is visible only in the log and the messages.
TEST_F(BmlProcessorTest, TheDocumentNeedsABmlBlockForItsOwnProcess) {
  // The bml element is searched for below the root, so a document whose root is the bml element
  // itself has none.
  EXPECT_EQ(run(request("anna", "m1", "<bml/>")), 0);
  EXPECT_TRUE(logged("WARNING: BodyPlanner: Expected <act> tag as XML root."));
  EXPECT_TRUE(logged("ERROR: BML::Processor::bml_request(): No BML element found."));
  EXPECT_TRUE(sent("vrSpeakFailed anna RECIPIENT m1 No BML element found."));
  EXPECT_TRUE(sent("vrAgentBML anna m1 end error No BML element found."));

  // Another root only warns: its bml child is still found.
  EXPECT_EQ(run(request("anna", "m2", "<speech><bml/></speech>")), 0);
  EXPECT_TRUE(live("anna|m2"));

  // From here on a document naming another process is passed over in silence: no log line, no
  // message and result 0, since it is not an error but another process's work.
  scene->setProcessId("8");
  sender.messages.clear();
  log->lines.clear();
  EXPECT_EQ(run(request("anna", "m3", "<act procid=\"7\"><bml/></act>")), 0);
  EXPECT_FALSE(live("anna|m3"));
  EXPECT_TRUE(sender.messages.empty());
  EXPECT_TRUE(log->lines.empty());
  EXPECT_EQ(run(request("anna", "m4", "<act procid=\"8\"><bml/></act>")), 0);
  EXPECT_TRUE(live("anna|m4"));
  // With an empty process id the attribute is not compared, so a document marked 7 is taken.
  scene->setProcessId("");
  EXPECT_EQ(run(request("anna", "m5", "<act procid=\"7\"><bml/></act>")), 0);
  EXPECT_TRUE(live("anna|m5"));

  // Only the first block counts.
  log->lines.clear();
  EXPECT_EQ(run(request("anna", "m6", "<act><bml><first/></bml><bml><second/></bml></act>")), 0);
  EXPECT_TRUE(logged("<first> BML tag unrecognized or unsupported."));
  EXPECT_FALSE(logged("<second>"));
}

// The document may arrive in quotes, behind the prefix, or with both. The prefix is recognised
// before a blank as well as before a tab.
TEST_F(BmlProcessorTest, QuotesAndTheCacheOverwritePrefixAreDropped) {
  EXPECT_EQ(run(request("anna", "m1", "\"" + kEmptyBlock + "\"")), 0);
  EXPECT_TRUE(live("anna|m1"));
  EXPECT_EQ(run("vrSpeak anna all m2 cache-overwrite " + kEmptyBlock), 0);
  EXPECT_TRUE(live("anna|m2"));
  EXPECT_EQ(run("vrSpeak anna all m3 \"cache-overwrite\t" + kEmptyBlock + "\""), 0);
  EXPECT_TRUE(live("anna|m3"));
}

// An interrupt that finds no request is remembered under its key, so that a request arriving late
// is stopped. The memory is used up by the first refusal.
TEST_F(BmlProcessorTest, AnInterruptBeforeItsRequestRefusesItOnce) {
  // The complaint about the missing request goes to the log, so standard output must stay empty.
  const std::string out = printed("bp interrupt anna m2 0.5", 0);
  EXPECT_TRUE(out.empty()) << out;
  EXPECT_TRUE(logged("WARNING: BML::Processor::interrupt(..): No such BmlRequest for actor "
                     "\"anna\" and performance_id m2."));
  EXPECT_EQ(run(request("anna", "m2", kEmptyBlock)), 0);
  EXPECT_TRUE(logged("BML with id anna|m2 will not be processed because a recent interrupt "
                     "request was made."));
  EXPECT_FALSE(live("anna|m2"));
  // The same id is accepted now, because the refusal above consumed the remembered interrupt.
  EXPECT_EQ(run(request("anna", "m2", kEmptyBlock)), 0);
  EXPECT_TRUE(live("anna|m2"));
  frame(10.0);

  // 70 s later another interrupt that finds nothing purges the old one.
  EXPECT_EQ(run("bp interrupt anna m3 0"), 0);
  frame(80.0);
  // Old entries are cleared when a further interrupt is recorded, not by the frame before it, so
  // this line is needed before the check.
  EXPECT_EQ(run("bp interrupt anna m4 0"), 0);
  EXPECT_EQ(processor->getRecentlyInterrupted().count("anna|m3"), 0u);
  EXPECT_EQ(run(request("anna", "m3", kEmptyBlock)), 0);
  EXPECT_TRUE(live("anna|m3"));
}

// These complaints are printed to standard output and not logged. Missing ids give -1; a bad or
// missing duration is replaced by zero and the command goes on with result 0.
TEST_F(BmlProcessorTest, InterruptArgumentsAreCheckedAndTheDurationDefaultsToZero) {
  struct Case {
    const char* line;
    int result;
    const char* printed;
  };
  // The expected text is the complete output, so a second warning would fail a case. The unknown
  // actor is found before its other arguments matter and still gives 0.
  const std::vector<Case> cases = {
      {"bp interrupt", -1, "ERROR: bp interrupt: missing actor id.\n"},
      {"bp interrupt nobody m1 1", 0, "WARNING: bp interrupt: Unknown actor \"nobody\".\n"},
      {"bp interrupt anna", -1, "ERROR: bp interrupt: missing performance id.\n"},
      {"bp interrupt anna m1", 0,
       "WARNING: bp interrupt: missing transition duration argument.  Assuming zero.\n"},
      {"bp interrupt anna m1 -1", 0,
       "WARNING: bp interrupt: transition duration \"-1\" less than zero.  Reseting to zero.\n"},
      {"bp interrupt anna m1 abc", 0,
       "WARNING: bp interrupt: failed to parse transition duration argument.  Assuming zero.\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(printed(c.line, c.result), c.printed) << c.line;
}

// The interrupted message goes out within the command itself, before any update.
TEST_F(BmlProcessorTest, InterruptingALiveRequestSendsInterruptedAndForgetsIt) {
  EXPECT_EQ(run(request("anna", "m1", kEmptyBlock)), 0);
  EXPECT_EQ(run("bp interrupt anna m1 0.25"), 0);
  EXPECT_FALSE(live("anna|m1"));
  EXPECT_EQ(sender.messages, std::vector<std::string>{"vrAgentBML anna m1 end interrupted"});
  // The frame would send start and end if they were still scheduled; the unchanged list shows that
  // the interrupt removed them.
  frame(10.0);
  // Neither the start nor the end complete follows.
  EXPECT_EQ(sender.messages, std::vector<std::string>{"vrAgentBML anna m1 end interrupted"});
}

// An end message from outside always removes its request, whatever its words are. Unknown words
// are logged and treated as a normal completion.
TEST_F(BmlProcessorTest, EndCodesAreCheckedAndEveryEndCleansUp) {
  expectLines({
      {request("anna", "m1", kEmptyBlock), 0, ""},
      {"vrAgentBML anna m1 end complete later", 0,
       "ERROR: BodyPlannerImpl::bml_end(..): anna m1: Unknown end complete_code \"later\". "
       "Treating as normal complete."},
      {request("anna", "m2", kEmptyBlock), 0, ""},
      {"vrAgentBML anna m2 end foo", 0,
       "ERROR: BodyPlannerImpl::bml_end(..): anna m2: Unknown end_code \"foo\". Treating as "
       "complete."},
      {request("anna", "m3", kEmptyBlock), 0, ""},
  });
  EXPECT_FALSE(live("anna|m1"));
  EXPECT_FALSE(live("anna|m2"));
  // "persistent" is a known word, so m3 ends without a log line. There is no request m9, and an
  // end for it is ignored just as quietly, whether it says complete or error.
  for (const char* line : {"vrAgentBML anna m3 end complete persistent",
                           "vrAgentBML anna m9 end complete", "vrAgentBML anna m9 end error x"}) {
    log->lines.clear();
    EXPECT_EQ(run(line), 0) << line;
    EXPECT_TRUE(log->lines.empty()) << line;
  }
  // No request is left and no command waits, so the early ends also took away what had been
  // scheduled for these blocks.
  EXPECT_EQ(liveRequests(), 0u);
  EXPECT_EQ(activeCount(), 0);
}

// An empty name or id is written as "?" and a null message becomes INVALID_ERROR_MESSAGE, so both
// reports keep the number of words their readers expect.
TEST_F(BmlProcessorTest, FailureReportsFillInMissingIdsAndAreLogged) {
  processor->reportRequestFailure("anna", "", "went wrong", scene);
  processor->reportRequestFailure("", "m1", nullptr, scene);
  EXPECT_EQ(sender.messages,
            (std::vector<std::string>{"vrSpeakFailed anna RECIPIENT ? went wrong",
                                      "vrAgentBML anna ? end error went wrong",
                                      "vrSpeakFailed ? RECIPIENT m1 INVALID_ERROR_MESSAGE",
                                      "vrAgentBML ? m1 end error INVALID_ERROR_MESSAGE"}));
  EXPECT_TRUE(logged("went wrong"));
  EXPECT_TRUE(logged("INVALID_ERROR_MESSAGE"));
}

// A block with speech waits for the reply of the speech service. The reply is matched by character
// and request number, handed to the speech behaviour, and only then is the block realized.
TEST_F(BmlProcessorTest, SpeechRepliesContinueOnlyWaitingRequests) {
  // A separate processor, because the test reaches into its waiting entries; the scene's processor
  // stays unaffected.
  TestProcessor& own = *new TestProcessor;
  std::unique_ptr<TestProcessor> owned(&own);
  BML::BmlRequestPtr request = makeRequest(own, "m1");
  BML::BehaviorSyncPoints points;
  points.parseStandardSyncPoints(nullptr, "s1", request);
  auto speech = std::make_shared<TestBehavior>("speech", points);
  speech->speech = true;
  request->registerBehavior(BML::toXmlString("s1"), speech);
  request->speech_request = speech;
  // The request must be entered and its speech registered before a reply can continue it.
  own.enter(request);
  // anna1 with id 2 and anna with id 12 are two replies.
  EXPECT_EQ(BML::Processor::buildSpeechKey(anna, 12), "anna|12");
  own.registerSpeech(BML::Processor::buildSpeechKey(anna, 12), speech, request);

  // The right character with the wrong number: nothing is delivered and the entry keeps waiting.
  gmArgBuffer other("SUCCESS other");
  own.speechReply(other, scene, anna, 1);
  EXPECT_TRUE(speech->responses.empty());
  EXPECT_EQ(own.pendingSpeechCount(), 1u);

  gmArgBuffer reply("SUCCESS data");
  own.speechReply(reply, scene, anna, 12);
  // The response text arrives first, the behaviour is then realized once, and the entry is removed
  // so that a second reply would find nothing.
  EXPECT_EQ(speech->responses, std::vector<std::string>{"SUCCESS data"});
  EXPECT_EQ(speech->calls, std::vector<std::string>{"realize"});
  EXPECT_EQ(own.pendingSpeechCount(), 0u);

  // A request dropped meanwhile: the entry only goes.
  auto dropped = std::make_shared<TestBehavior>("speech", points);
  {
    // The only reference held by the test ends with this scope, and the registration does not keep
    // the request alive. The reply for 13 thus finds its entry but no request behind it.
    BML::BmlRequestPtr gone = makeRequest(own, "m2");
    own.registerSpeech("anna|13", dropped, gone);
  }
  gmArgBuffer late("SUCCESS");
  own.speechReply(late, scene, anna, 13);
  EXPECT_TRUE(dropped->responses.empty());
  EXPECT_EQ(own.pendingSpeechCount(), 0u);

  // The same path through the command. A number nobody waits for is accepted without effect, and
  // so is 1e30, which is far beyond the range of an int.
  expectLines({{"bp speech_ready nobody 1 SUCCESS", 0, "Unknown actor \"nobody\"."},
                  {"bp speech_ready anna 1 SUCCESS", 0, ""},
                  {"bp speech_ready anna 1e30 SUCCESS", 0, ""}});
}

// Names may be written with hyphens or underscores. The same unknown attribute gives 1 from the
// processor's own functions but 0 through the set and print commands.
TEST_F(BmlProcessorTest, FlagsAndTheirPrintForms) {
  EXPECT_EQ(run("bp feedback on"), 0);
  EXPECT_TRUE(processor->getBMLFeedback());
  // Only "on" switches feedback on; another word such as "yes" switches it off instead of being
  // refused.
  EXPECT_EQ(run("bp feedback yes"), 0);
  EXPECT_FALSE(processor->getBMLFeedback());
  EXPECT_EQ(run("bp nothing"), 1);

  expectLines({
      {"set bp auto_print_controllers on", 0, ""},
      {"set bp auto-print-sequence on", 0, ""},
      {"set bp log_sync_points on", 0, ""},
      {"set bp auto_print_controllers yes", -1,
       "ERROR: BML::Processor::set_func(): expected \"on\" or \"off\" for "
       "auto_print_controllers.  Found \"yes\"."},
      // The set command reports what its table does not know (1) itself and succeeds.
      {"set bp colour red", 0, "ERROR: BML::Processor::set_func(): Unknown attribute \"colour\"."},
  });
  // The refused "yes" came after "on" and left the flag as it was.
  EXPECT_TRUE(processor->get_auto_print_controllers());
  EXPECT_TRUE(processor->get_auto_print_sequence());
  EXPECT_TRUE(processor->get_log_syncpoints());

  EXPECT_EQ(printed("print bp auto-print-controllers", 0),
            "BML Processor auto_print_controllers: on\n");
  EXPECT_EQ(printed("print bp log_syncpoints", 0), "BML Processor log_syncpoints: on\n");
  // Setting knows this flag as log_sync_points and printing as log_syncpoints, so this line prints
  // nothing although it returns 0.
  EXPECT_EQ(printed("print bp log_sync_points", 0), "");
  // Called directly, without the set and print commands around them, to see the raw result of 1.
  gmArgBuffer setWords("colour red"), printWords("log_sync_points");
  EXPECT_EQ(BML::Processor::set_func(setWords, manager), 1);
  EXPECT_EQ(BML::Processor::print_func(printWords, manager), 1);
  EXPECT_EQ(printed("print bp controller-speed", 0),
            "BML Processor controller-speed: min=0.25, max=4\n");
}

// The smaller limit must lie above 0 and below 1, the larger one above 1. A line with an error
// changes neither.
TEST_F(BmlProcessorTest, ControllerSpeedLimitsAreStoredOnlyWhenBothAreValid) {
  struct Case {
    const char* line;
    int result;
    // The limits expected after the line. The cases build on each other, so a refused line repeats
    // the values of the row before it.
    float min, max;
    std::vector<std::string> logs;
  };
  // The first row sets 0.5 and 2, and the refused rows leave them. "min default" then restores
  // 0.25 and keeps the 2. In the last row the word max comes twice and the later one wins, so the
  // 3 gives way to the default of 4.
  const std::vector<Case> cases = {
      {"set bp controller_speed min 0.5 max 2", 0, 0.5f, 2.0f, {}},
      {"set bp controller_speed min 1", -1, 0.5f, 2.0f,
       {"ERROR: controller_speed min must be less than 1."}},
      {"set bp controller_speed min 0 max 1", -1, 0.5f, 2.0f,
       {"ERROR: controller_speed min must be greater than 0.",
        "ERROR: controller_speed max must be greater than 1."}},
      {"set bp controller-speed min default", 0, 0.25f, 2.0f, {}},
      {"set bp controller_speed", -1, 0.25f, 2.0f,
       {"ERROR: Missing sub-attributes 'min <value>' or 'max <value>'."}},
      {"set bp controller_speed speed 2", -1, 0.25f, 2.0f,
       {"ERROR: Unexpected sub_attribute \"speed\" for bp controller_speed."}},
      {"set bp controller_speed max fast", -1, 0.25f, 2.0f,
       {"ERROR: Invalid controller_speed max value string \"fast\"."}},
      {"set bp controller_speed max", -1, 0.25f, 2.0f,
       {"ERROR: Invalid controller_speed max value string \"\"."}},
      {"set bp controller_speed max 3 max default", 0, 0.25f, 4.0f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    log->lines.clear();
    EXPECT_EQ(run(c.line), c.result);
    // Exact comparison works because each of these limits can be represented exactly as a float.
    EXPECT_EQ(processor->getControllerSpeedMin(), c.min);
    EXPECT_EQ(processor->getControllerSpeedMax(), c.max);
    for (const std::string& text : c.logs) EXPECT_TRUE(logged(text)) << text;
  }
}

// Three numbers are given for each setting. Refused lines must leave the stored values alone,
// which the printed text then shows.
TEST_F(BmlProcessorTest, GazeDefaultsAreSetValidatedAndPrinted) {
  // A zero in one of the first two places is accepted when the other is positive, as here and in
  // "5000 0 5000" further down. With both zero the line is refused.
  EXPECT_EQ(run("set bp gaze speed 0 1 1"), 0);
  EXPECT_EQ(printed("print bp gaze speed", 0),
            "BML Processor default gaze joint speed (degrees per second):\n\thead = 1\n"
            "\teyeballs = 1\n");
  EXPECT_EQ(run("set bp gaze speed 0 0 1"), -1);
  EXPECT_TRUE(logged("ERROR: Gaze joint speed cannot be <= 0."));
  EXPECT_EQ(run("set bp gaze smoothing 0.5 1.5 0"), -1);
  EXPECT_TRUE(logged("ERROR: Gaze speed smoothing cannot be > 1."));
  EXPECT_EQ(run("set bp gaze smoothing -0.5 0.5 0"), -1);
  EXPECT_TRUE(logged("ERROR: Gaze speed smoothing cannot be < 0."));
  // The two refused smoothing lines changed nothing, so 0.6, 0.5 and 0 are still in force.
  // Speed-smoothing and smoothing name the same setting.
  EXPECT_EQ(printed("print bp gaze speed-smoothing", 0),
            "BML Processor default gaze speed smoothing (0 to 1):\n\tlumbar   = 0.6\n"
            "\tcervical = 0.5\n\teyeballs = 0\n");
  EXPECT_EQ(run("set bp gaze smoothing 0.1 0.2 0.3"), 0);
  EXPECT_EQ(printed("print bp gaze smoothing", 0),
            "BML Processor default gaze speed smoothing (0 to 1):\n\tlumbar   = 0.1\n"
            "\tcervical = 0.2\n\teyeballs = 0.3\n");
  // The last line puts back the smoothing values that were printed before the change.
  expectLines({{"set bp gaze colour", -1, "Unknown gaze attribute \"colour\"."},
                  {"print bp gaze colour", -1, "Unknown gaze attribute \"colour\"."},
                  {"print bp colour", 0, "print_func(): Unknown attribute \"colour\"."},
                  {"set bp gaze speed 5000 0 5000", 0, ""},
                  {"set bp gaze smoothing 0.6 0.5 0", 0, ""}});
}

// Both characters use the same message ids, so the test shows that requests are chosen by
// character and not by id.
TEST_F(BmlProcessorTest, InterruptingACharacterEndsEachOfItsRequests) {
  AvCharacter* bob = addCharacter("bob");
  for (const char* id : {"m1", "m2"}) {
    EXPECT_EQ(run(request("anna", id, kEmptyBlock)), 0);
    EXPECT_EQ(run(request("bob", id, kEmptyBlock)), 0);
  }
  // No frame has run, so the four requests are still live and the messages below come from this
  // call alone.
  processor->interruptCharacter(anna, scene, 0.0);
  EXPECT_EQ(sender.messages, (std::vector<std::string>{"vrAgentBML anna m1 end interrupted",
                                                      "vrAgentBML anna m2 end interrupted"}));
  EXPECT_TRUE(live("bob|m1"));
  EXPECT_TRUE(live("bob|m2"));
  EXPECT_EQ(liveRequests(), 2u);
  (void)bob;
}

// The scene offers the processor through a general interface, so a character can ask about its
// requests without knowing the processor.
TEST_F(BmlProcessorTest, CharactersSeeTheirRequestsThroughTheScene) {
  EXPECT_EQ(scene->getBmlRequests(), processor);
  EXPECT_EQ(run(request("anna", "m1", kEmptyBlock)), 0);
  // The request is listed as soon as it is entered, before its first update.
  const std::vector<AvBmlRequestInfo> active = scene->getBmlRequests()->getActiveRequests();
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0].characterName, "anna");
  EXPECT_EQ(active[0].messageId, "m1");
  EXPECT_FALSE(active[0].hasSpeech);
  // The answer is a text and not a flag; it is empty when none of the character's requests holds
  // speech.
  EXPECT_EQ(anna->hasSpeechBehavior(), "");
}

}  // namespace
