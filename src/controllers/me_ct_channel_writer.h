#pragma once

#include <memory>

#include "avatera_export.h"
#include "controllers/av_controller.h"
#include "gm/gm_buffer.h"
#include "skeleton/sk_channel_array.h"

// Writes values given from outside into its channels at every evaluation, once it has been given
// data: the pawn's world offset, a character's visemes and action units, parameter requests.
// Each channel's place in the buffer is taken from the context at the remap, as motions take
// theirs: the context lays out the buffer the evaluations are given.
// Allocated on a cache line, so that what an evaluation of a held viseme reads (the flag, the
// counts, the inline write and its value) takes one line of the object besides the first; the
// world offset's seven values run into the next.
class AVATERA_API MeCtChannelWriter : public AvController {
 public:
  MeCtChannelWriter();
  ~MeCtChannelWriter() override;

  using MeController::init;
  // Takes the channels, zeroes the data and stops writing until the next set_data.
  void init(AvmPawn* pawn, const SkChannelArray& channels);

  // Refused (false, nothing changes) unless it holds one value per channel float.
  bool set_data(const GmBuffer<float>& data);
  // Reads as many floats as the writer holds; the caller guarantees that many.
  void set_data(const float* data);

  const GmBuffer<float>& get_data() const;
  // Index of each channel's first float in the data.
  const GmBuffer<int>& start_indices() const;
  bool is_writing() const { return _pending; }

  void controller_map_updated() override;
  bool controller_evaluate(double time, MeFrameData& frame) override;
  SkChannelArray& controller_channels() override;
  double controller_duration() override { return -1.0; }
  const std::string& controller_type() const override;
  void print_state(int indent) override;

 private:
  // One channel's write, laid out at the remap for a channel with a place in the buffer: where
  // its floats go, the context channel it updates, and its floats in the data.
  struct Write {
    int buffer;
    int context;
    int first;
    int count;
  };
  // A held viseme (one channel, one float) and the world offset (seven floats) keep what an
  // evaluation reads beside the writer's flag, without a block of their own.
  static constexpr int kInlineValues = 7;

  void clear_writes();
  // Whether _inline_values holds the data (it fits; no floats before the first init).
  bool values_inline() const { return _float_count <= kInlineValues; }
  float* values() { return values_inline() ? _inline_values : _data->data(); }

  bool _pending = false;
  // Floats the writer holds, one per channel float.
  int _float_count = 0;
  // Kept in _inline_write when one, else in _more_writes.
  int _write_count = 0;
  Write _inline_write{};
  float _inline_values[kInlineValues] = {};
  std::unique_ptr<Write[]> _more_writes;
  // Writers of the same channels (every character's viseme of a name, world offset) hold one
  // list between them, read-only; none until the first init or look.
  std::shared_ptr<SkChannelArray> _channels;
  // Values that fit stay in _inline_values alone: the buffer is made for them when someone
  // asks for it, and kept in step from then on. Values that do not fit live only here.
  mutable std::unique_ptr<GmBuffer<float>> _data;
  // Made when someone asks for it: the remap lays out the writes from the channel types.
  mutable std::unique_ptr<GmBuffer<int>> _start_index;
};

// Copies the channel list into own (each (name, type) pair once, without joint links) and lays
// out, per channel, the index of its first float.
AVATERA_API void me_ct_copy_channels(const SkChannelArray& from, SkChannelArray& own,
                         GmBuffer<int>& start_index);
