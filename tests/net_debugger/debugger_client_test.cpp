// The remote debugger's viewer side: its bus messages, the answers to its requests, the scene
// script, and the update stream applied to the local characters and pawns.
#include "net/av_debugger_client.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "net/av_debugger_utility.h"
#include "net/av_socket.h"
#include "net_debugger/debugger_test_support.h"
#include "net/parlo_escape.h"
#include "net/parlo_fake_transport.h"
#include "net/parlo_qxu.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/av_script_runner.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_joint_quat.h"

namespace {

// Stands in for the scene's script runner: it keeps the text of each statement and reports success
// without running it, so a test can compare exactly what the client handed over.
struct RecordingRunner : AvScriptRunner {
  bool runStatement(const std::string& statement) override {
    statements.push_back(statement);
    return true;
  }
  bool runFile(const std::string&) override { return true; }
  std::vector<std::string> statements;
};

// Nothing listens on port 9 of loopback: the stream is refused at once.
const std::string kEngine = "127.0.0.1:9:avm";

// Puts the client of a fresh scene, in remote mode, on the in-process broker. The transport
// factory has to be set before qxu_open, which would otherwise connect through the one set before.
// The client pointer comes from the scene and is of no use once that scene is destroyed.
class DebuggerClientTest : public testing::Test {
 protected:
  DebuggerClientTest() : broker("viewerhost", "7011") {
    _previous = parlo::setTransportFactory(broker.factory());
    EXPECT_EQ(qxu_open("viewerhost", "VIEW", "7011"), 0);
    // The scene is shared by the whole process, so one left by an earlier test is destroyed before
    // getScene is asked for it again.
    AvScene::destroyScene();
    scene = AvScene::getScene();
    scene->setScriptRunner(&runner);
    scene->setRemoteMode(true);
    client = scene->getDebuggerClient();
  }
  ~DebuggerClientTest() override {
    // The runner and the broker are members of the fixture and go away after this body, so the
    // scene lets go of the runner first, and the old factory comes back once the bus is closed.
    scene->setScriptRunner(nullptr);
    AvScene::destroyScene();
    qxu_close();
    parlo::setTransportFactory(_previous);
  }
  std::vector<std::string> sent() { return publishedTexts(broker); }
  // As a connected viewer whose scene script ran.
  void makeReady() {
    client->Connect(kEngine);  // no stream: nobody listens there
    // Init has to come before the script message, since a scene script that was not asked for is
    // ignored.
    client->Init();
    client->ProcessParlos("avmdebugger", (kEngine + " init scene\nscene.run('x')").c_str());
    ASSERT_TRUE(client->isReady());
  }
  AvCharacter* makeCharacter(const std::string& name) { return makeArmCharacter(scene, name); }
  // Writes one joint as the stream carries it, with the rotation as x y z w. For example ("arm",
  // 2, h, h) with h = 0.7071 gives " arm pos 2.000 0 0 rot 0.707 0 0 0.707".
  static std::string jointRecord(const char* joint, double x, double qx, double qw) {
    char text[200];
    std::snprintf(text, sizeof text, " %s pos %.3f 0 0 rot %.3f 0 0 %.3f", joint, x, qx, qw);
    return text;
  }

  parlo::FakeBroker broker;
  RecordingRunner runner;
  AvScene* scene = nullptr;
  AvDebuggerClient* client = nullptr;

 private:
  parlo::TransportFactory _previous;
};

TEST_F(DebuggerClientTest, TheViewersMessagesAndTheIdsItCollects) {
  ASSERT_NE(client, nullptr);
  ASSERT_NE(scene->getDebuggerUtility(), nullptr);
  client->QueryAvmProcessIds();
  client->ProcessParlos("avmdebugger", "hostA:15104:avm id");
  client->ProcessParlos("avmdebugger", "hostB:15105:engine2 id");
  // The client answers this call with the "vrComponent avmdebugger" message, which is why that one
  // stands second in the expected list.
  client->ProcessParlos("vrAllCall", "");
  EXPECT_EQ(client->GetAvmProcessIds(),
            (std::vector<std::string>{"hostA:15104:avm", "hostB:15105:engine2"}));
  client->Connect(kEngine);
  // Without a stream the connect request still goes out on the bus, and the result depends on the
  // answer there.
  EXPECT_FALSE(client->hasStream());
  // A success sent under another engine's id must not count as ours.
  client->ProcessParlos("avmdebugger", "other:1:avm connect_success");
  EXPECT_FALSE(client->GetConnectResult());
  client->ProcessParlos("avmdebugger", (kEngine + " connect_success").c_str());
  EXPECT_TRUE(client->GetConnectResult());
  client->Init();
  client->StartUpdates(0.1);
  client->EndUpdates();
  client->SendAVMCommand(21, "x = 1");
  client->Disconnect();
  const std::vector<std::string> messages = sent();
  const std::string f = "avmdebugger " + kEngine;
  std::vector<std::string> expected = {"avmdebugger queryids", "vrComponent avmdebugger",
                                       f + " connect"};
  // The resource requests, in the order of their ids.
  for (const char* r :
       {" 2 request string-array \"ret = scene.getAssetPaths('script')\"",
        " 3 request string-array \"ret = scene.getAssetPaths('motion')\"",
        " 4 request string-array \"ret = scene.getAssetPaths('audio')\"",
        " 5 request string-array \"ret = scene.getAssetPaths('mesh')\"",
        " 6 request string-array \"ret = scene.getScriptNames()\"",
        " 7 request string-array \"ret = scene.getServiceManager().getServiceNames()\"",
        " 11 request string-array \"ret = scene.getMotionNames()\"",
        " 15 request float \"ret = scene.getScale()\""}) {
    expected.push_back(f + r);
  }
  // The interval 0.1 is written with six decimals, and a command is wrapped as an assignment to
  // ret, so "x = 1" becomes "ret = x = 1".
  for (const char* r : {" send_init", " start_update 0.100000", " end_update",
                        " 21 request void \"ret = x = 1\"", " disconnect"}) {
    expected.push_back(f + r);
  }
  EXPECT_EQ(messages, expected);
  // Disconnect also forgets the collected ids and the connect result.
  EXPECT_TRUE(client->GetAvmProcessIds().empty());
  EXPECT_FALSE(client->GetConnectResult());
}

TEST_F(DebuggerClientTest, AnswersApplyToThePendingRequests) {
  client->Connect(kEngine);
  client->ProcessParlos("avmdebugger", (kEngine + " connect_success").c_str());
  client->SendAVMCommand(30, "print(1)");
  const float scale = scene->getScale();
  // The complaints about requests go to standard output, not to the log, so they are captured
  // there.
  testing::internal::CaptureStdout();
  // The first answer to request 3 brings two paths and completes it, so the second answer finds no
  // such request and causes the "doesn't exist" text below.
  client->ProcessParlos("avmdebugger", (kEngine + " 3 response /data/motions /more").c_str());
  client->ProcessParlos("avmdebugger", (kEngine + " 3 response /data/motions").c_str());
  // A failure removes request 15 as well, but leaves the scale as it was.
  client->ProcessParlos("avmdebugger", (kEngine + " 15 response-fail because").c_str());
  client->ProcessParlos("avmdebugger", (kEngine + " 11 response walk run").c_str());
  // The wrong sender must not use up request 2, which the last line still finds pending.
  client->ProcessParlos("avmdebugger", "someone:1:avm 2 response /elsewhere");
  client->ProcessParlos("avmdebugger", (kEngine + " x response /bad").c_str());
  const std::string out = testing::internal::GetCapturedStdout();
  const std::vector<std::string> motionPaths = scene->getAssetPaths("motion");
  EXPECT_NE(std::find(motionPaths.begin(), motionPaths.end(), "/data/motions"), motionPaths.end());
  EXPECT_NE(std::find(motionPaths.begin(), motionPaths.end(), "/more"), motionPaths.end());
  EXPECT_NE(out.find("Can't Process NetRequest '3' because it doesn't exist"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Error: response-fail on on net request 15. Reason: because"),
            std::string::npos)
      << out;
  EXPECT_EQ(scene->getScale(), scale);
  EXPECT_FALSE(client->requests().HasRequest(15));
  EXPECT_NE(scene->getMotion("walk"), nullptr);
  const std::vector<std::string> scripts = scene->getAssetPaths("script");
  EXPECT_EQ(std::find(scripts.begin(), scripts.end(), "/elsewhere"), scripts.end());
  // The "void" request stays pending, as do those not answered.
  EXPECT_TRUE(client->requests().HasRequest(30));
  EXPECT_TRUE(client->requests().HasRequest(2));
}

TEST_F(DebuggerClientTest, TheSceneScriptRunsOnceForEachInitAndOnlyInRemoteMode) {
  client->Connect(kEngine);
  const std::string script = kEngine + " init scene\nscene.command('a')\nscene.command('b')";
  client->ProcessParlos("avmdebugger", script.c_str());  // not asked for
  EXPECT_TRUE(runner.statements.empty());
  EXPECT_FALSE(client->isReady());
  client->Init();
  // The script that arrives outside remote mode must not use up the pending Init, so that it still
  // runs once the mode is back on.
  scene->setRemoteMode(false);
  client->ProcessParlos("avmdebugger", script.c_str());
  EXPECT_TRUE(runner.statements.empty());
  scene->setRemoteMode(true);
  client->ProcessParlos("avmdebugger", script.c_str());
  client->ProcessParlos("avmdebugger", script.c_str());
  ASSERT_EQ(runner.statements.size(), 1u);
  // All text after "init scene" is handed over as one statement, its leading line break included,
  // not line by line.
  EXPECT_EQ(runner.statements[0], "\nscene.command('a')\nscene.command('b')");
  EXPECT_TRUE(client->isReady());
}

TEST_F(DebuggerClientTest, StreamRecordsMoveTheLocalJointsAndPawns) {
  AvCharacter* bob = makeCharacter("bob");
  SkJoint* arm = bob->getSkeleton()->search_joint("arm");
  ASSERT_NE(arm, nullptr);
  // A pre-rotation of 90 degrees about x.
  const float h = std::sqrt(0.5f);
  arm->quat()->prerot(GmQuat(h, h, 0, 0));
  AvPawn* box = scene->createPawn("box");
  const std::string f = "avmdebugger " + kEngine;
  // The record names a joint the skeleton lacks and ends in a stray word. Both must be passed
  // over, and the values of "nosuch" must not end up on "arm".
  const std::string update = f + " update character bob bones 3" + jointRecord("nosuch", 9, 0, 1) +
                             jointRecord("arm", 2, h, h) + " extra;";
  // Before the scene script nothing applies.
  client->receive(update);
  EXPECT_EQ(arm->pos()->value(0), 0.0f);
  makeReady();
  // Split over two receives: applied once its ";" came.
  client->receive(update.substr(0, 40));
  EXPECT_EQ(arm->pos()->value(0), 0.0f);
  client->receive(update.substr(40));
  EXPECT_EQ(arm->pos()->value(0), 2.0f);
  // The joint keeps conj(prerot) * q: here the identity.
  const GmQuat q = arm->quat()->rawValue();
  // The record's rotation equals the pre-rotation, so w = 0.707*0.7071 + 0.707*0.7071, about
  // 0.9999, and the two products in x cancel out. The tolerance covers the three decimals of the
  // text.
  EXPECT_NEAR(q.w, 1.0f, 1e-3);
  EXPECT_NEAR(q.x, 0.0f, 1e-3);

  // One receive holds several records, with foreign text before the first and a camera record
  // between the two for the box. The last one wins, so the position must be 1 2 3, and its geom
  // words change nothing.
  client->receive("CreateActor|bob|" + f + " update pawn box pos 5 6 7 rot 0 0 0 1;" + f +
                  " update camera\npos 1 2 3\n;" + f +
                  " update pawn box pos 1 2 3 rot 0.000 0.707 0.000 0.707 geom sphere size 10;");
  // Pawns take the rotation as it came, on their world offset.
  SkJoint* offset = box->getSkeleton()->search_joint("world_offset");
  ASSERT_NE(offset, nullptr);
  EXPECT_NEAR(offset->pos()->value(0), 1.0f, 1e-4);
  EXPECT_NEAR(offset->pos()->value(2), 3.0f, 1e-4);
  EXPECT_NEAR(offset->quat()->rawValue().y, 0.707f, 1e-4);
  EXPECT_NEAR(offset->quat()->rawValue().w, 0.707f, 1e-4);
  // Incomplete and bad records change nothing.
  for (const std::string& bad :
       {f + " update pawn box pos 1 2;", f + " update character bob bones;", f + " update;",
        f + " update character bob bones 3 arm pos x y z rot a b c d;", std::string(";;;")}) {
    client->receive(bad);
  }
  EXPECT_NEAR(offset->pos()->value(0), 1.0f, 1e-4);
  EXPECT_EQ(arm->pos()->value(0), 2.0f);
}

TEST_F(DebuggerClientTest, AStreamThatOverflowsIsCutOff) {
  // An engine's stream on a loopback port of the test's own.
  AvSocket listener = SocketOpenTcp();
  int port = 0;
  for (int p = 20200; p < 20300 && !port; p++) {
    if (SocketBind(listener, p)) port = p;
  }
  ASSERT_GT(port, 0);
  SocketListen(listener, 1);
  // The connection completes in the listener's queue, so Connect can return before this same
  // thread gets to SocketAccept.
  client->Connect("localhost:" + std::to_string(port) + ":avm");
  ASSERT_TRUE(client->hasStream());
  AvSocket engine = SocketAccept(listener);
  ASSERT_GT(engine, 0);
  // This thread both writes and lets the client read, so a blocking send could wait forever on a
  // full buffer.
  SocketSetBlocking(engine, false);
  // The text holds no ";", so the client finds no end of a record and has to keep collecting it.
  const std::string chunk(100000, 'x');
  size_t written = 0;
  AvTestLogCapture log;
  for (int i = 0; i < 2000 && written < 700000; i++) {
    const long n = SocketSendSome(engine, chunk.data(), chunk.size());
    if (n > 0) written += static_cast<size_t>(n);
    client->Update();
    usleep(500);
  }
  // Further updates let the client read what the kernel still holds after the last write.
  for (int i = 0; i < 50; i++) client->Update();
  const bool overflow = std::any_of(log.lines.begin(), log.lines.end(), [](const std::string& l) {
    return l.rfind("TCP Overflow 0, length = ", 0) == 0;
  });
  EXPECT_TRUE(overflow);
  SocketClose(engine);
  SocketClose(listener);
}

}  // namespace
