// Streaming over real loopback sockets to a renderer on the ports the wire fixes; these tests
// hold those ports (a CTest resource lock), so they run one at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_curve_writer.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/av_test_log_capture.h"
#include "gm/bool_attribute.h"
#include "net/av_rigcast_manager.h"
#include "rigcast_test_peer.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/pawn_test_support.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_joint_quat.h"

namespace {

class RigcastStreamTest : public PawnSceneTest {
 protected:
  // The capture starts last, so the scene's start-up lines stay out of it. After a skip the test
  // body does not run but TearDown() does, with log still null.
  void SetUp() override {
    PawnSceneTest::SetUp();
    peer = std::make_unique<RigcastTestPeer>();
    if (!peer->ready()) GTEST_SKIP() << "ports 15100/15102 are taken";
    manager = scene->getRigcastManager();
    ASSERT_NE(manager, nullptr);
    log = std::make_unique<AvTestLogCapture>();
  }
  // The peer goes last, so a stream still open while the scene is torn down keeps its other end.
  void TearDown() override {
    log.reset();
    PawnSceneTest::TearDown();
    peer.reset();
  }
  bool logged(const std::string& text) const {
    for (const std::string& line : log->lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  void enable() {
    auto* flag = dynamic_cast<BoolAttribute*>(manager->getAttribute("enable"));
    flag->setValue(true);
    ASSERT_TRUE(manager->isOpen());
    // The manager counts as open as soon as the kernel has completed the connection; the peer
    // accepts it only when pumped.
    ASSERT_TRUE(peer->pumpUntil([&] { return peer->connected(); }));
  }
  AvCharacter* animatedCharacter() {
    AvCharacter* character = scene->createCharacter("walker", "man");
    character->setSkeleton(makeTestSkeleton());
    auto* scheduler = new MeCtScheduler2;
    scheduler->stays_active(true);
    character->ct_tree_root()->addController(scheduler, MeControllerTreeRoot::kAppend);
    SkChannelArray channels;
    channels.add("head", SkChannel::XRot);
    channels.add("head", SkChannel::ZRot);
    channels.add("hips", SkChannel::YPos);
    auto* curve = new MeCtCurveWriter;
    curve->init(nullptr, channels);
    // The curves run from 0 at time 0 to 1, 2 and 3 at time 2. The 120 frames of the streaming
    // test end at 119 / 60 = 1.98, inside that span.
    for (int c = 0; c < 3; ++c) {
      curve->curve(c).insert(0.0, 0.0);
      curve->curve(c).insert(2.0, 1.0 + c);
    }
    scheduler->schedule(curve, 0.0, 2.0, 0.0f, 0.0f);
    return character;
  }

  std::unique_ptr<RigcastTestPeer> peer;
  AvRigcastManager* manager = nullptr;
  std::unique_ptr<AvTestLogCapture> log;
};

TEST_F(RigcastStreamTest, TheRendererFollowsTheSkeletonEveryFrame) {
  enable();
  EXPECT_TRUE(logged("Connected Rigcast to localhost"));
  AvCharacter* character = animatedCharacter();
  int id = 0;
  for (int frame = 0; frame < 120; ++frame) {
    const double time = frame / 60.0;
    character->setPosition(GmVec(0.1f * frame, 0.0f, -2.0f));
    step(time);
    if (frame == 0) {
      ASSERT_TRUE(peer->pumpUntil([&] { return !peer->commands.empty(); }));
      const auto create = rigcast_wire::fields(peer->commands[0]);
      ASSERT_EQ(create[0], "CreateActor");
      id = std::stoi(create[1]);
      // The actor's id is the hash of the character's name and type joined by a space, with a
      // negative hash negated so that the id has no minus sign.
      const int32_t hash = rigcast::rigcastNameHash("walker man");
      EXPECT_EQ(id, hash < 0 ? -hash : hash);
      continue;
    }
    // Frame 1 announces; the values follow from frame 2.
    if (frame < 3) continue;
    SkSkeleton* skeleton = character->getSkeleton();
    // False means "not yet": packets and commands arrive some time after step(). The joints hold
    // still while the peer is pumped, so the expected values stay those of this frame.
    ASSERT_TRUE(peer->pumpUntil([&] {
      const auto& poses = peer->poses[id];
      const auto& ids = peer->boneIds[id];
      for (SkJoint* joint : skeleton->joints()) {
        if (joint->kind() != 0) continue;
        // Bone ids come as TCP commands and poses as UDP packets, with no order between the two,
        // so either may still be missing here.
        auto named = ids.find(joint->name());
        if (named == ids.end()) return false;
        auto pose = poses.find(named->second);
        if (pose == poses.end()) return false;
        const GmQuat& q = joint->quat()->value();
        // The wire carries w first.
        const float expected[4] = {q.w, q.x, q.y, q.z};
        for (int i = 0; i < 4; ++i)
          if (std::fabs(pose->second.rotation[i] - expected[i]) > 1e-6f) return false;
        for (int i = 0; i < 3; ++i)
          if (std::fabs(pose->second.position[i] - joint->pos()->value(i)) > 1e-6f) return false;
      }
      // The size is tested before the elements are read, as the entry is empty until the first
      // position arrives. At frame 30 the expected x is 3.0; z stays at -2.
      const auto& placed = peer->actorPositions[id];
      return placed.size() == 3 && std::fabs(placed[0] - 0.1f * frame) < 1e-5f &&
             std::fabs(placed[2] + 2.0f) < 1e-5f;
    })) << "frame "
        << frame;
  }
  // The character is only moved, never turned, so its rotation stays the identity, w first.
  EXPECT_EQ(peer->actorRotations[id], (std::vector<float>{1, 0, 0, 0}));
  for (const auto& packet : peer->packets) {
    EXPECT_TRUE(packet.valid);
    EXPECT_NE(packet.type, 18);
  }
}

TEST_F(RigcastStreamTest, RepliesRunInTheNextFrame) {
  enable();
  // A carriage return ends a command. The second one is cut in the middle, so the manager must
  // keep "echo sec" until "ond reply" and its carriage return complete it.
  ASSERT_TRUE(peer->reply("echo first reply\recho sec"));
  // The predicate holds at once, so this pumps a single time; the sleep then lets the bytes cross
  // the loopback before the frame reads them.
  ASSERT_TRUE(peer->pumpUntil([] { return true; }));
  ::usleep(20000);
  step(0.0);
  EXPECT_TRUE(logged("first reply"));
  ASSERT_TRUE(peer->reply("ond reply\r"));
  ::usleep(20000);
  step(0.1);
  EXPECT_TRUE(logged("second reply"));
}

TEST_F(RigcastStreamTest, APeerThatGoesAwayEndsTheStreamWithoutSignals) {
  enable();
  AvCharacter* character = animatedCharacter();
  step(0.0);
  // Waits until the stream has really begun, so that the close below hits a running one.
  ASSERT_TRUE(peer->pumpUntil([&] { return !peer->commands.empty(); }));
  peer->closeClient();
  // The first send after the close can still succeed, as the kernel learns of it only from the
  // answer. Hence up to 39 frames, each with a new position to send and a short pause.
  for (int frame = 1; frame < 40 && character->getStreamEntry(); ++frame) {
    character->setPosition(GmVec(0.1f * frame, 0.0f, 0.0f));
    step(frame / 60.0);
    ::usleep(2000);
  }
  EXPECT_EQ(character->getStreamEntry(), nullptr);
  EXPECT_TRUE(logged("Rigcast cannot connect to server"));
  EXPECT_FALSE(manager->isOpen());
}

TEST_F(RigcastStreamTest, ARendererThatDoesNotListenIsReported) {
  peer.reset();  // nothing on the ports
  auto* flag = dynamic_cast<BoolAttribute*>(manager->getAttribute("enable"));
  // The host has to be set before the flag, because setting the flag connects at once. On failure
  // the flag falls back to false.
  manager->setHost("127.0.0.1");
  flag->setValue(true);
  EXPECT_TRUE(logged("Could not open Rigcast connection to 127.0.0.1"));
  EXPECT_FALSE(flag->getValue());
  EXPECT_FALSE(manager->isOpen());
  peer = std::make_unique<RigcastTestPeer>();
}

}  // namespace
