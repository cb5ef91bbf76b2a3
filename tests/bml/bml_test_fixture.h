#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../commands/av_command_test_fixture.h"
#include "bml/av_bml_processor.h"
#include "bml/behavior_request.h"
#include "bml/behavior_scheduler.h"
#include "bml/bml_exception.h"
#include "bml/bml_processor.h"
#include "bml/bml_request.h"
#include "commands/gm_cmd_seq.h"
#include "scene/av_character.h"
#include "scene/av_message_sender.h"
#include "gm/gm_quat.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/av_test_rig.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

// Stands in for the message bus: records every message and, as the broker would deliver the
// engine's own messages back to it, runs those of a kind the engine handles as later commands.
class RecordingSender : public AvMessageSender {
 public:
  void send(const std::string& text) override {
    const size_t blank = text.find(' ');
    send(text.substr(0, blank), blank == std::string::npos ? "" : text.substr(blank + 1));
  }
  void send(const std::string& kind, const std::string& arguments) override {
    messages.push_back(kind + " " + arguments);
    AvCommandManager* commands = AvScene::getScene()->getCommandManager();
    if (loopBack && commands && commands->lookup(kind.c_str()))
      commands->execute_later((kind + " " + arguments).c_str(), 0.0f);
  }

  std::vector<std::string> messages;
  bool loopBack = true;
};

// A behaviour with fixed local times that records what the block does with it.
class TestBehavior : public BML::BehaviorRequest {
 public:
  TestBehavior(const std::string& id, const BML::BehaviorSyncPoints& points,
               std::vector<double> local = {0, 0.5, 1, 1.2, 1.4, 2, 3})
      : BehaviorRequest(id, "", points) {
    setScheduler(std::make_shared<BML::BehaviorSchedulerConstantSpeed>(
        local[0], local[1], local[2], local[3], local[4], local[5], local[6]));
  }
  void realize_impl(const std::shared_ptr<BML::BmlRequest>&, AvScene*) override {
    calls.push_back("realize");
    if (throwOnRealize) throw BML::RealizingException("behaviour refused");
  }
  void unschedule(AvScene*, const std::shared_ptr<BML::BmlRequest>&, double duration) override {
    calls.push_back("unschedule " + std::to_string(duration));
  }
  void cleanup(AvScene*, const std::shared_ptr<BML::BmlRequest>&) override {
    calls.push_back("cleanup");
  }
  bool requiresPrune() override { return prune; }
  bool isSpeech() const override { return speech; }
  std::string utterancePolicy() const override { return policy; }
  void speechResponse(gmArgBuffer& reply) override { responses.push_back(reply.peek_string()); }

  std::vector<std::string> calls;
  std::vector<std::string> responses;
  bool throwOnRealize = false;
  bool prune = false;
  bool speech = false;
  std::string policy;
};

// A processor whose table tests can fill with requests made by hand.
class TestProcessor : public BML::Processor {
 public:
  void enter(const BML::BmlRequestPtr& request) { requestTable()[request->requestId] = request; }
};

// The command test scene with the character anna (initialised, standard controllers) and a
// recording message sender installed in place of the bus.
class BmlTest : public AvCommandTest {
 protected:
  void SetUp() override {
    AvCommandTest::SetUp();
    anna = addCharacter("anna");
    // The scene's own bus service (when the layer above installs one) comes back at the end,
    // so that the scene frees it.
    busManager = scene->getParloManager();
    busService = scene->getSlotService(AvSceneSlot::ParloManager);
    busSender = scene->getMessageSender();
    scene->setParloManager(nullptr, nullptr, &sender);
    processor = BML::Processor::ofScene(scene);
    ASSERT_NE(processor, nullptr);
  }
  void TearDown() override {
    scene->setParloManager(busManager, busService, busSender);
    AvCommandTest::TearDown();
  }
  AvParloManager* busManager = nullptr;
  AvService* busService = nullptr;
  AvMessageSender* busSender = nullptr;

  // A character built as "char <name> init" builds it, with the standard controllers.
  AvCharacter* addCharacter(const std::string& name) {
    AvCharacter* character = scene->createCharacter(name, "");
    AvSkeleton* skeleton = avTestSkeleton(name + "_skeleton", avTestRigJoints());
    skeleton->ref();
    EXPECT_EQ(character->initCharacter(skeleton, nullptr, nullptr, ""), 0);
    skeleton->unref();
    return character;
  }

  // A character on a copy of the skeleton of a BVH file whose motion is loaded too (named
  // after the file); null when the file cannot be read.
  AvCharacter* characterFromBvh(const std::string& path, const std::string& name) {
    scene->loadAsset(path);
    AvSkeleton* copy = scene->createSkeleton(path);
    if (!copy) return nullptr;
    AvCharacter* character = scene->createCharacter(name, "");
    copy->ref();
    const int result = character->initCharacter(copy, nullptr, nullptr, "");
    copy->unref();
    return result == 0 ? character : nullptr;
  }
  // How many of the motion's rotations at its local time the character's joints hold (within
  // a dot product of 0.999); every mismatch fails the test, naming the joint and the label.
  int expectRotationsOfMotion(AvCharacter* character, AvMotion* motion, double local,
                              const std::string& label) {
    SkChannelArray& channels = motion->channels();
    std::vector<float> posture(size_t(channels.floats()));
    const std::vector<int> positions = channels.float_positions();
    motion->apply(float(local), posture.data(), nullptr);
    int compared = 0;
    for (int c = 0; c < channels.size(); ++c) {
      if (channels.type(c) != SkChannel::Quat) continue;
      SkJoint* joint = character->getSkeleton()->search_joint(channels.name(c).c_str());
      if (!joint) continue;
      const GmQuat actual = joint->quat()->value();
      const float* q = &posture[size_t(positions[size_t(c)])];
      const float dot =
          std::abs(actual.w * q[0] + actual.x * q[1] + actual.y * q[2] + actual.z * q[3]);
      EXPECT_GT(dot, 0.999f) << channels.name(c) << " at " << label;
      ++compared;
    }
    return compared;
  }

  // A request of anna made the way the processor makes them.
  BML::BmlRequestPtr makeRequest(BML::Processor& owner, const std::string& msgId) {
    return owner.createBmlRequest(anna, "anna", BML::Processor::buildRequestKey(anna, msgId),
                                  msgId, nullptr);
  }
  // A behaviour registered with the request, its start sync point at the block start plus
  // startOffset when one is given.
  std::shared_ptr<TestBehavior> addBehavior(const BML::BmlRequestPtr& request,
                                            const std::string& id,
                                            std::vector<double> local = {0, 0.5, 1, 1.2, 1.4, 2,
                                                                         3}) {
    BML::BehaviorSyncPoints points;
    points.parseStandardSyncPoints(nullptr, id, request);
    auto behavior = std::make_shared<TestBehavior>(
        request->buildUniqueId("test", id, int(request->behaviors.size()) + 1), points, local);
    EXPECT_TRUE(request->registerBehavior(BML::toXmlString(id), behavior));
    return behavior;
  }

  // The texts of every event of every active sequence, in the sequences' order.
  std::vector<std::string> activeCommands() {
    std::vector<std::string> texts;
    SequenceManager* active = manager->getActiveSequences();
    for (int k = 0; k < active->getNumSequences(); ++k) {
      std::string name;
      if (gmCmdSeq* seq = active->getSequence(k, name))
        for (const gmCmdSeq::event_t* e = seq->first(); e; e = e->next) texts.push_back(e->cmd);
    }
    return texts;
  }
  bool hasActiveCommand(const std::string& text) {
    for (const std::string& command : activeCommands())
      if (command == text) return true;
    return false;
  }
  bool sent(const std::string& message) const {
    for (const std::string& m : sender.messages)
      if (m == message) return true;
    return false;
  }
  static std::string request(const std::string& character, const std::string& id,
                             const std::string& xml) {
    return "vrAgentBML " + character + " " + id + " request " + xml;
  }

  // From now on, the behaviours of each block the scene's processor realizes.
  void recordRealizedBlocks() {
    processor->registerRequestCallback(
        [](BML::BmlRequest* request, void* data) {
          auto* self = static_cast<BmlTest*>(data);
          self->realizedBlocks.push_back(request->behaviors);
          self->realizedSpeechIds.push_back(request->localSpeechId);
        },
        this);
  }
  // The behaviours of one block of the given elements sent to anna (recordRealizedBlocks first).
  std::vector<BML::BehaviorRequestPtr> behaviorsOf(const std::string& body,
                                                   const std::string& id = "m1") {
    realizedBlocks.clear();
    EXPECT_EQ(run(request("anna", id, "<act><bml>" + body + "</bml></act>")), 0);
    return realizedBlocks.empty() ? std::vector<BML::BehaviorRequestPtr>() : realizedBlocks[0];
  }
  std::vector<std::vector<BML::BehaviorRequestPtr>> realizedBlocks;
  std::vector<std::string> realizedSpeechIds;

  RecordingSender sender;
  AvCharacter* anna = nullptr;
  BML::Processor* processor = nullptr;
};
