/*
 * Keeps joint values by name and writes them over the frame buffer at an evaluation. The setters
 * fill the maps and clear the idle answer; a removal sets it again once no value is left. An
 * evaluation writes local rotations, then local positions, then global ones, so for a joint with
 * both kinds of position the global one is what stays.
 */
#include "controllers/me_ct_data_receiver.h"

#include "controllers/me_controller_context.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_frame_data.h"
#include "skeleton/sk_channel.h"
#include "skeleton/sk_skeleton.h"

MeCtDataReceiver::MeCtDataReceiver(SkSkeleton* skeleton) : _skeleton(skeleton) {
  // Balanced by the unref in the destructor.
  if (_skeleton) _skeleton->ref();
  set_holds_values(false);
}

MeCtDataReceiver::~MeCtDataReceiver() {
  if (_skeleton) _skeleton->unref();
}

const std::string& MeCtDataReceiver::controller_type() const {
  return MeTypeNames::DataReceiver();
}

void MeCtDataReceiver::set_global_position(const std::string& joint, const GmVec& position) {
  auto found = _global_positions.find(joint);
  if (found != _global_positions.end()) {
    // Only the current value changes: the initial one stays as the reference, and the idle answer
    // is already clear because global positions are not removed.
    found->second = position;
    return;
  }
  _global_positions.emplace(joint, position);
  _initial_global_positions.emplace(joint, position);
  set_holds_values(true);
}

void MeCtDataReceiver::set_local_position(const std::string& joint, const GmVec& position) {
  _local_positions[joint] = position;
  set_holds_values(true);
}

void MeCtDataReceiver::set_local_rotation(const std::string& joint, const GmQuat& rotation) {
  _local_rotations[joint] = rotation;
  set_holds_values(true);
}

void MeCtDataReceiver::remove_local_rotation(const std::string& joint) {
  _local_rotations.erase(joint);
  refresh_holds_values();
}

void MeCtDataReceiver::remove_local_position(const std::string& joint) {
  _local_positions.erase(joint);
  refresh_holds_values();
}

void MeCtDataReceiver::refresh_holds_values() {
  set_holds_values(!_global_positions.empty() || !_local_rotations.empty() ||
                   !_local_positions.empty());
}

void MeCtDataReceiver::set_holds_values(bool holds) {
  if (holds)
    clear_idle_answer();
  else
    set_idle_answer(true);
}

bool MeCtDataReceiver::has_joint(const std::string& joint) const {
  return _skeleton && _skeleton->search_joint(joint) != nullptr;
}

void MeCtDataReceiver::write_position(const std::string& joint, MeFrameData& frame,
                                      const GmVec& position) {
  const SkChannel::Type axes[3] = {SkChannel::XPos, SkChannel::YPos, SkChannel::ZPos};
  GmBuffer<float>& buffer = frame.buffer();
  for (int axis = 0; axis < 3; axis++) {
    const int b = joint_channel_buffer_index(joint, axes[axis], frame, nullptr);
    // A negative index means this axis has no float in the buffer, so it is skipped while the
    // other axes are still written.
    if (b >= 0) buffer[b] = position[axis];
  }
}

bool MeCtDataReceiver::controller_evaluate(double /*time*/, MeFrameData& frame) {
  if (idle_answer_set()) return true;
  MeControllerContext* c = context();
  if (!c || c->channels().empty()) return true;
  for (const auto& entry : _local_rotations)
    if (has_joint(entry.first)) setJointChannelQuat(entry.first, frame, entry.second);
  for (const auto& entry : _local_positions)
    if (has_joint(entry.first)) write_position(entry.first, frame, entry.second);
  // Received global positions are in the sender's frame, whose x and z run against ours; the
  // joint moves by how far it went from where it was first seen.
  for (const auto& entry : _global_positions) {
    if (!has_joint(entry.first)) continue;
    const auto initial_entry = _initial_global_positions.find(entry.first);
    // set_global_position fills both maps together; were the initial entry absent, the value would
    // be its own reference and the offset 0.
    const GmVec initial =
        initial_entry != _initial_global_positions.end() ? initial_entry->second : entry.second;
    const GmVec& p = entry.second;
    // First seen at (10, 90, 5) and now at (12, 95, 4), the joint gets (-2, 5, 1); the first
    // position itself gives no offset.
    write_position(entry.first, frame,
                   GmVec(-(p.x - initial.x), p.y - initial.y, -(p.z - initial.z)));
  }
  return true;
}
