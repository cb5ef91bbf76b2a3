#include "controllers/me_ct_channel_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "controllers/me_controller_context.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_ct_shared_channels.h"
#include "controllers/me_frame_data.h"
#include "gm/kcom_log.h"

namespace {

// Whether a plain copy of the list is what merging it into an empty one makes: no channel
// linked to a joint (a merge drops the links) and no (name, type) pair twice. Only short lists
// are checked, pair by pair.
bool copies_as_merged(const SkChannelArray& from) {
  constexpr int kShortList = 8;
  if (from.size() > kShortList) return false;
  for (int i = 0; i < from.size(); i++) {
    if (from.joint(i)) return false;
    for (int j = 0; j < i; j++)
      if (from.type(j) == from.type(i) && from.name(j) == from.name(i)) return false;
  }
  return true;
}

// Index of each channel's first float.
void lay_out_starts(const SkChannelArray& channels, GmBuffer<int>& start_index) {
  start_index.size(channels.size());
  int first = 0;
  for (int i = 0; i < channels.size(); i++) {
    start_index[i] = first;
    first += SkChannel::size(channels.type(i));
  }
}

void copy_channels(const SkChannelArray& from, SkChannelArray& own) {
  if (&from != &own && copies_as_merged(from)) {
    // A writer's few channels are seldom looked up by name: the copy's lookup table is made
    // at its first search, not for every viseme.
    own = from;
  } else {
    if (&from != &own) {
      own.init();
      own.merge(from);
    }
    own.rebuild_search_map();
  }
}

}  // namespace

void me_ct_copy_channels(const SkChannelArray& from, SkChannelArray& own,
                         GmBuffer<int>& start_index) {
  copy_channels(from, own);
  lay_out_starts(own, start_index);
}

MeCtChannelWriter::MeCtChannelWriter() = default;

MeCtChannelWriter::~MeCtChannelWriter() = default;

SkChannelArray& MeCtChannelWriter::controller_channels() {
  // Before the first init a list of its own, empty, as every writer had.
  if (!_channels) _channels = std::make_shared<SkChannelArray>();
  return *_channels;
}

void MeCtChannelWriter::init(AvmPawn* pawn, const SkChannelArray& channels) {
  SkChannelArray own;
  copy_channels(channels, own);
  _channels = me_ct_shared_channels(own);
  // Buffers handed out before stay where they are, laid out anew.
  if (_start_index) lay_out_starts(*_channels, *_start_index);
  _float_count = _channels->floats();
  if (!values_inline() && !_data) _data = std::make_unique<GmBuffer<float>>();
  if (_data) {
    _data->size(_float_count);
    _data->setall(0.0f);
  }
  for (float& value : _inline_values) value = 0.0f;
  _pending = false;
  // The places of other channels: the remap that follows lays out the new ones.
  clear_writes();
  MeController::init(pawn);
}

const GmBuffer<float>& MeCtChannelWriter::get_data() const {
  if (!_data) {
    _data = std::make_unique<GmBuffer<float>>();
    _data->size(_float_count);
    for (int i = 0; i < _float_count; i++) (*_data)[i] = _inline_values[i];
  }
  return *_data;
}

const GmBuffer<int>& MeCtChannelWriter::start_indices() const {
  if (!_start_index) {
    _start_index = std::make_unique<GmBuffer<int>>();
    if (_channels) lay_out_starts(*_channels, *_start_index);
  }
  return *_start_index;
}

bool MeCtChannelWriter::set_data(const GmBuffer<float>& data) {
  if (data.size() != _float_count) return false;
  set_data(data.data());
  return true;
}

void MeCtChannelWriter::set_data(const float* data) {
  if (_data)
    for (int i = 0; i < _float_count; i++) (*_data)[i] = data[i];
  if (values_inline())
    for (int i = 0; i < _float_count; i++) _inline_values[i] = data[i];
  _pending = true;
}

void MeCtChannelWriter::clear_writes() {
  _write_count = 0;
  _more_writes.reset();
}

void MeCtChannelWriter::controller_map_updated() {
  const GmBuffer<int>& remap = remap_table();
  MeControllerContext* c = context();
  const SkChannelArray& channels = controller_channels();
  const int n = std::min(channels.size(), remap.size());
  std::vector<Write> writes;
  writes.reserve(size_t(n));
  int first = 0;
  for (int i = 0; i < n; i++) {
    const int count = SkChannel::size(channels.type(i));
    const int b = c && remap[i] >= 0 ? c->buffer_index(remap[i]) : -1;
    if (b >= 0) writes.push_back(Write{b, remap[i], first, count});
    first += count;
  }
  clear_writes();
  _write_count = int(writes.size());
  if (_write_count == 1) {
    _inline_write = writes[0];
  } else if (_write_count > 1) {
    _more_writes = std::make_unique<Write[]>(writes.size());
    std::copy(writes.begin(), writes.end(), _more_writes.get());
  }
}

bool MeCtChannelWriter::controller_evaluate(double /*time*/, MeFrameData& frame) {
  if (!_pending) return true;
  GmBuffer<float>& buffer = frame.buffer();
  const Write* writes = _write_count == 1 ? &_inline_write : _more_writes.get();
  const float* values = this->values();
  for (int k = 0; k < _write_count; k++) {
    const Write& w = writes[k];
    if (w.buffer + w.count > buffer.size()) continue;
    for (int j = 0; j < w.count; j++) buffer[w.buffer + j] = values[w.first + j];
    frame.channel_updated(w.context);
  }
  return true;
}

const std::string& MeCtChannelWriter::controller_type() const {
  return MeTypeNames::MeCtChannelWriter();
}

void MeCtChannelWriter::print_state(int /*indent*/) {
  std::string line = controller_type();
  if (!getName().empty()) line += " \"" + getName() + "\"";
  char address[32];
  std::snprintf(address, sizeof address, " @0x%jx", std::uintmax_t(reinterpret_cast<std::uintptr_t>(this)));
  line += address;
  LOG("%s", line.c_str());
}
