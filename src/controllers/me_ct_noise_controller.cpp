/*
 * Jitters the rotations of named joints as they pass through the frame buffer. set_joint_noise
 * builds one generator per accepted name, map_joints looks up its rotation channel, and an
 * evaluation reads every generator at the same periodic position and writes back a renormalised
 * quaternion. Channel numbers hold only for the current context layout, so they are looked up
 * again when the channel map or the set of joints changes.
 */
#include "controllers/me_ct_noise_controller.h"

#include <cmath>

#include "controllers/me_controller_context.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_frame_data.h"
#include "gm/gm_quat.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_skeleton.h"

MeCtNoiseController::MeCtNoiseController(AvmPawn* pawn, const SkSkeleton* skeleton) : _pawn(pawn) {
  set_type_name(MeTypeNames::NoiseController());
  refresh_idle_answer();
  if (!skeleton) return;
  size_t length = 0;
  size_t count = 0;
  // The first pass only counts, so that the second can append every name without reallocating.
  for (const SkJoint* joint : skeleton->joints())
    if (joint) {
      length += joint->name().size();
      count++;
    }
  _skeleton_joints.reserve(length);
  _joint_name_ends.reserve(count);
  for (const SkJoint* joint : skeleton->joints())
    if (joint) {
      _skeleton_joints += joint->name();
      _joint_name_ends.push_back(std::uint32_t(_skeleton_joints.size()));
    }
}

bool MeCtNoiseController::had_joint(const std::string& name) const {
  size_t begin = 0;
  for (const std::uint32_t end : _joint_name_ends) {
    // Comparing lengths first keeps a match within one name: joints hip and knee are stored as
    // hipknee with ends 3 and 7, so knee matches from 3 and ipk never does.
    if (end - begin == name.size() && _skeleton_joints.compare(begin, end - begin, name) == 0)
      return true;
    begin = end;
  }
  return false;
}

MeCtNoiseController::~MeCtNoiseController() = default;

const std::string& MeCtNoiseController::controller_type() const {
  return MeTypeNames::NoiseController();
}

void MeCtNoiseController::set_joint_noise(const std::vector<std::string>& joints, float scale,
                                          float frequency) {
  _generators.clear();
  for (const std::string& name : joints) {
    if (!had_joint(name)) continue;
    // A name given twice only has its entry reset, so it is still evaluated once.
    JointNoise& entry = _generators[name];
    entry = JointNoise();
    // Drawn now; the generator draws its tables again at its first use.
    entry.noise.init();
  }
  if (scale > 0.0f) _scale = scale;
  if (frequency > 0.0f) {
    _frequency = frequency;
    // Evaluation divides by the period, so it must stay above zero. A frequency of 0.03 gives
    // about 33.3 seconds, and time 50 then reads the noise at 0.5.
    _period = 1.0f / frequency;
  }
  // Fresh entries carry channel -1 until they are mapped here.
  map_joints();
  refresh_idle_answer();
}

void MeCtNoiseController::refresh_idle_answer() {
  if (!_noise_on || _generators.empty())
    set_idle_answer(true);
  else
    clear_idle_answer();
}

std::vector<std::string> MeCtNoiseController::get_noisy_joints() const {
  std::vector<std::string> names;
  for (const auto& entry : _generators) names.push_back(entry.first);
  return names;
}

void MeCtNoiseController::map_joints() {
  MeControllerContext* c = context();
  SkChannelArray* context_channels = c ? &c->channels() : nullptr;
  for (auto& entry : _generators) {
    entry.second.channel = context_channels && !context_channels->empty()
                               ? context_channels->search(entry.first, SkChannel::Quat)
                               : -1;
  }
}

void MeCtNoiseController::controller_map_updated() { map_joints(); }

bool MeCtNoiseController::controller_evaluate(double time, MeFrameData& frame) {
  if (!_noise_on || !context()) return true;
  // The position within the current period, so that the noise repeats every period.
  const float u = float(std::fmod(time, double(_period)) / double(_period));
  GmBuffer<float>& buffer = frame.buffer();
  for (auto& entry : _generators) {
    JointNoise& joint = entry.second;
    const int b = frame.buffer_index(joint.channel);
    if (b < 0 || b + 4 > buffer.size()) continue;
    const float offset = _scale * joint.noise.noise1(u);
    GmQuat q(buffer.data() + b);
    // One offset goes to x, y and z while w stays, which takes the quaternion off unit length
    // until normalize restores it.
    q.x += offset;
    q.y += offset;
    q.z += offset;
    q.normalize();
    buffer[b] = q.w;
    buffer[b + 1] = q.x;
    buffer[b + 2] = q.y;
    buffer[b + 3] = q.z;
  }
  return true;
}
