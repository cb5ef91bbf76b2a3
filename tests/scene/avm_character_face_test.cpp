/*
 * Follows a facial weight from the request to its visible effects. A viseme name is expanded to
 * channels, a writer for each is scheduled on the head scheduler, the frame step writes the
 * weights into face joints, and the listener and streamer are told of changes; a face controller,
 * where one is added, then moves the lip. The fixture builds only the parts this needs: a
 * two-joint skeleton, three one-frame motions, a definition and a head scheduler.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "controllers/av_face_definition.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_blend.h"
#include "controllers/me_ct_channel_writer.h"
#include "controllers/me_ct_curve_writer.h"
#include "controllers/me_ct_face.h"
#include "controllers/me_ct_scheduler2.h"
#include "fake_skeleton_streamer.h"
#include "pawn_test_support.h"
#include "scene/av_character.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/sk_channel_array.h"

namespace {

using Names = std::vector<std::string>;

// The listener's face output as text lines.
class FaceListener : public TraceListener {
 public:
  void OnViseme(const std::string& name, const std::string& viseme, float weight,
                float blendTime) override {
    // Weights pass through the formatter below, so expected lines hold short forms such as "0.75"
    // or "1".
    visemes.push_back(name + " " + viseme + " " + number(weight) + " " + number(blendTime));
  }
  void OnChannel(const std::string& name, const std::string& channel, float value) override {
    channels.push_back(name + " " + channel + " " + number(value));
  }
  static std::string number(float v) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros, which hides float noise: 0.8f
    // prints as 0.8.
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
  }

  Names visemes;
  Names channels;
};

// A one-frame motion of XPos channels.
AvMotion* pose(const std::string& name, const std::vector<std::pair<std::string, float>>& values) {
  SkChannelArray channels;
  for (const auto& v : values) channels.add(v.first, SkChannel::XPos);
  auto* motion = new AvMotion;
  motion->setName(name);
  motion->init(channels);
  motion->insert_frame(0, 0.0f);
  // Each channel is a single X position, so value i belongs to channel i. The frame has to be
  // inserted before its posture can be written.
  for (size_t i = 0; i < values.size(); i++) motion->posture(0)[i] = values[i].second;
  return motion;
}

// base -> lip (free X).
AvSkeleton* lipSkeleton() {
  auto* skeleton = new AvSkeleton;
  skeleton->add_joint(SkJoint::TypeQuat, -1)->name("base");
  SkJoint* lip = skeleton->add_joint(SkJoint::TypeQuat, 0);
  lip->name("lip");
  // Frees the X axis so that it becomes a channel; this has to happen before the channels are
  // collected.
  lip->pos()->limits(0, false);
  skeleton->make_active_channels();
  return skeleton;
}

class CharacterFaceTest : public PawnSceneTest {
 protected:
  void SetUp() override {
    PawnSceneTest::SetUp();
    // Replaces the listener with one that also records face output. It is a member of the fixture
    // and so outlives the characters, which TearDown removes.
    scene->setCharacterListener(&faces);
    AvAssetManager* assets = scene->getAssetManager();
    // Relative to the neutral lip position of 1, "open" shifts the lip by 2 and "wide" by 1. The
    // sums in the face controller test rest on these differences.
    assets->addMotion(pose("neutral", {{"lip", 1.0f}}));
    assets->addMotion(pose("open", {{"lip", 3.0f}}));
    assets->addMotion(pose("wide", {{"lip", 2.0f}}));
    definition = scene->createFaceDefinition("utah");
    definition->setFaceNeutral("neutral");
    definition->setViseme("Ao", "open");
    definition->setViseme("EE", "wide");
    definition->setAU(1, "left", "wide");
    definition->setAU(1, "right", "wide");
    // Set on the scene's definition only, to show later that a character's copy does not take it
    // over.
    definition->setVisemeWeight("EE", 0.25f);

    character = scene->createCharacter("bob", "");
    ASSERT_EQ(character->init(lipSkeleton()), 0);
    head = new MeCtScheduler2;
    head->setName("bob_headSchedule");
    // The scheduler starts without tracks and must remain active until a test schedules something.
    head->stays_active(true);
    character->ct_tree_root()->addController(head, MeControllerTreeRoot::kAppend);
    // The scheduler needs both links: the tree evaluates it, and the character uses it as the
    // target for viseme writers.
    character->setHeadScheduler(head);
  }
  void TearDown() override {
    scene->removeAllCharacters();
    PawnSceneTest::TearDown();
  }

  // The standard tree's face controller, after the head scheduler.
  MeCtFace* addFaceController() {
    auto* face = new MeCtFace;
    face->setName("bob_faceController");
    character->setFaceController(face);
    // Appending puts it behind the head scheduler, so within one frame it reads weights that have
    // just been written.
    character->ct_tree_root()->addController(face, MeControllerTreeRoot::kAppend);
    return face;
  }

  // The joint must exist, as the search result is used unchecked. Face channels exist only after
  // setFaceDefinition.
  float jointX(const char* name) { return character->skeleton()->search_joint(name)->pos()->value(0); }

  template <class Writer>
  Writer* animation(size_t track) {
    // Gives null if the track holds another kind of writer; an index without a track throws.
    return dynamic_cast<Writer*>(head->tracks().at(track)->animation_ct());
  }

  FaceListener faces;
  AvFaceDefinition* definition = nullptr;
  AvCharacter* character = nullptr;
  MeCtScheduler2* head = nullptr;
};

TEST_F(CharacterFaceTest, FaceChannelsAreJointsUnderTheRoot) {
  character->setFaceDefinition(definition);
  const AvFaceDefinition* own = character->getFaceDefinition();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, definition);
  EXPECT_EQ(own->getName(), "utah");
  EXPECT_EQ(own->getVisemeWeight("EE"), 1.0f) << "a copy starts at weight 1";

  // Action units come before visemes, and this order is also the order of sending.
  EXPECT_EQ(character->getFaceChannelNames(), (Names{"au_1_left", "au_1_right", "Ao", "EE"}));
  SkChannelArray& channels = character->skeleton()->channels();
  const int first = character->getFaceChannelFirst();
  ASSERT_GE(first, 0);
  // Four neighbouring channels, because each face joint contributes its X position and nothing
  // else: Y is frozen and the rotation is inactive.
  EXPECT_EQ(character->getFaceChannelLast(), first + 3);
  for (int i = first; i <= first + 3; i++) {
    SkJoint* joint = channels.joint(i);
    EXPECT_EQ(channels.type(i), SkChannel::XPos);
    EXPECT_EQ(joint->kind(), 1);
    EXPECT_EQ(joint->parent(), character->skeleton()->root());
    EXPECT_EQ(joint->pos()->lower_limit(0), 0.0f);
    EXPECT_EQ(joint->pos()->upper_limit(0), 2.0f);
    EXPECT_TRUE(joint->pos()->frozen(1));
    EXPECT_FALSE(joint->quat()->active());
  }
  // Weights lie between 0 and 2, so -1 can equal none of them and the first frame sends all four.
  EXPECT_EQ(character->getLastSentFaceValues(), (std::vector<float>(4, -1.0f)));

  // Every channel is sent once, then only changes.
  step(1.0);
  EXPECT_EQ(faces.visemes, (Names{"bob au_1_left 0 0", "bob au_1_right 0 0", "bob Ao 0 0",
                                  "bob EE 0 0"}));
  faces.visemes.clear();
  step(2.0);
  EXPECT_TRUE(faces.visemes.empty());
  character->setViseme("Ao", 0.75f, 0.0f, 2.0);
  step(3.0);
  EXPECT_EQ(faces.visemes, Names{"bob Ao 0.75 0"});
  faces.visemes.clear();
  // Brings the -1 markers back, so the next frame sends all four channels although no weight has
  // changed.
  character->resetLastSentFaceValues();
  step(4.0);
  EXPECT_EQ(faces.visemes.size(), 4u);
}

TEST_F(CharacterFaceTest, VisemeNamesExpandToChannels) {
  definition->setAU(12, "left", "wide");
  definition->setAU(12, "right", "open");
  definition->setAU(13, "left", "wide");
  character->setFaceDefinition(definition);
  // Covers renaming ("F"), dropping ("_") and splitting into left and right. Unit 12 is defined on
  // both sides and splits; 13 has only a left side and stays whole. Names that are no proper unit,
  // such as "au_12x", "au_0" and "au_", pass through unchanged.
  struct Case {
    const char* name;
    Names channels;
  };
  const std::vector<Case> cases = {
      {"F", {"f"}},
      {"OW", {"oh"}},
      {"_", {}},
      {"au_1", {"au_1_left", "au_1_right"}},
      {"au_45", {"au_45_left", "au_45_right"}},
      {"au_12", {"au_12_left", "au_12_right"}},
      {"au_13", {"au_13"}},
      {"au_12x", {"au_12x"}},
      {"au_0", {"au_0"}},
      {"au_", {"au_"}},
      {"Ao", {"Ao"}},
  };
  for (const Case& c : cases) EXPECT_EQ(character->getVisemeChannelNames(c.name), c.channels) << c.name;
  const Names all = character->getVisemeChannelNames("ALL");
  // The full list is not limited to what this face defines: it ends with a name the definition
  // lacks.
  ASSERT_EQ(all.size(), 27u);
  EXPECT_EQ(all.front(), "Ao");
  EXPECT_EQ(all.back(), "fe129_angry");

  // "_" drives nothing; "F" writes the channel "f".
  character->setViseme("_", 1.0f, 0.1f, 0.0);
  EXPECT_EQ(head->count_children(), 0);
  // The result counts the writers scheduled. The vector is a temporary, so its data is valid only
  // for the duration of this call.
  EXPECT_EQ(character->scheduleVisemeWriter(std::vector<float>{0, 0, 1, 1}.data(), "F", 1.0f, 0.0), 1);
  ASSERT_EQ(head->count_children(), 1);
  auto* writer = animation<MeCtChannelWriter>(0);
  ASSERT_NE(writer, nullptr);
  // Both parts of the name show the expanded channel, not the "F" that was asked for.
  EXPECT_EQ(writer->getName(), "Viseme \"f\", Channel \"f\"");
  EXPECT_EQ(writer->controller_channels().name(0), "f");
}

// The table a request expands through has no entries before anything fills it, the defaults
// alone after addDefaultVisemeNames, and the bilateral units besides once the face channels are
// built; a later addDefaultVisemeNames keeps the units' entries.
TEST_F(CharacterFaceTest, TheNameTableGrowsFromNothingToDefaultsToUnits) {
  struct Stage {
    const char* step;
    size_t entries;
    Names f, au2;
  };
  const Stage stages[] = {
      {"fresh", 0, {"F"}, {"au_2"}},
      {"defaults", 4, {"f"}, {"au_2"}},
      {"face", 8, {"f"}, {"au_2_left", "au_2_right"}},
      {"defaults again", 8, {"f"}, {"au_2_left", "au_2_right"}},
  };
  AvmCharacter* other = scene->createCharacter("ann", "");
  for (const Stage& stage : stages) {
    const std::string step = stage.step;
    if (step == "defaults" || step == "defaults again") other->addDefaultVisemeNames();
    if (step == "face") {
      // The skeleton comes first, because face channels are added under its root joint.
      ASSERT_EQ(other->init(lipSkeleton()), 0);
      other->setFaceDefinition(definition);
    }
    EXPECT_EQ(other->getVisemeNameTable().size(), stage.entries) << step;
    EXPECT_EQ(other->getVisemeChannelNames("F"), stage.f) << step;
    EXPECT_EQ(other->getVisemeChannelNames("au_2"), stage.au2) << step;
  }
  // Another character's stages do not reach this one's.
  EXPECT_EQ(scene->createCharacter("cy", "")->getVisemeNameTable().size(), 0u);
}

TEST_F(CharacterFaceTest, AVisemeWeightScalesItsChannelOnce) {
  character->setFaceDefinition(definition);
  // Changes the character's own copy, which is the one its requests are scaled by.
  character->getFaceDefinition()->setVisemeWeight("Ao", 0.5f);
  character->setViseme("Ao", 1.0f, 0.0f, 0.0);
  step(1.0);
  // 1.0 times 0.5, applied once; scaling in both the request and the writer would give 0.25.
  EXPECT_FLOAT_EQ(jointX("Ao"), 0.5f);

  character->getFaceDefinition()->setVisemeWeight("EE", 0.5f);
  character->setVisemeBlendRamp("EE", 1.0, 1.0f, 5.0f, 0.0f, 0.0f);
  step(2.0);
  EXPECT_FLOAT_EQ(jointX("EE"), 0.5f);

  const float keys[] = {0.0f, 1.0f, 5.0f, 1.0f};
  character->getFaceDefinition()->setVisemeWeight("au_1_left", 0.5f);  // not a viseme: ignored
  // The keys are pairs of time and value with a stride of 2, here 1.0 held from 0 to 5 seconds.
  // The result is 2 because "au_1" splits into a left and a right writer.
  EXPECT_EQ(character->setVisemeCurve("au_1", keys, 2, 2, 0.0f, 0.0f, 2.0), 2);
  step(3.0);
  EXPECT_FLOAT_EQ(jointX("au_1_left"), 1.0f);
  EXPECT_FLOAT_EQ(jointX("au_1_right"), 1.0f);
}

TEST_F(CharacterFaceTest, AHeldVisemeFadesInOverItsBlendTimeFromItsTime) {
  character->setFaceDefinition(definition);
  struct Case {
    const char* channel;
    float weight;
    float blend;
    float timeOffset;
    double time;
  };
  // The times rise from case to case so that the steps only move forward. The last case starts at
  // 3 + 0.25 = 3.25: still 0 at 3.2, half of 0.6 at 3.45 and the full 0.6 at 3.75.
  const std::vector<Case> cases = {
      {"Ao", 0.8f, 0.0f, 0.0f, 1.0},
      {"EE", 0.8f, 0.4f, 0.0f, 2.0},
      {"au_1_left", 0.6f, 0.4f, 0.25f, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    // The offset stays on the character until it is changed, so each case sets its own, including
    // 0.
    character->setVisemeTimeOffset(c.timeOffset);
    character->setViseme(c.channel, c.weight, c.blend, c.time);
    const double start = c.time + c.timeOffset;
    const AvFaceDefinition* face = character->getFaceDefinition();
    // Only visemes carry a weight in the definition; an action unit counts as 1.
    const float full = c.weight * (face->hasViseme(c.channel) ? face->getVisemeWeight(c.channel) : 1.0f);
    step(start - 0.05);
    // Just before the start nothing may show yet, which proves that the fade does not begin early.
    EXPECT_FLOAT_EQ(jointX(c.channel), 0.0f);
    if (c.blend > 0.0f) {
      step(start + 0.5 * c.blend);
      EXPECT_NEAR(jointX(c.channel), 0.5f * full, 1e-6f);
    }
    step(start + c.blend + 0.1);
    EXPECT_FLOAT_EQ(jointX(c.channel), full);
    // The writer's track blends toward the value and holds it.
    const MeCtScheduler2::TrackPtr track = head->tracks().back();
    ASSERT_NE(track->blending_ct(), nullptr);
    EXPECT_EQ(track->blending_ct()->get_curve().get_head_param(), start);
  }
}

TEST_F(CharacterFaceTest, RampsAndCurvesBecomeTimedCurveWriters) {
  character->setFaceDefinition(definition);
  character->setVisemeTimeOffset(0.25f);
  character->setVisemeBlendRamp("Ao", 2.0, 0.8f, 0.0f, 0.0f, 0.0f);
  ASSERT_EQ(head->count_children(), 1);
  auto* ramp = animation<MeCtCurveWriter>(0);
  ASSERT_NE(ramp, nullptr);
  EXPECT_EQ(ramp->getName(), "Viseme \"Ao\", Channel \"Ao\"");
  using Keys = std::vector<std::pair<double, double>>;
  // A ramp with no duration still gets two keys, 0.05 seconds apart at the same value. The numbers
  // are widened from float because the curve holds doubles and the comparison is exact.
  const Keys rampKeys = {{0.0, double(0.8f)}, {double(0.05f), double(0.8f)}};
  EXPECT_EQ([&] {
    Keys keys;
    for (const gmLinearCurve::Key* k = ramp->curve(0).get_head(); k; k = k->next)
      keys.emplace_back(k->param, k->value);
    return keys;
  }(), rampKeys);
  // Scheduled from the time plus the viseme delay.
  EXPECT_DOUBLE_EQ(head->tracks()[0]->blending_ct()->get_curve().get_head_param(), 2.25);

  // More than two keys go through a spline sampled 30 times a second when asked to.
  const float keys[] = {0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f};
  EXPECT_EQ(character->setVisemeCurve("EE", keys, 3, 2, 0.1f, 0.1f, 0.0), 1);
  // Without the spline option the three keys are taken over as they are.
  EXPECT_EQ(animation<MeCtCurveWriter>(1)->curve(0).get_num_keys(), 3);
  character->setDiphoneSplineCurve(true);
  character->getFaceDefinition()->setVisemeWeight("EE", 0.5f);
  EXPECT_EQ(character->setVisemeCurve("EE", keys, 3, 2, 0.1f, 0.1f, 0.0), 1);
  gmLinearCurve& sampled = animation<MeCtCurveWriter>(2)->curve(0);
  EXPECT_EQ(sampled.get_num_keys(), 32);
  // The peak of 1.0 at 0.5 seconds is halved by the viseme weight set above.
  EXPECT_NEAR(sampled.evaluate(0.5), 0.5, 5e-3);
  EXPECT_GT(sampled.evaluate(0.125), 0.07) << "eased, not straight (0.0625)";
  EXPECT_NEAR(sampled.evaluate(1.0), 0.0, 1e-6);

  // No keys counts as success but schedules nothing, while a null array, or a stride too small for
  // a time and value pair, gives 0. The scheduler therefore still has three tracks at the end.
  EXPECT_EQ(character->setVisemeCurve("EE", keys, 0, 2, 0.1f, 0.1f, 0.0), 1);
  EXPECT_EQ(character->setVisemeCurve("EE", nullptr, 3, 2, 0.1f, 0.1f, 0.0), 0);
  EXPECT_EQ(character->setVisemeCurve("EE", keys, 3, 1, 0.1f, 0.1f, 0.0), 0);
  EXPECT_EQ(head->count_children(), 3);
}

TEST_F(CharacterFaceTest, TheFaceControllerPosesTheFaceFromTheWrittenWeights) {
  MeCtFace* face = addFaceController();
  character->setFaceDefinition(definition);
  EXPECT_EQ(character->getFaceController(), face);
  // Two action unit sides and two visemes. The controller was attached before the definition, so
  // it has to be initialised again when the definition arrives.
  EXPECT_EQ(face->shape_count(), 4) << "re-initialised with the character's definition";

  FakeStreamer streamer;
  scene->setSkeletonStreamer(&streamer);
  character->setStreamEntry(streamer.createActor("bob", "", true));
  // Drops what creating the actor recorded, so that only calls from the frames below are counted.
  streamer.calls.clear();

  character->setViseme("Ao", 0.5f, 0.0f, 0.0);
  step(1.0);
  // Neutral 1 plus half of the way to "open": 1 + 0.5 * (3 - 1) = 2.
  EXPECT_FLOAT_EQ(jointX("lip"), 1.0f + 0.5f * 2.0f);
  character->setViseme("au_1", 1.0f, 0.0f, 1.0);
  step(2.0);
  // "Ao" still holds its weight, and both sides of unit 1 each add the full "wide" shift of 1: 2 +
  // 1 + 1 = 4.
  EXPECT_FLOAT_EQ(jointX("lip"), 1.0f + 0.5f * 2.0f + 2.0f * 1.0f);
  EXPECT_EQ(faces.visemes.back(), "bob au_1_right 1 0");
  int streamed = 0;
  // Searching backwards from position 0 can match only at the start, so this tests the prefix; a
  // match adds 1.
  for (const std::string& call : streamer.calls) streamed += call.rfind("viseme bob ", 0) == 0;
  EXPECT_EQ(streamed, 4 + 2) << "every channel once, then the two changed ones";

  character->setStreamEntry(nullptr);
  // The streamer is a local variable, so the character and the scene must let go of it before the
  // test ends.
  scene->setSkeletonStreamer(nullptr);
}

TEST_F(CharacterFaceTest, ParameterJointsReachTheListenerEveryFrame) {
  SkSkeleton* skeleton = character->skeleton();
  const int root = skeleton->root()->index();
  for (const char* name : {"breathX", "breathY"}) {
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, root);
    joint->name(name);
    // Kind 2 sends the value through OnChannel, whereas face joints of kind 1 go through OnViseme.
    joint->kind(2);
    joint->pos()->limits(0, false);
  }
  // The new joints need their channels before the writer is initialised, since it is set up for
  // "breathY".
  character->getSkeleton()->update();
  SkChannelArray breathY;
  breathY.add("breathY", SkChannel::XPos);
  auto* writer = new MeCtChannelWriter;
  writer->init(character, breathY);
  const float value = 0.25f;
  writer->set_data(&value);
  character->ct_tree_root()->addController(writer, MeControllerTreeRoot::kAppend);
  step(1.0);
  step(2.0);
  // Both joints are sent in both frames although nothing changed, unlike visemes. Nothing writes
  // "breathX", so it stays at 0.
  EXPECT_EQ(faces.channels, (Names{"bob breathX 0", "bob breathY 0.25", "bob breathX 0",
                                   "bob breathY 0.25"}));
  EXPECT_TRUE(faces.visemes.empty()) << "no face channels, no visemes";
}

TEST_F(CharacterFaceTest, ReplacingTheDefinitionKeepsEveryFaceChannel) {
  // The character's own definition handed back is copied before the old one goes.
  character->setFaceDefinition(definition);
  // Releasing the old definition first would destroy the very object being copied.
  character->setFaceDefinition(character->getFaceDefinition());
  EXPECT_EQ(character->getFaceDefinition()->getNumVisemes(), 2);

  AvFaceDefinition* other = scene->createFaceDefinition("other");
  other->setViseme("OO", "open");
  character->setFaceDefinition(other);
  EXPECT_EQ(character->getFaceDefinition()->getName(), "other");
  // Joints of the earlier definitions stay (each name once) and are still sent.
  EXPECT_EQ(character->getFaceChannelNames(), (Names{"au_1_left", "au_1_right", "Ao", "EE", "OO"}));
  step(1.0);
  // All five channels count as unsent here, as this is the first frame of the test.
  EXPECT_EQ(faces.visemes.size(), 5u);
  // A null definition is ignored and the current one stays.
  character->setFaceDefinition(nullptr);
  EXPECT_EQ(character->getFaceDefinition()->getName(), "other");
}

TEST_F(CharacterFaceTest, FaceChannelsNeedARootJoint) {
  AvCharacter* bare = scene->createCharacter("ann", "");
  // Calls the pawn's own setter by name, with a skeleton that has no joints and hence no root.
  bare->AvmPawn::setSkeleton(new SkSkeleton);
  faces.lines.clear();
  bare->setFaceDefinition(definition);
  EXPECT_TRUE(faces.logged("No root joint for character ann. Action unit 1 cannot be added."));
  EXPECT_TRUE(faces.logged("No root joint for character ann. Viseme Ao cannot be added."));
  EXPECT_TRUE(bare->getFaceChannelNames().empty());
  // -1 stands for no face channels, and the frame step has to accept that without sending
  // anything.
  EXPECT_EQ(bare->getFaceChannelFirst(), -1);
  step(1.0);
  EXPECT_TRUE(faces.visemes.empty());
}

}  // namespace
