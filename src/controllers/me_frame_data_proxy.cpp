/*
 * Channel marks and buffer writes made through the proxy land in the target, so whatever shares
 * that target sees them.
 */
#include "controllers/me_frame_data_proxy.h"

int MeFrameDataProxy::buffer_index(int channel) const { return _target->buffer_index(channel); }

GmBuffer<float>& MeFrameDataProxy::buffer() { return _target->buffer(); }

void MeFrameDataProxy::channel_updated(int channel) { _target->channel_updated(channel); }

bool MeFrameDataProxy::is_channel_updated(int channel) const {
  return _target->is_channel_updated(channel);
}
