#pragma once

#include "avatera_export.h"
#include "gm/gm_buffer.h"

class MeControllerContext;

// One evaluation's view of a channel buffer. A controller writes channel i's floats (Quat 4,
// Swing 2, others 1) at buffer()[buffer_index(i)], i being a context channel index.
class AVATERA_API MeFrameData {
 public:
  virtual ~MeFrameData() = default;
  virtual MeControllerContext* context() const = 0;
  // -1 when the channel has no place in the buffer.
  virtual int buffer_index(int channel) const = 0;
  virtual GmBuffer<float>& buffer() = 0;
  // Marking is for controllers that combine their values with what earlier ones wrote.
  virtual void channel_updated(int channel) = 0;
  virtual bool is_channel_updated(int channel) const = 0;
};
