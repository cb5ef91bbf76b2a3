// The picture demo: the bundled wave.bvh character plays through the frame loop, and six evenly
// spaced frames of its skeleton drawing (bones as cylinders, joints as spheres) are drawn side by
// side into out/demo_filmstrip.png by the headless viewer. Run it under Xvfb (xvfb-run -a) where there is
// no display; without one it says so and draws nothing.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/gm_box.h"
#include "gm/gm_sn.h"
#include "gm/kcom_log.h"
#include "render/avm_pawn_visual.h"
#include "render/gm_headless_viewer.h"
#include "render/sk_scene.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "scene/gm_camera.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_skeleton.h"
#include "synthesis/me_ct_motion.h"

namespace {

constexpr int kFrames = 6;
constexpr int kWidth = 320;
constexpr int kHeight = 240;

class StderrListener : public kcom::Log::Listener {
 public:
  void OnMessage(const std::string& line) override { std::fprintf(stderr, "%s", line.c_str()); }
};

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dataDir = argc > 1 ? argv[1] : AVATERA_DATA_DIR;
  const std::filesystem::path outDir = argc > 2 ? argv[2] : "out";
  std::filesystem::create_directories(outDir);
  StderrListener logToStderr;
  kcom::Log::g_logger.AddListener(&logToStderr);

  GmHeadlessViewer viewer(kFrames * kWidth, kHeight);
  if (!viewer.open()) {
    std::printf("view demo: no display to draw on (run it under xvfb-run -a); no picture made\n");
    kcom::Log::g_logger.RemoveListener(&logToStderr);
    return 0;
  }

  AvScene* scene = AvScene::getScene();
  AvAssetManager* assets = scene->getAssetManager();
  const std::string motionFile = (dataDir / "motions" / "wave.bvh").string();
  assets->loadAsset(motionFile);
  AvMotion* motion = assets->getMotion("wave");
  if (!motion || !assets->getSkeleton(motionFile)) {
    std::fprintf(stderr, "view demo: could not load %s\n", motionFile.c_str());
    return 1;
  }
  AvCharacter* character = scene->createCharacter("filmstrip", "default");
  character->setSkeleton(assets->createSkeleton(motionFile));
  auto* player = new MeCtMotion;
  player->init(motion, character);
  auto* scheduler = new MeCtScheduler2;
  scheduler->stays_active(true);
  character->ct_tree_root()->addController(scheduler, MeControllerTreeRoot::kAppend);
  const double duration = motion->getDuration();
  scheduler->schedule(player, 0.0, duration, 0.0f, 0.0f);

  // The six poses, taken through the frame loop.
  SkSkeleton& skeleton = *character->getSkeleton();
  std::vector<double> times;
  GmBox clip;
  clip.set_empty();
  AvSimulationManager* clock = scene->getSimulationManager();
  for (int k = 0; k < kFrames; k++) {
    // Evenly over the clip; the track ends at the clip's end, so its last instant is left out.
    const double t = duration * k / kFrames;
    clock->setTime(t);
    scene->update();
    skeleton.update_global_matrices();
    for (SkJoint* joint : skeleton.joints()) clip.extend(joint->gmat().get_translation());
    times.push_back(t);
  }
  // The character's own skeleton drawing, under the scene's root group, which the viewer poses
  // again before each frame below. Its default bones are too thin for a picture this small.
  auto* visual = dynamic_cast<AvmPawnVisual*>(character->getVisual());
  SkScene* drawing = visual ? visual->skeletonScene() : nullptr;
  if (!drawing) {
    std::fprintf(stderr, "view demo: the character has no skeleton drawing\n");
    return 1;
  }
  drawing->set_skeleton_radius(std::max(clip.max_size() / 90.0f, 1e-3f));
  for (size_t j = 0; j < skeleton.joints().size(); j++) drawing->setJointColor(int(j), GmColor(255, 140, 40, 255));
  viewer.root(scene->getRootGroup());
  // One camera framing the whole clip, so the frames compare.
  GmCamera* camera = viewer.get_camera();
  // A margin, so that nothing of the nearer limbs leaves the picture in perspective.
  const GmVec margin = clip.size() * 0.15f;
  GmBox framed(clip.a - margin, clip.b + margin);
  camera->view_all(framed, camera->getFov());
  const float distance = (camera->getEye() - camera->getCenter()).norm();
  camera->setNearPlane(std::max(distance * 0.05f, distance - 2.0f * clip.max_size()));
  camera->setFarPlane(distance + 2.0f * clip.max_size());
  viewer.clear_color(GmColor(30, 34, 48, 255));
  viewer.render();  // clears the whole strip
  const std::string png = (outDir / "demo_filmstrip.png").string();
  std::printf("view demo: %s at %d frames, %.2f s, drawn as %d skeleton drawings into %s\n", motionFile.c_str(),
              motion->getNumFrames(), duration, kFrames, png.c_str());
  for (int k = 0; k < kFrames; k++) {
    clock->setTime(times[size_t(k)]);
    scene->update();
    viewer.render(k * kWidth, 0, kWidth, kHeight);
  }
  std::vector<unsigned char> rgba;
  viewer.readPixels(rgba);
  for (int k = 0; k < kFrames; k++) {
    int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
    for (int y = 0; y < kHeight; y++) {
      for (int x = 0; x < kWidth; x++) {
        const unsigned char* p = &rgba[(size_t(y) * size_t(kFrames * kWidth) + size_t(k * kWidth + x)) * 4];
        if (p[0] == 30 && p[1] == 34 && p[2] == 48) continue;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
    std::printf("  frame %d at %5.2f s: drawn pixels from (%d, %d) to (%d, %d)\n", k + 1, times[size_t(k)], x0, y0,
                x1, y1);
  }
  const bool written = viewer.writePng(png);
  std::printf("view demo: %s %s\n", png.c_str(), written ? "written" : "NOT written");

  viewer.root(nullptr);
  scene->removeCharacter("filmstrip");
  AvScene::destroyScene();
  kcom::Log::g_logger.RemoveListener(&logToStderr);
  return written ? 0 : 1;
}
