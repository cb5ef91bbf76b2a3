#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "controllers/me_evaluation_logger.h"
#include "gm/av_object.h"
#include "gm/default_attribute_table.h"
#include "gm/gm_buffer.h"
#include "gm/gm_frame_pool.h"
#include "gm/gm_lifeline.h"
#include "gm/gm_prefetch.h"
#include "gm/gm_shared_class.h"
#include "gm/gm_synch_points.h"

class AvmPawn;
class GmOutput;
class GmString;
class MeControllerContext;
class MeFrameData;
class MePrunePolicy;
class SkChannelArray;
class SkJoint;
class SkSkeleton;

// What every evaluation of a controller reads. Its own base, declared right after the reference
// counted one, so that it lies in that base's padding: in the object's first cache line, beside
// the virtual table pointer and the count that an evaluation touches anyway.
class AVATERA_API MeControllerEvaluationFlags {
 protected:
  bool _enabled = true;
  bool _active = false;
  bool _capture_changes = false;
  // Bits of one byte, so that the flags stay within the padding.
  bool _defaults_loaded : 1;
  // controller_evaluate would do nothing and answer _idle_active (see set_idle_answer).
  bool _idle : 1;
  bool _idle_active : 1;

  MeControllerEvaluationFlags() : _defaults_loaded(false), _idle(false), _idle_active(false) {}
};

// Base of every motion controller. A controller declares logical channels (joint name and
// channel type), is attached to one context that lays those channels out in a float buffer, and
// writes its values there when its parent evaluates it. Reference counted: whoever holds it
// takes a reference; the count starts at 0. Controllers live in the frame pool, each from the
// start of a cache line, so the fields a class lays out first share the lines its evaluation reads.
class AVATERA_API MeController : public GmSharedClass,
                                 private MeControllerEvaluationFlags,
                                 public AvObject,
                                 public DefaultAttributeTable,
                                 public GmFramePooled {
 public:
  // Record modes; any other non-zero value asks for pose recording, which does not exist.
  enum RecordMode { RecordNone = 0, RecordSkm = 2, RecordBvh = 3 };

  MeController();
  MeController(const MeController&) = delete;
  MeController& operator=(const MeController&) = delete;
  ~MeController() override;

  virtual int count_children() const { return 0; }
  virtual MeController* child(int /*index*/) const { return nullptr; }
  virtual bool remove_child(MeController* /*child*/) { return false; }
  // From the last child down to the first.
  virtual void remove_all_children();
  virtual double in_time() const;
  virtual double out_time() const;

  // Refreshes the default variables from the pawn's attributes, once the scene layer has
  // installed the pawn-to-object conversion.
  virtual void init(AvmPawn* pawn);
  using AvObject::start;
  using AvObject::stop;
  virtual void start(double time);
  virtual void stop(double time);

  virtual void controller_init() {}
  // Called after the context pointer changed.
  virtual void context_updated() {}
  virtual void controller_start() {}
  virtual void controller_stop() {}
  // Called at the end of remap.
  virtual void controller_map_updated() {}
  // Writes the controller's values; answers whether it is still active.
  virtual bool controller_evaluate(double time, MeFrameData& frame) = 0;
  virtual SkChannelArray& controller_channels() = 0;
  // Seconds; negative for indefinite.
  virtual double controller_duration() = 0;
  virtual const std::string& controller_type() const = 0;
  virtual void print_state(int indent);
  virtual void print_children(int indent);

  // Mirrors the "enable" and "handle" attributes.
  void notify(AvSubject* subject) override;

  // The only way a controller is run: the logger hooks, the evaluation when enabled, capture.
  // Inline for the frame loop's usual case, no logger anywhere and nothing captured.
  void evaluate(double time, MeFrameData& frame) {
    if (!_capture_changes && !MeEvaluationLogger::any_exists()) {
      if (_enabled) _active = _idle ? bool(_idle_active) : controller_evaluate(time, frame);
      return;
    }
    evaluate_watched(time, frame);
  }
  // Asks for the lines past the first that an evaluation reads (the channel map, the derived
  // class's first fields), unless the frame loop would not evaluate the controller. Reads the
  // first line: call it once that line has been asked for and has had time to come.
  void prefetch_evaluation_lines() const {
    if (_idle || !_enabled) return;
    gm_prefetch(&_remap);
    gm_prefetch(reinterpret_cast<const char*>(this) + sizeof(MeController));
  }
  // Maps each own channel onto the context's channel of the same joint name and type.
  void remap();
  // Remap entry of an own channel (no range check): a context channel index or -1.
  int getContextChannel(int channel) const { return _remap[channel]; }
  const GmBuffer<int>& remap_table() const { return _remap; }

  // Clamped to a non-negative duration; negative means unset (-1).
  void set_stroke_time(float t);
  float stroke_time() const;
  // Scaled down together when they do not fit a non-negative duration.
  void set_in_out_times(float in, float out);
  // Leaves the "handle" attribute as it is.
  void set_handle(const std::string& handle);
  const std::string& handle() const;

  // Refreshes the bound default variables from the pawn's attributes of the same names.
  void update_default_variables(AvObject* pawn);
  // The pawn class lives in a layer above this one, which alone can convert a pawn pointer to
  // its AvObject part; the scene layer installs the conversion (avatera_layers.h).
  using PawnObjectResolver = AvObject* (*)(AvmPawn* pawn);
  static void set_pawn_object_resolver(PawnObjectResolver resolver);
  // The same for the pawn's skeleton, which controllers that read joints at init need.
  using PawnSkeletonResolver = SkSkeleton* (*)(AvmPawn* pawn);
  static void set_pawn_skeleton_resolver(PawnSkeletonResolver resolver);
  // And whether the pawn is a character, which motion playback retargets for.
  using PawnCharacterTest = bool (*)(AvmPawn* pawn);
  static void set_pawn_character_test(PawnCharacterTest test);
  // And the pawn's lifeline, which a controller that keeps a pawn pointer watches.
  using PawnLifelineResolver = const GmLifeline* (*)(AvmPawn* pawn);
  static void set_pawn_lifeline_resolver(PawnLifelineResolver resolver);
  // Through the installed conversions; null for a null pawn, and (with a log line) when the
  // conversion is not installed.
  static AvObject* pawn_object(AvmPawn* pawn);
  static SkSkeleton* pawn_skeleton(AvmPawn* pawn);
  static bool pawn_is_character(AvmPawn* pawn);
  // A watch that never reads alive for a null pawn or without the resolver.
  static GmLifeline::Watch pawn_watch(AvmPawn* pawn);
  bool defaults_loaded() const { return _defaults_loaded; }

  void record_buffer_changes(bool capture) { _capture_changes = capture; }
  bool capturing_buffer_changes() const { return _capture_changes; }
  // The floats this controller wrote in its last evaluation, packed in own-channel order.
  std::vector<float>& get_buffer_changes();

  // Recording. The motion recorder sets the mode, the frame limit and the writer, then appends
  // frames with cont_record and finishes with record_write.
  void cont_record(MeFrameData& frame, double time);
  // Writes name.skm (or name.bvh) in one piece; false when nothing was written.
  bool record_write(const std::string& name);
  int record_mode() const;
  void record_mode(int mode);
  int record_max_frames() const;
  // Positive: keep only that many most recent frames; otherwise keep all.
  void record_max_frames(int n);
  int record_frame_count() const;
  // Takes ownership.
  void record_output(GmOutput* out);
  GmOutput* record_output() const;
  double record_bvh_frame_time() const;
  void record_bvh_frame_time(double t);
  double record_last_time() const;
  const std::deque<std::string>& recorded_frames() const;

  // Appends " x y z rz rx ry" for the joint and its descendants (degrees; the root adds its
  // offset); false for a null joint.
  bool print_bvh_motion(SkJoint* joint, int depth, std::string& line);
  // Writes the BVH hierarchy of the joint to the record writer; false for a null joint.
  bool print_bvh_hierarchy(SkJoint* joint, int depth);

  int instance_id() const { return _instance_id; }
  bool active() const { return _active; }
  bool enabled() const { return _enabled; }
  double start_time() const { return _start_time; }
  double stop_time() const { return _stop_time; }
  MeControllerContext* context() const { return _context; }
  MePrunePolicy* prune_policy() const { return _prune_policy; }
  // Takes a counted reference on the new policy (null allowed) and releases the old one.
  void prune_policy(MePrunePolicy* policy);
  gmSynchPoints& synch_points();
  const gmSynchPoints& synch_points() const;

 protected:
  void capture_buffer_changes(MeFrameData& frame);
  // The skeleton of the joint of the context's first channel, or null.
  SkSkeleton* context_skeleton() const;
  void set_enabled(bool enabled) { _enabled = enabled; }
  // For a controller whose controller_evaluate does nothing and answers `active` while it is in
  // some state of its own (a scheduler without tracks): until cleared, the frame loop's
  // evaluations take that answer without the call, reading only the object's first line.
  // Watched evaluations (loggers, capture) still make the call.
  void set_idle_answer(bool active) {
    _idle = true;
    _idle_active = active;
  }
  void clear_idle_answer() { _idle = false; }
  bool idle_answer_set() const { return _idle; }
  // Mode off, no frame limit or count, the writer and the kept frames gone.
  void clear_recording();

 private:
  // evaluate with the logger hooks and the capture.
  void evaluate_watched(double time, MeFrameData& frame);

  friend class MeControllerContext;

  // "enable" and "handle" in the group "Basic", made at the first look at the attributes.
  static void makeBasicAttributes(AvObject& object);

  // The frame time written to BVH text: the set value when positive, else one derived from
  // the kept frames.
  double bvh_frame_time() const;
  // Registers the assembled recording with the asset manager as a motion named name.
  void load_recorded_motion(const std::string& name, const std::string& path);

  // What most controllers never use (timing points and durations, recording, captured
  // changes, the handle), made at the first use that needs it.
  struct Extras;
  Extras& extras();
  // The extras, or their defaults when none were made.
  const Extras& extras_or_defaults() const;

  MeControllerContext* _context = nullptr;
  MePrunePolicy* _prune_policy = nullptr;
  std::unique_ptr<Extras> _extras;
  double _start_time = -1.0;
  double _stop_time = -1.0;
  int _instance_id;
  // Last, next to what a leaf controller reads with it in an evaluation (its channel list).
  GmBuffer<int> _remap;
};
