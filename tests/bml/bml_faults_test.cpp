// Realization failures, forgotten requests and ends that come back late: the block's key and
// its sequences must always end up consistent.
#include <gtest/gtest.h>

#include <fstream>

#include "bml_test_fixture.h"
#include "support/scratch_dir.h"

namespace {

// The shortest valid document: with no behaviours, the block sends just its start and its end.
const std::string kEmptyBlock = "<act><bml/></act>";

class BmlFaultsTest : public BmlTest {
 protected:
  void SetUp() override {
    BmlTest::SetUp();
    frame(10.0);
  }
  // Keys join the actor and the block id with a bar, as in "anna|m1".
  bool live(const std::string& key) const { return processor->getBMLRequestMap().count(key) > 0; }
  size_t liveRequests() const { return processor->getBMLRequestMap().size(); }
};

TEST_F(BmlFaultsTest, ARequestThatFailsAfterEntryIsUndoneForgottenAndReported) {
  // Another sequence holds the cleanup sequence's name: realization fails after the start
  // sequence was registered.
  auto* blocker = new gmCmdSeq();
  // Due at 1000 s, so the sequence keeps its name occupied throughout the test.
  blocker->insert(1000.0f, "echo blocker");
  ASSERT_EQ(manager->execute_seq(blocker, "anna:m1:seq-cleanup"), 0);

  EXPECT_EQ(run(request("anna", "m1", kEmptyBlock)), -1);
  const std::string text =
      "BML::RealizingException: Failed to execute BmlRequest sequence \"anna:m1:seq-cleanup\" "
      "(actorId=\"anna\", msgId=\"m1\")";
  EXPECT_FALSE(live("anna|m1"));
  // The start sequence had been registered before the failure and must be withdrawn, or the frame
  // below would announce a block that has already been reported as failed.
  EXPECT_FALSE(manager->getActiveSequences()->hasSequence("anna:m1:seq-start"));
  EXPECT_TRUE(sent("vrSpeakFailed anna RECIPIENT m1 " + text));
  EXPECT_TRUE(sent("vrAgentBML anna m1 end error " + text));
  EXPECT_TRUE(logged(text));

  frame(10.0);
  EXPECT_FALSE(sent("vrAgentBML anna m1 start"));

  // Once the name is free the id works again.
  manager->abortSequence("anna:m1:seq-cleanup");
  sender.messages.clear();
  EXPECT_EQ(run(request("anna", "m1", kEmptyBlock)), 0);
  frame(10.1);
  // Comparing the whole list shows that the reused id sends one start and one end, with nothing
  // left over from the failed attempt.
  EXPECT_EQ(sender.messages,
            (std::vector<std::string>{"vrAgentBML anna m1 start", "vrAgentBML anna m1 end complete"}));
}

// Three behaviours cover the possible states: one realized, one that throws while being realized
// and one not reached. The first two are both unscheduled with no fade and cleaned up, since the
// failing one may have done part of its work. The third must not be touched.
TEST_F(BmlFaultsTest, AbortingARealizationUndoesItsBehaviours) {
  TestProcessor own;
  BML::BmlRequestPtr request = makeRequest(own, "m1");
  own.enter(request);
  auto first = addBehavior(request, "b1");
  auto failing = addBehavior(request, "b2");
  auto never = addBehavior(request, "b3");
  failing->throwOnRealize = true;
  EXPECT_THROW(request->realize(&own, scene), BML::RealizingException);
  request->abortRealization(&own, scene);
  EXPECT_EQ(first->calls,
            (std::vector<std::string>{"realize", "unschedule 0.000000", "cleanup"}));
  EXPECT_EQ(failing->calls,
            (std::vector<std::string>{"realize", "unschedule 0.000000", "cleanup"}));
  EXPECT_TRUE(never->calls.empty());
  EXPECT_EQ(activeCount(), 0);
}

TEST_F(BmlFaultsTest, ResetForgetsRequestsAndStopsTheirMessages) {
  EXPECT_EQ(run(request("anna", "m1", kEmptyBlock)), 0);
  EXPECT_EQ(run("bp reset"), 0);
  EXPECT_EQ(liveRequests(), 0u);
  // This frame would have sent the start and end of the first request; silence shows that its
  // sequences went with it.
  frame(10.0);
  EXPECT_TRUE(sender.messages.empty());
  // The same id is accepted again at once, and its messages come out just once.
  EXPECT_EQ(run(request("anna", "m1", kEmptyBlock)), 0);
  frame(10.1);
  EXPECT_EQ(sender.messages,
            (std::vector<std::string>{"vrAgentBML anna m1 start", "vrAgentBML anna m1 end complete"}));
}

// Messages the engine sends come back to it as commands. The processor therefore remembers the
// ends it sent itself and ignores each when it returns, because by then the id may belong to a
// newer block.
TEST_F(BmlFaultsTest, AnOwnInterruptedOrErrorEndComingBackLeavesAReusedIdAlone) {
  // Interrupted, then the id sent again before the interrupted end has come back.
  EXPECT_EQ(run(request("anna", "m1", kEmptyBlock)), 0);
  EXPECT_EQ(run("bp interrupt anna m1 0"), 0);
  EXPECT_EQ(run(request("anna", "m1", kEmptyBlock)), 0);
  // A bad request under the id of a live one: its error end must not end the live one.
  EXPECT_EQ(run(request("anna", "m2", kEmptyBlock)), 0);
  // The document is unclosed, so the request fails and sends an error end for m2 while the earlier
  // m2 is still live.
  EXPECT_EQ(run(request("anna", "m2", "<act><bml>")), -1);
  frame(10.0);
  for (const char* id : {"m1", "m2"}) {
    EXPECT_TRUE(sent("vrAgentBML anna " + std::string(id) + " start")) << id;
    EXPECT_TRUE(sent("vrAgentBML anna " + std::string(id) + " end complete")) << id;
  }
  EXPECT_EQ(liveRequests(), 0u);
  // The returning ends have used up their entries, so none is left to swallow a later end from
  // elsewhere.
  EXPECT_EQ(processor->pendingEngineEnds(), 0u);

  // Ends the engine did not send still end the request.
  EXPECT_EQ(run(request("anna", "m3", kEmptyBlock)), 0);
  EXPECT_EQ(run("vrAgentBML anna m3 end error from elsewhere"), 0);
  EXPECT_FALSE(live("anna|m3"));
}

TEST_F(BmlFaultsTest, OwnEndsThatNeverComeBackAreForgottenAfterAMinute) {
  // With the loop cut, the interrupted end never returns and its entry stays pending.
  sender.loopBack = false;
  EXPECT_EQ(run(request("anna", "m1", kEmptyBlock)), 0);
  EXPECT_EQ(run("bp interrupt anna m1 0"), 0);
  EXPECT_EQ(processor->pendingEngineEnds(), 1u);
  // This is 65 s after the interrupt, past the minute for which an entry is kept. The end sent by
  // hand below is then taken as one from elsewhere and ends the new request.
  frame(75.0);
  EXPECT_EQ(run(request("anna", "m1", kEmptyBlock)), 0);
  EXPECT_EQ(run("vrAgentBML anna m1 end interrupted"), 0);
  EXPECT_FALSE(live("anna|m1"));
  EXPECT_EQ(processor->pendingEngineEnds(), 0u);
}

TEST_F(BmlFaultsTest, BadDocumentsFailWithoutChangingAnything) {
  ScratchDir scratch("bml_faults");
  const std::string file = scratch.file("block.xml");
  // The file holds a valid block on purpose: if a request's text were ever taken as a file name or
  // URL, the document would load and the expected -1 would not come.
  std::ofstream(file) << kEmptyBlock;

  const std::string big(1 << 20, 'x');
  std::string deepOpen, deepClose;
  for (int k = 0; k < 100000; ++k) {
    deepOpen += "<d>";
    deepClose += "</d>";
  }
  // Each entity repeats the one before it ten times: a is 10 characters, b is 100, and g reaches
  // 10 million. The three uses in the body would expand to 30 million characters from a few
  // hundred.
  const std::string entities =
      "<!DOCTYPE act [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
      "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
      "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]><act><bml>&g;&g;&g;</bml></act>";
  const std::string external =
      "<!DOCTYPE act [<!ENTITY x SYSTEM \"file://" + file + "\">]><act><bml>&x;</bml></act>";
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"malformed", "<act><bml></act>"},
      {"not xml", "hello"},
      {"a file name", file},
      {"a file url", "file://" + file},
      {"blank", "   "},
      {"1 MB unclosed", "<act><bml>" + big},
      {"1 MB of markup", "<act><bml><" + big + "</bml></act>"},
      {"deep and unclosed", "<act><bml>" + deepOpen},
      {"nested entities", entities},
      {"non-UTF-8", "<act><bml id=\"\xff\xfe\xc3\"/></act>"},
      {"truncated UTF-8", "<act><bml id=\"\xe2\x82\"/></act>"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs the text through both request forms under the same id, which works because a refused
    // request leaves nothing live.
    for (const std::string& line :
         {request("anna", "b" + std::to_string(n), c.text),
          "vrSpeak anna all b" + std::to_string(n) + " " + c.text}) {
      log->lines.clear();
      sender.messages.clear();
      EXPECT_EQ(run(line), -1);
      EXPECT_TRUE(logged("XML parser returned NULL document."));
      // One failure is reported twice, once for each style of listener: a vrSpeakFailed message
      // and an error end.
      EXPECT_EQ(sender.messages.size(), 2u);
    }
    ++n;
  }
  EXPECT_EQ(liveRequests(), 0u);

  // An external entity is never read: the document parses without the file's text.
  EXPECT_EQ(run(request("anna", "x1", external)), 0);
  // No frame runs after the request, so an accepted block is still live and its key can be
  // checked.
  EXPECT_TRUE(live("anna|x1"));
  // Deep and large documents that are well formed are taken.
  EXPECT_EQ(run(request("anna", "d1", "<act><bml>" + deepOpen + deepClose + "</bml></act>")), 0);
  EXPECT_TRUE(live("anna|d1"));
  EXPECT_EQ(run(request("anna", "l1", "<act><bml><!--" + big + "--></bml></act>")), 0);
  EXPECT_TRUE(live("anna|l1"));
}

}  // namespace
