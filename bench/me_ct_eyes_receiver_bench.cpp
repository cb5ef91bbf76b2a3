#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "controllers/kinect_processor.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_data_receiver.h"
#include "controllers/me_ct_eyelid.h"
#include "controllers/me_ct_eyelid_regulator.h"
#include "controllers/me_ct_saccade.h"
#include "controllers/me_frame_data.h"
#include "gm/gm_quat.h"
#include "gm/gm_rand15.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

// The 20 tracked sensor joints (quaternions, the base with a free position), two eyeballs, the
// blink action units and four lid joints.
SkSkeleton* make_skeleton(const KinectProcessor& sensor) {
  auto* s = new SkSkeleton;
  for (int i = 0; i < sensor.jointCount(); i++) {
    SkJoint* j = s->add_joint(SkJoint::TypeQuat, i == 0 ? -1 : sensor.getParent(i));
    j->name(sensor.getJointName(i));
    j->offset(GmVec(0.0f, 10.0f, 0.0f));
    j->quat()->active(true);
    if (i == 0)
      for (int axis = 0; axis < 3; axis++) j->pos()->limits(axis, false);
  }
  for (const char* eye : {"eyeball_left", "eyeball_right"}) {
    SkJoint* j = s->add_joint(SkJoint::TypeQuat, 3);
    j->name(eye);
    j->quat()->active(true);
  }
  for (const char* weight : {"au_45_left", "au_45_right"}) {
    SkJoint* j = s->add_joint(SkJoint::TypeQuat, 0);
    j->name(weight);
    j->pos()->limits(0, false);
  }
  for (const char* lid :
       {"upper_eyelid_left", "upper_eyelid_right", "lower_eyelid_left", "lower_eyelid_right"}) {
    SkJoint* j = s->add_joint(SkJoint::TypeQuat, 3);
    j->name(lid);
    j->pos()->limits(1, false);
  }
  s->make_active_channels();
  s->updateGlobalMatricesZero();
  return s;
}

// One character's eye and received-joint controllers: model saccades while talking, blinking
// with pitch tracking, soft eyes, and a receiver overriding every sensor joint's rotation and
// the base position. Per call: one evaluation of the tree.
void BM_EyesAndReceiverFrame(benchmark::State& state) {
  KinectProcessor sensor;
  SkSkeleton* skeleton = make_skeleton(sensor);
  MeControllerTreeRoot* root = MeControllerTreeRoot::create();
  root->ref();
  root->addSkeleton("body", skeleton);

  auto* saccade = new MeCtSaccade(skeleton);
  saccade->set_saccades_enabled(true);
  saccade->set_mode(MeCtSaccade::Talk);
  auto* regulator = new MeCtEyeLidRegulator;
  regulator->init(nullptr, skeleton);
  auto* lids = new MeCtEyeLid;
  lids->init(nullptr);
  auto* receiver = new MeCtDataReceiver(skeleton);
  for (int i = 0; i < sensor.jointCount(); i++)
    receiver->set_local_rotation(sensor.getJointName(i), GmQuat(GmVec(0, 1, 0), 0.01f * float(i)));
  receiver->set_global_position("base", GmVec(0, 90, 0));
  receiver->set_global_position("base", GmVec(3, 91, -2));
  for (MeController* c : std::vector<MeController*>{saccade, regulator, lids, receiver})
    root->addController(c, MeControllerTreeRoot::kAppend);

  gm_srand15(1);
  double t = 0.0;
  for (auto _ : state) {
    t += 1.0 / 60.0;
    root->evaluate(t);
    benchmark::DoNotOptimize(root->getFrameData().buffer().data());
  }
  state.SetItemsProcessed(state.iterations());
  root->unref();
}
BENCHMARK(BM_EyesAndReceiverFrame);

// Smoothing one received sensor frame of 20 rotations over the history window.
void BM_KinectFilterRotation(benchmark::State& state) {
  KinectProcessor sensor;
  std::vector<GmQuat> frame(20);
  int n = 0;
  for (auto _ : state) {
    for (int i = 0; i < 20; i++) frame[size_t(i)] = GmQuat(GmVec(1, 0.5f, 0), 0.001f * float(n + i));
    sensor.filterRotation(frame);
    benchmark::DoNotOptimize(frame.data());
    n++;
  }
  state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_KinectFilterRotation);

}  // namespace
