#include "controllers/me_ct_noise_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "controllers/me_controller_tree_root.h"
#include "controllers/me_test_support.h"
#include "gm/gm_quat.h"
#include "gm/gm_rand15.h"
#include "gm/perlin_noise.h"
#include "skeleton/sk_skeleton.h"

namespace {

// The three-joint test skeleton (root and spine rotate by quaternions, head by one Euler angle)
// with a noise controller over it.
class NoiseTest : public ::testing::Test {
 protected:
  NoiseTest() : skeleton(me_test_skeleton()), root(MeControllerTreeRoot::create()) {
    root->ref();
    root->addSkeleton("body", skeleton);
    noise = new MeCtNoiseController(nullptr, skeleton);
    root->addController(noise, MeControllerTreeRoot::kAppend);
  }
  ~NoiseTest() override { root->unref(); }

  float* quat(const std::string& joint) {
    const int channel = root->channels().search(joint, SkChannel::Quat);
    const int b = root->getFrameData().buffer_index(channel);
    return b < 0 ? nullptr : root->getFrameData().buffer().data() + b;
  }
  // The spine's rotation after an evaluation at t that starts from the identity.
  GmQuat spineAt(double t) {
    root->evaluate(t);
    float* q = quat("spine");
    q[0] = 1.0f;
    q[1] = q[2] = q[3] = 0.0f;
    root->evaluate(t);
    return GmQuat(q);
  }

  MeTestClockScope clock;
  SkSkeleton* skeleton;
  MeControllerTreeRoot* root;
  MeCtNoiseController* noise;
};

TEST_F(NoiseTest, StartsOnWithTheDefaultScaleAndFrequencyAndNoJoints) {
  EXPECT_EQ(noise->controller_type(), "NoiseController");
  EXPECT_EQ(noise->controller_duration(), 0.0);
  EXPECT_EQ(noise->controller_channels().size(), 0);
  EXPECT_TRUE(noise->is_noise_on());
  EXPECT_FLOAT_EQ(noise->get_scale(), 0.02f);
  EXPECT_FLOAT_EQ(noise->get_frequency(), 0.03f);
  EXPECT_FLOAT_EQ(noise->get_period(), 33.333336f);
  EXPECT_TRUE(noise->get_noisy_joints().empty());
}

TEST_F(NoiseTest, JointNoiseSkipsUnknownNamesAndKeepsSettingsThatAreNotPositive) {
  noise->set_joint_noise({"spine", "tail", "root"}, 0.05f, 0.5f);
  EXPECT_EQ(noise->get_noisy_joints(), (std::vector<std::string>{"root", "spine"}));
  EXPECT_FLOAT_EQ(noise->get_scale(), 0.05f);
  EXPECT_FLOAT_EQ(noise->get_period(), 2.0f);
  noise->set_joint_noise({"head"}, 0.0f, -1.0f);
  EXPECT_EQ(noise->get_noisy_joints(), (std::vector<std::string>{"head"}));
  EXPECT_FLOAT_EQ(noise->get_scale(), 0.05f);
  EXPECT_FLOAT_EQ(noise->get_frequency(), 0.5f);
}

// Only whole names of the skeleton's joints at construction count: not a part of one, not two
// run together, not a joint added later.
TEST_F(NoiseTest, JointNoiseTakesOnlyWholeNamesOfTheJointsItWasMadeWith) {
  SkJoint* late = skeleton->add_joint(SkJoint::TypeQuat, 0);
  late->name("late");
  skeleton->resetSearchJoint();
  struct Row {
    const char* name;
    bool taken;
  };
  const Row rows[] = {{"spine", true}, {"spin", false}, {"spinehead", false}, {"rootspine", false},
                      {"oot", false},  {"", false},     {"late", false},      {"head", true},
                      {"root", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    noise->set_joint_noise({row.name}, 0.0f, 0.0f);
    EXPECT_EQ(noise->get_noisy_joints().size(), row.taken ? 1u : 0u);
  }
}

TEST_F(NoiseTest, TheOffsetIsTheJointsOwnNoiseOnEachAxisAndRepeatsEveryPeriod) {
  // The generator draws its tables when the joint is set and again at its first use; a
  // reference drawn from the same seed the same way gives the same noise.
  gm_srand15(11);
  noise->set_joint_noise({"spine"}, 0.1f, 0.0f);
  spineAt(0.0);
  gm_srand15(11);
  PerlinNoise reference;
  reference.init();
  reference.noise1(0.0f);
  const double period = noise->get_period();
  for (double t : {0.0, 5.0, 12.25, 30.0}) {
    SCOPED_TRACE(t);
    const float u = float(std::fmod(t, period) / period);
    const float n = 0.1f * reference.noise1(u);
    GmQuat expected(1.0f, n, n, n);
    expected.normalize();
    const GmQuat got = spineAt(t);
    EXPECT_NEAR(got.w, expected.w, 1e-6);
    EXPECT_NEAR(got.x, expected.x, 1e-6);
    EXPECT_FLOAT_EQ(got.x, got.y);
    EXPECT_FLOAT_EQ(got.x, got.z);
    // One period later the same.
    const GmQuat later = spineAt(t + period);
    EXPECT_NEAR(later.x, got.x, 1e-5);
  }
  // At the start of each period the noise is 0.
  EXPECT_NEAR(spineAt(0.0).x, 0.0f, 1e-7);
  EXPECT_NEAR(spineAt(2 * period).x, 0.0f, 1e-5);
  EXPECT_GT(std::fabs(spineAt(5.0).x), 0.0f);
}

TEST_F(NoiseTest, OffOrOnAJointWithoutRotationItChangesNothing) {
  noise->set_joint_noise({"spine", "head"}, 0.5f, 0.0f);
  noise->set_noise_on(false);
  EXPECT_EQ(spineAt(5.0).x, 0.0f);
  noise->set_noise_on(true);
  EXPECT_NE(spineAt(5.0).x, 0.0f);
  // The head turns by an Euler angle only: no quaternion to offset, nothing written.
  const int channel = root->channels().search("head", SkChannel::YRot);
  ASSERT_GE(channel, 0);
  float& yaw = root->getFrameData().buffer()[root->getFrameData().buffer_index(channel)];
  yaw = 0.25f;
  root->evaluate(6.0);
  EXPECT_EQ(yaw, 0.25f);
}

}  // namespace
