#pragma once

#include "avatera_export.h"
#include "controllers/av_controller.h"
#include "gm/gm_buffer.h"
#include "skeleton/sk_channel_array.h"

// Writes values given from outside into its channels at every evaluation, once it has been given
// data: the pawn's world offset, a character's visemes and action units, parameter requests.
// Each channel's place in the buffer is taken from the context at the remap, as motions take
// theirs: the context lays out the buffer the evaluations are given.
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

  const GmBuffer<float>& get_data() const { return _data; }
  // Index of each channel's first float in the data.
  const GmBuffer<int>& start_indices() const { return _start_index; }
  bool is_writing() const { return _pending; }

  void controller_map_updated() override;
  bool controller_evaluate(double time, MeFrameData& frame) override;
  SkChannelArray& controller_channels() override { return _channels; }
  double controller_duration() override { return -1.0; }
  const std::string& controller_type() const override;
  void print_state(int indent) override;

 private:
  SkChannelArray _channels;
  GmBuffer<float> _data;
  GmBuffer<int> _start_index;
  // Per channel, from the last remap: its first float in the buffer, -1 when it has none.
  GmBuffer<int> _buffer_index;
  bool _pending = false;
};

// Copies the channel list into own (whose lookup map is then fresh) and lays out, per channel,
// the index of its first float.
AVATERA_API void me_ct_copy_channels(const SkChannelArray& from, SkChannelArray& own,
                         GmBuffer<int>& start_index);
