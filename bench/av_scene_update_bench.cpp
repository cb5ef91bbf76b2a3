#include <benchmark/benchmark.h>

#include <string>

#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_curve_writer.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/gm_linear_curve.h"
#include "gm/gm_vec.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_quat.h"

namespace {

const int kJoints = 60;

std::string jointName(int i) { return "j" + std::to_string(i); }

// A character-sized hierarchy of Euler joints: a spine chain and four limb chains.
AvSkeleton* makeSkeleton() {
  auto* skeleton = new AvSkeleton;
  for (int i = 0; i < kJoints; i++) {
    const int parent = i == 0 ? -1 : (i < 10 ? i - 1 : (i % 5 == 0 ? 9 : i - 1));
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeEuler, parent);
    joint->name(jointName(i));
    joint->offset(GmVec(0.0f, 10.0f, 2.0f * float(i % 3)));
    joint->quat()->active(true);
    for (int axis = 0; axis < 3; axis++) joint->euler()->limits(axis, false);
  }
  skeleton->resetSearchJoint();
  skeleton->make_active_channels();
  return skeleton;
}

// One track per pawn: three rotation curves per joint with a key every 2.5 s over 10 s.
MeController* makeTrack(int pawn) {
  SkChannelArray channels;
  const SkChannel::Type axes[3] = {SkChannel::XRot, SkChannel::YRot, SkChannel::ZRot};
  for (int i = 0; i < kJoints; i++)
    for (SkChannel::Type axis : axes) channels.add(jointName(i), axis);
  auto* writer = new MeCtCurveWriter;
  writer->init(nullptr, channels);
  for (int c = 0; c < writer->curve_count(); c++)
    for (int k = 0; k <= 4; k++) writer->curve(c).insert(2.5 * k, 0.1 * ((c + k + pawn) % 7) - 0.3);
  return writer;
}

// The whole frame loop over the given number of pawns, each playing its track.
void BM_AvSceneUpdate(benchmark::State& state) {
  const int pawns = int(state.range(0));
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  for (int p = 0; p < pawns; p++) {
    AvPawn* pawn = scene->createPawn("pawn" + std::to_string(p));
    pawn->setSkeleton(makeSkeleton());
    pawn->setPosition(GmVec(float(p), 0.0f, 0.0f));
    auto* scheduler = new MeCtScheduler2;
    scheduler->stays_active(true);
    pawn->ct_tree_root()->addController(scheduler, MeControllerTreeRoot::kAppend);
    // Over ten seconds, so the track plays its curves at scene speed.
    scheduler->schedule(makeTrack(p), 0.0, 10.0, 0.0f, 0.0f);
  }
  AvSimulationManager* clock = scene->getSimulationManager();
  double time = 0.0;
  clock->setTime(time);
  scene->update();
  for (auto _ : state) {
    time = time >= 9.9 ? 0.0 : time + 1.0 / 60.0;
    clock->setTime(time);
    scene->update();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * pawns);
  state.counters["pawn_frames_per_s"] =
      benchmark::Counter(double(state.iterations() * pawns), benchmark::Counter::kIsRate);
  AvScene::destroyScene();
}
BENCHMARK(BM_AvSceneUpdate)->Arg(1)->Arg(10)->Arg(100);

}  // namespace
