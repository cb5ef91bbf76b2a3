// The scene's BML front: generated ids, the documents it builds, "*" targets, files and
// interrupts.
#include <gtest/gtest.h>

#include <fstream>

#include "bml_test_fixture.h"
#include "gm/int_attribute.h"
#include "support/scratch_dir.h"

namespace {

// The front and the fixture's processor must be one pair: tests send through the front and then
// look for the request in the processor's map.
class AvBmlFrontTest : public BmlTest {
 protected:
  void SetUp() override {
    BmlTest::SetUp();
    // Sets the scene's clock to 10, the base from which the queued forms below count their times.
    frame(10.0);
    front = scene->getBmlProcessor();
    ASSERT_NE(front, nullptr);
    ASSERT_EQ(front->getBMLProcessor(), processor);
  }
  // The number the next id will take, not the last one used: it reads 2 once avm_test_bml_1 is
  // out.
  int bmlIndex() { return scene->getIntAttribute("bmlIndex"); }

  AvBmlProcessor* front = nullptr;
};

TEST_F(AvBmlFrontTest, ExecBmlWrapsTheBodyAndSendsItAsVrSpeak) {
  sender.loopBack = false;
  EXPECT_EQ(front->execBML("anna", "<event message=\"vrA\"/>"), "avm_test_bml_1");
  ASSERT_EQ(sender.messages.size(), 1u);
  EXPECT_EQ(sender.messages[0],
            "vrSpeak anna ALL avm_test_bml_1\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<act>\n"
            "\t<bml>\n\t\t<event message=\"vrA\"/>\t</bml>\n</act>");
  EXPECT_EQ(bmlIndex(), 2);

  // A process id goes into the generated id after "avm_", while the index simply runs on. execXML
  // puts only the XML declaration before the caller's document.
  scene->setProcessId("p7");
  EXPECT_EQ(front->execXML("anna", "<act/>"), "avm_p7_test_bml_2");
  EXPECT_EQ(sender.messages[1],
            "vrSpeak anna ALL avm_p7_test_bml_2\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<act/>");
  // Even an empty body is wrapped and sent, and the act element now carries the process id as
  // procid.
  front->execBML("anna", "");
  EXPECT_NE(sender.messages[2].find("<act procid=\"p7\">\n"), std::string::npos);
}

TEST_F(AvBmlFrontTest, TheBlockReachesTheProcessorWithoutABus) {
  scene->setParloManager(nullptr, nullptr, nullptr);
  const std::string id = front->execBML("anna", "<event message=\"vrA\" stroke=\"1\"/>");
  // On this path the block is not handled inside execBML: the map is still empty when the call
  // returns, and the request appears with the next frame.
  EXPECT_TRUE(processor->getBMLRequestMap().empty());
  frame(10.0);
  EXPECT_EQ(processor->getBMLRequestMap().count("anna|" + id), 1u);
}

TEST_F(AvBmlFrontTest, EveryCharacterTakesItsOwnId) {
  sender.loopBack = false;
  addCharacter("bob");
  addCharacter("cid");
  // One message goes out per character, and the call returns the last id, here the third.
  EXPECT_EQ(front->execBML("*", ""), "avm_test_bml_3");
  ASSERT_EQ(sender.messages.size(), 3u);
  EXPECT_EQ(sender.messages[0].rfind("vrSpeak anna ALL avm_test_bml_1\n", 0), 0u);
  EXPECT_EQ(sender.messages[1].rfind("vrSpeak bob ALL avm_test_bml_2\n", 0), 0u);
  EXPECT_EQ(sender.messages[2].rfind("vrSpeak cid ALL avm_test_bml_3\n", 0), 0u);

  // With no character left, "*" sends nothing, returns an empty id and uses up no number, so the
  // index stays at 4.
  for (const char* name : {"anna", "bob", "cid"}) scene->removeCharacter(name);
  sender.messages.clear();
  EXPECT_EQ(front->execBML("*", ""), "");
  EXPECT_EQ(bmlIndex(), 4);
  EXPECT_TRUE(sender.messages.empty());
}

TEST_F(AvBmlFrontTest, AtItsTopTheIndexStartsAgainRatherThanRepeatAnId) {
  sender.loopBack = false;
  auto* index = dynamic_cast<IntAttribute*>(scene->getAttribute("bmlIndex"));
  ASSERT_NE(index, nullptr);
  index->setMax(3);
  // The id at the maximum is still handed out. An index held at 3 would then give avm_test_bml_3
  // twice, so it goes on from its minimum.
  index->setValue(3);
  EXPECT_EQ(front->execBML("anna", ""), "avm_test_bml_3");
  EXPECT_EQ(front->execBML("anna", ""), "avm_test_bml_" + std::to_string(index->getMin()));
}

TEST_F(AvBmlFrontTest, CommandFormsAndQueuedForms) {
  log->lines.clear();
  // The option is matched with its case: "Request" is logged and makes no request, "request" does.
  front->vrAgentBML("Request", "anna", "m1", "<act><bml/></act>");
  EXPECT_TRUE(logged("vrAgentBML option Request not recognized!"));
  EXPECT_TRUE(processor->getBMLRequestMap().empty());
  front->vrAgentBML("request", "anna", "m1", "<act><bml/></act>");
  EXPECT_EQ(processor->getBMLRequestMap().count("anna|m1"), 1u);
  front->vrSpeak("anna", "ALL", "m2", "<act><bml/></act>");
  EXPECT_EQ(processor->getBMLRequestMap().count("anna|m2"), 1u);

  // The delay is added to the clock, so 10 + 2.5 gives 12.5 and 10 + 1.0 gives 11.0. What is
  // queued is a command line, and for a file it holds just the name.
  front->execBMLAt(2.5, "anna", "<head type=\"nod\"/>");
  front->execBMLFileAt(1.0, "anna", "nod.xml");
  bool queued = false, queuedFile = false;
  SequenceManager* active = manager->getActiveSequences();
  for (int k = 0; k < active->getNumSequences(); ++k) {
    std::string name;
    gmCmdSeq* seq = active->getSequence(k, name);
    // Sequences without a first command are skipped, as first() is dereferenced below.
    if (!seq || !seq->first()) continue;
    const std::string cmd = seq->first()->cmd;
    if (cmd == "bml char anna <head type=\"nod\"/>" && seq->first()->time == 12.5f) queued = true;
    if (cmd == "bml char anna file nod.xml" && seq->first()->time == 11.0f) queuedFile = true;
  }
  EXPECT_TRUE(queued);
  EXPECT_TRUE(queuedFile);
}

TEST_F(AvBmlFrontTest, BmlFilesAreReadHereAndSentInline) {
  sender.loopBack = false;
  ScratchDir media("bml_front");
  scene->setMediaPath(media.str());
  std::ofstream(media.file("block.xml")) << "<act><bml/></act>";
  // A bare name is found under the media path, and a path that already includes the folder works
  // too. The file's text is sent as it stands, without the declaration or wrapping that execBML
  // adds.
  EXPECT_EQ(front->execBMLFile("anna", "block.xml"), "avm_test_bml_1");
  EXPECT_EQ(front->execBMLFile("anna", media.file("block.xml")), "avm_test_bml_2");
  ASSERT_EQ(sender.messages.size(), 2u);
  EXPECT_EQ(sender.messages[0], "vrSpeak anna ALL avm_test_bml_1\n<act><bml/></act>");

  log->lines.clear();
  EXPECT_EQ(front->execBMLFile("anna", "missing.xml"), "");
  EXPECT_TRUE(logged("cannot read BML file \"missing.xml\""));
  // A folder given as the file fails like a missing one: the id is empty and the message count
  // stays at 2.
  EXPECT_EQ(front->execBMLFile("anna", media.str()), "");
  EXPECT_EQ(sender.messages.size(), 2u);
}

TEST_F(AvBmlFrontTest, InterruptsFindTheCharacterByName) {
  // Two requests, so that interrupting m1 by its id leaves m2 for the interrupt of the whole
  // character.
  ASSERT_EQ(run(request("anna", "m1", "<act><bml/></act>")), 0);
  ASSERT_EQ(run(request("anna", "m2", "<act><bml/></act>")), 0);
  front->interruptBML("anna", "m1", 0.0);
  EXPECT_TRUE(sent("vrAgentBML anna m1 end interrupted"));
  front->interruptCharacter("anna", 0.0);
  EXPECT_TRUE(sent("vrAgentBML anna m2 end interrupted"));
  EXPECT_TRUE(processor->getBMLRequestMap().empty());
  log->lines.clear();
  front->interruptCharacter("nobody", 0.0);
  EXPECT_TRUE(logged("No character named 'nobody' found. Interrupt not done."));
  front->interruptBML("nobody", "m1", 0.0);
  EXPECT_TRUE(logged("No character named 'nobody' found. Interrupt not done."));
}

}  // namespace
