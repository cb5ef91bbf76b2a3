/*
 * Times one frame of a scheduler that blends ten overlapping tracks onto a 60-joint skeleton. Even
 * tracks hold a constant quaternion pose for joints 0 to 39, odd tracks play keyed curves on the
 * Euler angles of joints 40 to 59, so each joint's rotation is driven by five tracks. Joints and
 * channels take their names from the same function, which ties a channel to its joint. Each frame
 * evaluates the tree into the root's buffer, then writes that buffer to the skeleton.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_channel_writer.h"
#include "controllers/me_ct_curve_writer.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

const int kJoints = 60;
// Joints from this index on rotate by three Euler angles (the scalar channels curve writers
// play); the ones before by quaternions.
const int kFirstEuler = 40;
const int kTracks = 10;

std::string joint_name(int i) { return "j" + std::to_string(i); }

// A character-sized hierarchy: a root with free position, a spine chain, four limb chains.
SkSkeleton* make_skeleton() {
  auto* skeleton = new SkSkeleton;
  for (int i = 0; i < kJoints; i++) {
    const SkJoint::RotType type = i >= kFirstEuler ? SkJoint::TypeEuler : SkJoint::TypeQuat;
    // Joints 1 to 9 follow one another; from 10 on, each multiple of 5 hangs off joint 9 and the
    // next four continue it: 15 has parent 9, 16 has parent 15.
    const int parent = i == 0 ? -1 : (i < 10 ? i - 1 : (i % 5 == 0 ? 9 : i - 1));
    SkJoint* joint = skeleton->add_joint(type, parent);
    joint->name(joint_name(i));
    joint->offset(GmVec(0.0f, 0.1f, 0.02f * float(i % 3)));
    joint->quat()->active(true);
    if (i == 0)
      for (int axis = 0; axis < 3; axis++) joint->pos()->limits(axis, false);
    if (type == SkJoint::TypeEuler)
      for (int axis = 0; axis < 3; axis++) joint->euler()->limits(axis, false);
  }
  return skeleton;
}

MeController* make_channel_writer(int track) {
  SkChannelArray channels;
  for (int i = 0; i < kFirstEuler; i++) channels.add(joint_name(i), SkChannel::Quat);
  auto* writer = new MeCtChannelWriter;
  writer->init(nullptr, channels);
  // Forty quaternions of four floats make 160, stored w first.
  GmBuffer<float> data(channels.floats());
  for (int i = 0; i < kFirstEuler; i++) {
    const GmQuat q(GmVec(0.3f, 1.0f, 0.1f * float(track)), 0.05f * float(i + track));
    data[4 * i] = q.w;
    data[4 * i + 1] = q.x;
    data[4 * i + 2] = q.y;
    data[4 * i + 3] = q.z;
  }
  writer->set_data(data);
  return writer;
}

MeController* make_curve_writer(int track) {
  SkChannelArray channels;
  const SkChannel::Type axes[3] = {SkChannel::XRot, SkChannel::YRot, SkChannel::ZRot};
  for (int i = kFirstEuler; i < kJoints; i++)
    for (SkChannel::Type axis : axes) channels.add(joint_name(i), axis);
  auto* writer = new MeCtCurveWriter;
  writer->init(nullptr, channels);
  for (int c = 0; c < writer->curve_count(); c++) {
    gmLinearCurve& curve = writer->curve(c);
    // Five keys at 0, 2.5, 5, 7.5 and 10 cover the benchmark's time range, with values from -0.3
    // to 0.3; curve 0, key 4, track 1 gives 0.2.
    for (int k = 0; k <= 4; k++) curve.insert(2.5 * k, 0.1 * ((c + k + track) % 7) - 0.3);
  }
  return writer;
}

// One tree per character, evaluated and written into the skeleton per call. The tracks fade in
// over longer than the measured time, so every blend interpolates (slerp for quaternions).
void BM_MeCtSchedulerTreeFrame(benchmark::State& state) {
  MeControllerTreeRoot* root = MeControllerTreeRoot::create();
  root->ref();
  root->addSkeleton("character", make_skeleton());
  auto* scheduler = new MeCtScheduler2;
  scheduler->stays_active(true);
  root->addController(scheduler, MeControllerTreeRoot::kAppend);
  for (int t = 0; t < kTracks; t++) {
    MeController* animation = t % 2 == 0 ? make_channel_writer(t) : make_curve_writer(t);
    // The shortest fade lasts 20 seconds, while time wraps at about 10, so none completes.
    scheduler->schedule(animation, 0.0, 1000.0, 20.0f + float(t), 1.0f);
  }
  double time = 0.0;
  // Keeps the first evaluation's setup out of the timing.
  root->evaluate(time);
  for (auto _ : state) {
    time = time >= 10.0 ? 0.0 : time + 1.0 / 60.0;
    root->evaluate(time);
    root->applyBufferToAllSkeletons();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kJoints);
  state.counters["channels"] = double(root->channels().size());
  root->unref();
}
BENCHMARK(BM_MeCtSchedulerTreeFrame);

}  // namespace
