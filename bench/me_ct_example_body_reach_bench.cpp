#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>

#include "controllers/me_controller_tree_root.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/me_ct_example_body_reach.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/parser_bvh.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_motion.h"
#include "synthesis/me_ct_reach_engine.h"
#include "synthesis/reach_context.h"
#include "synthesis/reach_state.h"

// A frame of the body reach controller must make no heap allocation in steady state.
#include "bench_allocation_counter.h"

// One evaluation of a character's body reach controller while its right arm holds a goal that
// circles in front of it: the arm choice, the engine update (foot IK on, no examples), the blend
// into the pose and the buffer exchange. The character stands on 01_01.bvh of Debian's
// assimp-testmodels, its joints mapped to the engine's names.
static void BM_BodyReachFrame(benchmark::State& state) {
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  auto* skeleton = new AvSkeleton;
  SkMotion motion;
  std::ifstream file("/usr/share/assimp/models/BVH/01_01.bvh");
  if (!file || !ParserBVH::parse(*skeleton, motion, "01_01", file, 1.0f)) {
    state.SkipWithError("01_01.bvh of assimp-testmodels is missing");
    delete skeleton;
    AvScene::destroyScene();
    return;
  }
  AvJointMap map;
  map.guessMapping(skeleton, false);
  map.applySkeleton(skeleton);
  AvCharacter* bob = scene->createCharacter("bob", "");
  MeCtReachEngine* engine = nullptr;
  if (bob->initCharacter(skeleton, nullptr, nullptr, "") == 0)
    engine = bob->getReachEngine(MeCtReachEngine::Right);
  if (!engine) {
    state.SkipWithError("the skeleton has no right arm to reach with");
    AvScene::destroyScene();
    return;
  }
  auto* reach = new MeCtExampleBodyReach(MeCtExampleBodyReach::enginesOf(*bob),
                                         MeCtReachEngine::Right);
  reach->ref();
  reach->init(bob);
  MeControllerTreeRoot* root = bob->ct_tree_root();
  root->addController(reach, MeControllerTreeRoot::kAppend);

  const float height = bob->getHeight();
  skeleton->update_global_matrices();
  SkJoint* shoulder = skeleton->search_joint("r_shoulder");
  const GmVec centre = (shoulder ? shoulder->gmat().get_translation() : GmVec()) +
                       GmVec(0.0f, -0.1f, 0.25f) * height;
  reach->setReachTargetPos(centre);
  double time = 0.0;
  auto frame = [&](bool circle) {
    time += 1.0 / 60.0;
    if (circle)
      reach->getCurrentContext()->goal.targetTransform.translation =
          centre + GmVec(std::cos(float(time)), std::sin(float(time)), 0.0f) * (0.05f * height);
    reach->evaluate(time, root->getFrameData());
  };
  root->evaluate(time);
  // The arm first gets there, then follows the circle.
  for (int i = 0; i < 2000 && engine->getCurrentState()->stateName() != "Complete"; ++i)
    frame(false);
  for (int i = 0; i < 10; ++i) frame(true);
  const bench_allocations::Scope allocations;
  for (auto _ : state) frame(true);
  state.counters["allocs/call"] = double(allocations.count()) / double(state.iterations());
  state.SetLabel(engine->getCurrentState()->stateName());

  root->removeController(reach);
  reach->unref();
  AvScene::destroyScene();
}
BENCHMARK(BM_BodyReachFrame);
