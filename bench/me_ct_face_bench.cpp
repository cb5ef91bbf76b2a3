// The face controller on a face of 40 joints with 30 shapes, of which 0, 10 or 30 are active,
// their weights held or moving every frame, and a character's per-frame face and parameter
// output. Each run reports ns per call and the heap allocations per call.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_allocation_counter.h"
#include "controllers/av_face_definition.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_face.h"
#include "controllers/me_frame_data.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "scene/av_character.h"
#include "scene/av_character_listener.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

const int kFaceJoints = 40;
const int kShapes = 30;

std::string face_joint(int i) { return "face" + std::to_string(i); }
std::string shape_name(int s) { return "shape" + std::to_string(s); }

// Every face joint moves in every pose: a free position and a rotation, as exported face rigs
// store them. Pose 0 is the neutral face.
AvMotion* make_pose(const std::string& name, int pose) {
  SkChannelArray channels;
  for (int i = 0; i < kFaceJoints; i++) {
    channels.add(face_joint(i), SkChannel::XPos);
    channels.add(face_joint(i), SkChannel::YPos);
    channels.add(face_joint(i), SkChannel::ZPos);
    channels.add(face_joint(i), SkChannel::Quat);
  }
  auto* motion = new AvMotion;
  motion->setName(name);
  motion->init(channels);
  motion->insert_frame(0, 0.0f);
  float* p = motion->posture(0);
  for (int i = 0; i < kFaceJoints; i++) {
    *p++ = 0.01f * float(i + pose);
    *p++ = 0.02f * float(pose % 5);
    *p++ = -0.01f * float(i % 7);
    const GmQuat q(GmVec(0.2f, 1.0f, 0.1f * float(i % 4)), 0.02f * float(pose + i % 3));
    *p++ = q.w;
    *p++ = q.x;
    *p++ = q.y;
    *p++ = q.z;
  }
  return motion;
}

// A root, the face joints and one weight joint per shape.
SkSkeleton* make_face_skeleton() {
  auto* skeleton = new SkSkeleton;
  skeleton->add_joint(SkJoint::TypeQuat, -1)->name("head");
  auto add = [&](const std::string& name) {
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, 0);
    joint->name(name);
    return joint;
  };
  for (int i = 0; i < kFaceJoints; i++) {
    SkJoint* joint = add(face_joint(i));
    joint->quat()->active(true);
    for (int axis = 0; axis < 3; axis++) joint->pos()->limits(axis, false);
  }
  for (int s = 0; s < kShapes; s++) add(shape_name(s))->pos()->limits(0, false);
  skeleton->make_active_channels();
  return skeleton;
}

// Weights held (a face at rest, a viseme held) or moving every frame (speech).
void runFace(benchmark::State& state, int active, bool moving) {
  AvAssetManager assets;
  AvSceneServices::get()->setAssetManager(&assets);
  assets.addMotion(make_pose("neutral", 0));
  AvFaceDefinition definition("bench");
  definition.setFaceNeutral("neutral");
  for (int s = 0; s < kShapes; s++) {
    assets.addMotion(make_pose("pose" + std::to_string(s), s + 1));
    definition.setViseme(shape_name(s), "pose" + std::to_string(s));
  }

  MeControllerTreeRoot* root = MeControllerTreeRoot::create();
  root->ref();
  root->addSkeleton("face", make_face_skeleton());
  auto* face = new MeCtFace;
  face->init(&definition);
  root->addController(face, MeControllerTreeRoot::kAppend);
  root->evaluate(0.0);

  // Weights stay in the buffer: the face writes only the face joints.
  MeFrameData& frame = root->getFrameData();
  SkChannelArray& channels = root->channels();
  for (int s = 0; s < kShapes; s++) {
    const int b = frame.buffer_index(channels.search(shape_name(s), SkChannel::XPos));
    frame.buffer()[b] = s < active ? 0.3f + 0.02f * float(s) : 0.0f;
  }

  std::vector<int> weights;
  for (int s = 0; s < active; s++)
    weights.push_back(frame.buffer_index(channels.search(shape_name(s), SkChannel::XPos)));
  double time = 0.0;
  face->evaluate(time, frame);
  const bench_allocations::Scope allocations;
  int step = 0;
  for (auto _ : state) {
    time += 1.0 / 60.0;
    if (moving) {
      step = (step + 1) & 63;
      for (size_t s = 0; s < weights.size(); s++)
        frame.buffer()[weights[s]] = 0.3f + 0.02f * float(s) + 0.005f * float(step);
    }
    face->evaluate(time, frame);
    benchmark::ClobberMemory();
  }
  state.counters["allocs_per_eval"] =
      benchmark::Counter(double(allocations.count()) / double(state.iterations()));
  state.counters["active_shapes"] = active;
  state.SetItemsProcessed(state.iterations() * kFaceJoints);
  root->unref();
  AvSceneServices::get()->setAssetManager(nullptr);
}
void BM_MeCtFaceEvaluate(benchmark::State& state) { runFace(state, int(state.range(0)), false); }
BENCHMARK(BM_MeCtFaceEvaluate)->Arg(0)->Arg(10)->Arg(30);

void BM_MeCtFaceEvaluateMovingWeights(benchmark::State& state) { runFace(state, int(state.range(0)), true); }
BENCHMARK(BM_MeCtFaceEvaluateMovingWeights)->Arg(10)->Arg(30);

// The host hears every viseme and channel call.
class CountingListener : public AvCharacterListener {
 public:
  void OnViseme(const std::string&, const std::string&, float, float) override { visemes++; }
  void OnChannel(const std::string&, const std::string&, float) override { channels++; }
  long visemes = 0;
  long channels = 0;
};

// A character's face output after a frame: 30 face channels, of which 10 change every frame,
// and the two breathing joints.
void BM_CharacterFaceOutput(benchmark::State& state) {
  AvScene* scene = AvScene::getScene();
  CountingListener listener;
  scene->setCharacterListener(&listener);
  AvFaceDefinition* definition = scene->createFaceDefinition("bench");
  for (int s = 0; s < kShapes; s++) definition->setViseme(shape_name(s), "");
  AvCharacter* character = scene->createCharacter("bench", "");
  auto* skeleton = new AvSkeleton;
  skeleton->add_joint(SkJoint::TypeQuat, -1)->name("hips");
  skeleton->make_active_channels();
  character->init(skeleton);
  for (const char* name : {"breathX", "breathY"}) {
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, skeleton->root()->index());
    joint->name(name);
    joint->kind(2);
    joint->pos()->limits(0, false);
  }
  skeleton->update();
  character->setFaceDefinition(definition);

  // The tree's buffer stands for a frame's evaluation: 10 face channels change every frame.
  MeControllerTreeRoot* root = character->ct_tree_root();
  root->evaluate(0.0);
  std::vector<int> changing;
  for (int s = 0; s < 10; s++)
    changing.push_back(root->buffer_index(root->channels().search(shape_name(s), SkChannel::XPos)));
  GmBuffer<float>& buffer = root->getFrameData().buffer();

  character->forwardVisemes();
  float value = 0.0f;
  const bench_allocations::Scope allocations;
  for (auto _ : state) {
    value = value >= 1.0f ? 0.0f : value + 0.01f;
    for (size_t i = 0; i < changing.size(); i++) buffer[changing[i]] = value + 0.001f * float(i);
    character->forwardVisemes();
    character->forwardChannels();
  }
  state.counters["allocs_per_frame"] =
      benchmark::Counter(double(allocations.count()) / double(state.iterations()));
  state.counters["face_channels"] = double(character->getFaceChannelNames().size());
  scene->setCharacterListener(nullptr);
  AvScene::destroyScene();
}
BENCHMARK(BM_CharacterFaceOutput);

}  // namespace
