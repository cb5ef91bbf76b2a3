#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_buffer.h"
#include "gm/gm_quat.h"
#include "gm/gm_synch_points.h"
#include "gm/gm_vec.h"
#include "skeleton/av_asset.h"
#include "skeleton/sk_channel_array.h"

class AvMotionEvent;
class GmInput;
class GmOutput;
class AvRetargetInterface;
class SkSkeleton;

// A keyframed motion: frames of key time and posture laid out by the motion's channel array,
// seven sync-point times and owned motion events. Sampling allocates nothing and remembers the
// last frame it used, so forward playback finds its frame at once.
class AVATERA_API SkMotion : public AvAsset {
 public:
  enum InterpType { Linear = 0, Ease = 1 };

  struct Frame {
    float keytime;
    float* posture;  // malloc block of posture_size() floats, owned by the motion
  };

  SkMotion();
  SkMotion(const SkMotion&) = delete;
  SkMotion& operator=(const SkMotion&) = delete;
  ~SkMotion() override;

  // The connected buffer receives the short forms of apply and apply_frame.
  virtual void connect(float* buffer);
  // Clears the connected skeleton and buffer and every channel's joint link.
  virtual void disconnect();

  // Frees the frames and the channels; events, sync points and names stay.
  void init();
  void init(const SkChannelArray& channels);
  // The new frame's values are left for the caller to fill. False for pos outside 0..frames().
  bool insert_frame(int pos, float keytime);
  // Shifts all key times so that the first one becomes t.
  void move_keytimes(float t);
  float duration() const;
  // Takes ownership; the list stays sorted by event time.
  void addMotionEvent(AvMotionEvent* event);

  // Writes the values at time t. Destination: buffer null - the channels' linked joints;
  // map null - the buffer in the motion's own layout; map given - per channel, the buffer
  // index of its first float, negative to skip. Nothing is written before the first key.
  void apply(float t, float* buffer, GmBuffer<int>* map, InterpType type = Linear,
             int* lastFrame = nullptr, bool additive = false,
             AvRetargetInterface* retarget = nullptr);
  void apply(float t, InterpType type = Linear, int* lastFrame = nullptr,
             AvRetargetInterface* retarget = nullptr);
  // apply at t counted from the first key time, whatever it is (t = 0 is the first frame):
  // controllers play a shared motion from its start without moving its key times for its
  // other users.
  void apply_from_start(float t, float* buffer, GmBuffer<int>* map, InterpType type = Linear,
                        int* lastFrame = nullptr, bool additive = false,
                        AvRetargetInterface* retarget = nullptr);
  // Writes one frame's values (f clamped to the frames).
  void apply_frame(int f, float* buffer, GmBuffer<int>* map, bool additive = false);
  void apply_frame(int f);

  // The .skm text format. load empties the motion first and replaces its frames and channels
  // (the name too when the text names one); positions are multiplied by scale. A text starting
  // with HIERARCHY is read as BVH motion data. False, with a log line, for text that is not a
  // motion or is malformed or cut short; the frames read before the fault are kept.
  using AvAsset::load;
  bool load(GmInput& in, double scale = 1.0);
  bool save(GmOutput& out);

  int frames() const { return int(_frames.size()); }
  float keytime(int f) const { return _frames[f].keytime; }
  void keytime(int f, float t) { _frames[f].keytime = t; }
  float* posture(int f) { return _frames[f].posture; }
  const float* posture(int f) const { return _frames[f].posture; }
  int posture_size() const { return _postsize; }
  SkChannelArray& channels() { return _channels; }
  const SkChannelArray& channels() const { return _channels; }
  SkSkeleton* connected_skeleton() const { return _skeleton; }
  float* connected_buffer() const { return _buffer; }
  const std::string& filename() const { return _filename; }
  void filename(const std::string& name) { _filename = name; }
  int last_frame() const { return _last_apply_frame; }
  std::vector<AvMotionEvent*>& getMotionEvents() { return _events; }
  gmSynchPoints& synch_points() { return _synch_points; }
  const gmSynchPoints& synch_points() const { return _synch_points; }

  std::vector<GmVec>& registered_positions() { return _registered_positions; }
  std::vector<GmQuat>& registered_rotations() { return _registered_rotations; }
  bool registered() const { return _registered; }

 protected:
  void connected_skeleton(SkSkeleton* s) { _skeleton = s; }
  void registered(bool r) { _registered = r; }
  void reserve_frames(int n) { _frames.reserve(size_t(n)); }

 private:
  // apply, where a time of exactly origin at the first key time samples the first frame.
  void apply_at(float t, float origin, float* buffer, GmBuffer<int>* map, InterpType type,
                int* lastFrame, bool additive, AvRetargetInterface* retarget);
  void free_frames();

  int _postsize = 0;
  SkSkeleton* _skeleton = nullptr;
  float* _buffer = nullptr;
  std::string _filename;
  std::vector<Frame> _frames;
  SkChannelArray _channels;
  int _last_apply_frame = 0;
  std::vector<AvMotionEvent*> _events;
  std::vector<GmVec> _registered_positions;
  std::vector<GmQuat> _registered_rotations;
  bool _registered = false;
  gmSynchPoints _synch_points;
};
