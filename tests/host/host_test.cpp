// The library as a host sees it: this program links only libavatera.so and includes only the
// library's headers, so what the shared library exports and installs is what is tested.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_channel_writer.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/av_transform.h"
#include "gm/gm_box.h"
#include "gm/gm_buffer.h"
#include "gm/gm_input.h"
#include "gm/gm_mat.h"
#include "gm/gm_output.h"
#include "gm/gm_quat.h"
#include "gm/gm_string.h"
#include "gm/gm_string_array.h"
#include "gm/gm_vec.h"
#include "gm/gm_vec2.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_character_listener.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "scene_managers.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"

namespace {

// Collects log lines and character events as text, then checks the library's value types, text
// input and output, log and a small animated scene from host code. The shared fixture destroys the
// global scene before and after each test, so a test that asks for the scene gets a new one. The
// collectors are registered by address and live on a test's stack, so each is detached at the end
// of its test. One test also runs a second program and compares its printed text with the same
// description made in this process.
class LineCollector : public kcom::Log::Listener {
 public:
  void OnMessage(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

class EventCollector : public AvCharacterListener {
 public:
  // The second argument is dropped, so creating "walker" is recorded as just "character walker".
  void OnCharacterCreate(const std::string& name, const std::string&) override {
    events.push_back("character " + name);
  }
  void OnCharacterDelete(const std::string& name) override { events.push_back("~character " + name); }
  void OnPawnCreate(const std::string& name) override { events.push_back("pawn " + name); }
  void OnPawnDelete(const std::string& name) override { events.push_back("~pawn " + name); }
  std::vector<std::string> events;
};

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { AvScene::destroyScene(); }
  void TearDown() override { AvScene::destroyScene(); }
};

// The program's standard output, and its exit status (-1 when it could not be run).
std::string runProgram(const std::string& path, int& status) {
  std::string output;
  status = -1;
  // The command goes through the shell. Its input comes from /dev/null, so the child can't wait on
  // the test's own standard input.
  FILE* pipe = popen((path + " </dev/null").c_str(), "r");
  // A missing program doesn't end here: the shell still starts, and the result is empty output
  // with a nonzero status.
  if (!pipe) return output;
  // fgets takes at most 255 characters at a time, so a longer line arrives in pieces that the loop
  // joins again.
  std::array<char, 256> chunk;
  while (std::fgets(chunk.data(), chunk.size(), pipe)) output += chunk.data();
  // pclose waits for the child and returns its status in wait form: on Linux an exit code of 1
  // arrives as 256, while 0 still means a normal exit with code 0.
  status = pclose(pipe);
  return output;
}

TEST_F(HostTest, LayerArchivesInstallTheSameManagersAsTheSharedLibrary) {
  const std::string ours = describeSceneManagers(*AvScene::getScene());
  // Makes sure the description has content, since two empty texts would also compare equal below.
  EXPECT_NE(ours.find("command processor"), std::string::npos) << ours;
  int status = 0;
  EXPECT_EQ(runProgram(AVATERA_LAYER_ARCHIVES_PROBE, status), ours);
  // Under the sanitizers a report in the probe shows as its failure.
  EXPECT_EQ(status, 0);
}

TEST_F(HostTest, ValueTypesComputeAndDestroy) {
  const GmVec a(1.0f, 2.0f, 3.0f);
  const GmVec b(4.0f, 5.0f, 6.0f);
  // 1*4 + 2*5 + 3*6 = 32.
  EXPECT_FLOAT_EQ(dot(a, b), 32.0f);
  const GmVec2 flat(3.0f, 4.0f);
  EXPECT_FLOAT_EQ(flat.norm(), 5.0f);

  // A turn of 1 radian about y goes into a matrix and back; the tolerance allows for float
  // rounding on the way.
  GmQuat turn(GmVec(0.0f, 1.0f, 0.0f), 1.0f);
  GmMat m;
  turn.get_mat(m);
  const GmQuat back(m);
  EXPECT_NEAR(back.angle(), 1.0f, 1e-5f);

  GmBox box(GmVec(0, 0, 0), GmVec(1, 1, 1));
  EXPECT_TRUE(box.contains(GmVec(0.5f, 0.5f, 0.5f)));

  GmString text("a");
  text.append("bc");
  EXPECT_STREQ(text, "abc");
  GmStringArray words;
  words.push("one");
  words.push("two");
  EXPECT_EQ(words.size(), 2);

  auto transform = std::make_unique<AvTransform>(turn, a);
  // The local origin is unaffected by the rotation, so it lands on the translation a = (1, 2, 3)
  // and z is 3.
  const GmVec moved = transform->localToGlobal(GmVec(0.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(moved.z, 3.0f);
}

TEST_F(HostTest, InputTokenizesTheHostsText) {
  GmInput in("frames 3 0.5", 0);
  EXPECT_EQ(in.get_token(), GmInput::TokName);
  // last_token refers to the token just read, so it is checked before the next get_token.
  EXPECT_STREQ(in.last_token(), "frames");
  EXPECT_EQ(in.get_token(), GmInput::TokInteger);
  EXPECT_EQ(in.get_token(), GmInput::TokReal);
  EXPECT_EQ(in.get_token(), GmInput::TokEof);
}

// Outputs made by the host's own code, which has its own copies of the library's inline
// constructor and its literals, and released there: a string output and default ones.
TEST_F(HostTest, OutputsMadeAndReleasedByTheHost) {
  GmString written;
  {
    // The inner scope ends the output's life before the string is checked.
    GmOutput toString(written);
    toString << "frames " << 3 << ' ' << 0.5f;
  }
  EXPECT_STREQ(written, "frames 3 0.5");

  auto out = std::make_unique<GmOutput>();
  out->fmt_float("%.2f");
  out->default_formats();
  EXPECT_EQ(out->type(), GmOutput::OutConsole);
  // Runs the delete in host code; the output below covers release from the stack.
  out.reset();
  GmOutput onTheStack;
  EXPECT_EQ(onTheStack.type(), GmOutput::OutConsole);

  // Formats set, read and set back to the defaults, given as the host's own literals.
  GmString numbers;
  {
    GmOutput formatted(numbers);
    // Compares the characters, not the addresses, because host and library hold separate copies of
    // the same literal.
    EXPECT_STREQ(formatted.fmt_int(), "%d");
    EXPECT_STREQ(formatted.fmt_float(), "g");
    formatted.fmt_double("%.2f");
    formatted << 0.25;
    // "g" without a percent sign is the library's own default format: it writes 4.0 as "4.0",
    // where printf's %g would give "4".
    formatted.fmt_double("g");
    formatted << ' ' << 4.0;
    EXPECT_STREQ(formatted.fmt_double(), "g");
  }
  EXPECT_STREQ(numbers, "0.25 4.0");
}

TEST_F(HostTest, LogLinesReachTheHostsListener) {
  LineCollector collector;
  kcom::Log::g_logger.AddListener(&collector);
  LOG("host %d", 7);
  kcom::Log::g_logger.RemoveListener(&collector);
  LOG("not seen");
  // Stops the test here on a wrong count, because the next line indexes the first element. A count
  // of 1 also shows that the line logged after removal did not arrive.
  ASSERT_EQ(collector.lines.size(), 1u);
  EXPECT_NE(collector.lines[0].find("host 7"), std::string::npos);
}

TEST_F(HostTest, SceneWithAPawnAndACharacterRunsFrames) {
  AvScene* scene = AvScene::getScene();
  EventCollector listener;
  scene->setCharacterListener(&listener);
  AvAssetManager* assets = scene->getAssetManager();
  const std::string file = std::string(AVATERA_TEST_DATA_DIR) + "/skeleton/assets/walk.bvh";
  assets->loadAsset(file);
  // The motion is found by the file's base name, the skeleton by the full path it was loaded from.
  AvMotion* motion = assets->getMotion("walk");
  ASSERT_NE(motion, nullptr);
  ASSERT_NE(assets->getSkeleton(file), nullptr);

  AvPawn* pawn = scene->createPawn("box");
  ASSERT_NE(pawn, nullptr);
  pawn->setPosition(GmVec(0.0f, 0.0f, 5.0f));
  AvCharacter* character = scene->createCharacter("walker", "default");
  ASSERT_NE(character, nullptr);
  character->setSkeleton(assets->createSkeleton(file));
  character->setPosition(GmVec(10.0f, 0.0f, 0.0f));

  // The motion's samples fed through a channel writer on a scheduler, as a host drives one.
  auto* writer = new MeCtChannelWriter;
  // The writer takes the motion's own channels, so the samples handed to it later have the
  // matching layout.
  writer->init(nullptr, motion->channels());
  auto* scheduler = new MeCtScheduler2;
  scheduler->stays_active(true);
  character->ct_tree_root()->addController(scheduler, MeControllerTreeRoot::kAppend);
  scheduler->schedule(writer, 0.0, motion->getDuration(), 0.0f, 0.0f);

  SkSkeleton* skeleton = character->getSkeleton();
  SkJoint* base = skeleton->search_joint("base");
  ASSERT_NE(base, nullptr);
  // Sized for one whole posture, which apply fills on each frame.
  GmBuffer<float> sample(motion->posture_size());
  std::vector<float> baseX;
  for (int frame = 0; frame < 4; ++frame) {
    const double t = frame * 0.25;
    // The order matters: the sample and the time are set before update evaluates the controllers,
    // and the global matrices are recomputed afterwards, before the base joint is read. The times
    // are 0, 0.25, 0.5 and 0.75.
    motion->apply(static_cast<float>(t), sample.data(), nullptr);
    writer->set_data(sample);
    scene->getSimulationManager()->setTime(t);
    scene->update();
    skeleton->update_global_matrices();
    baseX.push_back(base->gmat().get_translation().x);
  }
  // The world offset places the character, the motion moves its base one unit per frame.
  for (int frame = 1; frame < 4; ++frame)
    EXPECT_GT(baseX[frame], baseX[frame - 1]) << "frame " << frame;
  EXPECT_FLOAT_EQ(pawn->getPosition().z, 5.0f);
  // The motion moves the base joint inside the character, while the character's own placement
  // stays at x = 10.
  EXPECT_FLOAT_EQ(character->getPosition().x, 10.0f);

  // Removed while the listener is still attached, so that the deletions are recorded too.
  scene->removeCharacter("walker");
  scene->removePawn("box");
  // Looks for each event on its own, so neither their order nor extra events matter.
  for (const char* event : {"pawn box", "character walker", "~character walker", "~pawn box"})
    EXPECT_NE(std::find(listener.events.begin(), listener.events.end(), event),
              listener.events.end())
        << event;
  // The listener dies with this function, but TearDown destroys the scene later, so the scene must
  // not keep its address.
  scene->setCharacterListener(nullptr);
}

}  // namespace
