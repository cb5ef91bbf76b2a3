#include "controllers/me_controller_tree_root_impl.h"

#include <algorithm>
#include <cstddef>

#include "controllers/me_controller.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_evaluation_logger.h"
#include "gm/gm_assert.h"
#include "gm/gm_prefetch.h"
#include "gm/kcom_log.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

// How far ahead of its writes the transfer asks for the rotation parts' lines: at a few dozen
// cycles a channel, eight channels ahead was too short for a fetch from memory.
constexpr std::ptrdiff_t kTransferLookahead = 24;
// How many controllers ahead of the one evaluating their further lines are asked for.
constexpr size_t kEvaluationLookahead = 3;

double simulation_time() { return AvSceneServices::currentSimulationTime(); }

MeController* find_in_children(MeController* parent, const std::string& handle) {
  const int n = parent->count_children();
  for (int i = 0; i < n; i++) {
    MeController* c = parent->child(i);
    if (!c) continue;
    if (c->handle() == handle) return c;
    if (MeController* found = find_in_children(c, handle)) return found;
  }
  return nullptr;
}

}  // namespace

MeControllerTreeRoot* MeControllerTreeRoot::create() { return new MeControllerTreeRootImpl; }

MeControllerTreeRootImpl::MeControllerTreeRootImpl() : _frame_data(this) {}

MeControllerTreeRootImpl::~MeControllerTreeRootImpl() {
  if (!_skeleton_name.empty()) removeSkeleton(_skeleton_name);
  if (_logger) _logger->unref();
  _logger = nullptr;
  // A controller that someone else still holds must not keep pointing at this dead root: the
  // next context it joins would call back into it.
  for (MeController* c : _controllers) {
    if (c->context() == this) set_controller_context(c, nullptr);
    c->unref();
  }
  _controllers.clear();
}

const std::string& MeControllerTreeRootImpl::context_type() const {
  return MeTypeNames::MeControllerTreeRoot();
}

SkChannelArray& MeControllerTreeRootImpl::channels() {
  // Controllers remapped by a rebuild ask for the channels while it runs: they get the new ones.
  if (_map_state == MapStale) rebuild_map();
  return current_channels();
}

int MeControllerTreeRootImpl::buffer_index(int channel) {
  return _frame_data.buffer_index(channel);
}

void MeControllerTreeRootImpl::child_channels_updated(MeController* controller) {
  if (_map_state == MapValid) _remap_only.clear();
  // A controller of this root whose channels changed needs only its own remap, unless the
  // skeleton changed too (the rebuild checks); anything else lays the channels out again.
  if (!controller ||
      std::find(_controllers.begin(), _controllers.end(), controller) == _controllers.end())
    _full_rebuild = true;
  else if (!_full_rebuild &&
           std::find(_remap_only.begin(), _remap_only.end(), controller) == _remap_only.end())
    _remap_only.push_back(controller);
  _map_state = MapStale;
}

void MeControllerTreeRootImpl::addSkeleton(const std::string& name, SkSkeleton* skeleton) {
  GM_ASSERT(_map_state != MapRebuilding);
  if (!skeleton) {
    LOG("MeEvaluationContextSimple::addSkeleton(..): skeleton is NULL");
    return;
  }
  if (_skeleton && _skeleton != skeleton) {
    LOG("MeEvaluationContextSimple::addSkeleton(..): Unimplemented: Multiple Skeletons.");
    return;
  }
  _skeleton_name = name;
  if (_skeleton != skeleton) {
    skeleton->ref();
    _skeleton = skeleton;
  }
  _full_rebuild = true;
  _map_state = MapStale;
}

void MeControllerTreeRootImpl::removeSkeleton(const std::string& name) {
  GM_ASSERT(_map_state != MapRebuilding);
  if (name != _skeleton_name || !_skeleton) return;
  _skeleton_name.clear();
  SkSkeleton* skeleton = _skeleton;
  _skeleton = nullptr;
  skeleton->unref();
}

void MeControllerTreeRootImpl::removeAllSkeletons() {
  // By the name it was added under: the skeleton may have been renamed since, or added under
  // another name, and must still go.
  if (_skeleton) removeSkeleton(_skeleton_name);
}

void MeControllerTreeRootImpl::addController(MeController* controller, unsigned position) {
  GM_ASSERT(_map_state != MapRebuilding);
  if (!controller) return;
  if (position > _controllers.size()) position = unsigned(_controllers.size());
  _controllers.insert(_controllers.begin() + position, controller);
  controller->ref();
  MeControllerContext* old = controller->context();
  if (old != this) {
    if (old) old->remove_controller(controller);
    set_controller_context(controller, this);
    controller->context_updated();
  }
  if (_map_state == MapValid) {
    controller->remap();
    controller->start(simulation_time());
  }
}

bool MeControllerTreeRootImpl::removeController(MeController* controller) {
  GM_ASSERT(_map_state != MapRebuilding);
  auto it = std::find(_controllers.begin(), _controllers.end(), controller);
  if (it == _controllers.end()) return false;
  _controllers.erase(it);
  if (controller->context() == this) MeControllerContext::remove_controller(controller);
  controller->unref();
  return true;
}

MeController* MeControllerTreeRootImpl::findControllerByHandle(const std::string& handle) {
  for (MeController* c : _controllers) {
    if (c->handle() == handle) return c;
    if (MeController* found = find_in_children(c, handle)) return found;
  }
  return nullptr;
}

MeController* MeControllerTreeRootImpl::controllerAt(unsigned index) const {
  return index < _controllers.size() ? _controllers[index] : nullptr;
}

void MeControllerTreeRootImpl::rebuild_if_stale() {
  GM_ASSERT(_map_state != MapRebuilding);
  if (_map_state == MapStale) rebuild_map();
}

void MeControllerTreeRootImpl::rebuild_map() {
  const bool full = _full_rebuild || !current_channels().lists_active_channels(_skeleton);
  _full_rebuild = false;
  _map_state = MapRebuilding;
  if (!full) {
    // The same layout again: the buffer, the selection and every other controller's map would
    // come out as they are.
    std::vector<MeController*> changed;
    changed.swap(_remap_only);
    const double now = simulation_time();
    for (size_t i = 0; i < _controllers.size(); i++) {
      MeController* c = _controllers[i];
      if (std::find(changed.begin(), changed.end(), c) != changed.end()) c->remap();
      if (!c->active()) c->start(now);
    }
    changed.clear();
    _remap_only.swap(changed);
    _map_state = MapValid;
    return;
  }
  _remap_only.clear();
  SkChannelArray& previous = current_channels();
  _current_array = 1 - _current_array;
  SkChannelArray& channels = current_channels();
  // The skeleton's own list, when it is what would be made here, is shared instead.
  if (_skeleton && _skeleton->channels().lists_active_channels(_skeleton)) {
    channels = _skeleton->channels();
  } else {
    channels.init();
    if (_skeleton) channels.add_active_channels(_skeleton);
  }
  channels.rebuild_search_map();

  rebuild_buffer(previous);
  previous.init();
  previous.release_spare();

  // The selection is kept by joint name; its channel numbers follow the new layout.
  _selected_channels.clear();
  for (int i = 0; i < channels.size(); i++)
    if (_selected_joints.count(channels.name(i))) _selected_channels.insert(i);

  const double now = simulation_time();
  for (size_t i = 0; i < _controllers.size(); i++) {
    MeController* c = _controllers[i];
    c->remap();
    if (!c->active()) c->start(now);
  }
  _map_state = MapValid;
}

void MeControllerTreeRootImpl::rebuild_buffer(SkChannelArray& previous) {
  SkChannelArray& channels = current_channels();
  const int count = channels.size();
  const int floats = channels.count_floats();
  std::vector<unsigned> stamps(size_t(count), 0u);
  GmBuffer<int> indices(count);
  GmBuffer<float> buffer(floats);

  const bool have_previous = !previous.empty();
  int c = 0;
  for (int i = 0; i < count; i++) {
    const SkChannel::Type type = channels.type(i);
    const int n = SkChannel::size(type);
    indices[i] = c;
    const int j = have_previous ? previous.search(channels.name(i), type) : -1;
    const int old = _frame_data.buffer_index(j);
    if (j >= 0 && old >= 0 && old + n <= _frame_data._buffer.size()) {
      for (int k = 0; k < n; k++) buffer[c + k] = _frame_data._buffer[old + k];
      if (size_t(j) < _frame_data._channel_stamps.size())
        stamps[size_t(i)] = _frame_data._channel_stamps[size_t(j)];
    } else {
      SkChannel(channels.joint(i), type).get(&buffer[c]);
      // A quaternion of zeros is no rotation at all; a channel without joint is the identity.
      if (type == SkChannel::Quat && !channels.joint(i)) buffer[c] = 1.0f;
    }
    c += n;
  }
  GM_ASSERT(c == floats);
  _frame_data._channel_stamps.swap(stamps);
  _frame_data._buffer_indices.swap(indices);
  _frame_data._buffer.swap(buffer);
  ++_buffer_layout;
}

void MeControllerTreeRootImpl::evaluate(double time) {
  rebuild_if_stale();
  _frame_data.next_frame(time);
  if (_logger) _logger->context_pre_evaluate(time, *this, _frame_data);
  // The controllers' first lines asked for together: each evaluation reads its own at once.
  for (MeController* controller : _controllers) gm_prefetch_for_write(controller);
  // Indexing, not iterators: a controller may append to the list while it runs. A few
  // controllers ahead, the further lines their evaluations read are asked for: by then a
  // controller's first line, which tells whether it evaluates at all, has come.
  for (size_t i = 0; i < _controllers.size(); i++) {
    if (i + kEvaluationLookahead < _controllers.size())
      _controllers[i + kEvaluationLookahead]->prefetch_evaluation_lines();
    _controllers[i]->evaluate(time, _frame_data);
  }
  if (_logger) _logger->context_post_evaluate(time, *this, _frame_data);
}

void MeControllerTreeRootImpl::applyBufferToAllSkeletons() {
  transfer(true, "applyBufferToAllSkeletons");
}

void MeControllerTreeRootImpl::applySkeletonToBuffer() { transfer(false, "applySkeletonToBuffer"); }

void MeControllerTreeRootImpl::build_transfer_plan() {
  const SkChannelArray& channels = current_channels();
  const int floats = _frame_data._buffer.size();
  _transfer_runs.clear();
  _transfer_plan.clear();
  _transfer_plan.reserve(size_t(channels.size()));
  auto report = [this](int channel, SkChannel::Type type, StepKind kind) {
    _transfer_runs.push_back({channel, 1, static_cast<unsigned char>(type), kind});
  };
  for (int i = 0; i < channels.size(); i++) {
    const SkChannel& channel = channels.get(i);
    SkJoint* joint = channel.joint;
    if (!joint) {
      report(i, channel.type, ReportNoJoint);
      continue;
    }
    if (joint->skeleton() != _skeleton) {
      report(i, channel.type, ReportOtherSkeleton);
      continue;
    }
    const int b = _frame_data.buffer_index(i);
    if (b < 0 || b + channel.size() > floats) continue;
    TransferStep step;
    if (channel.type == SkChannel::Quat)
      step.rotation = joint->quat();
    else
      step.joint = joint;
    _transfer_plan.push_back(step);
    const unsigned char type = static_cast<unsigned char>(channel.type);
    if (!_transfer_runs.empty()) {
      TransferRun& last = _transfer_runs.back();
      if (last.kind == MoveValues && last.type == type && last.count < 0xffff &&
          last.at + int(last.count) * channel.size() == b) {
        last.count++;
        continue;
      }
    }
    _transfer_runs.push_back({b, 1, type, MoveValues});
  }
  _transfer_runs.shrink_to_fit();
  _transfer_plan.shrink_to_fit();
}

void MeControllerTreeRootImpl::transfer(bool to_skeleton, const char* operation) {
  GM_ASSERT(_map_state != MapRebuilding);
  if (!_skeleton) return;
  rebuild_if_stale();
  const SkChannelArray& channels = current_channels();
  GmBuffer<float>& buffer = _frame_data._buffer;
  PlanSource source;
  source.layout = &channels;
  source.layout_version = channels.links_version();
  source.topology = _skeleton->topology_version();
  source.buffer_layout = _buffer_layout;
  source.buffer_size = buffer.size();
  if (!(source == _transfer_source)) {
    build_transfer_plan();
    _transfer_source = source;
  }
  float* values = buffer.data();
  const TransferStep* step = _transfer_plan.data();
  for (const TransferRun& run : _transfer_runs) {
    switch (run.kind) {
      case MoveValues: {
        const SkChannel::Type type = SkChannel::Type(run.type);
        float* v = values + run.at;
        const TransferStep* end = step + run.count;
        if (type == SkChannel::Quat) {
          // The rotation parts' lines asked for ahead, so that the writes do not wait in turn:
          // the run's first ones together, then one a channel at the lookahead distance.
          if (to_skeleton)
            for (const TransferStep* s = step; s != end && s - step < kTransferLookahead; ++s)
              gm_prefetch_for_write(s->rotation);
          // What SkChannel::set and get do for a quaternion, inline.
          for (; step != end; ++step, v += 4) {
            if (to_skeleton && end - step > kTransferLookahead)
              gm_prefetch_for_write(step[kTransferLookahead].rotation);
            if (to_skeleton)
              step->rotation->value(v);
            else
              step->rotation->value().get(v);
          }
        } else {
          const int size = SkChannel::size(type);
          for (; step != end; ++step, v += size) {
            if (to_skeleton)
              SkChannel(step->joint, type).set(v);
            else
              SkChannel(step->joint, type).get(v);
          }
        }
        break;
      }
      case ReportNoJoint:
        LOG("ERROR: %s(): channels[%d].joint == NULL", operation, run.at);
        break;
      case ReportOtherSkeleton:
        LOG("ERROR: %s(): channels[%d].joint.skeleton() != _skeleton", operation, run.at);
        break;
    }
  }
}

void MeControllerTreeRootImpl::build_reset_plan(const SkChannelArray& layout) {
  const int floats = _frame_data._buffer.size();
  _reset_plan.clear();
  auto append = [this](int at, bool quat) {
    if (!_reset_plan.empty()) {
      ResetRun& last = _reset_plan.back();
      if (last.quat == quat && last.at + last.count * (quat ? 4 : 1) == at) {
        last.count++;
        return;
      }
    }
    _reset_plan.push_back({at, 1, quat});
  };
  for (int i = 0; i < layout.size(); ++i) {
    const int index = _frame_data.buffer_index(i);
    if (index < 0) continue;
    if (layout.type(i) == SkChannel::Quat) {
      if (index + 4 <= floats) append(index, true);
    } else if (index < floats) {
      append(index, false);
    }
  }
  _reset_plan.shrink_to_fit();
}

void MeControllerTreeRootImpl::prefetchFrameStart(int level) const {
  if (level == 0) {
    gm_prefetch(&_reset_plan);
    gm_prefetch(&_controllers);
    gm_prefetch(&_frame_data);
    gm_prefetch(&_frame_data._buffer);
    gm_prefetch(&_transfer_plan);
  } else {
    gm_prefetch(_reset_plan.data());
    gm_prefetch(_controllers.data());
    gm_prefetch_for_write(_frame_data._buffer.data());
    gm_prefetch(_transfer_runs.data());
    gm_prefetch(_transfer_plan.data());
    // What most evaluations reach through the frame data, whole: the channels' float offsets
    // and the stamps that mark them written.
    gm_prefetch_range<true>(_frame_data._channel_stamps.data(),
                            sizeof(unsigned) * _frame_data._channel_stamps.size());
    gm_prefetch_range(_frame_data._buffer_indices.data(),
                      sizeof(int) * size_t(_frame_data._buffer_indices.size()));
  }
}

void MeControllerTreeRootImpl::resetChannels(const SkChannelArray& layout) {
  PlanSource source;
  source.layout = &layout;
  source.layout_version = layout.links_version();
  source.buffer_layout = _buffer_layout;
  source.buffer_size = _frame_data._buffer.size();
  if (!(source == _reset_source)) {
    build_reset_plan(layout);
    _reset_source = source;
  }
  float* values = _frame_data._buffer.data();
  for (const ResetRun& run : _reset_plan) {
    float* v = values + run.at;
    if (run.quat) {
      for (int k = 0; k < run.count; k++, v += 4) {
        v[0] = 1.0f;
        v[1] = v[2] = v[3] = 0.0f;
      }
    } else {
      for (int k = 0; k < run.count; k++) v[k] = 0.0f;
    }
  }
}

void MeControllerTreeRootImpl::setEvaluationLogger(MeEvaluationLogger* logger) {
  if (logger == _logger) return;
  if (logger) logger->ref();
  if (_logger) _logger->unref();
  _logger = logger;
}

void MeControllerTreeRootImpl::setSelectedJoints(const std::set<std::string>& names) {
  if (&names != &_selected_joints) _selected_joints = names;
  _selected_channels.clear();
  SkChannelArray& channels = current_channels();
  for (int i = 0; i < channels.size(); i++)
    if (_selected_joints.count(channels.name(i))) _selected_channels.insert(i);
  _full_rebuild = true;
  _map_state = MapStale;
}
