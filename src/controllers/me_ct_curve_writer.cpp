/*
 * Writes keyed curves into the frame buffer, one curve for each scalar channel. init copies the
 * channel list and makes a curve and a written flag for each channel; a remap then records where
 * each channel lies in the buffer, and controller_evaluate places the values there. Before the
 * first remap nothing is written. Keys belong into the curves after init, since init replaces them
 * with empty ones.
 */
#include "controllers/me_ct_curve_writer.h"

#include <algorithm>

#include "controllers/me_controller_context.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_ct_channel_writer.h"
#include "controllers/me_frame_data.h"
#include "gm/kcom_log.h"

MeCtCurveWriter::MeCtCurveWriter() = default;

MeCtCurveWriter::~MeCtCurveWriter() = default;

bool MeCtCurveWriter::init(AvmPawn* pawn, const SkChannelArray& channels) {
  // Curves are laid out one per channel, so a multi-float channel has no curve to write from.
  bool scalar = true;
  for (int i = 0; i < channels.size(); i++) {
    if (SkChannel::size(channels.type(i)) == 1) continue;
    LOG("MeCtCurveWriter::init ERR: channel '%s' not a scalar", channels.name(i).c_str());
    scalar = false;
  }
  if (scalar) {
    me_ct_copy_channels(channels, _channels, _start_index);
  } else {
    _channels.init();
    _start_index.size(0);
  }
  _curves.assign(size_t(_channels.size()), gmLinearCurve());
  _not_yet_written.assign(_curves.size(), true);
  MeController::init(pawn);
  return scalar;
}

double MeCtCurveWriter::last_key_time(gmLinearCurve& curve) {
  if (curve.is_dirty()) curve.update();
  const gmLinearCurve::Key* last = curve.get_tail();
  return last ? last->param : 0.0;
}

void MeCtCurveWriter::controller_map_updated() {
  const GmBuffer<int>& remap = remap_table();
  MeControllerContext* c = context();
  const int n = std::min(int(_curves.size()), remap.size());
  _buffer_index.size(n);
  for (int i = 0; i < n; i++) _buffer_index[i] = c && remap[i] >= 0 ? c->buffer_index(remap[i]) : -1;
}

bool MeCtCurveWriter::controller_evaluate(double time, MeFrameData& frame) {
  if (time < 0.0 || _curves.empty()) return true;
  GmBuffer<float>& buffer = frame.buffer();
  const int count = std::min(int(_curves.size()), std::min(_buffer_index.size(), remap_table().size()));
  for (int i = 0; i < count; i++) {
    const int b = _buffer_index[i];
    if (b < 0 || b >= buffer.size()) continue;
    gmLinearCurve& curve = _curves[size_t(_start_index[i])];
    // A curve without keys has no value: writing its 0 would override earlier controllers.
    if (curve.get_num_keys() == 0) continue;
    // Comes before the head is read because it brings an edited curve up to date.
    const double last = last_key_time(curve);
    const bool inside = time >= curve.get_head_param() && time <= last;
    // With keys at 1.0 and 1.1 and evaluations at 0.9, 1.2 and 1.3, only 1.2 writes, as the flag
    // is then cleared. Only init sets the flag again, so a rewind does not re-arm it.
    if (inside || (time > last && _not_yet_written[size_t(i)])) {
      buffer[b] = float(curve.evaluate(time));
      _not_yet_written[size_t(i)] = false;
    }
  }
  return true;
}

double MeCtCurveWriter::controller_duration() {
  // Starting from 0 makes empty curves, and ones ending before time 0, count as 0.
  double latest = 0.0;
  for (gmLinearCurve& curve : _curves) {
    const double t = last_key_time(curve);
    if (t > latest) latest = t;
  }
  return latest;
}

const std::string& MeCtCurveWriter::controller_type() const {
  return MeTypeNames::MeCtCurveWriter();
}
