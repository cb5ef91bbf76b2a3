#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "gm/gm_box.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/parser_bvh.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_motion.h"
#include "synthesis/body_motion_frame.h"
#include "synthesis/me_ct_reach_engine.h"
#include "synthesis/reach_context.h"
#include "synthesis/reach_scene_interface.h"
#include "synthesis/reach_state.h"

// A full engine update must make no heap allocation in steady state.
#include "bench_allocation_counter.h"

namespace {

// The one character of the benchmark: a name and a height, no pawns.
class BenchReachScene : public ReachSceneInterface {
 public:
  std::string pawnName(AvmPawn*) override { return "bob"; }
  float pawnHeight(AvmPawn*) override { return height; }
  float height = 0.0f;
};

// A pointer the scene above knows as the character; never dereferenced.
char g_characterToken;
AvmPawn* const kCharacter = reinterpret_cast<AvmPawn*>(&g_characterToken);

}  // namespace

// One MeCtReachEngine::update of the right arm of 01_01.bvh (Debian's assimp-testmodels, 31
// joints, mapped to the engine's joint names), foot IK on, no examples: the hand holds a goal
// that circles in front of the shoulder, so every update runs the "Complete" state, 10 Jacobian
// rounds and both feet's CCD passes.
static void BM_ReachEngineUpdate(benchmark::State& state) {
  AvSkeleton* skeleton = new AvSkeleton;
  skeleton->ref();
  SkMotion motion;
  std::ifstream file("/usr/share/assimp/models/BVH/01_01.bvh");
  if (!file || !ParserBVH::parse(*skeleton, motion, "01_01", file, 1.0f)) {
    state.SkipWithError("01_01.bvh of assimp-testmodels is missing");
    skeleton->unref();
    return;
  }
  AvJointMap map;
  map.guessMapping(skeleton, false);
  map.applySkeleton(skeleton);
  skeleton->update_global_matrices();
  const GmBox box = skeleton->getBoundingBox();

  BenchReachScene scene;
  scene.height = box.b.y - box.a.y;
  ReachSceneInterface::install(&scene);
  {
    MeCtReachEngine engine(kCharacter, skeleton);
    SkJoint* wrist = skeleton->search_joint("r_wrist");
    SkJoint* shoulder = skeleton->search_joint("r_shoulder");
    if (!wrist || !shoulder || !engine.init(wrist, MeCtReachEngine::Right)) {
      state.SkipWithError("the skeleton has no right arm to reach with");
    } else {
      engine.setFootIK(true);
      BodyMotionFrame pose;
      pose.jointQuat.assign(engine.getIKScenario().nodes().size(), GmQuat());
      ReachContext* ctx = engine.getContext();
      const GmVec centre =
          shoulder->gmat().get_translation() + GmVec(0.0f, -0.1f, 0.25f) * scene.height;
      ctx->goal.setTargetTransform(AvTransform(GmQuat(), centre));
      ctx->startReach = true;
      const float dt = 1.0f / 60.0f;
      float t = 0.0f;
      for (int i = 0; i < 2000 && engine.getCurrentState()->stateName() != "Complete"; ++i)
        engine.update(pose, t += dt, dt);
      // The goal moves in a circle of 5% of the height.
      const float radius = 0.05f * scene.height;
      auto step = [&]() {
        t += dt;
        ctx->goal.targetTransform.translation =
            centre + GmVec(std::cos(t), std::sin(t), 0.0f) * radius;
        engine.update(pose, t, dt);
      };
      for (int i = 0; i < 10; ++i) step();
      const bench_allocations::Scope allocations;
      for (auto _ : state) step();
      state.counters["allocs/call"] =
          double(allocations.count()) / double(state.iterations());
      state.counters["IK nodes"] = double(engine.getIKScenario().nodes().size());
      state.SetLabel(engine.getCurrentState()->stateName());
    }
  }
  ReachSceneInterface::install(nullptr);
  skeleton->unref();
}
BENCHMARK(BM_ReachEngineUpdate);
