/*
 * Drives the streaming client, and the scene service built on it, against a fake socket and checks
 * the text and datagrams that come out. Sends land in the shared wire object, commands as text and
 * packets as datagrams, while replies are queued in its inbound list and refusals are read from a
 * captured log. The client tests call actor records directly; the service tests go through
 * attributes, skeletons and the per-frame update. A joint's name must be announced in one frame
 * before its values stream in a later one, so many tests run a first frame and discard its output.
 * The random source is pinned so that resend times are exact.
 */
#include "net/rigcast_client.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/av_command_manager.h"
#include "gm/av_test_log_capture.h"
#include "gm/bool_attribute.h"
#include "net/av_rigcast_manager.h"
#include "net/rigcast_fake_socket.h"
#include "rigcast_wire.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_joint_quat.h"

namespace {

using rigcast::FakeRigcastSocket;
using rigcast::RigcastCharacter;
using rigcast::RigcastClient;
using rigcast_wire::decode;
using rigcast_wire::fields;
using rigcast_wire::splitCommands;

// The two ends of the random range the tests use: 0 gives the shortest resend delay, 9 s, and
// 32767 the longest, 10 s.
int zeroRandom() { return 0; }
int maxRandom() { return 32767; }

// Gives a test a client that is already connected, with its traffic visible in wire and its log
// lines in log.
class RigcastClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pinned before the client exists, so any delay it draws is 9 s. The former source is kept for
    // TearDown, because the setting is global and would leak into other tests.
    _previousRandom = rigcast::setRigcastRandomSource(&zeroRandom);
    client = std::make_unique<RigcastClient>(std::make_unique<FakeRigcastSocket>(wire));
    ASSERT_TRUE(client->OpenConnection("renderer"));
    // Created after the connection is opened, so a test's log checks start from a connected
    // client.
    log = std::make_unique<AvTestLogCapture>();
  }
  void TearDown() override {
    // The client goes first, while the pinned source is still installed and the wire its socket
    // uses is still alive.
    client.reset();
    rigcast::setRigcastRandomSource(_previousRandom);
  }
  // Splits the text sent so far without removing it. The check on the rest proves that the text
  // ends with a complete command, so a missing ";" fails here rather than as a puzzling list.
  std::vector<std::string> commands() {
    std::string rest;
    auto all = splitCommands(wire.text, &rest);
    EXPECT_EQ(rest, "");
    return all;
  }
  // Empties the text after reading it, so the next call sees just what was sent in between.
  std::vector<std::string> takeCommands() {
    auto all = commands();
    wire.text.clear();
    return all;
  }
  bool logged(const std::string& text) const {
    for (const std::string& line : log->lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // Counts lines, not occurrences: a line holding the text twice still adds one, since the
  // comparison contributes 0 or 1.
  int countLogged(const std::string& text) const {
    int n = 0;
    for (const std::string& line : log->lines) n += line.find(text) != std::string::npos;
    return n;
  }

  // Declared before the client so that it is destroyed after it; the fake socket reads and writes
  // this object.
  FakeRigcastSocket::Shared wire;
  std::unique_ptr<RigcastClient> client;
  std::unique_ptr<AvTestLogCapture> log;

 private:
  rigcast::RandomSource _previousRandom = nullptr;
};

TEST(RigcastWire, NameHashAndResendDelay) {
  // The hash starts at 5381 and takes each byte as hash * 33 + byte, so "a" gives 177573 + 97 =
  // 177670.
  EXPECT_EQ(rigcast::rigcastNameHash(""), 5381);
  EXPECT_EQ(rigcast::rigcastNameHash("a"), 5381 * 33 + 'a');
  // Bytes above 127 count as negative.
  EXPECT_EQ(rigcast::rigcastNameHash("\xff"), 5381 * 33 - 1);
  // Two different names with one hash. The next test relies on this pair to force an id collision.
  EXPECT_EQ(rigcast::rigcastNameHash("stylist"), rigcast::rigcastNameHash("subgenera"));
  auto previous = rigcast::setRigcastRandomSource(&zeroRandom);
  EXPECT_DOUBLE_EQ(rigcast::rigcastResendDelay(), 9.0);
  rigcast::setRigcastRandomSource(&maxRandom);
  EXPECT_DOUBLE_EQ(rigcast::rigcastResendDelay(), 10.0);
  rigcast::setRigcastRandomSource(previous);
}

// An actor's id is the absolute hash of name, space and type. As the hash after a prefix depends
// just on the prefix's hash, "stylist man" and "subgenera man" collide as the bare names do, and
// the second actor moves on to the next free id.
TEST_F(RigcastClientTest, ActorsGetHashIdsAndCollidingNamesConsecutiveOnes) {
  RigcastCharacter* a = client->CreateActor("stylist", "man", true);
  RigcastCharacter* b = client->CreateActor("subgenera", "man", true);
  ASSERT_TRUE(a && b);
  const int32_t hash = rigcast::rigcastNameHash("stylist man");
  // The hash is signed and may be negative, while the id that goes out is not.
  const int32_t expected = hash < 0 ? -hash : hash;
  EXPECT_EQ(a->getId(), expected);
  EXPECT_EQ(b->getId(), expected + 1);
  EXPECT_EQ(takeCommands(),
            (std::vector<std::string>{
                "CreateActor|" + std::to_string(expected) + "|man|stylist|1",
                "CreateActor|" + std::to_string(expected + 1) + "|man|subgenera|1"}));
  EXPECT_EQ(client->GetActorCount(), 2);
  // Created again: announced again, and the record its holder has stays valid.
  EXPECT_EQ(client->CreateActor("stylist", "man", true), a);
  // One command, not two: the repeated creation sends its own announcement and leaves the other
  // actor alone.
  EXPECT_EQ(takeCommands().size(), 1u);

  client->UpdateAllActors();
  // Created last yet expected first below, which shows that the update goes by name and not by
  // order of creation. Clearing the text drops both the earlier update and this creation's own
  // announcement.
  client->CreateActor("aaron", "woman", true);
  wire.text.clear();
  client->UpdateAllActors();
  const auto updates = takeCommands();
  ASSERT_EQ(updates.size(), 3u);
  // Counting from 0, field 3 holds the name, after the command word, the id and the type.
  EXPECT_EQ(fields(updates[0])[3], "aaron");
  EXPECT_EQ(fields(updates[1])[3], "stylist");
  EXPECT_EQ(fields(updates[2])[3], "subgenera");

  client->DeleteActor(a);
  EXPECT_EQ(takeCommands(), (std::vector<std::string>{"DeleteActor|" + std::to_string(expected)}));
  EXPECT_EQ(client->GetActorCount(), 2);
  // A closed connection refuses new actors but still lets a record be deleted. Three actors less
  // two deletions leaves "aaron", and no text goes out for the second deletion.
  client->CloseConnection();
  EXPECT_EQ(client->CreateActor("late", "man", true), nullptr);
  client->DeleteActor(b);
  EXPECT_TRUE(wire.text.empty());
  EXPECT_EQ(client->GetActorCount(), 1);
}

// Follows joints from announcement to packets and checks where a full packet is flushed and the
// next one begins.
TEST_F(RigcastClientTest, JointsAreAnnouncedThenStreamedInBoundedPackets) {
  RigcastCharacter* actor = client->CreateActor("brad", "man", true);
  wire.text.clear();
  // Sends one full frame in the order the record expects: start, append, send, for rotations and
  // then for positions. The joint's index goes into z, so a decoded entry can be matched to its
  // joint, and a new angle makes all the joints count as changed.
  const auto frame = [&](int joints, float angle, double time) {
    actor->IncrementFrame();
    actor->StartBoneRotations();
    for (int j = 0; j < joints; ++j)
      actor->AppendBoneRotation("j" + std::to_string(j), 1.0f, angle, 0.0f, float(j), time);
    actor->SendBoneRotations();
    actor->StartBonePositions();
    for (int j = 0; j < joints; ++j)
      actor->AppendBonePosition("j" + std::to_string(j), angle, 2.0f, float(j), time);
    actor->SendBonePositions();
  };
  // The first frame only announces: one id per joint, whichever part named it first.
  frame(70, 0.1f, 0.0);
  // The positions name the same 70 joints as the rotations, so a second set of ids would show up
  // here as 140 commands.
  const auto announced = takeCommands();
  ASSERT_EQ(announced.size(), 70u);
  EXPECT_EQ(announced[0], "SetBoneId|" + std::to_string(actor->getId()) + "|j0|0");
  EXPECT_EQ(announced[69], "SetBoneId|" + std::to_string(actor->getId()) + "|j69|69");
  EXPECT_TRUE(wire.datagrams.empty());

  frame(70, 0.2f, 0.1);
  // Both kinds start with a 16-byte header: 16 + 51 * 20 = 1036 and 16 + 19 * 20 = 396 for
  // rotations, 16 + 64 * 16 = 1040 and 16 + 6 * 16 = 112 for positions.
  std::vector<size_t> sizes;
  for (const std::string& bytes : wire.datagrams) sizes.push_back(bytes.size());
  // Rotations: 51 entries of 20 bytes then 19; positions: 64 entries of 16 bytes then 6.
  EXPECT_EQ(sizes, (std::vector<size_t>{1036, 396, 1040, 112}));
  const auto first = decode(wire.datagrams[0]);
  ASSERT_TRUE(first.valid);
  EXPECT_EQ(first.type, 16);
  // The count starts at zero and both calls of the lambda raised it by one, the announcing frame
  // included.
  EXPECT_EQ(first.frame, 2);
  EXPECT_EQ(first.character, actor->getId());
  EXPECT_EQ(first.entries[5].id, 5);
  // Rotation values are in the order w, x, y, z, so index 1 is the angle and index 3 the joint's
  // index.
  EXPECT_FLOAT_EQ(first.entries[5].values[1], 0.2f);
  EXPECT_FLOAT_EQ(first.entries[5].values[3], 5.0f);
  const auto position = decode(wire.datagrams[3]);
  EXPECT_EQ(position.type, 17);
  EXPECT_EQ(position.entries.back().id, 69);
  EXPECT_FLOAT_EQ(position.entries.back().values[2], 69.0f);
  // The ids were announced in the first frame and are not announced again.
  EXPECT_TRUE(wire.text.empty());

  wire.datagrams.clear();
  // One joint more than a rotation packet holds: a full packet, then one of 16 + 20 = 36 bytes.
  frame(52, 0.3f, 0.2);
  EXPECT_EQ(wire.datagrams[0].size(), 1036u);
  EXPECT_EQ(wire.datagrams[1].size(), 36u);
}

// Checks the throttling of values that stay the same, which keeps a still character cheap while a
// renderer that lost a packet catches up in time.
TEST_F(RigcastClientTest, UnchangedValuesRepeatThreeTimesThenEveryNineToTenSeconds) {
  RigcastCharacter* actor = client->CreateActor("brad", "man", true);
  std::vector<double> sent;
  // Steps of 0.5 are exact in binary, so the times can be compared for equality.
  for (double time = 0.0; time < 25.0; time += 0.5) {
    wire.datagrams.clear();
    actor->IncrementFrame();
    actor->StartBoneRotations();
    actor->AppendBoneRotation("head", 1, 0, 0, 0, time);
    actor->SendBoneRotations();
    if (!wire.datagrams.empty()) sent.push_back(time);
  }
  // 0.0 announces; 0.5 is the change (from the initial zeros) and three repeats follow; then
  // after 9 s of the change and every 9 s after the last send.
  EXPECT_EQ(sent, (std::vector<double>{0.5, 1.0, 1.5, 2.0, 10.0, 19.5}));

  // The actor's placement throttles the same way; visemes never.
  wire.text.clear();
  // Six calls within half a second, far less than the resend delay. A position is sent for the
  // change and three repeats, then held back for the last two calls.
  for (int i = 0; i < 6; ++i) {
    actor->SetActorPos(1, 2, 3, 0.1 * i);
    actor->SetActorRot(1, 0, 0, 0, 0.1 * i);
    actor->SetActorViseme("open", 0.5f, 0.0f);
  }
  int positions = 0, rotations = 0, visemes = 0;
  for (const std::string& command : takeCommands()) {
    // The whole first field is compared, so the SetVisemeId announcement does not count as a
    // weight.
    const std::string word = fields(command)[0];
    positions += word == "SetActorPos";
    rotations += word == "SetActorRot";
    visemes += word == "SetActorViseme";
  }
  EXPECT_EQ(positions, 4);
  // (1, 0, 0, 0) is where a rotation starts: three repeats, then the first resend is due at once.
  EXPECT_EQ(rotations, 4);
  EXPECT_EQ(visemes, 6);
}

// Viseme ids count up from 0 in order of first use. Unlike a joint, a viseme sends its first
// weight in the same call, right behind its announcement. A parameter goes out under the number
// the caller gives.
TEST_F(RigcastClientTest, VisemesAndParametersAreAnnouncedByName) {
  RigcastCharacter* actor = client->CreateActor("brad", "man", true);
  wire.text.clear();
  actor->SetActorViseme("open", 0.25f, 0.0f);
  actor->SetActorViseme("open", 0.5f, 0.0f);
  actor->SetActorViseme("wide", 1.0f, 0.0f);
  actor->SetParamNameMap("mood", 3);
  const std::string id = std::to_string(actor->getId());
  EXPECT_EQ(
      takeCommands(),
      (std::vector<std::string>{
          "SetVisemeId|" + id + "|open|0", "SetActorViseme|" + id + "|0|0.250000|0.000000",
          "SetActorViseme|" + id + "|0|0.500000|0.000000", "SetVisemeId|" + id + "|wide|1",
          "SetActorViseme|" + id + "|1|1.000000|0.000000", "SetParamNameMap|" + id + "|mood|3"}));
}

// Commands that belong to no actor record. The camera shares the actors' placement commands under
// the id -1, and numbers are written with six decimals.
TEST_F(RigcastClientTest, TheClientsOwnCommands) {
  client->SetCameraPosition(1.5f, -2, 3);
  client->SetCameraRotation(1, 0, 0.5f, 0);
  client->PlaySoundDynamic("/snd/a.wav", "brad");
  client->StopSoundDynamic("/snd/a.wav");
  client->SpeakText(7, "brad", "hello there");
  client->CreatePawn("ball", 1, 2, 3);
  EXPECT_EQ(takeCommands(),
            (std::vector<std::string>{"SetActorPos|-1|1.500000|-2.000000|3.000000",
                                      "SetActorRot|-1|1.000000|0.000000|0.500000|0.000000",
                                      "PlaySoundDynamic|/snd/a.wav|brad",
                                      "StopSoundDynamic|/snd/a.wav", "SpeakText|7|brad|hello there",
                                      "CreatePawn|ball|1.000000|2.000000|3.000000"}));
  client->SendScript("print 1");
  // A script packet has a fixed size of 260 bytes, 4 for the type and 256 for the text with its
  // ending zero, so 300 characters are cut to 255.
  client->SendScript(std::string(300, 'x'));
  ASSERT_EQ(wire.datagrams.size(), 2u);
  for (const std::string& bytes : wire.datagrams) EXPECT_EQ(bytes.size(), 260u);
  EXPECT_EQ(decode(wire.datagrams[0]).script, "print 1");
  EXPECT_EQ(decode(wire.datagrams[1]).script, std::string(255, 'x'));

  // After closing, the same calls are ignored: the text stays empty and the two earlier datagrams
  // stay the last.
  client->CloseConnection();
  client->SetCameraPosition(1, 2, 3);
  client->SendScript("x");
  EXPECT_TRUE(wire.text.empty());
  EXPECT_EQ(wire.datagrams.size(), 2u);
}

// A "|" or ";" inside a name would be read as a field or command boundary at the other end. Such
// names are refused whole, and neither an announcement nor any value under them goes out.
TEST_F(RigcastClientTest, NamesHoldingSeparatorsSendNothingDerivedFromThem) {
  EXPECT_EQ(client->CreateActor("a|b", "man", true), nullptr);
  EXPECT_EQ(client->CreateActor("a|b", "man", true), nullptr);
  EXPECT_EQ(client->CreateActor("bob", "x;y", true), nullptr);
  RigcastCharacter* actor = client->CreateActor("brad", "man", true);
  wire.text.clear();
  // Three frames make two packets: the first announces "head", and the other two stream it with a
  // changed angle.
  for (int frame = 0; frame < 3; ++frame) {
    actor->IncrementFrame();
    actor->StartBoneRotations();
    actor->AppendBoneRotation("x;y", 1, 0, 0, 0, frame);
    actor->AppendBoneRotation("head", 1, 0.1f * frame, 0, 0, frame);
    actor->SendBoneRotations();
    actor->SetActorViseme("o|pen", 1, 0);
  }
  client->PlaySoundDynamic("a;b.wav", "brad");
  client->PlaySoundDynamic("a.wav", "br|ad");
  client->StopSoundDynamic("a;b.wav");
  client->SpeakText(1, "brad", "hi; there");
  client->CreatePawn("p|q", 0, 0, 0);
  // Only the normal joint is announced, and it alone streams.
  EXPECT_EQ(takeCommands(),
            (std::vector<std::string>{"SetBoneId|" + std::to_string(actor->getId()) + "|head|0"}));
  for (const std::string& bytes : wire.datagrams) {
    const auto packet = decode(bytes);
    ASSERT_TRUE(packet.valid);
    // Id 0 belongs to "head" although "x;y" was appended before it, so a refused name uses up no
    // id.
    for (const auto& entry : packet.entries) EXPECT_EQ(entry.id, 0);
  }
  EXPECT_EQ(wire.datagrams.size(), 2u);
  // One line for each refused text however often it comes back: "a|b" was tried twice, and "x;y"
  // was an actor type once and a joint name in three frames.
  for (const char* text : {"'a|b'", "'x;y'", "'o|pen'", "'a;b.wav'", "'br|ad'", "'hi; there'"})
    EXPECT_EQ(countLogged(text), 1) << text;
}

// Each call makes one read and replaces the contents of lines. Text after the last carriage return
// is held, and a call that finds nothing new to read hands it over as complete.
TEST_F(RigcastClientTest, RenderedCommandsSplitAtCarriageReturnsAndWaitForTheirEnd) {
  std::vector<std::string> lines;
  wire.inbound = {"a\rb\r\rc"};
  client->ReceiveCommands(lines);
  // The empty piece between the two carriage returns is dropped, and "c" is held because more of
  // it might follow.
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
  client->ReceiveCommands(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"c"}));
  client->ReceiveCommands(lines);
  EXPECT_TRUE(lines.empty());

  // Split over two reads: whole when its end comes.
  wire.inbound = {"echo he", "llo\rnext"};
  client->ReceiveCommands(lines);
  EXPECT_TRUE(lines.empty());
  client->ReceiveCommands(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"echo hello"}));
  // No input is left, so the held "next" counts as finished.
  client->ReceiveCommands(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"next"}));

  // A text without an end, far beyond any command: bounded per read, dropped with one line.
  wire.inbound.assign(1, std::string(10 * 1024 * 1024, 'x'));
  int reads = 0;
  size_t received = 0;
  // The text must outlast the 200 reads: if the input ran dry, the held part would be taken as a
  // finished command. At 1024 bytes a read they take about 200 KB of the 10 MB, yet well over the
  // 65536-byte limit.
  for (; reads < 200; ++reads) {
    client->ReceiveCommands(lines);
    received += lines.size();
  }
  EXPECT_EQ(received, 0u);
  EXPECT_EQ(countLogged("longer than 65536 bytes"), 1);
  // Replaces what is left of the long text. Its first carriage return ends the dropped command,
  // and normal reading resumes with "ok".
  wire.inbound = {"\rok\r"};
  client->ReceiveCommands(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"ok"}));

  // Many tiny commands: at most one read's worth per call.
  wire.inbound.assign(1, std::string());
  for (int i = 0; i < 100000; ++i) wire.inbound[0] += "a\r";
  client->ReceiveCommands(lines);
  // Each command takes two bytes, so 512 of them are 1024 bytes of input.
  EXPECT_EQ(lines.size(), 512u);
}

// An actor pointer from before a close can still be called, but it does not come back to life with
// the new connection. Its calls count errors and leave the new connection's wire untouched.
TEST_F(RigcastClientTest, RecordsOfAnEarlierConnectionCountErrorsInsteadOfSending) {
  RigcastCharacter* actor = client->CreateActor("brad", "man", true);
  client->CloseConnection();
  ASSERT_TRUE(client->OpenConnection("renderer"));
  wire.text.clear();
  for (int i = 0; i < 4; ++i) actor->SetActorViseme("open", 0.1f * i, 0);
  EXPECT_TRUE(wire.text.empty());
  // The viseme's announcement and its four weights.
  EXPECT_EQ(actor->GetErrorCount(), 5);
  // A failing connection counts too.
  RigcastCharacter* fresh = client->CreateActor("bob", "man", true);
  // Set after the actor is created, so its count starts clean. The position and the joint's
  // announcement then fail and add one each.
  wire.failSends = true;
  fresh->SetActorPos(1, 2, 3, 0);
  fresh->StartBoneRotations();
  fresh->AppendBoneRotation("head", 1, 0, 0, 0, 0);  // its announcement
  EXPECT_EQ(fresh->GetErrorCount(), 2);
}

// --- the service ---

class RigcastManagerTest : public ::testing::Test {
 protected:
  // Puts the test's manager into a fresh scene in both roles, as the service and as the skeleton
  // streamer. The scene's own service is remembered so that TearDown can put it back.
  void SetUp() override {
    _previousRandom = rigcast::setRigcastRandomSource(&zeroRandom);
    AvScene::destroyScene();
    scene = AvScene::getScene();
    manager = new AvRigcastManager(std::make_unique<FakeRigcastSocket>(wire));
    // Replaces the scene's own service; the test deletes it.
    _installed = scene->getRigcastManager();
    scene->setRigcastManager(manager, manager);
    scene->setSkeletonStreamer(manager);
    log = std::make_unique<AvTestLogCapture>();
  }
  void TearDown() override {
    log.reset();
    // The scene's own service returns before the test's manager is deleted, so the scene is not
    // left holding a dangling pointer when it is destroyed.
    if (AvScene* s = AvScene::peekScene()) {
      s->setRigcastManager(_installed, _installed);
      s->setSkeletonStreamer(_installed);
    }
    delete manager;
    AvScene::destroyScene();
    rigcast::setRigcastRandomSource(_previousRandom);
  }
  bool logged(const std::string& text) const {
    for (const std::string& line : log->lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // Null if the attribute is missing or of another type; the tests use the result without
  // checking.
  BoolAttribute* enable() { return dynamic_cast<BoolAttribute*>(manager->getAttribute("enable")); }

  FakeRigcastSocket::Shared wire;
  AvScene* scene = nullptr;
  AvRigcastManager* manager = nullptr;
  std::unique_ptr<AvTestLogCapture> log;

 private:
  AvRigcastManager* _installed = nullptr;
  rigcast::RandomSource _previousRandom = nullptr;
};

TEST_F(RigcastManagerTest, EnablingConnectsOnceToTheHost) {
  EXPECT_EQ(manager->getName(), "Rigcast");
  enable()->setValue(true);
  // The list holds one entry for each opening, so a second connection caused by the same setting
  // would show up here.
  EXPECT_EQ(wire.hosts, (std::vector<std::string>{"localhost"}));
  EXPECT_TRUE(logged("Connected Rigcast to localhost"));
  EXPECT_TRUE(manager->isOpen());

  manager->setStringAttribute("host", "render-box");
  EXPECT_EQ(manager->getHost(), "render-box");
  // Enabling a service that is already open closes the old connection first and connects to the
  // host set by then.
  manager->setEnable(true);
  EXPECT_TRUE(logged("Closing Rigcast connection."));
  EXPECT_EQ(wire.hosts.back(), "render-box");

  enable()->setValue(false);
  EXPECT_FALSE(manager->isOpen());
  EXPECT_FALSE(manager->isEnable());

  wire.refuseOpen = true;
  enable()->setValue(true);
  EXPECT_TRUE(logged("Could not open Rigcast connection to render-box"));
  // A refused opening turns the attribute back to false, so it does not claim a connection that is
  // not there.
  EXPECT_FALSE(enable()->getValue());
  EXPECT_FALSE(manager->isOpen());
}

// Builds five joints in mixed order: kind 0 streams as rotation and position, kind 2 as a
// parameter, and kind 1 is left out. The x values differ so that a decoded entry tells which joint
// it came from. The caller owns the result.
AvSkeleton* makeSkeleton() {
  auto* skeleton = new AvSkeleton;
  const struct {
    const char* name;
    int kind;
    float x;
  } joints[] = {{"root", 0, 1},
                {"mouth", 1, 2},
                {"breathX", 2, 0.25f},
                {"spine", 0, 3},
                {"breathY", 2, 0.75f}};
  for (int i = 0; i < 5; ++i) {
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, i == 0 ? -1 : 0);
    joint->name(joints[i].name);
    joint->kind(joints[i].kind);
    joint->quat()->active(true);
    for (int axis = 0; axis < 3; ++axis) joint->pos()->limits(axis, false);
    joint->pos()->value(0, joints[i].x);
  }
  skeleton->resetSearchJoint();
  return skeleton;
}

TEST_F(RigcastManagerTest, AFrameStreamsSkeletonJointsAndParameterJoints) {
  manager->setEnable(true);
  AvStreamEntry* entry = manager->createActor("brad", "man", true);
  ASSERT_NE(entry, nullptr);
  manager->sendSkeleton(nullptr, nullptr);  // no record: nothing, no failure
  std::unique_ptr<AvSkeleton> owned(makeSkeleton());
  AvSkeleton* skeleton = owned.get();
  wire.datagrams.clear();
  manager->sendSkeleton(entry, skeleton);
  // The first frame announces root and spine; the parameters go out at once.
  ASSERT_EQ(wire.datagrams.size(), 1u);
  auto parameters = decode(wire.datagrams[0]);
  ASSERT_TRUE(parameters.valid);
  EXPECT_EQ(parameters.type, 18);
  ASSERT_EQ(parameters.entries.size(), 2u);
  // Parameters are numbered by their place among the kind 2 joints, not in the skeleton: "breathX"
  // is 0 and "breathY" is 1, although they are joints 2 and 4.
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(parameters.entries[k].ints[0], k);
    EXPECT_EQ(parameters.entries[k].ints[1], 1);
    EXPECT_EQ(parameters.entries[k].ints[2], k);
  }
  EXPECT_FLOAT_EQ(parameters.entries[1].values[0], 0.75f);
  wire.datagrams.clear();
  manager->sendSkeleton(entry, skeleton);
  std::vector<int> types;
  for (const std::string& bytes : wire.datagrams) types.push_back(decode(bytes).type);
  EXPECT_EQ(types, (std::vector<int>{16, 17, 18}));
  EXPECT_EQ(decode(wire.datagrams[0]).entries.size(), 2u);  // no viseme joint
  // Entry 1 is "spine" with x = 3, because the two joints between it and the root are skipped.
  EXPECT_FLOAT_EQ(decode(wire.datagrams[1]).entries[1].values[0], 3.0f);

  // Without parameter joints, no type-18 packet.
  skeleton->joints()[2]->kind(0);
  // Together with the change above, this takes both parameter joints out of kind 2.
  skeleton->joints()[4]->kind(1);
  wire.datagrams.clear();
  manager->sendSkeleton(entry, skeleton);
  for (const std::string& bytes : wire.datagrams) EXPECT_NE(decode(bytes).type, 18);
  manager->deleteActor(entry);
}

// The whole-skeleton frame reuses the last frame's bones while kinds and names hold; whatever
// changes between frames, it sends what the calls by name send.
TEST(RigcastSkeletonFrame, SendsTheSameBytesAsTheCallsByNameWhateverChanges) {
  // Both clients must draw the same resend delay, here 10 s, or their resends would fall in
  // different frames and the comparison would fail.
  auto previousRandom = rigcast::setRigcastRandomSource(&maxRandom);
  FakeRigcastSocket::Shared planned, byName;
  RigcastClient plannedClient(std::make_unique<FakeRigcastSocket>(planned));
  RigcastClient byNameClient(std::make_unique<FakeRigcastSocket>(byName));
  ASSERT_TRUE(plannedClient.OpenConnection("renderer"));
  ASSERT_TRUE(byNameClient.OpenConnection("renderer"));
  AvTestLogCapture log;
  RigcastCharacter* a = plannedClient.CreateActor("brad", "man", true);
  RigcastCharacter* b = byNameClient.CreateActor("brad", "man", true);
  ASSERT_TRUE(a && b);

  // 70 joints: two packets of each kind; one refused name near the rotations' flush.
  AvSkeleton skeleton;
  for (int i = 0; i < 70; ++i) {
    SkJoint* joint = skeleton.add_joint(SkJoint::TypeQuat, i == 0 ? -1 : 0);
    joint->name(i == 50 ? "x;y" : "j" + std::to_string(i));
    // Joints 3, 20, 37 and 54 become parameters. With the refused joint 50 that leaves 65 streamed
    // ones: 51 + 14 rotations and 64 + 1 positions.
    joint->kind(i % 17 == 3 ? 2 : 0);
    joint->quat()->active(true);
    for (int axis = 0; axis < 3; ++axis) joint->pos()->limits(axis, false);
  }
  // The frame's joint list; the skeleton keeps owning every joint whatever the list drops.
  std::vector<SkJoint*> joints = skeleton.joints();
  // Joints from index moving on get angle 0, which is the rotation (1, 0, 0, 0) and position 0, so
  // they stand still from frame to frame and run into the throttling.
  const auto pose = [&](float phase, int moving) {
    for (size_t i = 0; i < joints.size(); ++i) {
      const float angle = int(i) < moving ? phase + 0.01f * float(i) : 0.0f;
      joints[i]->quat()->value(GmQuat(std::cos(angle), std::sin(angle), 0.0f, 0.0f));
      joints[i]->pos()->value(0, angle);
    }
  };
  // Each step applies its change once and then runs its frames. Changes pile up, so a later step
  // works on the renamed and reordered list. The still steps span 24 s each, long enough for the
  // three repeats and a resend after 10 s.
  const struct {
    const char* change;
    std::function<void()> apply;
    int frames;
    int moving;  // joints whose values change each frame
    double step;
  } steps[] = {
      {"first frames", [] {}, 6, 70, 0.1},
      {"still, through the repeats and resends", [] {}, 8, 0, 3.0},
      {"half moving", [] {}, 3, 35, 0.1},
      {"renamed, same length", [&] { joints[10]->name("k10"); }, 3, 70, 0.1},
      {"kind 0 to 2 and 2 to 0", [&] {
         // Joint 3 was a parameter and joint 5 a streamed joint, so one enters the packets as the
         // other leaves them.
         joints[3]->kind(0);
         joints[5]->kind(2);
       }, 3, 70, 0.1},
      {"kind 0 to 1", [&] { joints[7]->kind(1); }, 2, 70, 0.1},
      {"joint added", [&] {
         SkJoint* late = skeleton.add_joint(SkJoint::TypeQuat, 0);
         late->name("late");
         late->quat()->active(true);
         joints.push_back(late);
       }, 3, 70,
       0.1},
      {"two joints swap places", [&] { std::swap(joints[20], joints[21]); }, 3, 70, 0.1},
      {"a name repeated", [&] { joints[30]->name("j31"); }, 3, 70, 0.1},
      {"a refused name", [&] { joints[40]->name("a|b"); }, 3, 70, 0.1},
      {"joint removed from the list", [&] { joints.pop_back(); }, 3, 70, 0.1},
      {"still again", [] {}, 6, 0, 4.0},
  };
  // The first list is handed on from frame to frame without being cleared, so the frame call has
  // to replace its contents; the second is cleared by hand.
  std::vector<SkJoint*> plannedParameters, byNameParameters;
  double time = 0.0;
  float phase = 0.0f;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.change);
    step.apply();
    for (int f = 0; f < step.frames; ++f) {
      phase += 0.05f;
      time += step.step;
      pose(phase, step.moving);
      // Both records count the frame, since its number is part of the packets compared below.
      a->IncrementFrame();
      a->SendSkeletonJoints(joints, time, plannedParameters);
      b->IncrementFrame();
      b->StartBoneRotations();
      byNameParameters.clear();
      // The reference path: rotations for the whole list first, then a second pass for positions,
      // gathering the parameter joints on the way.
      for (SkJoint* joint : joints) {
        if (joint->kind() == 0) {
          const GmQuat& q = joint->quat()->value();
          b->AppendBoneRotation(joint->name(), q.w, q.x, q.y, q.z, time);
        } else if (joint->kind() == 2) {
          byNameParameters.push_back(joint);
        }
      }
      b->SendBoneRotations();
      b->StartBonePositions();
      for (SkJoint* joint : joints) {
        if (joint->kind() != 0) continue;
        b->AppendBonePosition(joint->name(), joint->pos()->value(0), joint->pos()->value(1),
                              joint->pos()->value(2), time);
      }
      b->SendBonePositions();
      // Neither wire is ever cleared, so this compares the whole stream so far, including the
      // order of packets.
      ASSERT_EQ(planned.datagrams, byName.datagrams) << "frame " << f;
      ASSERT_EQ(planned.text, byName.text) << "frame " << f;
      EXPECT_EQ(plannedParameters, byNameParameters);
    }
  }
  // Two clients that sent nothing would also agree, so this makes sure there was something to
  // compare.
  EXPECT_FALSE(planned.datagrams.empty());
  rigcast::setRigcastRandomSource(previousRandom);
}

// One read is handled per update. The first runs two commands and holds "echo thi"; the second
// adds "rd" but finds no carriage return; the third finds no input and runs "echo third".
TEST_F(RigcastManagerTest, RepliesRunAsCommandsBeforeTheNextFrame) {
  manager->setEnable(true);
  wire.inbound = {"echo first\recho second\recho thi", "rd"};
  manager->beforeUpdate(0.0);
  EXPECT_TRUE(logged("first"));
  EXPECT_TRUE(logged("second"));
  EXPECT_FALSE(logged("third"));
  manager->beforeUpdate(0.0);
  manager->beforeUpdate(0.0);
  EXPECT_TRUE(logged("third"));
}

TEST_F(RigcastManagerTest, SoundScriptCameraAndSpeechRequestsReachTheRenderer) {
  manager->setEnable(true);
  // Goes through the scene's interface, as the rest of the engine would, rather than calling the
  // test's manager directly.
  AvSkeletonStreamer* streamer = scene->getSkeletonStreamer();
  streamer->playSoundDynamic("/a.wav", "brad");
  streamer->stopSoundDynamic("/a.wav");
  streamer->setCameraPosition(1, 2, 3);
  streamer->setCameraRotation(1, 0, 0, 0);
  streamer->speakText(3, "brad", "hi");
  streamer->announcePawn("ball", 1, 2, 3);
  streamer->sendScript("go");
  EXPECT_EQ(splitCommands(wire.text),
            (std::vector<std::string>{"PlaySoundDynamic|/a.wav|brad", "StopSoundDynamic|/a.wav",
                                      "SetActorPos|-1|1.000000|2.000000|3.000000",
                                      "SetActorRot|-1|1.000000|0.000000|0.000000|0.000000",
                                      "SpeakText|3|brad|hi",
                                      "CreatePawn|ball|1.000000|2.000000|3.000000"}));
  ASSERT_EQ(wire.datagrams.size(), 1u);
  EXPECT_EQ(decode(wire.datagrams[0]).script, "go");
}

}  // namespace
