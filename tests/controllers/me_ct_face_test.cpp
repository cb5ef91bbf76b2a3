#include "controllers/me_ct_face.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "controllers/av_face_definition.h"
#include "gm/av_test_log_capture.h"
#include "me_ct_face_test_support.h"
#include "me_ct_test_tree.h"

namespace {

constexpr float kDegree = 3.14159265f / 180.0f;

GmQuat aboutX(float degrees) { return GmQuat(GmVec(1, 0, 0), degrees * kDegree); }
GmQuat aboutY(float degrees) { return GmQuat(GmVec(0, 1, 0), degrees * kDegree); }
GmQuat aboutZ(float degrees) { return GmQuat(GmVec(0, 0, 1), degrees * kDegree); }

// The same rotation (q and -q are one).
::testing::AssertionResult sameRotation(const GmQuat& a, const float* b) {
  const float dot = a.w * b[0] + a.x * b[1] + a.y * b[2] + a.z * b[3];
  if (std::fabs(std::fabs(dot) - 1.0f) < 1e-5f) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.w << " " << a.x << " " << a.y << " " << a.z
                                       << ") vs (" << b[0] << " " << b[1] << " " << b[2] << " "
                                       << b[3] << ")";
}

void put(float* to, const GmQuat& q) {
  to[0] = q.w;
  to[1] = q.x;
  to[2] = q.y;
  to[3] = q.z;
}

// face -> mouth (free X), jaw (quaternion), eyeball_left (quaternion), brow (Euler X), and the
// weight joints of the shapes (free X); shifted puts a free joint of no face's before them all,
// which moves every channel's place in the buffer.
SkSkeleton* faceSkeleton(bool shifted = false) {
  auto* s = new SkSkeleton;
  s->add_joint(SkJoint::TypeQuat, -1)->name("face");
  auto joint = [&](const char* name, SkJoint::RotType type) {
    SkJoint* j = s->add_joint(type, 0);
    j->name(name);
    return j;
  };
  if (shifted) joint("chin", SkJoint::TypeQuat)->pos()->limits(0, false);
  joint("mouth", SkJoint::TypeQuat)->pos()->limits(0, false);
  joint("jaw", SkJoint::TypeQuat)->quat()->active(true);
  joint("eyeball_left", SkJoint::TypeQuat)->quat()->active(true);
  SkJoint* brow = joint("brow", SkJoint::TypeEuler);
  brow->quat()->active(true);
  brow->euler()->limits(0, false);
  for (const char* weight : {"Ao", "EE", "OO", "au_1_left", "au_1_right", "au_2_left"})
    joint(weight, SkJoint::TypeQuat)->pos()->limits(0, false);
  s->make_active_channels();
  return s;
}

class FaceControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const GmQuat rest = aboutY(10);
    motions.add("neutral", {{"mouth", SkChannel::XPos, {1}},
                            {"jaw", SkChannel::Quat, face_quat(rest)},
                            {"eyeball_left", SkChannel::Quat, face_quat(GmQuat())},
                            {"brow", SkChannel::XRot, {0.2f}}});
    // The jaw turns 20 degrees about x after the neutral turn; eyes and brow move too, but
    // those channels are not the face's to write.
    motions.add("open", {{"brow", SkChannel::XRot, {1.0f}},
                         {"mouth", SkChannel::XPos, {3}},
                         {"eyeball_left", SkChannel::Quat, face_quat(aboutZ(40))},
                         {"jaw", SkChannel::Quat, face_quat(aboutX(20) * rest)}});
    motions.add("wide", {{"mouth", SkChannel::XPos, {2}}, {"cheek", SkChannel::XPos, {9}}});
    definition.setFaceNeutral("neutral");
    definition.setViseme("Ao", "open");
    definition.setViseme("EE", "open");
    definition.setViseme("blank", "");
    definition.setAU(1, "left", "wide");
    definition.setAU(1, "right", "wide");
    definition.setAU(2, "left", "");

    face = tree.add(new MeCtFace);
    face->setName("face");
    face->init(&definition);
    tree.evaluate(0.0);
  }

  float& at(const char* joint, SkChannel::Type type = SkChannel::XPos) {
    return *tree.value(joint, type);
  }

  // Weights (and sentinels in the channels the face must not write), then one evaluation.
  void evaluateWith(float ao, float ee, float au1Left) {
    at("Ao") = ao;
    at("EE") = ee;
    at("au_1_left") = au1Left;
    put(tree.value("eyeball_left", SkChannel::Quat), aboutZ(5));
    at("brow", SkChannel::XRot) = 0.7f;
    tree.evaluate(0.1);
  }

  MeCtTestTree tree{faceSkeleton()};
  FaceAssets motions;
  AvTestLogCapture log;
  AvFaceDefinition definition{"test"};
  MeCtFace* face = nullptr;
};

TEST_F(FaceControllerTest, DeclaresWeightChannelsThenTheNeutralFace) {
  std::vector<std::string> names;
  for (int i = 0; i < face->controller_channels().size(); i++)
    names.push_back(face->controller_channels().name(i) + " " +
                    SkChannel::type_name(face->controller_channels().type(i)));
  EXPECT_EQ(names, (std::vector<std::string>{"au_1_left XPos", "au_1_right XPos", "Ao XPos",
                                             "EE XPos", "mouth XPos", "jaw Quat",
                                             "eyeball_left Quat", "brow XRot"}));
  EXPECT_EQ(face->shape_count(), 4);
  // Shapes of one motion share one channel layout.
  EXPECT_EQ(face->layout_count(), 2);
  EXPECT_EQ(face->controller_type(), "Face");
  EXPECT_EQ(face->controller_duration(), -1.0);
  EXPECT_EQ(face->base_pose(), motions.assets.getMotion("neutral"));
  // The neutral face has no right eyeball: logged, and initialisation went on.
  bool missingEye = false;
  for (const std::string& line : log.lines)
    missingEye |= line.find("MeCtFace::remove_joint ERR: joint 'eyeball_right' NOT FOUND") == 0;
  EXPECT_TRUE(missingEye);
}

TEST_F(FaceControllerTest, ShapesAddTheirOffsetsScaledByTheirWeights) {
  struct Case {
    float ao, ee, au1Left;
    float mouth;
    float jawDegrees;  // about x, after the neutral turn
  };
  const std::vector<Case> cases = {
      {0.005f, 0.0f, 0.0f, 1.0f, 0.0f},     // below the threshold: neutral
      {0.01f, 0.0f, -0.01f, 1.0f, 0.0f},    // at the threshold: still neutral
      {0.011f, 0.0f, 0.0f, 1.022f, 0.22f},  // just above
      {0.5f, 0.0f, 0.0f, 2.0f, 10.0f},
      {2.0f, 0.0f, 0.0f, 5.0f, 40.0f},      // doubled offset, extrapolated rotation
      {-0.5f, 0.0f, 0.0f, 0.0f, -10.0f},    // inverted
      {0.5f, 0.5f, 0.0f, 3.0f, 20.0f},      // two visemes of one motion add separately
      {0.0f, 0.0f, 0.5f, 1.5f, 0.0f},       // an action-unit side
      {1.0f, 0.0f, 1.0f, 4.0f, 20.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ao << " " << c.ee << " " << c.au1Left);
    evaluateWith(c.ao, c.ee, c.au1Left);
    EXPECT_NEAR(at("mouth"), c.mouth, 1e-5f);
    EXPECT_TRUE(sameRotation(aboutX(c.jawDegrees) * aboutY(10), tree.value("jaw", SkChannel::Quat)));
    // Eyeballs and Euler channels keep what was in the buffer.
    EXPECT_TRUE(sameRotation(aboutZ(5), tree.value("eyeball_left", SkChannel::Quat)));
    EXPECT_EQ(at("brow", SkChannel::XRot), 0.7f);
  }
}

// A face whose weights are those of its last evaluation writes again what it wrote: over
// whatever the buffer holds, the same floats as a face evaluated afresh, also once a weight of
// either motion moves, the buffer takes another layout or a joint is removed.
TEST_F(FaceControllerTest, HeldWeightsWriteWhatAFreshFaceWrites) {
  struct Step {
    const char* what;
    float ao, ee, au1Left;
    bool otherLayout, removeMouth;
  };
  const std::vector<Step> steps = {
      {"first", 0.5f, 0.0f, 0.5f, false, false},
      {"held", 0.5f, 0.0f, 0.5f, false, false},
      {"a weight sharing its motion moved", 0.5f, 0.3f, 0.5f, false, false},
      {"the last weight moved", 0.5f, 0.3f, 0.7f, false, false},
      {"held again", 0.5f, 0.3f, 0.7f, false, false},
      {"another layout", 0.5f, 0.3f, 0.7f, true, false},
      {"mouth removed", 0.5f, 0.3f, 0.7f, false, true},
      {"held after removal", 0.5f, 0.3f, 0.7f, false, false},
  };
  bool shifted = false, mouthRemoved = false;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.otherLayout) {
      shifted = true;
      tree.root->removeSkeleton("test");
      tree.root->addSkeleton("test", faceSkeleton(true));
    }
    if (step.removeMouth) {
      mouthRemoved = true;
      face->remove_joint("mouth");
    }
    MeCtTestTree fresh{faceSkeleton(shifted)};
    MeCtFace* reference = fresh.add(new MeCtFace);
    reference->init(&definition);
    if (mouthRemoved) reference->remove_joint("mouth");
    fresh.evaluate(0.0);
    for (MeCtTestTree* t : {&tree, &fresh}) {
      // The face's places hold something else before each evaluation.
      *t->value("mouth", SkChannel::XPos) = 7.0f;
      put(t->value("jaw", SkChannel::Quat), aboutZ(33));
      *t->value("Ao", SkChannel::XPos) = step.ao;
      *t->value("EE", SkChannel::XPos) = step.ee;
      *t->value("au_1_left", SkChannel::XPos) = step.au1Left;
      t->evaluate(0.1);
    }
    EXPECT_EQ(at("mouth"), *fresh.value("mouth", SkChannel::XPos));
    const float* jaw = tree.value("jaw", SkChannel::Quat);
    const float* expected = fresh.value("jaw", SkChannel::Quat);
    EXPECT_EQ(std::vector<float>(jaw, jaw + 4), std::vector<float>(expected, expected + 4));
    if (mouthRemoved) {
      EXPECT_EQ(at("mouth"), 7.0f);
    }
  }
}

// Faces of one definition, each in a tree of its own layout and at its own weights, write
// each its own pose in its own places, evaluated in turn.
TEST_F(FaceControllerTest, FacesOfOneDefinitionPoseEachTheirOwnBuffer) {
  MeCtTestTree shiftedTree{faceSkeleton(true)};
  MeCtFace* other = shiftedTree.add(new MeCtFace);
  other->init(&definition);
  shiftedTree.evaluate(0.0);
  ASSERT_NE(tree.root->channels().search("mouth", SkChannel::XPos),
            shiftedTree.root->channels().search("mouth", SkChannel::XPos));
  struct Case {
    float ao;
    float mouth;
    float jawDegrees;
  };
  const Case mine[] = {{0.5f, 2.0f, 10.0f}, {0.5f, 2.0f, 10.0f}, {1.0f, 3.0f, 20.0f}};
  const Case others[] = {{2.0f, 5.0f, 40.0f}, {-0.5f, 0.0f, -10.0f}, {-0.5f, 0.0f, -10.0f}};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    at("Ao") = mine[i].ao;
    *shiftedTree.value("Ao", SkChannel::XPos) = others[i].ao;
    tree.evaluate(0.1);
    shiftedTree.evaluate(0.1);
    EXPECT_NEAR(at("mouth"), mine[i].mouth, 1e-5f);
    EXPECT_TRUE(sameRotation(aboutX(mine[i].jawDegrees) * aboutY(10), tree.value("jaw", SkChannel::Quat)));
    EXPECT_NEAR(*shiftedTree.value("mouth", SkChannel::XPos), others[i].mouth, 1e-5f);
    EXPECT_TRUE(sameRotation(aboutX(others[i].jawDegrees) * aboutY(10),
                             shiftedTree.value("jaw", SkChannel::Quat)));
  }
}

TEST_F(FaceControllerTest, ReinitialisingReplacesTheShapes) {
  AvFaceDefinition other("other");
  other.setFaceNeutral("neutral");
  other.setViseme("OO", "wide");
  face->init(&other);
  EXPECT_EQ(face->shape_count(), 1);
  EXPECT_EQ(face->shape_name(0), "OO");
  EXPECT_EQ(face->controller_channels().size(), 5);
  EXPECT_EQ(face->controller_channels().search("Ao", SkChannel::XPos), -1);

  at("OO") = 0.5f;
  evaluateWith(1.0f, 1.0f, 1.0f);  // shapes of the earlier definition
  EXPECT_NEAR(at("mouth"), 1.5f, 1e-6f);
  EXPECT_TRUE(sameRotation(aboutY(10), tree.value("jaw", SkChannel::Quat)));
}

TEST_F(FaceControllerTest, FacesThatCannotBePosedWriteNothing) {
  AvFaceDefinition noNeutral;
  noNeutral.setViseme("Ao", "open");
  face->init(&noNeutral);
  EXPECT_EQ(face->controller_channels().size(), 0);
  EXPECT_EQ(face->base_pose(), nullptr);
  at("mouth") = 7.0f;
  evaluateWith(1.0f, 0.0f, 0.0f);
  EXPECT_EQ(at("mouth"), 7.0f);

  face->init(static_cast<AvFaceDefinition*>(nullptr));
  evaluateWith(1.0f, 0.0f, 0.0f);
  EXPECT_EQ(at("mouth"), 7.0f);

  // A neutral motion with channels and no frame has no face to copy.
  auto* empty = new AvMotion;
  empty->setName("empty");
  SkChannelArray channels;
  channels.add("mouth", SkChannel::XPos);
  empty->init(channels);
  motions.assets.addMotion(empty);
  AvFaceDefinition frameless;
  frameless.setFaceNeutral("empty");
  frameless.setViseme("Ao", "open");
  face->init(&frameless);
  evaluateWith(1.0f, 0.0f, 0.0f);
  EXPECT_EQ(at("mouth"), 7.0f);
}

TEST_F(FaceControllerTest, SharedMotionsKeepTheirKeyTimes) {
  AvMotion* late = motions.add("late", {{"mouth", SkChannel::XPos, {4}}}, 0.5f);
  AvMotion* lateNeutral = motions.add("late neutral", {{"mouth", SkChannel::XPos, {1}}}, 2.0f);
  AvFaceDefinition shifted;
  shifted.setFaceNeutral("late neutral");
  shifted.setViseme("Ao", "late");
  face->init(&shifted);
  EXPECT_EQ(late->keytime(0), 0.5f);
  EXPECT_EQ(lateNeutral->keytime(0), 2.0f);
  // Only first frames are read, wherever their keys lie.
  evaluateWith(0.5f, 0.0f, 0.0f);
  EXPECT_NEAR(at("mouth"), 2.5f, 1e-6f);
}

TEST_F(FaceControllerTest, RemovedJointsAreLeftAlone) {
  log.lines.clear();
  face->remove_joint(nullptr);
  face->remove_joint("nose");
  face->remove_joint("mouth");
  at("mouth") = 7.0f;
  evaluateWith(1.0f, 0.0f, 0.0f);
  EXPECT_EQ(at("mouth"), 7.0f);
  EXPECT_TRUE(sameRotation(aboutX(20) * aboutY(10), tree.value("jaw", SkChannel::Quat)));

  MeCtFace bare;
  bare.remove_joint("mouth");
  bare.print_state(0);
  face->print_state(0);
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "MeCtFace::remove_joint ERR: joint_name is NULL\n",
                           "MeCtFace::remove_joint ERR: joint 'nose' NOT FOUND\n",
                           "MeCtFace::remove_joint ERR: _base_pose_p is NULL\n",
                           "MeCtFace \"\"\n",
                           "MeCtFace \"face\"\n",
                       }));
}

}  // namespace
