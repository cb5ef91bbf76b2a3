#pragma once

#include <vector>

#include "avatera_export.h"
#include "controllers/me_frame_data.h"

class MeControllerTreeRootImpl;

// The tree root's frame data: the real channel buffer, its per-channel float offsets and the
// frame stamps that tell which channels were written in the current evaluation.
class AVATERA_API TreeRootFrameData : public MeFrameData {
 public:
  explicit TreeRootFrameData(MeControllerTreeRootImpl* root) : _root(root) {}

  MeControllerContext* context() const override;
  int buffer_index(int channel) const override;
  GmBuffer<float>& buffer() override { return _buffer; }
  const GmBuffer<float>& buffer() const { return _buffer; }
  void channel_updated(int channel) override;
  bool is_channel_updated(int channel) const override;

  unsigned frame_stamp() const { return _frame_stamp; }
  void set_frame_stamp(unsigned stamp) { _frame_stamp = stamp; }
  double time() const { return _time; }

 private:
  friend class MeControllerTreeRootImpl;

  // Starts a new evaluation; a stamp that wraps to 0 clears every channel stamp.
  void next_frame(double time);

  MeControllerTreeRootImpl* _root;
  unsigned _frame_stamp = 0;
  std::vector<unsigned> _channel_stamps;
  GmBuffer<int> _buffer_indices;
  GmBuffer<float> _buffer;
  double _time = 0.0;
};
