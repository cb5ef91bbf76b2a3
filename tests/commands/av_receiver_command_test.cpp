/*
 * The tests send text lines of the receiver command through the command manager and then read the
 * maps of the data receivers hung on the characters. A line names a skeleton, and its data reaches
 * those characters whose receiverName attribute equals that name. The source word decides how the
 * rest is read: after mocap a joint is a name and positions are local, while after kinect it is an
 * index and positions are global. Whole frames and the sensor skeleton are built from kinect
 * lines, and refused lines must leave both receivers and assets as they were.
 */
#include "commands/av_receiver_command.h"

#include <sstream>
#include <string>
#include <vector>

#include "av_command_test_fixture.h"
#include "controllers/kinect_processor.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_data_receiver.h"
#include "scene/av_character.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"

namespace {

// n numbers "1 2 3 ..." scaled down, as one line's tail.
std::string numbers(int n, float step = 0.01f) {
  // The leading space before each number lets the result be appended directly to a command word.
  // numbers(3) gives " 1 1.01 1.02".
  std::ostringstream text;
  for (int i = 0; i < n; i++) text << ' ' << 1.0f + step * float(i);
  return text.str();
}

class AvReceiverCommandTest : public AvCommandTest {
 protected:
  // A character listening to the receiver name, with a data receiver on its tree, over a copy of
  // a registered skeleton.
  MeCtDataReceiver* addCharacter(const std::string& name, const std::string& receiverName,
                                 const std::string& skeletonName = "body.sk") {
    // The skeleton is registered on first use and found again by later characters. A test can
    // therefore register its own skeleton under a name first, and the one-joint body is then not
    // made.
    AvAssetManager* assets = scene->getAssetManager();
    if (!assets->getSkeleton(skeletonName)) {
      auto* body = new AvSkeleton;
      body->setName(skeletonName);
      SkJoint* base = body->add_joint(SkJoint::TypeQuat, -1);
      base->name("base");
      body->make_active_channels();
      assets->addSkeleton(body);
    }
    AvCharacter* character = scene->createCharacter(name, "");
    // Each character gets a copy of its own, so characters sharing a skeleton name do not share
    // joints.
    auto* own = new AvSkeleton(*assets->getSkeleton(skeletonName));
    own->setName(skeletonName);
    EXPECT_EQ(character->init(own), 0);
    // With an empty name the attribute is not created here, which gives a test a character that
    // listens to nothing.
    if (!receiverName.empty())
      character->createStringAttribute("receiverName", receiverName, true, "", 300, false, false,
                                       false, "");
    // The receiver is both a controller on the tree and the character's data receiver. The
    // returned pointer is for looking at its maps, and the tests do not delete it.
    auto* receiver = new MeCtDataReceiver(character->skeleton());
    character->ct_tree_root()->addController(receiver, MeControllerTreeRoot::kAppend);
    character->setDataReceiver(receiver);
    return receiver;
  }

  int run(const std::string& line) { return manager->execute(line.c_str()); }

  // What a receiver holds, for comparing before and after a refused line.
  static std::string state(MeCtDataReceiver* r) {
    // Joint names are part of the text, so an added or dropped entry changes it as well as a
    // changed x. For local positions y counts too, and for rotations w.
    std::ostringstream text;
    for (const auto& e : r->local_positions()) text << e.first << e.second.x << e.second.y << ';';
    for (const auto& e : r->global_positions()) text << e.first << e.second.x << ';';
    for (const auto& e : r->local_rotations()) text << e.first << e.second.w << e.second.x << ';';
    return text.str();
  }
};

TEST_F(AvReceiverCommandTest, EchoLogsTheRestAndUnknownWordsDoNothing) {
  // The run of three spaces must survive, since the rest of the line is logged as typed and not
  // rebuilt from words. The lines after it have unknown words and return 0, whereas bad numbers
  // after a known word return -1.
  EXPECT_EQ(run("receiver echo hello   there"), 0);
  EXPECT_TRUE(logged("hello   there"));
  EXPECT_EQ(run("receiver"), 0);
  EXPECT_EQ(run("receiver bogus 1 2"), 0);
  EXPECT_EQ(run("receiver skeleton kinect1 mocap bogus x"), 0);
  EXPECT_EQ(run("receiver skeleton kinect1 mocap positions whatever 1 2"), 0);
}

TEST_F(AvReceiverCommandTest, NamedJointsGoToEveryListeningCharacter) {
  MeCtDataReceiver* ann = addCharacter("ann", "mocap1");
  MeCtDataReceiver* bob = addCharacter("bob", "mocap1");
  MeCtDataReceiver* cid = addCharacter("cid", "other");
  MeCtDataReceiver* dan = addCharacter("dan", "");

  // Signs and exponents are accepted in numbers, so 3e1 arrives as 30.
  EXPECT_EQ(run("receiver skeleton mocap1 mocap position r_wrist 1 -2.5 3e1"), 0);
  EXPECT_EQ(run("receiver skeleton mocap1 mocap rotation r_wrist 0.5 0.5 0.5 0.5"), 0);
  for (MeCtDataReceiver* r : {ann, bob}) {
    ASSERT_EQ(r->local_positions().count("r_wrist"), 1u);
    const GmVec& p = r->local_positions().at("r_wrist");
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, -2.5f);
    EXPECT_EQ(p.z, 30.0f);
    EXPECT_EQ(r->local_rotations().at("r_wrist").y, 0.5f);
    // Named mocap positions land in the local map and must not leak into the global one.
    EXPECT_TRUE(r->global_positions().empty());
  }
  // cid listens to a different name and dan has no receiverName made for him, so the lines for
  // mocap1 must pass both by.
  for (MeCtDataReceiver* r : {cid, dan}) {
    EXPECT_TRUE(r->local_positions().empty());
    EXPECT_TRUE(r->local_rotations().empty());
  }
  // Nobody listens to this one.
  EXPECT_EQ(run("receiver skeleton nobody mocap position r_wrist 1 2 3"), 0);

  // The "no" forms erase the joint's entry from the map instead of storing a neutral value.
  // Checking one map on ann and the other on bob shows that both listeners are reached.
  EXPECT_EQ(run("receiver skeleton mocap1 mocap noposition r_wrist"), 0);
  EXPECT_EQ(run("receiver skeleton mocap1 mocap norotation r_wrist"), 0);
  EXPECT_TRUE(ann->local_positions().empty());
  EXPECT_TRUE(bob->local_rotations().empty());
}

TEST_F(AvReceiverCommandTest, SensorJointsAreIndicesAndPositionsAreMetres) {
  MeCtDataReceiver* ann = addCharacter("ann", "kinect1");
  // Index 6 stands for l_wrist, and metres become units a hundred times smaller: 0.5 is stored as
  // 50 and -0.25 as -25.
  EXPECT_EQ(run("receiver skeleton kinect1 kinect position 6 0.5 1 -0.25"), 0);
  ASSERT_EQ(ann->global_positions().count("l_wrist"), 1u);
  EXPECT_FLOAT_EQ(ann->global_positions().at("l_wrist").x, 50.0f);
  EXPECT_FLOAT_EQ(ann->global_positions().at("l_wrist").z, -25.0f);
  // The second position replaces the current one, 60 for 50, but the initial map keeps the first
  // value it was given.
  EXPECT_EQ(run("receiver skeleton kinect1 kinect position 6 0.6 1 -0.25"), 0);
  EXPECT_FLOAT_EQ(ann->global_positions().at("l_wrist").x, 60.0f);
  EXPECT_FLOAT_EQ(ann->initial_global_positions().at("l_wrist").x, 50.0f);
  EXPECT_TRUE(ann->local_positions().empty());
  // Index 24 is past the slots: its joint has no name.
  EXPECT_EQ(run("receiver skeleton kinect1 kinect rotation 24 1 0 0 0"), 0);
  EXPECT_EQ(ann->local_rotations().count(""), 1u);
  // The nameless entry can be erased by the same index that made it.
  EXPECT_EQ(run("receiver skeleton kinect1 kinect norotation 24"), 0);
  EXPECT_TRUE(ann->local_rotations().empty());
}

TEST_F(AvReceiverCommandTest, MalformedLinesAreRefusedAndChangeNothing) {
  MeCtDataReceiver* ann = addCharacter("ann", "kinect1");
  // One global position and one rotation are stored first, so that a refused line which cleared or
  // overwrote them would show in the state.
  ASSERT_EQ(run("receiver skeleton kinect1 kinect position 6 1 2 3"), 0);
  ASSERT_EQ(run("receiver skeleton kinect1 mocap rotation jaw 1 0 0 0"), 0);
  const std::string before = state(ann);
  // The lines cover too few and too many numbers, words that are not plain finite decimals, a
  // value too large for a float, missing joints, extra words and indices that are not whole. A
  // rotation frame needs 80 numbers, 4 for each of 20 joints, and initsk needs 140, 7 for each.
  // The cases ending in "one" and "-" have the right count, so they fail on the last word alone.
  const std::vector<std::string> lines = {
      "receiver skeleton kinect1 mocap position jaw 1 2",
      "receiver skeleton kinect1 mocap position jaw 1 2 3 4",
      "receiver skeleton kinect1 mocap position jaw 1 x 3",
      "receiver skeleton kinect1 mocap position jaw 1 2,5 3",
      "receiver skeleton kinect1 mocap position jaw 1 nan 3",
      "receiver skeleton kinect1 mocap position jaw 1 inf 3",
      "receiver skeleton kinect1 mocap position jaw 1 1e99 3",
      "receiver skeleton kinect1 mocap position",
      "receiver skeleton kinect1 mocap rotation jaw 1 0 0",
      "receiver skeleton kinect1 mocap rotation jaw 1 0 0 0x1",
      "receiver skeleton kinect1 mocap noposition",
      "receiver skeleton kinect1 mocap norotation jaw extra",
      "receiver skeleton kinect1 kinect position six 1 2 3",
      "receiver skeleton kinect1 kinect position 6.5 1 2 3",
      "receiver skeleton kinect1 kinect rotations" + numbers(79),
      "receiver skeleton kinect1 kinect rotations" + numbers(81),
      "receiver skeleton kinect1 kinect rotations" + numbers(79) + " one",
      "receiver skeleton kinect1 kinect initsk" + numbers(139),
      "receiver skeleton kinect1 kinect initsk" + numbers(139) + " -",
  };
  for (const std::string& line : lines) {
    // Clearing before each line makes sure the message found afterwards belongs to this line.
    log->lines.clear();
    EXPECT_EQ(run(line), -1) << line;
    EXPECT_FALSE(log->lines.empty()) << line;
    EXPECT_EQ(state(ann), before) << line;
  }
  // The refused initsk lines must not leave a partly built skeleton registered.
  EXPECT_EQ(scene->getAssetManager()->getSkeleton("kinect.sk"), nullptr);
  log->lines.clear();
  run("receiver skeleton kinect1 kinect rotations" + numbers(79));
  EXPECT_TRUE(logged("Kinect skeleton kinect1 rotation data is not valid."));
  run("receiver skeleton kinect1 kinect initsk" + numbers(3));
  EXPECT_TRUE(logged("Kinect skeleton kinect1 rotation and position data is not valid."));
}

TEST_F(AvReceiverCommandTest, SensorFramesNeedTheSensorSource) {
  MeCtDataReceiver* ann = addCharacter("ann", "kinect1");
  // Both frames have the right count and would be taken from kinect. From mocap they return 0
  // without effect, and so does the short initsk, so its count does not matter there.
  EXPECT_EQ(run("receiver skeleton kinect1 mocap rotations" + numbers(80)), 0);
  EXPECT_EQ(run("receiver skeleton kinect1 mocap initsk" + numbers(140)), 0);
  EXPECT_EQ(run("receiver skeleton kinect1 mocap initsk 1 2"), 0);
  EXPECT_TRUE(ann->local_rotations().empty());
  EXPECT_EQ(scene->getAssetManager()->getSkeleton("kinect.sk"), nullptr);
}

TEST_F(AvReceiverCommandTest, TheSensorSkeletonIsBuiltOnceAndRotationsAreRetargetedOntoIt) {
  std::ostringstream initsk;
  initsk << "receiver skeleton kinect1 kinect initsk";
  // Each joint takes seven numbers, a rotation of 1 0 0 0 and then a position. Joint 1 stands at
  // 0.1, 0.05, 0 metres.
  for (int i = 0; i < 20; i++) initsk << " 1 0 0 0 " << 0.1 * i << " " << 0.05 * i << " 0";
  ASSERT_EQ(run(initsk.str()), 0);
  AvSkeleton* sensor = scene->getAssetManager()->getSkeleton("kinect.sk");
  ASSERT_NE(sensor, nullptr);
  ASSERT_EQ(sensor->getNumJoints(), 20);
  // Positions are metres: the offset of spine2 from base is 10 by 5.
  EXPECT_FLOAT_EQ(sensor->search_joint("spine2")->offset().x, 10.0f);
  EXPECT_FLOAT_EQ(sensor->search_joint("spine2")->offset().y, 5.0f);
  // A second valid initsk succeeds but builds nothing: the pointer and the offset stay those of
  // the first.
  ASSERT_EQ(run("receiver skeleton kinect1 kinect initsk" + numbers(140)), 0);
  EXPECT_EQ(scene->getAssetManager()->getSkeleton("kinect.sk"), sensor);
  EXPECT_FLOAT_EQ(sensor->search_joint("spine2")->offset().x, 10.0f);

  // A character whose skeleton has the sensor's joints, registered under its own name.
  auto* body = new AvSkeleton(*sensor);
  // Registering under this name makes addCharacter copy the 20-joint body.
  body->setName("sensorbody.sk");
  scene->getAssetManager()->addSkeleton(body);
  MeCtDataReceiver* ann = addCharacter("ann", "kinect1", "sensorbody.sk");
  // bob has the same joints as ann, so an empty map on him can only come from the receiver name.
  MeCtDataReceiver* bob = addCharacter("bob", "mocap1", "sensorbody.sk");

  std::ostringstream rotations;
  rotations << "receiver skeleton kinect1 kinect rotations";
  // The w of 2 keeps these quaternions from being unit length, so a missing normalisation would
  // show.
  for (int i = 0; i < 20; i++) rotations << " 2 " << 0.02 * i << " " << 0.1 << " " << -0.03 * i;
  ASSERT_EQ(run(rotations.str()), 0);
  EXPECT_TRUE(bob->local_rotations().empty());
  ASSERT_EQ(ann->local_rotations().size(), 20u);
  // The first frame passes the filter unchanged; each bone's rotation reaches its parent joint,
  // normalised and with the sensor's x and z turned round.
  GmQuat wrist(2.0f, 0.02f * 6, 0.1f, -0.03f * 6);
  // Bone 6 is (2, 0.12, 0.1, -0.18) with length about 2.014, so it becomes roughly (0.993, 0.060,
  // 0.050, -0.089). The elbow should hold the same w and y, with x near -0.060 and z near 0.089.
  wrist.normalize();
  const GmQuat elbow = ann->local_rotations().at("l_elbow");
  EXPECT_NEAR(elbow.w, wrist.w, 1e-4f);
  EXPECT_NEAR(elbow.x, -wrist.x, 1e-4f);
  EXPECT_NEAR(elbow.y, wrist.y, 1e-4f);
  EXPECT_NEAR(elbow.z, -wrist.z, 1e-4f);
  // A w of exactly 1 in a unit quaternion means no turn, so this joint is present in the map but
  // unrotated.
  EXPECT_EQ(ann->local_rotations().at("l_index1").w, 1.0f);
}

}  // namespace
