/*
 * Mixes a child controller's output into the parent's frame by a weight read from a curve. A remap
 * builds one block that records which parent channels the child shares, where their floats lie in
 * the local buffer and which spans can be copied in one go; the context and the frame data both
 * read that block. An evaluation seeds the local buffer from the parent, lets the child write into
 * it, then copies the spans back or interpolates channel by channel. The spans hold parent buffer
 * offsets, so a remap must come before the first evaluation and after a change of the parent's
 * layout.
 */
#include "controllers/me_ct_blend.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "controllers/me_controller_type_names.h"
#include "controllers/me_evaluation_logger.h"
#include "gm/gm_prefetch.h"
#include "gm/kcom_log.h"
#include "skeleton/sk_channel.h"

// Its zero counts make the index checks fail and the copy loop end at once, so nothing behind the
// header is read.
const MeCtBlend::MapHeader MeCtBlend::kEmptyMap{0, 0};

MeCtBlend::FrameData::FrameData(Context* context)
    : MeFrameDataProxy(context), _map(&kEmptyMap) {}

// Gives -1 for a channel outside the slots and also for a spare slot past the shared channels.
// Shared channels of 1, 4 and 1 floats give 0, 1 and 5.
int MeCtBlend::FrameData::buffer_index(int channel) const {
  return channel >= 0 && channel < _map->slot_count ? _map->offsets()[channel] : -1;
}

// The child counts channels locally, so the number is translated before the mark is passed on. A
// channel without a parent, or a mark made while no target frame is set, is dropped.
void MeCtBlend::FrameData::channel_updated(int channel) {
  const int p = parent_index(channel);
  if (p >= 0 && target()) target()->channel_updated(p);
}

bool MeCtBlend::FrameData::is_channel_updated(int channel) const {
  const int p = parent_index(channel);
  return p >= 0 && target() && target()->is_channel_updated(p);
}

const std::string& MeCtBlend::Context::context_type() const {
  return MeTypeNames::MeCtBlendContext();
}

// A remap empties this set rather than replacing it, so a reference taken earlier stays valid as
// long as the context lives.
std::set<int>& MeCtBlend::Context::selected_channels() {
  if (!_local_selection) _local_selection = std::make_unique<std::set<int>>();
  return *_local_selection;
}

const MeCtBlend::MapHeader* MeCtBlend::Context::map() const {
  return _map ? static_cast<const MapHeader*>(_map.get()) : &kEmptyMap;
}

int MeCtBlend::Context::buffer_index(int channel) {
  const MapHeader* block = map();
  if (channel < 0 || channel >= block->slot_count) return -1;
  return block->offsets()[channel];
}

// The outer context holds the blend, not the blend's child, so the change is passed up in the
// blend's name.
void MeCtBlend::Context::child_channels_updated(MeController* /*controller*/) {
  MeCtContainer* blend = container();
  if (!blend) return;
  if (MeControllerContext* outer = blend->context()) outer->child_channels_updated(blend);
}

// The old block is freed first, which leaves the frame data's pointer to it dangling until
// rebuild_local_mapping assigns the new one. With 4-byte ints, 3 slots and 2 runs take 8 + 24 + 27
// = 59 bytes.
void MeCtBlend::Context::set_map(const std::vector<CopyRun>& runs,
                                 const std::vector<ChannelSlot>& slot_list) {
  _map.reset();
  if (runs.empty() && slot_list.empty()) return;
  _map.reset(GmFramePool::allocate(MapHeader::bytes(slot_list.size(), runs.size())));
  auto* header = static_cast<MapHeader*>(_map.get());
  // Both counts must be set before the arrays are filled, since the accessors work out their
  // positions from them; releasing the block computes its size from them too.
  header->slot_count = int(slot_list.size());
  header->run_count = int(runs.size());
  std::uninitialized_copy(runs.begin(), runs.end(), const_cast<CopyRun*>(header->runs()));
  int* parents = const_cast<int*>(header->parents());
  int* offsets = const_cast<int*>(header->offsets());
  auto* types = const_cast<unsigned char*>(header->types());
  for (size_t k = 0; k < slot_list.size(); k++) {
    parents[k] = slot_list[k].parent_index;
    offsets[k] = slot_list[k].local_offset;
    types[k] = static_cast<unsigned char>(slot_list[k].type);
  }
}

MeCtBlend::MeCtBlend(MeController* child)
    : MeCtUnary(child, new Context), _frame_data(blend_context()) {
  // The blend's own reference, given back in the destructor; the context outlives the blend while
  // others still hold it.
  blend_context()->ref();
  _curve.head_bound_mode = gmLinearCurve::BOUND_CLAMP;
  _curve.tail_bound_mode = gmLinearCurve::BOUND_CLAMP;
  if (child) blend_context()->add_controller(child);
}

MeCtBlend::~MeCtBlend() {
  _curve.clear();
  blend_context()->unref();
}

const std::string& MeCtBlend::controller_type() const { return MeTypeNames::MeCtBlend(); }

void MeCtBlend::print_state(int indent) {
  std::string line = controller_type();
  if (!getName().empty()) line += " \"" + getName() + "\"";
  LOG("%s", line.c_str());
  print_children(indent);
}

// The order matters: the child's remap looks up channels and buffer offsets in this blend's
// context, which must be up to date by then.
void MeCtBlend::controller_map_updated() {
  rebuild_local_mapping();
  if (MeController* c = child()) c->remap();
}

void MeCtBlend::rebuild_local_mapping() {
  Context& local = *blend_context();
  local._local_channels.init();
  if (local._local_selection) local._local_selection->clear();
  // Lists per thread, reused by every blend's remap; the blend keeps an exact copy.
  static thread_local std::vector<int> shared;
  static thread_local std::vector<ChannelSlot> slot_list;
  static thread_local std::vector<CopyRun> runs;
  shared.clear();
  slot_list.clear();
  runs.clear();
  int floats = 0;
  MeControllerContext* parent = local.parent();
  MeController* c = child();
  // Without a parent or a child the lists stay empty, and set_map falls back to the empty map.
  if (parent && c) {
    SkChannelArray& parent_channels = parent->channels();
    SkChannelArray& child_channels = c->controller_channels();
    const std::set<int>& selection = parent->selected_channels();
    // The parent's channels that the child also has, in the parent's order. A child usually
    // drives a few joints of a whole skeleton, so its channels are looked up in the parent
    // rather than every parent channel in the child.
    for (int j = 0; j < child_channels.size(); j++) {
      const int i = parent_channels.search(child_channels.name(j), child_channels.type(j));
      if (i >= 0) shared.push_back(i);
    }
    // Sorting gives the local channels the parent's order. Dropping repeats keeps a channel that
    // the child lists twice from taking two slots and two stretches of the local buffer.
    std::sort(shared.begin(), shared.end());
    shared.erase(std::unique(shared.begin(), shared.end()), shared.end());
    // A child of every parent channel lists the parent's list itself: one block for both.
    const bool whole = int(shared.size()) == parent_channels.size();
    if (whole)
      local._local_channels = parent_channels;
    else
      local._local_channels.reserve(int(shared.size()));
    // One slot per child channel, as many as there can be local channels; those past the
    // shared channels map to nothing.
    slot_list.assign(size_t(child_channels.size()), ChannelSlot{-1, -1, SkChannel::XPos});
    int k = 0;
    for (const int i : shared) {
      const SkChannel::Type type = parent_channels.type(i);
      if (!whole) local._local_channels.add_channel_of(parent_channels, i);
      slot_list[size_t(k)] = {i, floats, type};
      // The selection is renumbered from the parent's index to the local one, as the child knows
      // only local channels.
      if (selection.count(i)) local.selected_channels().insert(k);
      floats += SkChannel::size(type);
      k++;
    }
    // Joins neighbouring channels into runs when both their parent and local floats continue the
    // last run. Channels of 1, 4 and 1 floats at parent offsets 10, 11 and 20 have local offsets
    // 0, 1 and 5, which gives two runs: {10, 0, 5} and {20, 5, 1}.
    for (k = 0; k < local._local_channels.size(); k++) {
      const ChannelSlot& slot = slot_list[size_t(k)];
      const int b = parent->buffer_index(slot.parent_index);
      const int n = SkChannel::size(slot.type);
      // A channel with no place in the parent buffer keeps its local floats, but is neither seeded
      // nor copied back.
      if (b < 0) continue;
      if (!runs.empty()) {
        CopyRun& last = runs.back();
        if (last.parent_offset + last.floats == b &&
            last.local_offset + last.floats == slot.local_offset) {
          last.floats += n;
          continue;
        }
      }
      runs.push_back({b, slot.local_offset, n});
    }
  }
  local.set_map(runs, slot_list);
  _frame_data._map = local.map();
  _frame_data._local_buffer.size(floats);
  _frame_data._local_buffer.setall(0.0f);
}

bool MeCtBlend::controller_evaluate(double time, MeFrameData& frame) {
  MeController* c = child();
  if (!c) return false;
  // The map and local buffer, asked for before the weight's curve is read (the scheduler over
  // this blend asked for the child).
  gm_prefetch(_frame_data._map);
  gm_prefetch_for_write(_frame_data._local_buffer.data());
  const double w = _curve.evaluate(time);
  // Written this way round so that a NaN weight also leaves the frame untouched. The child is not
  // evaluated then, but its active state is still reported.
  if (!(w > 0.0)) return c->active();

  // Seeding lets the channels the child leaves alone keep the parent's values.
  copy_values(frame, true);

  // Must come before the child runs, so that its marks reach this frame and not that of an earlier
  // evaluation.
  _frame_data.set_target(&frame);
  MeEvaluationLogger* logger =
      MeEvaluationLogger::any_exists() ? blend_context()->evaluation_logger() : nullptr;
  if (logger) logger->context_pre_evaluate(time, *blend_context(), _frame_data);
  c->evaluate(time, _frame_data);
  if (logger) logger->context_post_evaluate(time, *blend_context(), _frame_data);

  // Below full weight each channel is mixed according to its type; from 1 upwards the child's
  // result replaces the parent's values, so plain copies do.
  if (w < 1.0) {
    GmBuffer<float>& parent_buffer = frame.buffer();
    const Context& local = *blend_context();
    GmBuffer<float>& local_buffer = _frame_data._local_buffer;
    const int local_count = local._local_channels.size();
    const MapHeader& map = *_frame_data._map;
    const int parent_count = local.parent() ? local.parent()->channels().size() : 0;
    const float weight = float(w);
    // Taken once: the buffer_index call in the loop would make every access work them out again.
    const int* const parents = map.parents();
    const int* const offsets = map.offsets();
    const unsigned char* const types = map.types();
    bool reported = false;
    for (int k = 0; k < local_count; k++) {
      const int p = parents[k];
      if (p < 0) continue;
      if (p >= parent_count) {
        report_bounds_error(reported, false, k, 0, p, parent_count);
        continue;
      }
      // The fade asks the frame for the parent offset, whereas copy_values relies on the offsets
      // stored at the remap.
      const int b = frame.buffer_index(p);
      if (b < 0) continue;
      const auto type = static_cast<SkChannel::Type>(types[k]);
      const int n = SkChannel::size(type);
      const int l = offsets[k];
      if (l < 0 || l + n > local_buffer.size()) {
        report_bounds_error(reported, true, k, l, p, parent_count);
        continue;
      }
      if (b + n > parent_buffer.size()) continue;
      float* out = parent_buffer.data() + b;
      // The parent's value is both the starting point and the destination. For a position, 8 in
      // the parent and 4 from the child at weight 0.25 leave 7.
      SkChannel::interp(type, out, local_buffer.data() + l, weight, out);
    }
  } else {
    copy_values(frame, false);
  }
  return c->active();
}

void MeCtBlend::copy_values(MeFrameData& frame, bool to_local) {
  float* parent = frame.buffer().data();
  float* own = _frame_data._local_buffer.data();
  const int parent_floats = frame.buffer().size();
  const int local_floats = _frame_data._local_buffer.size();
  const CopyRun* runs = _frame_data._map->runs();
  const int run_count = _frame_data._map->run_count;
  for (int r = 0; r < run_count; r++) {
    const CopyRun& run = runs[r];
    // A run that does not fit either buffer is skipped whole, so one that ends too far loses all
    // its channels, not just the last.
    if (run.parent_offset + run.floats > parent_floats ||
        run.local_offset + run.floats > local_floats)
      continue;
    const float* from = to_local ? parent + run.parent_offset : own + run.local_offset;
    float* to = to_local ? own + run.local_offset : parent + run.parent_offset;
    // Most spans are one channel (a weight, a rotation): a library call would cost more.
    if (run.floats <= 4) {
      for (int j = 0; j < run.floats; j++) to[j] = from[j];
    } else {
      std::memcpy(to, from, sizeof(float) * size_t(run.floats));
    }
  }
}

void MeCtBlend::report_bounds_error(bool& reported, bool local_offset_error, int local_channel,
                                    int offset, int parent_index, int parent_channels) {
  static const std::string kRule(67, '=');
  // The flag lives in the caller's evaluation, so later errors of the same pass add only their own
  // details without repeating the tree.
  if (!reported) {
    reported = true;
    if (local_offset_error)
      std::cout << kRule << std::endl;
    else
      LOG("%s", kRule.c_str());
    print_state(0);
  }
  const Context& local = *blend_context();
  const int count = local._local_channels.size();
  const std::string& joint = local._local_channels.name(local_channel);
  const char* type = SkChannel::type_name(local._local_channels.type(local_channel));
  if (local_offset_error) {
    LOG("ERROR: MeCtBlend: local_buffer_index out of bounds.");
    LOG("\ti: %d of %d (channel \"%s\" %s)\n\tlocal_buffer_index: %d of %d", local_channel, count,
        joint.c_str(), type, offset, _frame_data._local_buffer.size());
  } else {
    LOG("ERROR: MeCtBlend: parent_index out of bounds.");
    LOG("\ti: %d of %d (channel \"%s\" %s)\n\tparent_index: %d of %d", local_channel, count,
        joint.c_str(), type, parent_index, parent_channels);
  }
}
