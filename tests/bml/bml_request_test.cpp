/*
 * Builds blocks by hand from test behaviours, realizes them with the clock at 10 and checks what
 * follows: the calls each behaviour receives, the start and cleanup sequences, and the messages
 * sent. Times are given relative to the block start, so an offset of 3 becomes 13. A block is
 * entered in its processor's table before it is realized when other blocks must be able to see it,
 * as the utterance policy requires. Cleanup, unscheduling and failure are driven directly as well.
 */
#include <gtest/gtest.h>

#include "bml/bml_exception.h"
#include "bml_test_fixture.h"

using BML::toXmlString;

namespace {

class BmlRequestTest : public BmlTest {
 protected:
  void SetUp() override {
    BmlTest::SetUp();
    frame(10.0);
  }
  // Request msgId of anna entered in the test processor.
  BML::BmlRequestPtr entered(const std::string& msgId) {
    // Making a request does not put it in the processor's table; entering it is a separate step.
    BML::BmlRequestPtr request = makeRequest(own, msgId);
    own.enter(request);
    return request;
  }
  // A speech behaviour whose end lies at the given time after the block start.
  std::shared_ptr<TestBehavior> addSpeech(const BML::BmlRequestPtr& request, const std::string& id,
                                          double end, const std::string& policy = "") {
    // The last two of the seven times carry the end and the others stay at the block start.
    auto speech = addBehavior(request, id, {0, 0, 0, 0, 0, end, end});
    speech->speech = true;
    speech->policy = policy;
    // The speech is now known to the block twice, as a behaviour and as its speech, which is why
    // cleanup reaches it twice.
    request->speech_request = speech;
    return speech;
  }

  TestProcessor own;
};

TEST_F(BmlRequestTest, AnEmptyBlockStartsAndEndsNow) {
  BML::BmlRequestPtr request = entered("m7");
  // With no behaviours there is no later end to wait for, so both sequences fall on the block
  // start at 10.
  request->realize(&own, scene);
  EXPECT_EQ(request->start_seq_name, "anna:m7:seq-start");
  EXPECT_EQ(request->cleanup_seq_name, "anna:m7:seq-cleanup");
  gmCmdSeq* start = manager->getActiveSequences()->getSequence("anna:m7:seq-start");
  gmCmdSeq* cleanup = manager->getActiveSequences()->getSequence("anna:m7:seq-cleanup");
  ASSERT_TRUE(start && cleanup);
  EXPECT_EQ(start->first()->time, 10.0f);
  EXPECT_STREQ(start->first()->cmd, "send vrAgentBML anna m7 start");
  EXPECT_EQ(cleanup->first()->time, 10.0f);
  EXPECT_STREQ(cleanup->first()->cmd, "send vrAgentBML anna m7 end complete");
}

TEST_F(BmlRequestTest, BehavioursAreScheduledFromTheBlockStartAndRealizedInOrder) {
  BML::BmlRequestPtr request = entered("m7");
  auto first = addBehavior(request, "g1");
  // An end of 1e7 stands for a behaviour without a natural end. It must not push the block's end
  // out, which stays at 10 + 3 = 13 from the first behaviour.
  auto endless = addBehavior(request, "g2", {0, 0.5, 1, 1.2, 1.4, 1e7, 1e7});
  request->realize(&own, scene);
  EXPECT_EQ(first->calls, std::vector<std::string>{"realize"});
  EXPECT_EQ(endless->calls, std::vector<std::string>{"realize"});
  EXPECT_DOUBLE_EQ(first->getSyncPoints().standardTime(6), 13.0);
  // The block ends with the latest natural end, and the endless one makes it persistent.
  EXPECT_TRUE(hasActiveCommand("send vrAgentBML anna m7 end complete persistent"));
  EXPECT_EQ(manager->getActiveSequences()->getSequence("anna:m7:seq-cleanup")->first()->time,
            13.0f);
}

TEST_F(BmlRequestTest, FeedbackAddsBlockStatusEvents) {
  processor->setBMLFeedback(true);
  BML::BmlRequestPtr request = makeRequest(*processor, "m7");
  request->localSpeechId = "s1";
  auto behavior = addBehavior(request, "g1");
  // Moves the behaviour's start 2.5 after the block start, to 12.5. Its end follows 3 later, at
  // 15.5, and the two status events carry these times. The speech id is joined to the message id
  // as "m7:s1".
  behavior->getSyncPoints().sp_start->sync =
      request->start_trigger->addSyncPoint(request->bml_start, 2.5f);
  request->realize(processor, scene);
  EXPECT_TRUE(hasActiveCommand("avm triggerevent bmlstatus \"blockstart anna m7:s1 12.5\""));
  EXPECT_TRUE(hasActiveCommand("avm triggerevent bmlstatus \"blockend anna m7:s1 15.5\""));
}

TEST_F(BmlRequestTest, ABlockStartingInThePastIsDelayed) {
  struct Case {
    float startOffset;
    bool delayAttribute;
    double expectedStart;
  };
  // A start of 9.98 is 0.02 late and moves to 10. One of 9.995 is only 0.005 late and stays, and
  // without the attribute even 9.98 stays.
  const std::vector<Case> cases = {
      {-0.02f, true, 10.0}, {-0.005f, true, 9.995}, {-0.02f, false, 9.98}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startOffset);
    scene->setBoolAttribute("delaySpeechIfNeeded", c.delayAttribute);
    BML::BmlRequestPtr request = entered("d" + std::to_string(n++));
    auto behavior = addBehavior(request, "g1");
    behavior->getSyncPoints().sp_start->sync =
        request->start_trigger->addSyncPoint(request->bml_start, c.startOffset);
    request->realize(&own, scene);
    EXPECT_NEAR(behavior->getSyncPoints().standardTime(0), c.expectedStart, 1e-6);
    // The end has to move along with the start, or a delayed behaviour would be cut short.
    EXPECT_NEAR(behavior->getSyncPoints().standardTime(6) - behavior->getSyncPoints().standardTime(0),
                3.0, 1e-6);
  }
}

TEST_F(BmlRequestTest, UtterancePolicyLooksAtTheCharactersOtherSpeakingBlock) {
  struct Case {
    const char* policy;
    const char* otherId;
    const char* ownId;
    bool refused;
    bool otherInterrupted;
    double shift;
  };
  // m10 sorts before m9: the block must still see m9, not itself.
  const std::vector<Case> cases = {
      {"ignore", "m6", "m7", true, false, 0.0},  {"ignore", "m9", "m10", true, false, 0.0},
      {"interrupt", "m6", "m7", false, true, 0.0}, {"queue", "m6", "m7", false, false, 2.0},
      {"none", "m6", "m7", false, false, 0.0},   {"", "m6", "m7", false, false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.policy) + " " + c.ownId);
    // A table of its own for each case, so that blocks from earlier cases cannot count as
    // speaking.
    TestProcessor table;
    BML::BmlRequestPtr other = makeRequest(table, c.otherId);
    auto otherSpeech = addSpeech(other, "s1", 2.0);
    // The other block is entered but never realized, so its absolute end is set by hand to 10 + 2
    // = 12. Queueing moves the new speech to that time, which is the shift of 2.
    otherSpeech->getSyncPoints().standard(6)->time = 12.0;
    table.enter(other);
    BML::BmlRequestPtr request = makeRequest(table, c.ownId);
    // Its own end (15) lies beyond the other's: queueing must leave it out.
    auto speech = addSpeech(request, "s2", 5.0, c.policy);
    table.enter(request);
    sender.messages.clear();
    if (c.refused) {
      try {
        request->realize(&table, scene);
        ADD_FAILURE() << "realized";
      } catch (const BML::RealizingException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "BML block will not be executed since character anna is already performing an "
                  "utterance and the 'utterancePolicy' is set to 'ignore', msgId=\"" +
                      std::string(c.ownId) + "\"");
      }
      // The refusal comes before any behaviour is realized, so nothing has been started that would
      // need undoing.
      EXPECT_TRUE(speech->calls.empty());
      continue;
    }
    request->realize(&table, scene);
    EXPECT_EQ(speech->calls, std::vector<std::string>{"realize"});
    EXPECT_NEAR(speech->getSyncPoints().standardTime(0), 10.0 + c.shift, 1e-9);
    EXPECT_EQ(sent("vrAgentBML anna " + std::string(c.otherId) + " end interrupted"),
              c.otherInterrupted);
    // Only an interrupted block leaves the table; under the other policies the two stand side by
    // side.
    EXPECT_EQ(table.getBMLRequestMap().count(other->requestId), c.otherInterrupted ? 0u : 1u);
    // The next case uses the same ids, so this block is taken back first.
    request->abortRealization(&table, scene);
  }
}

TEST_F(BmlRequestTest, TheCharactersPolicyAttributeAppliesWhenTheSpeechHasNone) {
  anna->setStringAttribute("utterancePolicy", "ignore");
  BML::BmlRequestPtr other = entered("m6");
  addSpeech(other, "s1", 2.0);
  BML::BmlRequestPtr request = entered("m7");
  // The speech carries an empty policy, so the character's "ignore" decides, and the block is
  // refused because m6 is still speaking.
  addSpeech(request, "s2", 1.0);
  EXPECT_THROW(request->realize(&own, scene), BML::RealizingException);
}

TEST_F(BmlRequestTest, CleanupPrunesOnlyAfterAControllerBehaviour) {
  for (bool controller : {true, false}) {
    SCOPED_TRACE(controller);
    BML::BmlRequestPtr request = entered(controller ? "m1" : "m2");
    auto gesture = addBehavior(request, "g1");
    gesture->prune = controller;
    auto speech = addSpeech(request, "s1", 1.0);
    request->realize(&own, scene);
    // Called directly instead of waiting for the cleanup sequence to run, so both sequences are
    // still active and must be removed by it.
    request->cleanup(&own, scene);
    EXPECT_EQ(gesture->calls, (std::vector<std::string>{"realize", "cleanup"}));
    // The speech is both the block's speech and one of its behaviours.
    EXPECT_EQ(speech->calls, (std::vector<std::string>{"realize", "cleanup", "cleanup"}));
    EXPECT_EQ(hasActiveCommand("char anna prune"), controller);
    EXPECT_FALSE(manager->getActiveSequences()->hasSequence(request->start_seq_name));
    EXPECT_FALSE(manager->getActiveSequences()->hasSequence(request->cleanup_seq_name));
    // The prune command from the first round would still be active and make the second round,
    // which expects none, fail.
    manager->clearActiveSequences();
  }
}

TEST_F(BmlRequestTest, UnscheduleSendsInterruptedAtOnceAndStopsBothSequences) {
  BML::BmlRequestPtr request = entered("m7");
  auto behavior = addBehavior(request, "g1");
  // Puts the start at 11, so the start sequence is still waiting when the block is interrupted at
  // 10.
  behavior->getSyncPoints().sp_start->sync =
      request->start_trigger->addSyncPoint(request->bml_start, 1.0f);
  request->realize(&own, scene);
  sender.messages.clear();
  request->unschedule(&own, scene, 0.5);
  // The message goes out within the call itself; no frame has run since the list was cleared.
  EXPECT_EQ(sender.messages, std::vector<std::string>{"vrAgentBML anna m7 end interrupted"});
  EXPECT_EQ(behavior->calls, (std::vector<std::string>{"realize", "unschedule 0.500000"}));
  EXPECT_FALSE(manager->getActiveSequences()->hasSequence("anna:m7:seq-cleanup"));
  // The start lay in the future: it must not follow the interruption.
  EXPECT_FALSE(manager->getActiveSequences()->hasSequence("anna:m7:seq-start"));
  sender.loopBack = false;
  // Runs past both the planned start at 11 and the natural end at 14, so a sequence left behind
  // would show up as an extra message.
  frames(10.0, 15.0, 0.5);
  EXPECT_EQ(sender.messages, std::vector<std::string>{"vrAgentBML anna m7 end interrupted"});
}

TEST_F(BmlRequestTest, SchedulingErrorsBecomeRealizationFailures) {
  BML::BmlRequestPtr request = entered("m7");
  auto behavior = addBehavior(request, "g1");
  // Without a scheduler the behaviour cannot be scheduled. The error must come out as a
  // RealizingException that names the behaviour and includes the original text.
  behavior->setScheduler(nullptr);
  try {
    request->realize(&own, scene);
    ADD_FAILURE() << "realized";
  } catch (const BML::RealizingException& e) {
    EXPECT_EQ(std::string(e.what()), "BehaviorRequest \"" + behavior->getUniqueId() +
                                         "\" SchedulingException: BehaviorRequest \"" +
                                         behavior->getUniqueId() + "\" scheduler not set.");
    EXPECT_STREQ(e.type(), "BML::RealizingException");
  }
  EXPECT_TRUE(behavior->calls.empty());
  // The failure leaves no start or cleanup sequence behind.
  EXPECT_EQ(activeCount(), 0);
}

TEST_F(BmlRequestTest, TheRequestCallbackSeesEveryRealizedBlock) {
  std::vector<std::string> seen;
  // The callback captures nothing and gets the list through the data pointer, so the list must
  // outlive the realizations below.
  own.registerRequestCallback(
      [](BML::BmlRequest* r, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(r->msgId);
      },
      &seen);
  entered("m1")->realize(&own, scene);
  entered("m2")->realize(&own, scene);
  EXPECT_EQ(seen, (std::vector<std::string>{"m1", "m2"}));
}

TEST_F(BmlRequestTest, DestroyingARequestLeavesItsTriggersWithoutRequest) {
  BML::TriggerEventPtr trigger;
  {
    // Deliberately not entered, since a table holding the request would keep it alive beyond this
    // scope.
    BML::BmlRequestPtr request = makeRequest(own, "m7");
    trigger = request->start_trigger;
    EXPECT_EQ(trigger->request(), request);
  }
  // The trigger outlives the request through its own shared pointer. It must report null then,
  // which also shows that it does not keep the request alive.
  EXPECT_EQ(trigger->request(), nullptr);
}

}  // namespace
