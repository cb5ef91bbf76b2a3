// The demo host: loads the bundled sample motion through the engine's asset manager, plays it on
// a character's own copy of its skeleton, and reports what it animated: the root's path and a few
// joint angles per quarter second. It then saves the motion as .skm, reads it back and checks
// that the two agree. The report goes to standard output and to out/demo_report.txt.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/gm_input.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "gm/gm_version.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "synthesis/me_ct_motion.h"

namespace {

constexpr float kRadToDeg = 57.29578f;

// Log lines of the engine go to standard error, so the report stays readable on standard output.
class StderrListener : public kcom::Log::Listener {
 public:
  void OnMessage(const std::string& line) override { std::fprintf(stderr, "%s", line.c_str()); }
};

struct Report {
  std::ostringstream text;
  void line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text << buffer << '\n';
    std::printf("%s\n", buffer);
  }
};

float jointAngleDegrees(SkJoint* joint) {
  if (joint == nullptr || joint->quat() == nullptr) return 0.0f;
  return joint->quat()->value().angle() * kRadToDeg;
}

GmVec globalPosition(SkJoint* joint) { return joint ? joint->gmat().get_translation() : GmVec(); }

// Largest difference between two motions' frames, or -1 when their shapes differ.
float largestFrameDifference(AvMotion& a, AvMotion& b) {
  if (a.getNumFrames() != b.getNumFrames() || a.getFrameSize() != b.getFrameSize()) return -1.0f;
  float largest = 0.0f;
  for (int f = 0; f < a.getNumFrames(); ++f) {
    const std::vector<float> fa = a.getFrameData(f);
    const std::vector<float> fb = b.getFrameData(f);
    for (size_t i = 0; i < fa.size(); ++i) largest = std::max(largest, std::fabs(fa[i] - fb[i]));
  }
  return largest;
}

bool playThroughFrameLoop(AvScene& scene, AvMotion& motion, const std::string& skeletonName,
                          Report& report) {
  AvAssetManager* assets = scene.getAssetManager();
  AvCharacter* character = scene.createCharacter("demo", "default");
  if (character == nullptr) return false;
  character->setSkeleton(assets->createSkeleton(skeletonName));
  character->setPosition(GmVec(100.0f, 0.0f, 0.0f));

  // A motion controller plays the motion on a track of a scheduler on the character's tree.
  auto* player = new MeCtMotion;
  player->setName("wave");
  if (!player->init(&motion, character)) {
    delete player;
    return false;
  }
  auto* scheduler = new MeCtScheduler2;
  scheduler->stays_active(true);
  character->ct_tree_root()->addController(scheduler, MeControllerTreeRoot::kAppend);
  const double duration = motion.getDuration();
  scheduler->schedule(player, 0.0, duration, 0.5f, 0.5f);

  SkSkeleton* skeleton = character->getSkeleton();
  SkJoint* head = skeleton->search_joint("Head");
  SkJoint* hips = skeleton->search_joint("Hips");
  AvSimulationManager* clock = scene.getSimulationManager();
  report.line("frame loop: character 'demo' at x = 100 plays the motion through a motion "
              "controller, faded in and out over 0.5 s");
  report.line("%6s  %26s  %26s", "time", "hips position", "head position");
  const int frames = static_cast<int>(std::floor(duration * 30.0 + 1e-3));
  for (int frame = 0; frame <= frames; ++frame) {
    const double t = std::min(frame / 30.0, duration);
    clock->setTime(t);
    scene.update();
    // Every half second, and more often while the motion fades in and out.
    const bool fading = frame < 15 || frame > frames - 15;
    if (frame % 15 != 0 && !(fading && frame % 5 == 0)) continue;
    skeleton->update_global_matrices();
    const GmVec p = globalPosition(hips);
    const GmVec h = globalPosition(head);
    report.line("%6.2f  (%7.2f, %7.2f, %7.2f)  (%7.2f, %7.2f, %7.2f)", t, p.x, p.y, p.z, h.x,
                h.y, h.z);
  }
  scene.removeCharacter("demo");
  return true;
}

// Log lines a BML block produces, for the report: its start and end and what its event ran.
class BmlLines : public kcom::Log::Listener {
 public:
  void OnMessage(const std::string& line) override {
    const bool progress = line.rfind("block blockstart", 0) == 0 || line.rfind("block blockend", 0) == 0;
    if (progress || line.find("stroke of the wave") != std::string::npos) {
      lines.push_back(line.substr(0, line.find_last_not_of("\r\n") + 1));
    }
  }
  std::vector<std::string> lines;
};

// A BML block, as a dialogue application would send one: the character holds the wave as its
// body posture, and an event at the block's stroke runs a command. Without a message bus the
// block's messages loop back as commands, and "bp feedback" reports its progress as events.
bool playBmlBlock(AvScene& scene, const std::string& skeletonName, Report& report) {
  AvAssetManager* assets = scene.getAssetManager();
  AvCharacter* character = scene.createCharacter("speaker", "");
  AvSkeleton* skeleton = assets->createSkeleton(skeletonName);
  if (character == nullptr || skeleton == nullptr) return false;
  skeleton->ref();
  const int init = character->initCharacter(skeleton, nullptr, nullptr, "");
  skeleton->unref();
  if (init != 0) return false;
  BmlLines heard;
  kcom::Log::g_logger.AddListener(&heard);
  scene.command("bp feedback on");
  scene.command("registerevent bmlstatus \"echo block $1\"");
  AvSimulationManager* clock = scene.getSimulationManager();
  clock->setTime(10.0);
  scene.update();
  const char* block =
      "vrAgentBML speaker m1 request <act><bml><body posture=\"wave\"/>"
      "<event message=\"echo the stroke of the wave\" stroke=\"1.0\"/></bml></act>";
  report.line("BML: character 'speaker' gets the block: %s", block + std::strlen("vrAgentBML speaker m1 request "));
  const bool accepted = scene.command(block);
  SkJoint* hand = character->getSkeleton()->search_joint("RightWrist");
  if (!hand) hand = character->getSkeleton()->search_joint("Head");
  for (int frame = 0; frame <= 90; ++frame) {
    clock->setTime(10.0 + frame / 30.0);
    scene.update();
    if (frame % 15 != 0 || !hand) continue;
    character->getSkeleton()->update_global_matrices();
    const GmVec p = globalPosition(hand);
    report.line("%6.2f  %s (%7.2f, %7.2f, %7.2f)", 10.0 + frame / 30.0, hand->name().c_str(), p.x, p.y, p.z);
  }
  kcom::Log::g_logger.RemoveListener(&heard);
  for (const std::string& line : heard.lines) report.line("BML: %s", line.c_str());
  scene.removeCharacter("speaker");
  return accepted;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dataDir = argc > 1 ? argv[1] : AVATERA_DATA_DIR;
  const std::filesystem::path outDir = argc > 2 ? argv[2] : "out";
  std::filesystem::create_directories(outDir);

  AvScene* scene = AvScene::getScene();
  StderrListener logToStderr;
  kcom::Log::g_logger.AddListener(&logToStderr);

  Report report;
  report.line("Avatera %s demo host", gm_version());

  AvAssetManager* assets = scene->getAssetManager();
  const std::string motionFile = (dataDir / "motions" / "wave.bvh").string();
  assets->loadAsset(motionFile);
  AvMotion* motion = assets->getMotion("wave");
  // A skeleton read from a BVH file is registered under the file's resolved path.
  AvSkeleton* definition = assets->getSkeleton(motionFile);
  if (motion == nullptr || definition == nullptr) {
    std::fprintf(stderr, "demo: could not load %s\n", motionFile.c_str());
    return 1;
  }
  // getFrameRate is the mean frame interval in seconds, despite its name.
  const double interval = motion->getFrameRate();
  report.line("loaded %s: %d joints, %d channels, %d frames, %.2f s at %.1f fps",
              motionFile.c_str(), definition->getNumJoints(), motion->getNumChannels(),
              motion->getNumFrames(), motion->getDuration(), interval > 0 ? 1.0 / interval : 0.0);

  // A character never animates the registered definition: it gets its own copy.
  AvSkeleton* character = assets->createSkeleton(definition->getName());
  character->ref();
  motion->connect(character);

  SkJoint* root = character->root();
  SkJoint* head = character->search_joint("Head");
  SkJoint* rightShoulder = character->search_joint("RightShoulder");
  SkJoint* rightElbow = character->search_joint("RightElbow");
  SkJoint* leftKnee = character->search_joint("LeftKnee");

  report.line("%6s  %26s  %26s  %9s %9s %9s", "time", "root position", "head position",
              "r_shldr", "r_elbow", "l_knee");
  const double duration = motion->getDuration();
  // Frame times are sums of a rounded frame interval, so allow a little short of the end.
  const int samples = static_cast<int>(std::floor(duration / 0.25 + 1e-3));
  for (int sample = 0; sample <= samples; ++sample) {
    const double t = std::min(0.25 * sample, duration);
    motion->apply(static_cast<float>(t));
    character->update_global_matrices();
    const GmVec r = globalPosition(root);
    const GmVec h = globalPosition(head);
    report.line("%6.2f  (%7.2f, %7.2f, %7.2f)  (%7.2f, %7.2f, %7.2f)  %8.1f° %8.1f° %8.1f°", t,
                r.x, r.y, r.z, h.x, h.y, h.z, jointAngleDegrees(rightShoulder),
                jointAngleDegrees(rightElbow), jointAngleDegrees(leftKnee));
  }
  motion->disconnect();

  // The same motion through the frame loop, as a host drives it: a character placed in the
  // scene, a scheduler on its controller tree fading a motion controller in and out, and one
  // scene update per frame.
  if (!playThroughFrameLoop(*scene, *motion, motionFile, report)) return 1;
  if (!playBmlBlock(*scene, motionFile, report)) {
    std::fprintf(stderr, "demo: the BML block was refused\n");
    return 1;
  }

  // The sampled motion written in the engine's own format and read back.
  const std::string skmFile = (outDir / "wave.skm").string();
  motion->saveToSkm(skmFile);
  std::ifstream saved(skmFile, std::ios::binary);
  const std::string skmText((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  // Read into a motion of its own: the asset manager already holds one named "wave".
  AvMotion reread;
  GmInput input(skmText.c_str(), 0);
  input.filename(skmFile.c_str());
  if (!reread.load(input)) {
    std::fprintf(stderr, "demo: could not read back %s\n", skmFile.c_str());
    return 1;
  }
  const float difference = largestFrameDifference(*motion, reread);
  report.line("saved %s (%zu bytes) and read it back: %d frames, largest difference %.5f",
              skmFile.c_str(), skmText.size(), reread.getNumFrames(), difference);

  std::ofstream(outDir / "demo_report.txt") << report.text.str();
  report.line("report written to %s", (outDir / "demo_report.txt").string().c_str());

  character->unref();
  kcom::Log::g_logger.RemoveListener(&logToStderr);
  AvScene::destroyScene();
  return difference < 0.0f || difference > 0.01f ? 1 : 0;
}
