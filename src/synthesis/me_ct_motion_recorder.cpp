#include "synthesis/me_ct_motion_recorder.h"

#include "controllers/me_controller_context.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_ct_shared_channels.h"
#include "controllers/me_frame_data.h"
#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "gm/kcom_log.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

// Frame times are sums of rounded steps: a step that reaches the interval up to their rounding
// error counts as reaching it.
constexpr double kTimeRounding = 1e-9;

constexpr SkChannel::Type kPositionTypes[3] = {SkChannel::XPos, SkChannel::YPos, SkChannel::ZPos};

bool hasFreePosition(const SkJoint* joint) {
  for (int axis = 0; axis < 3; axis++)
    if (!joint->pos()->frozen(axis)) return true;
  return false;
}

// The joint that carries the skeleton through the world: down the first-child chain from the
// root, the first joint that can move, else the end of the chain.
SkJoint* findBaseJoint(SkSkeleton* skeleton) {
  SkJoint* joint = skeleton->root();
  while (joint && !hasFreePosition(joint) && joint->num_children() > 0) joint = joint->child(0);
  return joint;
}

// The buffer floats of the context's channel of that joint and type, or null.
float* channelValues(MeController& controller, MeFrameData& frame, const std::string& joint,
                     SkChannel::Type type) {
  MeControllerContext* context = controller.context();
  if (!context) return nullptr;
  const int channel = context->channels().search(joint, type);
  const int b = frame.buffer_index(channel);
  GmBuffer<float>& buffer = frame.buffer();
  if (b < 0 || b + SkChannel::size(type) > buffer.size()) return nullptr;
  return buffer.data() + b;
}

}  // namespace

MeCtMotionRecorder::MeCtMotionRecorder(AvmPawn* pawn) : _pawn(pawn) {
  record_mode(RecordNone);
  record_max_frames(-1);
  init(pawn);
}

const std::string& MeCtMotionRecorder::controller_type() const {
  return MeTypeNames::MeCtMotionRecorder();
}

void MeCtMotionRecorder::init(AvmPawn* pawn) {
  SkSkeleton* own = pawn_skeleton(pawn);
  AvAssetManager* assets = own ? AvSceneServices::get()->getAssetManager() : nullptr;
  SkSkeleton* skeleton = own && assets ? assets->getSkeleton(own->getName()) : nullptr;
  // A character's copy of a BVH skeleton is named after the file's base name ("walk"), while
  // the definition is registered under the file's name ("walk.bvh").
  if (!skeleton && own && assets) skeleton = assets->getSkeleton(own->skfilename());
  if (!skeleton) return;

  SkJoint* base = findBaseJoint(skeleton);
  _baseJointName = base ? base->name() : std::string();

  // An init again adds to what an earlier one listed.
  SkChannelArray list;
  if (_channels) list = *_channels;
  for (SkJoint* joint : skeleton->joints()) {
    if (joint->quat() && joint->quat()->active()) list.add(joint->name(), SkChannel::Quat);
    for (int axis = 0; axis < 3; axis++)
      if (!joint->pos()->frozen(axis)) list.add(joint->name(), kPositionTypes[axis]);
  }
  // The pool answers the list held now when it is still the same.
  _channels = list.empty() ? nullptr : me_ct_shared_channels(list);
  MeController::init(pawn);
}

SkChannelArray& MeCtMotionRecorder::controller_channels() {
  return _channels ? *_channels : AvController::controller_channels();
}

void MeCtMotionRecorder::startRecording(double frameRate) {
  if (controller_channels().size() == 0) {
    // A recording without channels would write a motion of empty frames, as if it had worked.
    SkSkeleton* own = pawn_skeleton(_pawn);
    LOG("ERROR: MeCtMotionRecorder::startRecording: no skeleton definition named '%s' is "
        "registered, so there are no channels to record; nothing is recorded.",
        own ? own->getName().c_str() : "");
    return;
  }
  if (frameRate > 0.0) _interval = 1.0 / frameRate;
  clear_recording();
  _lastSampleTime = -1.0;
  _startTime = -1.0;
  _sampled = false;
  _recording = true;
  record_mode(RecordSkm);
  record_max_frames(-1);
}

bool MeCtMotionRecorder::stopRecording(const std::string& fileName) {
  // Frames that an earlier stop could not write are still held in .skm mode.
  if (!_recording && record_mode() != RecordSkm) return false;
  _recording = false;
  if (!record_write(fileName)) {
    LOG("ERROR: MeCtMotionRecorder::stopRecording: '%s.skm' not written; the %d recorded frames "
        "are kept",
        fileName.c_str(), int(recorded_frames().size()));
    return false;
  }
  clear_recording();
  return true;
}

bool MeCtMotionRecorder::controller_evaluate(double time, MeFrameData& frame) {
  if (!_recording) return true;
  if (!_sampled) {
    _sampled = true;
    _lastSampleTime = time;
    _startTime = time;
  } else if (time - _lastSampleTime >= _interval - kTimeRounding) {
    _lastSampleTime = time;
  } else {
    return true;
  }
  sample(time, frame);
  return true;
}

void MeCtMotionRecorder::sample(double time, MeFrameData& frame) {
  SkSkeleton* skeleton = pawn_skeleton(_pawn);
  if (!skeleton) return;
  skeleton->update_global_matrices();
  SkJoint* base = skeleton->search_joint(_baseJointName);

  // The base joint's buffer values are swapped for its global transform while the frame is
  // taken, then put back: the skeleton must still receive what the controllers wrote.
  float* rotation = channelValues(*this, frame, _baseJointName, SkChannel::Quat);
  float* position[3];
  for (int axis = 0; axis < 3; axis++)
    position[axis] = channelValues(*this, frame, _baseJointName, kPositionTypes[axis]);
  GmQuat savedRotation;
  GmVec savedPosition;
  if (rotation) savedRotation = GmQuat(rotation[0], rotation[1], rotation[2], rotation[3]);
  for (int axis = 0; axis < 3; axis++)
    if (position[axis]) savedPosition[axis] = *position[axis];

  if (base) {
    const GmMat global = base->gmat() * base->gmatZero().inverse();
    const GmQuat q(global);
    if (rotation) {
      rotation[0] = q.w;
      rotation[1] = q.x;
      rotation[2] = q.y;
      rotation[3] = q.z;
    }
    const GmVec t = global.get_translation();
    for (int axis = 0; axis < 3; axis++)
      if (position[axis]) *position[axis] = t[axis];
  }

  cont_record(frame, time - _startTime);

  if (base) {
    if (rotation) {
      rotation[0] = savedRotation.w;
      rotation[1] = savedRotation.x;
      rotation[2] = savedRotation.y;
      rotation[3] = savedRotation.z;
    }
    for (int axis = 0; axis < 3; axis++)
      if (position[axis]) *position[axis] = savedPosition[axis];
  }
}
