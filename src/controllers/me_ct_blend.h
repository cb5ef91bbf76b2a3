#pragma once

#include <memory>
#include <set>
#include <vector>

#include "avatera_export.h"
#include "controllers/me_ct_unary.h"
#include "controllers/me_frame_data_proxy.h"
#include "gm/gm_buffer.h"
#include "gm/gm_frame_pool.h"
#include "gm/gm_linear_curve.h"
#include "skeleton/sk_channel_array.h"

// Fades its child in and out: the child evaluates into a local buffer seeded with the parent's
// values, and the result is mixed into the parent buffer with the weight curve's value at the
// parent time. Angles blend the shorter way round, quaternions by slerp. Allocated on a cache
// line, so that what an evaluation reads (the child pointer, the frame data, the curve's first
// bytes) takes two lines of the object besides the first.
class AVATERA_API MeCtBlend : public MeCtUnary {
  // Per local channel, as the remap works it out: the parent context's channel, the first float
  // in the local buffer and the channel's type, so that neither the child's calls nor a fade
  // read the channel list.
  struct ChannelSlot {
    int parent_index;
    int local_offset;
    SkChannel::Type type;
  };
  // Spans of floats that lie in a row in both buffers, for seeding the local buffer and copying
  // it back: the parent's float offsets stay as they are until the next remap, which rebuilds
  // them.
  struct CopyRun {
    int parent_offset;
    int local_offset;
    int floats;
  };
  // Starts the block of a remap: the counts, the copy runs, then the slots' fields as arrays of
  // their own, each read in a row: what a frame reads (the runs, and per channel the child marks
  // its parent channel) first, then the local offsets, then the types, which only a fade reads.
  struct MapHeader {
    int slot_count;
    int run_count;

    static size_t bytes(size_t slots, size_t runs) {
      return sizeof(MapHeader) + sizeof(CopyRun) * runs + (2 * sizeof(int) + 1) * slots;
    }
    const CopyRun* runs() const { return reinterpret_cast<const CopyRun*>(this + 1); }
    const int* parents() const { return reinterpret_cast<const int*>(runs() + run_count); }
    const int* offsets() const { return parents() + slot_count; }
    const unsigned char* types() const {
      return reinterpret_cast<const unsigned char*>(offsets() + slot_count);
    }
  };
  // The map of a blend that was never remapped, or of one with nothing to copy.
  static const MapHeader kEmptyMap;

 public:
  class Context;

  // The child's view of the local buffer, which it holds with the map of its floats to the
  // parent's; marks go to the parent channels.
  class FrameData : public MeFrameDataProxy {
   public:
    explicit FrameData(Context* context);
    int buffer_index(int channel) const override;
    GmBuffer<float>& buffer() override { return _local_buffer; }
    void channel_updated(int channel) override;
    bool is_channel_updated(int channel) const override;

   private:
    friend class MeCtBlend;

    int parent_index(int channel) const {
      return channel >= 0 && channel < _map->slot_count ? _map->parents()[channel] : -1;
    }

    // The context's block as of the blend's last remap, its counts with it: the counts read in
    // the block's line leave the frame data short enough for the object's second hot line.
    const MapHeader* _map;
    GmBuffer<float> _local_buffer;
  };

  // The local channels are those both the parent and the child know, in the parent's order.
  class Context : public MeCtUnary::Context {
   public:
    Context() = default;

    const std::string& context_type() const override;
    SkChannelArray& channels() override { return _local_channels; }
    int buffer_index(int channel) override;
    void child_channels_updated(MeController* controller) override;
    std::set<int>& selected_channels() override;

   private:
    friend class MeCtBlend;

    // Counts of 0 without a block.
    const MapHeader* map() const;
    // Sizes the block exactly for the counts, the runs and the slots.
    void set_map(const std::vector<CopyRun>& runs, const std::vector<ChannelSlot>& slots);

    // The block is in the frame pool, whose blocks are given back with their size.
    struct FreeBlock {
      void operator()(void* block) const {
        const auto* header = static_cast<const MapHeader*>(block);
        GmFramePool::release(block, MapHeader::bytes(size_t(header->slot_count),
                                                      size_t(header->run_count)));
      }
    };
    // One block: the counts, the copy runs, then the slots' fields. The blend's frame data reads
    // it through a pointer of its own; the context keeps it for its own buffer_index, which
    // children may call after the blend is gone.
    std::unique_ptr<void, FreeBlock> _map;
    SkChannelArray _local_channels;
    // Made at the first look or the first selected channel: the tree root rarely selects joints.
    std::unique_ptr<std::set<int>> _local_selection;
  };

  // The child may be null; it is adopted into the blend's context.
  explicit MeCtBlend(MeController* child);
  ~MeCtBlend() override;

  bool controller_evaluate(double time, MeFrameData& frame) override;
  void controller_map_updated() override;
  const std::string& controller_type() const override;
  void print_state(int indent) override;

  // Weight over parent time; clamps to its end values outside its keys.
  gmLinearCurve& get_curve() { return _curve; }
  Context* blend_context() const { return static_cast<Context*>(container_context()); }

 private:
  void rebuild_local_mapping();
  // Copies every mapped channel's floats from the parent buffer to the local one, or back.
  void copy_values(MeFrameData& frame, bool to_local);
  // Reports the first inconsistency of an evaluation with a header and the tree.
  void report_bounds_error(bool& reported, bool local_offset_error, int local_channel,
                           int offset, int parent_index, int parent_channels);

  // What an evaluation reads lies together after the child pointer: the child's frame data with
  // the local buffer and its map, then the weight curve (its position first).
  FrameData _frame_data;
  gmLinearCurve _curve;
};
