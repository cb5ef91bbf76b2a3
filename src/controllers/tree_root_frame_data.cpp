/*
 * Tracks which channels were written in an evaluation by comparing per-channel stamps with a frame
 * counter, so a new frame normally costs one increment instead of clearing a flag per channel.
 * Marking a channel stores the current stamp, and next_frame makes the earlier marks stale.
 */
#include "controllers/tree_root_frame_data.h"

#include "controllers/me_controller_tree_root_impl.h"
#include "gm/gm_assert.h"

MeControllerContext* TreeRootFrameData::context() const { return _root; }

int TreeRootFrameData::buffer_index(int channel) const {
  if (channel < 0 || channel >= _buffer_indices.size()) return -1;
  return _buffer_indices[channel];
}

void TreeRootFrameData::channel_updated(int channel) {
  GM_ASSERT(channel >= 0 && size_t(channel) < _channel_stamps.size());
  _channel_stamps[size_t(channel)] = _frame_stamp;
}

bool TreeRootFrameData::is_channel_updated(int channel) const {
  if (channel < 0 || size_t(channel) >= _channel_stamps.size()) return false;
  return _channel_stamps[size_t(channel)] == _frame_stamp;
}

void TreeRootFrameData::next_frame(double time) {
  if (++_frame_stamp == 0) {
    // After a wrap an old stamp could equal the new one; no channel counts as written yet.
    for (unsigned& stamp : _channel_stamps) stamp = 0;
    // Restarts at 1 because the cleared stamps hold 0 and would otherwise all read as written.
    _frame_stamp = 1;
  }
  _time = time;
}
