// Scripts send BML to characters through the scene's BML front.
#include <gtest/gtest.h>

#include "bml/av_bml_processor.h"
#include "bml/bml_processor.h"
#include "python_test_support.h"
#include "scene/av_simulation_manager.h"

namespace {

using PythonBmlTest = PythonTest;

// The scene clock is set by hand, so the block's timing is exact: it is sent at time 10 and its
// event has a stroke of 0.5, so it cannot end before 10.5. The update at 10 starts the request and
// the update at 10.5 finishes it.
TEST_F(PythonBmlTest, ABlockFromAScriptRunsLikeOneFromTheBus) {
  ASSERT_TRUE(run("bml = scene.getBmlProcessor()\n"
                  "c = scene.createCharacter('anna', '')\n"
                  "sim.setTime(10)\n"
                  "scene.command('registerevent bmlstatus \"echo status $1\"')\n"
                  "scene.command('bp feedback on')\n"
                  "msg = bml.execBML('anna', '<event message=\"vrHello anna\" stroke=\"0.5\"/>')"));
  EXPECT_EQ(text("msg"), "avm_test_bml_1");
  // A block for an unknown character still takes the next message id, and the script gets no
  // exception; the failure shows in the log warning checked below.
  EXPECT_EQ(text("bml.execBML('nobody', '')"), "avm_test_bml_2");
  ASSERT_TRUE(run("scene.update()"));
  BML::Processor* processor = AvScene::getScene()->getBmlProcessor()->getBMLProcessor();
  // Requests are keyed by character name, a bar and the message id. The entry stays while the
  // event is pending and is gone after the block ends.
  EXPECT_EQ(processor->getBMLRequestMap().count("anna|avm_test_bml_1"), 1u);
  EXPECT_TRUE(logged("WARNING: BmlProcessor: Unknown agent \"nobody\"."));
  ASSERT_TRUE(run("sim.setTime(10.5)\nscene.update()"));
  EXPECT_TRUE(logged("status blockend anna avm_test_bml_1:event0 10.5"));
  EXPECT_TRUE(processor->getBMLRequestMap().empty());

  ASSERT_TRUE(run("bml.interruptCharacter('nobody', 0)"));
  EXPECT_TRUE(logged("No character named 'nobody' found. Interrupt not done."));
  EXPECT_EQ(text("bml.execBMLFile('anna', 'no/such/file.xml')"), "");
  ASSERT_TRUE(run("bml.execBMLAt(1.0, 'anna', '<head type=\"nod\"/>')\n"
                  "bml.interruptBML('anna', 'x', 0.5)\n"
                  "h = bml.execXML.__doc__"));
  EXPECT_NE(text("h").find("Execute a generic XML instruction to a given character. Adds the "
                           "<?xml..> header."),
            std::string::npos);
}

}  // namespace
