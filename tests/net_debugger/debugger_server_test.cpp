// The remote debugger's socket wrappers on loopback, and its server: the ports it takes, its
// answers on the bus (over the in-process broker), the update stream a viewer reads and the
// scene description.
#include "net/av_debugger_server.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "gm/kcom_clock.h"
#include "net/av_socket.h"
#include "net_debugger/debugger_test_support.h"
#include "net/dvx_test_support.h"
#include "net/parlo_escape.h"
#include "net/parlo_fake_transport.h"
#include "net/parlo_qxu.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/av_remote_debugger.h"
#include "scene/av_scene.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"

namespace {

// A listener on a free loopback port.
struct Listener {
  // Takes the first port from 20000 to 20099 that can be bound. When none can, port stays 0, so a
  // test has to check it before connecting.
  Listener() {
    socket = SocketOpenTcp();
    for (int p = 20000; p < 20100 && !port; p++) {
      if (SocketBind(socket, p)) port = p;
    }
    SocketListen(socket, 4);
  }
  ~Listener() { SocketClose(socket); }
  AvSocket socket = 0;
  int port = 0;
};

TEST(DebuggerSockets, ConnectReceiveAndTheStartedFlag) {
  EXPECT_TRUE(SocketShutdown());  // without a start-up
  EXPECT_TRUE(SocketStartup());
  EXPECT_TRUE(SocketStarted());
  EXPECT_TRUE(SocketShutdown());
  EXPECT_FALSE(SocketStarted());

  Listener listener;
  ASSERT_GT(listener.port, 0);
  struct Row {
    const char* host;
    bool connects;
  };
  // A name starting with a digit is always read as a dotted address.
  const Row rows[] = {{"127.0.0.1", true}, {"localhost", true}, {"1ocalhost", false},
                      {"no-such-host.invalid", false}};
  for (const Row& row : rows) {
    AvSocket client = SocketOpenTcp();
    ASSERT_GT(client, 0);
    EXPECT_EQ(SocketConnect(client, row.host, listener.port), row.connects) << row.host;
    if (row.connects) {
      // Only a successful connect is followed by an accept, since on this blocking listener it
      // would otherwise wait for a client that does not come.
      AvSocket accepted = SocketAccept(listener.socket);
      ASSERT_GT(accepted, 0) << row.host;
      SocketClose(accepted);
    }
    SocketClose(client);
  }

  AvSocket client = SocketOpenTcp();
  ASSERT_TRUE(SocketConnect(client, "127.0.0.1", listener.port));
  AvSocket accepted = SocketAccept(listener.socket);
  // Without this the receive below would wait for data instead of returning a negative value.
  SocketSetBlocking(accepted, false);
  EXPECT_FALSE(SocketIsReadable(accepted));
  char buffer[1024];
  EXPECT_LT(SocketReceive(accepted, buffer, sizeof buffer), 0);  // nothing waits
  ASSERT_TRUE(SocketSend(client, std::string(2000, 'x')));
  for (int i = 0; i < 100 && !SocketIsReadable(accepted); i++) usleep(1000);
  // The buffer is filled with '#' first, so that a NUL in its last place can only have been
  // written by the receive.
  std::memset(buffer, '#', sizeof buffer);
  int total = 0;
  const int first = SocketReceive(accepted, buffer, sizeof buffer);
  // One byte of the 1024 is kept for the closing NUL. Of the 2000 bytes sent, 977 are left for the
  // loop below.
  EXPECT_EQ(first, 1023);
  EXPECT_EQ(buffer[1023], '\0');
  total += first;
  for (int i = 0; i < 100 && total < 2000; i++) {
    const int n = SocketReceive(accepted, buffer, sizeof buffer);
    if (n > 0) total += n;
    usleep(1000);
  }
  EXPECT_EQ(total, 2000);
  SocketClose(client);
  // A close by the other side also makes a socket readable. The receive then gives 0, which
  // differs from the negative value for "nothing yet".
  for (int i = 0; i < 100 && !SocketIsReadable(accepted); i++) usleep(1000);
  EXPECT_EQ(SocketReceive(accepted, buffer, sizeof buffer), 0);  // closed
  SocketClose(accepted);
}

TEST(DebuggerSockets, NoSocketTakesStandardInput) {
  // The copy is put at 10 or above, so that it does not take one of the low numbers this test is
  // about.
  const int saved = ::fcntl(0, F_DUPFD_CLOEXEC, 10);
  ::close(0);
  const AvSocket socket = SocketOpenTcp();
  // Not only 0 but also 1 and 2, standard output and error, must stay out of reach.
  EXPECT_GT(socket, 2);
  SocketClose(socket);
  // When standard input was closed from the start there is no copy, and nothing to put back.
  if (saved >= 0) {
    ::dup2(saved, 0);
    ::close(saved);
  }
}

// Reads what a viewer got, until the given text arrived or a while passed.
std::string readStream(AvSocket viewer, AvDebuggerServer& server, size_t atLeast) {
  std::string got;
  char buffer[4096];
  // The server runs in this same thread, so each round lets it write some of its backlog before
  // reading. The result can be longer than asked, since waiting data is read to the end, and
  // shorter when the rounds run out or the connection ends.
  for (int i = 0; i < 200 && got.size() < atLeast; i++) {
    server.Update();
    while (SocketIsReadable(viewer)) {
      const int n = SocketReceive(viewer, buffer, sizeof buffer);
      if (n <= 0) return got;
      got.append(buffer, static_cast<size_t>(n));
    }
    usleep(1000);
  }
  return got;
}

// Gives each test a fresh scene and an open bus over the in-process broker, whose published texts
// sent() returns. The tests make their own servers as locals, so these are gone before the fixture
// closes the bus and brings back the old factory.
class DebuggerServerTest : public testing::Test {
 protected:
  DebuggerServerTest() : broker("debughost", "7010") {
    _previous = parlo::setTransportFactory(broker.factory());
    EXPECT_EQ(qxu_open("debughost", "DBG", "7010"), 0);
    AvScene::destroyScene();
    scene = AvScene::getScene();
  }
  ~DebuggerServerTest() override {
    AvScene::destroyScene();
    qxu_close();
    parlo::setTransportFactory(_previous);
  }
  std::vector<std::string> sent() { return publishedTexts(broker); }
  AvCharacter* makeCharacter(const std::string& name) { return makeArmCharacter(scene, name); }
  AvSocket connectViewer(AvDebuggerServer& server) {
    AvSocket viewer = SocketOpenTcp();
    EXPECT_TRUE(SocketConnect(viewer, "127.0.0.1", server.getPort()));
    // The connect completes in the listener's queue, but the server counts a viewer only when one
    // of its updates accepts it. The loop stops at the first viewer, so this helper suits only a
    // server that has none yet.
    for (int i = 0; i < 100 && server.viewerCount() == 0; i++) {
      server.Update();
      usleep(1000);
    }
    EXPECT_EQ(server.viewerCount(), 1u);
    return viewer;
  }

  parlo::FakeBroker broker;
  AvScene* scene = nullptr;

 private:
  parlo::TransportFactory _previous;
};

// With address reuse two sockets can bind one port until one of them listens; the other's
// listen must then fail, or an engine would publish a port another engine holds (the server
// takes a port only once its listen succeeded).
TEST(DebuggerServerSocketTest, OnlyTheFirstOfTwoSocketsBoundToOnePortListens) {
  AvSocket first = SocketOpenTcp();
  AvSocket second = SocketOpenTcp();
  ASSERT_TRUE(first && second);
  int port = 0;
  // The search starts behind the server's own range, so that it does not meet a port held by the
  // scene's server.
  for (int p = AvDebuggerServer::kFirstPort + AvDebuggerServer::kPortCount; p < 65000 && !port;
       p += 7) {
    if (SocketBind(first, p, "127.0.0.1", true)) port = p;
  }
  ASSERT_NE(port, 0);
  // Both binds must succeed for the test to mean anything; the conflict should come up only at the
  // listen.
  ASSERT_TRUE(SocketBind(second, port, "127.0.0.1", true));
  EXPECT_TRUE(SocketListen(first, 1));
  EXPECT_FALSE(SocketListen(second, 1));
  SocketClose(first);
  SocketClose(second);
}

TEST_F(DebuggerServerTest, TakesTheFirstFreePortAndAnswersOnlyItsOwnId) {
  // The scene's own server holds a port too; take the first two of the range if they are free.
  AvSocket busy[2] = {SocketOpenTcp(), SocketOpenTcp()};
  // The results are not checked: if a bind fails because somebody else holds the port, it is just
  // as taken for the server, and the bound below still holds.
  SocketBind(busy[0], AvDebuggerServer::kFirstPort);
  SocketBind(busy[1], AvDebuggerServer::kFirstPort + 1);
  SocketListen(busy[0], 1);
  SocketListen(busy[1], 1);
  AvDebuggerServer server;
  server.Init();
  ASSERT_TRUE(server.isListening());
  EXPECT_GE(server.getPort(), AvDebuggerServer::kFirstPort + 2);
  const std::string host = SocketGetHostName();
  EXPECT_EQ(server.GetID(), host + ":" + std::to_string(server.getPort()) + ":avm");
  // The server keeps the port it took at Init, even when lower ones become free.
  SocketClose(busy[0]);
  SocketClose(busy[1]);

  AvTestLogCapture log;
  server.ProcessParlos("avmdebugger", "queryids");
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(),
                       "AvDebuggerServer::ProcessParlos() - queryids\n"),
            1);
  // This has to be a copy, since the test needs the old text after SetID has changed the server's
  // id.
  const std::string oldId = server.GetID();
  server.ProcessParlos("avmdebugger", (oldId + " connect").c_str());
  server.ProcessParlos("avmdebugger", "otherhost:15104:avm connect");
  server.SetID("engine2");
  EXPECT_EQ(server.GetID(), host + ":" + std::to_string(server.getPort()) + ":engine2");
  // Once the name is changed, a message to the old id must go unanswered, like one to another
  // host.
  server.ProcessParlos("avmdebugger", (oldId + " connect").c_str());
  server.ProcessParlos("vrSpeak", (server.GetID() + " connect").c_str());
  server.ProcessParlos("avmdebugger", (server.GetID() + " connect").c_str());
  // Four connects were sent, but only two carried the right kind and the id valid at the time, so
  // there are two successes after the answer to queryids.
  EXPECT_EQ(sent(), (std::vector<std::string>{"avmdebugger " + oldId + " id",
                                              "avmdebugger " + oldId + " connect_success",
                                              "avmdebugger " + server.GetID() +
                                                  " connect_success"}));
}

TEST_F(DebuggerServerTest, StreamsAtTheIntervalTheViewerAsked) {
  // Time moves only when the test adds to clock.ms, so the number of updates does not depend on
  // how fast the machine is.
  ManualMsClock clock(1000);
  AvDebuggerServer server;
  server.setScene(scene);
  server.Init();
  ASSERT_TRUE(server.isListening());
  makeCharacter("bob");
  AvSocket viewer = connectViewer(server);
  const std::string& id = server.GetID();

  // Without a number the interval stays as it is: 0 here, and 0.1 further down. A word that is not
  // a number has the same effect.
  server.ProcessParlos("avmdebugger", (id + " start_update").c_str());
  EXPECT_EQ(server.getUpdateInterval(), 0.0);
  server.ProcessParlos("avmdebugger", (id + " start_update 0.1").c_str());
  EXPECT_EQ(server.getUpdateInterval(), 0.1);
  server.ProcessParlos("avmdebugger", (id + " start_update fast").c_str());
  EXPECT_EQ(server.getUpdateInterval(), 0.1);
  server.ProcessParlos("avmdebugger", (id + " start_update").c_str());
  EXPECT_EQ(server.getUpdateInterval(), 0.1);

  // A second of frames at 100 per second: an update only when more than 0.1 s passed.
  for (int i = 0; i < 100; i++) {
    clock.ms += 10;
    server.Update();
  }
  const std::string one = server.buildUpdate();
  // The clock stands still while reading, so no new updates are added to those already due.
  std::string stream = readStream(viewer, server, 9 * one.size());
  size_t blocks = 0;
  // Each update holds one camera record, so counting these counts the updates.
  for (size_t at = stream.find("update camera"); at != std::string::npos;
       at = stream.find("update camera", at + 1)) {
    ++blocks;
  }
  EXPECT_GE(blocks, 9u);
  EXPECT_LE(blocks, 10u);
  EXPECT_EQ(stream.back(), ';');

  server.ProcessParlos("avmdebugger", (id + " end_update").c_str());
  EXPECT_EQ(server.getUpdateInterval(), 0.0);
  // The viewer closes: it is dropped at the next update.
  SocketClose(viewer);
  for (int i = 0; i < 100 && server.viewerCount() > 0; i++) {
    server.Update();
    usleep(1000);
  }
  EXPECT_EQ(server.viewerCount(), 0u);
}

TEST_F(DebuggerServerTest, ASlowViewerGetsWholeUpdatesLaterOrIsDropped) {
  ManualMsClock clock(1000);
  AvDebuggerServer server;
  server.setScene(scene);
  server.Init();
  for (int i = 0; i < 20; i++) makeCharacter("c" + std::to_string(i));
  AvSocket viewer = SocketOpenTcp();
  // A small window, so that the kernel takes little and the server keeps the rest.
  const int small = 4096;
  ::setsockopt(viewer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_TRUE(SocketConnect(viewer, "127.0.0.1", server.getPort()));
  for (int i = 0; i < 100 && server.viewerCount() == 0; i++) server.Update();
  ASSERT_EQ(server.viewerCount(), 1u);
  // The interval is 1 ms and each step below adds 2 ms, so each call of Update makes exactly one
  // update.
  server.ProcessParlos("avmdebugger", (server.GetID() + " start_update 0.001").c_str());
  // Nothing in the scene moves, so this size holds for all of the 200 updates.
  const size_t block = server.buildUpdate().size();
  const int updates = 200;
  for (int i = 0; i < updates; i++) {
    clock.ms += 2;
    server.Update();
  }
  // Makes sure the total is large compared with the viewer's small window, so that the server
  // really has to keep a backlog.
  EXPECT_GT(block * updates, 200000u);
  // Everything arrives, in whole updates, as the viewer reads.
  const std::string stream = readStream(viewer, server, block * updates);
  // An exact match shows that no update was lost, cut or sent twice on its way through the
  // backlog.
  EXPECT_EQ(stream.size(), block * updates);
  // Each record ends in one ";". An update has 20 characters, the camera and 20 pawns, so 41
  // records, and 200 of them give 8200.
  EXPECT_EQ(static_cast<int>(std::count(stream.begin(), stream.end(), ';')),
            updates * (20 + 1 + 20));  // characters, the camera, pawns (characters too)

  // A viewer that stops reading is dropped once its backlog passes the bound.
  AvTestLogCapture log;
  // Nobody reads from here on, so the backlog can only grow; the high count merely keeps the loop
  // from running forever.
  for (int i = 0; i < 100000 && server.viewerCount() > 0; i++) {
    clock.ms += 2;
    server.Update();
  }
  EXPECT_EQ(server.viewerCount(), 0u);
  EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const std::string& line) {
    return line.find("does not keep up") != std::string::npos;
  }));
  SocketClose(viewer);
}

TEST_F(DebuggerServerTest, DisconnectClosesTheViewers) {
  AvDebuggerServer server;
  server.setScene(scene);
  server.Init();
  AvSocket viewer = connectViewer(server);
  server.ProcessParlos("avmdebugger", (server.GetID() + " start_update 0.5").c_str());
  server.ProcessParlos("avmdebugger", (server.GetID() + " disconnect").c_str());
  // No Update runs after the message, so the viewers must be closed while it is being processed.
  EXPECT_EQ(server.viewerCount(), 0u);
  EXPECT_EQ(server.getUpdateInterval(), 0.0);
  char buffer[64];
  for (int i = 0; i < 100 && !SocketIsReadable(viewer); i++) usleep(1000);
  // No update ran between start_update and the disconnect, so no data lies ahead of the close and
  // the first receive already gives 0.
  EXPECT_EQ(SocketReceive(viewer, buffer, sizeof buffer), 0);  // the server closed it
  SocketClose(viewer);
}

// The listener is asked only every few updates or after a short while: a viewer that connects
// between asks waits at most that long, and viewers waiting together are all taken.
TEST_F(DebuggerServerTest, ViewersAreTakenWithinAFewUpdatesOrAShortWhile) {
  ManualMsClock clock(1000);
  AvDebuggerServer server;
  server.setScene(scene);
  server.Init();
  ASSERT_TRUE(server.isListening());
  server.Update();  // the first ask finds nobody
  std::vector<AvSocket> viewers;
  // Opens one more viewer and keeps its socket for the cleanup. The connection waits in the
  // listener's queue until the server asks for it.
  auto connect = [&] {
    viewers.push_back(SocketOpenTcp());
    EXPECT_TRUE(SocketConnect(viewers.back(), "127.0.0.1", server.getPort()));
  };
  // The clock held: counted updates.
  connect();
  for (int i = 0; i < AvDebuggerServer::kAcceptEveryUpdates && server.viewerCount() < 1; i++) {
    server.Update();
  }
  EXPECT_EQ(server.viewerCount(), 1u);
  // Two together: the one behind is taken at the next update.
  for (int i = 0; i < AvDebuggerServer::kAcceptEveryUpdates; i++) server.Update();
  connect();
  connect();
  // One update more than the usual count is allowed, because the first viewer may use up the last
  // of them and the second needs the one after.
  for (int i = 0; i < AvDebuggerServer::kAcceptEveryUpdates + 1 && server.viewerCount() < 3; i++) {
    server.Update();
  }
  EXPECT_EQ(server.viewerCount(), 3u);
  // Slow frames: the clock's interval alone makes the next update ask.
  server.Update();
  connect();
  // The interval is in seconds and the clock in milliseconds; the extra 1 takes the clock just
  // past the limit.
  clock.ms += static_cast<int64_t>(AvDebuggerServer::kAcceptInterval * 1000) + 1;
  server.Update();
  EXPECT_EQ(server.viewerCount(), 4u);
  for (AvSocket viewer : viewers) SocketClose(viewer);
}

TEST_F(DebuggerServerTest, UpdateTextOfCharactersCameraAndPawns) {
  AvDebuggerServer server;
  server.setScene(scene);
  server.Init();
  makeCharacter("bob");
  AvPawn* box = scene->createPawn("box");
  ASSERT_NE(box, nullptr);
  box->setPosition(GmVec(1, 2, 3));
  // The order, as the expected text below shows it: position, look-at point, rotation as x y z w,
  // then the four perspective values.
  const double camera[14] = {1, 2, 3, 4, 5, 6, 0, 0, 0, 1, 45, 1.5, 0.1, 1000};
  server.setCameraValues(camera);
  const std::string text = server.buildUpdate();
  const std::string f = server.GetID();
  const size_t bob = text.find("avmdebugger " + f + " update character bob bones 3\n");
  ASSERT_NE(bob, std::string::npos) << text;
  const size_t end = text.find(';', bob);
  const std::string block = text.substr(bob, end - bob);
  // One line break ends the heading and one ends each of the three joints, which makes four.
  EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 4) << block;
  EXPECT_NE(block.find("  arm pos 0.000 0.000 0.000 rot 0.000 0.000 0.000 1.000\n"),
            std::string::npos)
      << block;
  EXPECT_NE(text.find("avmdebugger " + f + " update camera\npos 1.000 2.000 3.000\n"
                      "rot 0.000 0.000 0.000 1.000\npersp 45.000 1.500 0.100 1000.000\n"
                      "lookat 4.000 5.000 6.000\n;"),
            std::string::npos)
      << text;
  // A new pawn's collision shape is the collision service's null shape.
  EXPECT_NE(text.find("avmdebugger " + f +
                      " update pawn box pos 1.000 2.000 3.000 rot 0.000 0.000 0.000 1.000 "
                      "geom null size 10.000;"),
            std::string::npos)
      << text;
  // Numbers as "%.3f" writes them, the sign of a small negative and huge values included.
  char expected[200];
  // The same float values go through snprintf, so the expected text has the same rounding: -0.0004
  // becomes "-0.000" with its sign, and 1234.5678 becomes "1234.568".
  std::snprintf(expected, sizeof expected, "pawn box pos %.3f %.3f %.3f", -0.0004f, 1234.5678f,
                1e16f);
  box->setPosition(GmVec(-0.0004f, 1234.5678f, 1e16f));
  EXPECT_NE(server.buildUpdate().find(expected), std::string::npos) << expected;
}

TEST_F(DebuggerServerTest, SceneDescriptionInItsOrder) {
  AvDebuggerServer server;
  server.setScene(scene);
  server.Init();
  makeCharacter("bob");
  scene->createPawn("box");
  server.setRendererRightHanded(false);
  server.ProcessParlos("avmdebugger", (server.GetID() + " send_init").c_str());
  const std::vector<std::string> messages = sent();
  const std::string f = "avmdebugger " + server.GetID() + " init";
  std::vector<std::string> heads;
  for (const std::string& m : messages) {
    ASSERT_EQ(m.rfind(f, 0), 0u) << m;
    std::string rest = m.substr(f.size());
    // Only the first line of each message is kept, without the common start, as the order of the
    // messages is what counts here.
    heads.push_back(rest.substr(0, rest.find_first_of("\n", 1)));
  }
  ASSERT_GE(heads.size(), 5u);
  EXPECT_EQ(heads[0], " scene");
  // The number of skeleton messages depends on the scene, so they are skipped and the later
  // positions are counted from the first message after them.
  size_t at = 1;
  while (at < heads.size() && heads[at].rfind(" skeleton ", 0) == 0) at++;
  // The checks below read up to index at + 3, which needs at + 4 entries.
  ASSERT_LE(at + 4, heads.size());
  EXPECT_EQ(heads[at], " character bob bones 3");
  EXPECT_EQ(heads[at + 1].rfind(" character-skeleton bob ", 0), 0u);
  EXPECT_EQ(heads[at + 2], " renderer right_handed 0");
  EXPECT_EQ(heads[at + 3].rfind(" pawn ", 0), 0u);
  // Joints without a pre-rotation carry the identity.
  EXPECT_NE(messages[at].find("{ arm pos 0.000000 0.000000 0.000000 prerot 0.000000 0.000000 "
                              "0.000000 1.000000\n"),
            std::string::npos)
      << messages[at];
  // The scene description gives a new pawn a sphere, while the update text in the test above calls
  // the same geometry null.
  for (size_t i = at + 3; i < heads.size(); i++) {
    if (heads[i].rfind(" pawn ", 0) != 0) continue;
    EXPECT_NE(messages[i].find("geom sphere size 10.000"), std::string::npos) << messages[i];
  }
}

TEST_F(DebuggerServerTest, BadControlMessagesAreIgnored) {
  AvDebuggerServer server;
  server.setScene(scene);
  server.Init();
  const std::string f = server.GetID();
  std::string many = f;
  for (int i = 0; i < 100000; i++) many += " start_update";
  // The rows cover empty, unknown and very long texts, a number too large for a double and a
  // hexadecimal one. None may set an interval or bring an answer; the last row has a command in
  // its text but no kind.
  const std::vector<std::pair<const char*, std::string>> rows = {
      {"avmdebugger", ""},
      {"avmdebugger", f},
      {"avmdebugger", f + " nonsense"},
      {"avmdebugger", f + " start_update 1e999"},
      {"avmdebugger", f + " start_update 0x10"},
      {"avmdebugger", std::string(1 << 20, 'x')},
      {"avmdebugger", f + " " + std::string(1 << 20, 'y')},
      {"avmdebugger", many},
      {nullptr, ""},
      {"", "avmdebugger queryidsx"},
  };
  for (const auto& [kind, args] : rows) server.ProcessParlos(kind, args.c_str());
  // The rows hold std::string, which cannot be null, so a null text needs its own call.
  server.ProcessParlos("avmdebugger", nullptr);
  EXPECT_EQ(server.getUpdateInterval(), 0.0);
  EXPECT_TRUE(sent().empty());
}

TEST_F(DebuggerServerTest, TheScenesDebuggerIsTheServer) {
  AvRemoteDebugger* debugger = scene->getRemoteDebugger();
  AvDebuggerServer* server = scene->getDebuggerServer();
  ASSERT_NE(debugger, nullptr);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->getScene(), scene);
  debugger->setId("viewer7");
  // The text after the last colon is the name; host and port come before it.
  EXPECT_EQ(server->GetID().substr(server->GetID().rfind(':')), ":viewer7");
  debugger->setRendererRightHanded(false);
  EXPECT_FALSE(server->isRendererRightHanded());
  debugger->setCameraValues(1, 2, 3, 0, 0, 0, 1, 60, 2, 1, 100);
  // The angle is the eighth argument but has index 10, because the stored values also hold the
  // look-at point, three numbers ahead of the rotation.
  EXPECT_EQ(server->getCameraValues()[10], 60.0);
  debugger->processMessage("avmdebugger", server->GetID() + " start_update 0.25");
  EXPECT_EQ(server->getUpdateInterval(), 0.25);
  scene->setRemoteMode(true);
  // In remote mode the scene acts as a viewer, so the message must not reach the server and the
  // interval stays at 0.25.
  debugger->processMessage("avmdebugger", server->GetID() + " end_update");
  EXPECT_EQ(server->getUpdateInterval(), 0.25);
  scene->setRemoteMode(false);
}

}  // namespace
