// A block's elements becoming behaviours: the walk, required groups, the speech-first rule,
// feedback ids and progress events, noise and events.
#include <gtest/gtest.h>

#include "bml/event_request.h"
#include "bml_test_fixture.h"
#include "controllers/me_ct_noise_controller.h"

namespace {

// Fixture that sends whole blocks through the command line at time 10 and then inspects the
// behaviours recorded when a block was realized. The two members are references to the base
// fixture's lists, not copies, so they grow as blocks are realized.
class BmlDocumentTest : public BmlTest {
 protected:
  void SetUp() override {
    BmlTest::SetUp();
    frame(10.0);
    recordRealizedBlocks();
  }
  // Wraps the body in a complete document and returns the command's result: 0 when the block is
  // taken, -1 when it fails.
  int block(const std::string& id, const std::string& body) {
    return run(request("anna", id, "<act><bml>" + body + "</bml></act>"));
  }

  std::vector<std::vector<BML::BehaviorRequestPtr>>& realized = realizedBlocks;
  std::vector<std::string>& localSpeechIds = realizedSpeechIds;
};

TEST_F(BmlDocumentTest, AnEventSendsItsMessageAtItsStroke) {
  ASSERT_EQ(block("m1", "<event id=\"e1\" message=\"vrHello anna there\" stroke=\"bml:start+2\"/>"),
            0);
  ASSERT_EQ(realized.size(), 1u);
  ASSERT_EQ(realized[0].size(), 1u);
  auto event = std::dynamic_pointer_cast<BML::EventRequest>(realized[0][0]);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->getMessage(), "vrHello anna there");
  EXPECT_EQ(event->getSyncPointName(), "bml:start+2");
  // The unique id joins the actor, the block id, the element's position counted from 1, its tag
  // and its own id in quotes. Without an id attribute the last part is left out.
  EXPECT_EQ(event->getUniqueId(), "BML_anna_m1_#1_<event>_\"e1\"");

  // The stroke is 10 + 2 = 12.0, so the frames up to 11.9 must stay silent. The frame at 12.0
  // sends the message, ends the block and removes the request from the map.
  frames(10.0, 11.9, 0.1);
  EXPECT_FALSE(sent("vrHello anna there"));
  frame(12.0);
  EXPECT_TRUE(sent("vrAgentBML anna m1 start"));
  EXPECT_TRUE(sent("vrHello anna there"));
  EXPECT_TRUE(sent("vrAgentBML anna m1 end complete"));
  EXPECT_EQ(processor->getBMLRequestMap().size(), 0u);
}

TEST_F(BmlDocumentTest, EventsWithoutMessageOrThatWouldRunScriptsAreDropped) {
  // What counts is the word in command position, found after prefixes such as "avm", "avm id 7" or
  // "send av" and inside quotes. Hence "echo python" and "pythonic x" below are not scripts,
  // though both contain the word.
  const std::vector<std::string> scripts = {
      "python import os", "p print(1)", "avm python x", "avm id 7 pythonscript s",
      "send av x", "\"python\" x", "avm avm p x"};
  for (const std::string& message : scripts) EXPECT_TRUE(BML::isScriptMessage(message)) << message;
  for (const char* message : {"vrHello a", "echo python", "avm echo p", "pythonic x"})
    EXPECT_FALSE(BML::isScriptMessage(message)) << message;

  ASSERT_EQ(block("m1", "<event stroke=\"1\"/><avm:event message=\"python import os\"/>"
                        "<event message=\"avm id 3 p x\"/>"),
            0);
  EXPECT_TRUE(logged("XML-ERR: att:'message'"));
  EXPECT_TRUE(logged("message \"python import os\" would run script code; ignoring the event."));
  // Dropping its events does not fail a block: it is realized with no behaviours.
  ASSERT_EQ(realized.size(), 1u);
  EXPECT_TRUE(realized[0].empty());
}

TEST_F(BmlDocumentTest, ARequiredGroupFailsTheBlockWhenAMemberGivesNothing) {
  EXPECT_EQ(block("m1", "<required><foo/></required>"), -1);
  EXPECT_TRUE(sent("vrAgentBML anna m1 end error BML::BmlException: Required behavior <foo> "
                   "(behavior #1) failed to parse."));
  // Nested groups work like a single one. The group elements take no number themselves, so the
  // event is #1 and the foo inside two groups is #2.
  EXPECT_EQ(block("m2", "<event message=\"vrA\"/><required><required><foo id=\"f1\"/></required>"
                        "</required>"),
            -1);
  EXPECT_TRUE(sent("vrAgentBML anna m2 end error BML::BmlException: Required behavior <foo "
                   "id=\"f1\"> (behavior #2) failed to parse."));
  EXPECT_EQ(processor->getBMLRequestMap().size(), 0u);
  // Outside a group the element is skipped and the block goes on.
  EXPECT_EQ(block("m3", "<foo/><event message=\"vrA\"/>"), 0);
  EXPECT_TRUE(logged("WARNING: BML::Processor::parseBML(): <foo> BML tag unrecognized or "
                     "unsupported."));
  // The count of 1 also shows that the two failed blocks never got as far as being realized.
  ASSERT_EQ(realized.size(), 1u);
  EXPECT_EQ(realized[0].size(), 1u);
  // The skipped foo still used up #1, so the event keeps the number of its place in the document.
  EXPECT_EQ(realized[0][0]->getUniqueId(), "BML_anna_m3_#2_<event>");
}

TEST_F(BmlDocumentTest, SpeechMustComeFirst) {
  EXPECT_EQ(block("m1", "<event message=\"vrA\"/><speech id=\"s1\"/>"), 0);
  EXPECT_TRUE(logged("ERROR: BML <speech> must be first behavior."));
  EXPECT_TRUE(logged("\t(unique_id \"BML_anna_m1_#2_<speech>_\"s1\"\"."));
  // The first block logged the ordering error, which would spoil the check below that the second
  // block does not.
  log->lines.clear();
  // Anna has no voice: the speech, first in its group, fails the block.
  EXPECT_EQ(block("m2", "<required><speech/></required>"), 0);
  EXPECT_TRUE(logged("No voice defined for actor \"anna\""));
  EXPECT_FALSE(logged("must be first behavior"));
}

TEST_F(BmlDocumentTest, FeedbackNamesEveryBehaviourAndReportsItsSyncPoints) {
  ASSERT_EQ(run("bp feedback on"), 0);
  ASSERT_EQ(run("registerevent bmlstatus \"rec $1\""), 0);
  ASSERT_EQ(block("m1", "<event message=\"vrA\" stroke=\"0.5\"/>"), 0);
  ASSERT_EQ(realized.size(), 1u);
  // The event itself comes first, followed by seven more behaviours that report progress, one for
  // each standard sync point.
  ASSERT_EQ(realized[0].size(), 8u);
  EXPECT_EQ(realized[0][0]->getLocalId(), "event0");
  EXPECT_EQ(localSpeechIds[0], "event0");
  for (size_t k = 1; k < 8; ++k) EXPECT_TRUE(realized[0][k]->getLocalId().empty());

  // "$time" is for the handler's command to fill in (echo does).
  frames(10.0, 11.0, 0.25);
  // The handler registered above records its first parameter, so these are the progress texts in
  // the form a real handler would receive.
  const std::vector<std::string> texts = recordedTexts();
  for (const char* point : {"start", "ready", "stroke_start", "stroke", "stroke_end", "relax", "end"})
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        std::string("syncpointprogress anna m1:event0 ") + point + " $time"),
              texts.end())
        << point;
  // The stroke of 0.5 counts from the block's start at 10, which makes the reported time 10.5.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "blockstart anna m1:event0 10.5"), texts.end());

  // The next generated id counts on; without feedback no id and no event.
  ASSERT_EQ(block("m2", "<event message=\"vrA\"/>"), 0);
  EXPECT_EQ(realized[1][0]->getLocalId(), "event1");
  ASSERT_EQ(run("bp feedback off"), 0);
  ASSERT_EQ(block("m3", "<event message=\"vrA\"/>"), 0);
  EXPECT_EQ(realized[2].size(), 1u);
  EXPECT_TRUE(realized[2][0]->getLocalId().empty());
}

TEST_F(BmlDocumentTest, ProgressEventsCarryIdsThatNeedEscaping) {
  ASSERT_EQ(run("bp feedback on"), 0);
  // The block id holds an ampersand and the event id a double quote, characters that are special
  // in XML. A full set of eight behaviours shows that no progress event was lost over them.
  ASSERT_EQ(run("vrAgentBML anna m&1 request <act><bml><event id='a\"b' message=\"vrA\"/>"
                "</bml></act>"),
            0);
  ASSERT_EQ(realized.size(), 1u);
  EXPECT_EQ(realized[0].size(), 8u);
  EXPECT_FALSE(logged("could not be built"));
}

TEST_F(BmlDocumentTest, NoiseIsSetWhenTheBlockIsParsed) {
  MeCtNoiseController* noise = anna->getNoiseController();
  ASSERT_NE(noise, nullptr);
  const bool before = noise->isIgnore();
  struct Case {
    const char* enable;
    bool ignoredAfter;
  };
  // Interrupts the block before it has been sent, so the request that follows is turned away on
  // arrival.
  ASSERT_EQ(run("bp interrupt anna n0 0"), 0);
  // Refused for the interrupt, yet its noise is set.
  ASSERT_EQ(block("n0", "<avm:noise avm:joint-range=\"l_hip  l_knee\" avm:scale=\"0.5\" "
                        "avm:frequency=\"0.25\" enable=\"TRUE\"/>"),
            0);
  EXPECT_EQ(processor->getBMLRequestMap().count("anna|n0"), 0u);
  EXPECT_FLOAT_EQ(noise->get_scale(), 0.5f);
  EXPECT_FLOAT_EQ(noise->get_frequency(), 0.25f);
  // The two spaces between the names must not produce an empty joint name.
  EXPECT_EQ(noise->get_noisy_joints(), (std::vector<std::string>{"l_hip", "l_knee"}));
  EXPECT_FALSE(noise->isIgnore());
  // The order of the blocks matters: n0 left the noise on, so this shows that an unknown value
  // keeps the current state. Only then does n2 turn it off.
  ASSERT_EQ(block("n1", "<avm:noise avm:joint-range=\"l_hip\" enable=\"maybe\"/>"), 0);
  EXPECT_FALSE(noise->isIgnore());
  ASSERT_EQ(block("n2", "<avm:noise avm:joint-range=\"l_hip\" enable=\"false\"/>"), 0);
  EXPECT_TRUE(noise->isIgnore());
  (void)before;
  // Its behaviour only marks time: nothing is sent for it.
  sender.messages.clear();
  frames(10.0, 11.0, 0.5);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: the
  // blocks' own status messages are allowed, anything else fails.
  for (const std::string& m : sender.messages) EXPECT_EQ(m.rfind("vrAgentBML anna n", 0), 0u) << m;
}

TEST_F(BmlDocumentTest, ARefusedSequenceNameIsAFailedRealization) {
  auto* blocker = new gmCmdSeq();
  blocker->insert(1000.0f, "echo blocker");
  BML::BmlRequestPtr request = makeRequest(*processor, "m1");
  BML::BehaviorSyncPoints points;
  points.parseStandardSyncPoints(nullptr, "e", request);
  BML::EventRequest event("BML_e", "", points, "vrA", "");
  // The blocker takes the event's unique id as its sequence name and stays active, its command
  // being due at 1000 s.
  ASSERT_EQ(manager->execute_seq(blocker, "BML_e"), 0);
  std::vector<std::unique_ptr<BML::AvmCommand>> commands;
  commands.push_back(std::make_unique<BML::AvmCommand>("send vrA", 1.0));
  EXPECT_FALSE(event.realize_sequence(commands, scene));
  // The command list is emptied on failure too, so the caller must not expect to use it again.
  EXPECT_TRUE(commands.empty());
  EXPECT_TRUE(logged("Sequence with matching ID already exists."));
  // With no commands there is nothing to register, so the call succeeds even though the name is
  // still taken.
  std::vector<std::unique_ptr<BML::AvmCommand>> none;
  EXPECT_TRUE(event.realize_sequence(none, scene));
}

}  // namespace
