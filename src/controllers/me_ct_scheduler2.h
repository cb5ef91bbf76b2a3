#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "avatera_export.h"
#include "controllers/me_ct_container.h"
#include "gm/gm_frame_pool.h"
#include "skeleton/sk_channel_array.h"

class MeCtBlend;
class MeCtTimeShiftWarp;
class SkMotion;
class gmSynchPoints;

// Plays controllers as tracks: each track is an animation controller under a time-shift warp
// (scene time to the controller's own time) under a blend (fade in and out by a weight curve).
// Tracks evaluate in list order into the scheduler's context; finished tracks stay until they
// are removed, through the character's prune or explicitly.
// Allocated on a cache line, so that what a frame reads (below) takes one line of the object
// besides the first.
class AVATERA_API MeCtScheduler2 : public MeCtContainer {
 public:
  class Track;
  using TrackPtr = std::shared_ptr<Track>;
  using TrackVector = std::vector<TrackPtr>;

  // Merges the channels of a new or changed track root into the scheduler's channels.
  class Context : public MeCtContainer::Context {
   public:
    const std::string& context_type() const override;
    void child_channels_updated(MeController* controller) override;
  };

  // One scheduled controller with its wrappers. The root is the top-most of the three.
  class Track {
   public:
    // Chains the wrappers that are given: the warp over the animation, the blend over that.
    Track(MeController* animation, MeCtTimeShiftWarp* timing, MeCtBlend* blending);
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;
    ~Track();

    MeController* animation_ct() const { return _animation; }
    MeCtTimeShiftWarp* timing_ct() const { return _timing; }
    MeCtBlend* blending_ct() const { return _blending; }
    MeController* root() const { return _root; }
    // The controller directly above the animation: the warp, else the blend, else the
    // scheduler; null once the track has left its scheduler.
    MeController* animation_parent() const;
    // Empty once the track was removed or the scheduler is gone.
    std::shared_ptr<MeCtScheduler2> scheduler() const { return _scheduler.lock(); }

   private:
    friend class MeCtScheduler2;

    std::weak_ptr<MeCtScheduler2> _scheduler;
    MeCtBlend* _blending;
    MeCtTimeShiftWarp* _timing;
    MeController* _animation;
    MeController* _root;
  };

  // What the sync-point schedule needs of a controller that plays a motion: the motion, whose
  // sync times and length the track's time curve then follows. The motion playback controller
  // (MeCtMotion, a layer above) implements it; the scheduler recognises motion controllers by it.
  class MotionController {
   public:
    virtual ~MotionController() = default;
    // May be null.
    virtual SkMotion* scheduled_motion() = 0;
  };

  // A blend key relative to the scheduled time.
  struct BlendKey {
    float time_offset;
    float weight;
  };

  // Where a controller of indefinite duration is given its open end, in seconds.
  static constexpr double kOpenEnd = 4194303.0;

  MeCtScheduler2();
  ~MeCtScheduler2() override;

  int count_children() const override { return int(_tracks.size()); }
  MeController* child(int index) const override;
  bool remove_child(MeController* child) override;
  void controller_init() override;
  void controller_map_updated() override;
  bool controller_evaluate(double time, MeFrameData& frame) override;
  // 0 without tracks; negative as soon as one track root runs indefinitely.
  double controller_duration() override;
  const std::string& controller_type() const override;
  void print_state(int indent) override;

  // Appends a track; it starts at once when the scheduler is running.
  TrackPtr create_track(MeCtBlend* blending, MeCtTimeShiftWarp* timing, MeController* animation);

  // From a time, with two blend keys relative to it; the controller runs at scene speed.
  TrackPtr schedule(MeController* controller, double time, BlendKey first, BlendKey second);
  // The same keys without a time warp, for a controller whose output does not depend on its
  // time (a held value): the track is smaller and evaluates one controller less.
  TrackPtr schedule_untimed(MeController* controller, double time, BlendKey first,
                            BlendKey second);
  // From start to end with blend-in and blend-out durations.
  TrackPtr schedule(MeController* controller, double start, double end, float blend_in,
                    float blend_out);
  // From a behaviour's seven sync points (start, ready, stroke start, stroke, stroke end, relax,
  // end). A motion's own sync points follow the behaviour's; a blend-in that would start in the
  // past starts now.
  TrackPtr schedule(MeController* controller, const gmSynchPoints& behavior);

  // The root stops; false for an empty pointer or a track of another scheduler.
  bool remove_track(const TrackPtr& track);
  void remove_tracks(const TrackVector& tracks);
  // Empty when the controller plays on no track.
  TrackPtr track_for_anim_ctrl(MeController* animation) const;
  TrackVector tracks() const { return _tracks; }
  // Without copying the list, which the frame loop's check of pile-ups must not allocate.
  const TrackVector& track_list() const { return _tracks; }
  // Read every frame by the character's check of pile-ups: an idle scheduler has no tracks, and
  // its flags lie in the line its evaluation reads anyway.
  int track_count() const {
    return idle_answer_set() ? 0 : int(_track_links.size() / kTrackLinks);
  }
  // The references a scheduler holds to each of its tracks (the list and the two maps below):
  // a track with more is held by someone outside, who may still reach it.
  static constexpr long kOwnTrackReferences = 3;

  // A scheduler that stays active reports itself active even without tracks.
  bool stays_active() const { return _stays_active; }
  void stays_active(bool stay) {
    _stays_active = stay;
    refresh_idle_answer();
  }

 private:
  // Wrappers over the controller, named after it (no time warp when timing is null); false
  // without a controller.
  bool make_wrappers(MeController* controller, MeCtBlend*& blending, MeCtTimeShiftWarp** timing);
  void schedule_motion_time(SkMotion* motion, const double times[7], MeCtBlend* blending,
                            MeCtTimeShiftWarp* timing);
  // Takes the track out of the vector and both maps; the track stays alive in the caller.
  void forget_track(const TrackPtr& track);
  // Without tracks an evaluation does nothing but answer whether the scheduler stays active:
  // kept in the base's flags whenever the roots or that answer change.
  void refresh_idle_answer() {
    if (_track_links.empty())
      set_idle_answer(_stays_active);
    else
      clear_idle_answer();
  }

  // Per track, in the order of _tracks: its root, then its blend, warp and animation (null where
  // it has none). An evaluation runs the roots and reaches the others one through the other, so
  // it asks for all their lines together first.
  static constexpr std::size_t kTrackLinks = 4;

  // What every frame reads lies together in the line after the container's part: the flag and
  // the tracks' links.
  bool _stays_active = false;
  std::vector<MeController*, GmFramePoolAllocator<MeController*>> _track_links;
  TrackVector _tracks;
  // Tracks by controller, sorted by address: what a map gives (one entry a controller, the
  // latest assignment wins) at 24 bytes an entry instead of a 64-byte node.
  class TrackIndex {
   public:
    const TrackPtr* find(const MeController* key) const;
    void assign(MeController* key, const TrackPtr& track);
    // Drops the controller's entry if it holds this track.
    void forget(const MeController* key, const TrackPtr& track);
    // Gives the room back as well.
    void clear() { std::vector<Entry>().swap(_entries); }

   private:
    using Entry = std::pair<MeController*, TrackPtr>;
    std::vector<Entry>::const_iterator lower_bound(const MeController* key) const;
    std::vector<Entry> _entries;
  };

  std::shared_ptr<MeCtScheduler2> _self;
  TrackIndex _root_map;
  TrackIndex _animation_map;
  // The channels are the union of the track roots' channels, in the controller's own list.
};
