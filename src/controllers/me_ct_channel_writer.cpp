#include "controllers/me_ct_channel_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "controllers/me_controller_context.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_frame_data.h"
#include "gm/kcom_log.h"

void me_ct_copy_channels(const SkChannelArray& from, SkChannelArray& own,
                         GmBuffer<int>& start_index) {
  if (&from != &own) {
    own.init();
    own.merge(from);
  }
  own.rebuild_search_map();
  start_index.size(own.size());
  int first = 0;
  for (int i = 0; i < own.size(); i++) {
    start_index[i] = first;
    first += SkChannel::size(own.type(i));
  }
}

MeCtChannelWriter::MeCtChannelWriter() = default;

MeCtChannelWriter::~MeCtChannelWriter() = default;

void MeCtChannelWriter::init(AvmPawn* pawn, const SkChannelArray& channels) {
  me_ct_copy_channels(channels, _channels, _start_index);
  _data.size(_channels.floats());
  _data.setall(0.0f);
  _pending = false;
  MeController::init(pawn);
}

bool MeCtChannelWriter::set_data(const GmBuffer<float>& data) {
  if (data.size() != _data.size()) return false;
  for (int i = 0; i < _data.size(); i++) _data[i] = data[i];
  _pending = true;
  return true;
}

void MeCtChannelWriter::set_data(const float* data) {
  for (int i = 0; i < _data.size(); i++) _data[i] = data[i];
  _pending = true;
}

void MeCtChannelWriter::controller_map_updated() {
  const GmBuffer<int>& remap = remap_table();
  MeControllerContext* c = context();
  const int n = std::min(_channels.size(), remap.size());
  _buffer_index.size(n);
  for (int i = 0; i < n; i++) _buffer_index[i] = c && remap[i] >= 0 ? c->buffer_index(remap[i]) : -1;
}

bool MeCtChannelWriter::controller_evaluate(double /*time*/, MeFrameData& frame) {
  if (!_pending) return true;
  GmBuffer<float>& buffer = frame.buffer();
  const GmBuffer<int>& remap = remap_table();
  const int n = std::min(_buffer_index.size(), remap.size());
  for (int i = 0; i < n; i++) {
    const int b = _buffer_index[i];
    if (b < 0) continue;
    const int ctx = remap[i];
    const int n = SkChannel::size(_channels.type(i));
    if (b + n > buffer.size()) continue;
    const int first = _start_index[i];
    for (int j = 0; j < n; j++) buffer[b + j] = _data[first + j];
    frame.channel_updated(ctx);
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
