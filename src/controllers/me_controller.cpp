/*
 * Implements the life cycle that controllers share: init, start, evaluation, stop, and the
 * recording of evaluated frames. init lets the subclass set up its channels and tells the context;
 * remap looks up each own channel in the context, and capture and SKM recording reach the frame
 * buffer through that table. Less common state lives in an Extras block made on demand, while
 * plain reads fall back to one shared default block. cont_record gathers text lines and
 * record_write turns them into a file and a registered motion; stop discards whatever was not
 * written before it.
 */
#include "controllers/me_controller.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "controllers/me_controller_context.h"
#include "controllers/me_default_prune_policy.h"
#include "controllers/me_evaluation_logger.h"
#include "controllers/me_frame_data.h"
#include "gm/av_attribute.h"
#include "gm/bool_attribute.h"
#include "gm/gm_input.h"
#include "gm/gm_number_text.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"
#include "gm/kcom_log.h"
#include "gm/string_attribute.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_skeleton.h"

namespace {

std::atomic<int> g_next_instance_id{0};

const double kRadiansToDegrees = 57.29577951308232;

// These stay null until code that knows the pawn type installs them, and the pawn helpers below
// check for that. They are plain pointers without locking, so they must be in place before
// controllers are initialised on several threads.
MeController::PawnObjectResolver g_pawn_object_resolver = nullptr;
MeController::PawnSkeletonResolver g_pawn_skeleton_resolver = nullptr;
MeController::PawnCharacterTest g_pawn_character_test = nullptr;
MeController::PawnLifelineResolver g_pawn_lifeline_resolver = nullptr;

// The default policy holds no state, so every controller shares one. Its own reference keeps it
// alive past any controller, also one destroyed during exit; it is never freed. Controllers
// hold it without counting: they are made and destroyed on several threads at once, and the
// plain count would lose updates and free it under them.
MePrunePolicy* shared_default_prune_policy() {
  static MePrunePolicy* const policy = [] {
    MePrunePolicy* made = new MeDefaultPrunePolicy;
    made->ref();
    return made;
  }();
  return policy;
}

void put_indent(GmOutput& out, int depth) {
  for (int i = 0; i < depth; i++) out.put('\t');
}

}  // namespace

// The initial values double as the getters' answers for a controller without a block, through
// extras_or_defaults. Setters that skip the allocation for a default value rely on them too, so a
// changed default must be matched there: record_mode tests for RecordNone, record_max_frames for
// 0.
struct MeController::Extras {
  float in_duration = 0.0f;
  float out_duration = 0.0f;
  float stroke_time = -1.0f;
  int record_mode = RecordNone;
  int record_frame_count = 0;
  int record_max_frames = 0;
  GmOutput* record_output = nullptr;
  // The text record_write assembles through the writer; owned, lives as long as the writer.
  GmString* record_text = nullptr;
  double record_bvh_frame_time = 0.0;
  double record_last_time = 0.0;
  // The kept frames and the time of each (for the BVH frame time); made by the first frame
  // kept, as an empty deque still takes a heap block.
  struct RecordedFrames {
    std::deque<std::string> lines;
    std::deque<double> times;
  };
  std::unique_ptr<RecordedFrames> recorded;
  bool capture_reset = true;
  std::vector<float> captured;
  std::string handle;
  gmSynchPoints synch_points;
};

// For writers and for callers that need a mutable reference. Once made, the block stays until the
// controller is destroyed; clear_recording empties its recording part and keeps the handle, times
// and synch points.
MeController::Extras& MeController::extras() {
  if (!_extras) _extras = std::make_unique<Extras>();
  return *_extras;
}

const MeController::Extras& MeController::extras_or_defaults() const {
  // Never freed: a controller destroyed during exit may still ask.
  static const Extras* const defaults = new Extras;
  return _extras ? *_extras : *defaults;
}

MeController::MeController() : _instance_id(g_next_instance_id++) {
  _prune_policy = shared_default_prune_policy();
  setName("");
  deferAttributes(&MeController::makeBasicAttributes);
}

void MeController::makeBasicAttributes(AvObject& object) {
  auto& controller = static_cast<MeController&>(object);
  // Made once: they are too long to be stored inside a std::string.
  static const std::string kBasic = "Basic";
  static const std::string kEnableText = "whether to evaluate this controller";
  static const std::string kHandleText = "handle for this controller";
  // The values a constructor would have given them: the members they mirror may have moved
  // on since (set_handle and set_enabled leave the attributes as they are).
  controller.createBoolAttribute("enable", true, true, kBasic, 220, false, false, false,
                                 kEnableText);
  controller.createStringAttribute("handle", std::string(), true, kBasic, 220, false, false,
                                   false, kHandleText);
}

MeController::~MeController() {
  // The writer and its text are raw pointers that the Extras block does not free by itself, so
  // they are released here. The policy is given back only when it was counted, which the shared
  // default is not.
  clear_recording();
  if (_prune_policy && _prune_policy != shared_default_prune_policy()) _prune_policy->unref();
}

void MeController::remove_all_children() {
  // Counting down keeps the lower indexes valid while children are being removed.
  for (int i = count_children() - 1; i >= 0; i--) remove_child(child(i));
}

// Order matters: controller_init may change the channel list, so the context is told afterwards.
// Variables are loaded last, and a null pawn skips that step.
void MeController::init(AvmPawn* pawn) {
  _active = false;
  controller_init();
  if (_context) _context->child_channels_updated(this);
  update_default_variables(pawn_object(pawn));
}

void MeController::set_pawn_object_resolver(PawnObjectResolver resolver) {
  g_pawn_object_resolver = resolver;
}

void MeController::set_pawn_skeleton_resolver(PawnSkeletonResolver resolver) {
  g_pawn_skeleton_resolver = resolver;
}

void MeController::set_pawn_character_test(PawnCharacterTest test) {
  g_pawn_character_test = test;
}

AvObject* MeController::pawn_object(AvmPawn* pawn) {
  if (!pawn) return nullptr;
  if (!g_pawn_object_resolver) {
    LOG("MeController::init ERR: no pawn conversion installed: default variables not loaded");
    return nullptr;
  }
  return g_pawn_object_resolver(pawn);
}

SkSkeleton* MeController::pawn_skeleton(AvmPawn* pawn) {
  if (!pawn) return nullptr;
  if (!g_pawn_skeleton_resolver) {
    LOG("MeController::init ERR: no pawn conversion installed: the pawn's skeleton is unknown");
    return nullptr;
  }
  return g_pawn_skeleton_resolver(pawn);
}

void MeController::set_pawn_lifeline_resolver(PawnLifelineResolver resolver) {
  g_pawn_lifeline_resolver = resolver;
}

GmLifeline::Watch MeController::pawn_watch(AvmPawn* pawn) {
  // An empty watch stands for both a null pawn and a missing resolver; unlike the other pawn
  // helpers, this one does not log.
  if (!pawn || !g_pawn_lifeline_resolver) return GmLifeline::Watch();
  const GmLifeline* lifeline = g_pawn_lifeline_resolver(pawn);
  return lifeline ? lifeline->watch() : GmLifeline::Watch();
}

bool MeController::pawn_is_character(AvmPawn* pawn) {
  if (!pawn) return false;
  if (!g_pawn_character_test) {
    LOG("MeController::init ERR: no pawn conversion installed: the pawn's kind is unknown");
    return false;
  }
  return g_pawn_character_test(pawn);
}

void MeController::start(double time) {
  // _active is already true while controller_start runs, but _start_time still holds its previous
  // value, since it is set after the hook.
  _active = true;
  controller_start();
  _start_time = time;
}

void MeController::stop(double time) {
  _active = false;
  // Frames not yet written by record_write are lost here, and they are gone before controller_stop
  // runs.
  clear_recording();
  controller_stop();
  _stop_time = time;
}

void MeController::clear_recording() {
  if (!_extras) return;
  Extras& e = *_extras;
  e.record_mode = RecordNone;
  e.record_max_frames = 0;
  e.record_frame_count = 0;
  // The writer goes before the text it was built on. record_last_time and record_bvh_frame_time
  // are left as they are.
  delete e.record_output;
  e.record_output = nullptr;
  delete e.record_text;
  e.record_text = nullptr;
  e.recorded.reset();
}

int MeController::record_mode() const { return extras_or_defaults().record_mode; }

void MeController::record_mode(int mode) {
  if (_extras || mode != RecordNone) extras().record_mode = mode;
}

int MeController::record_max_frames() const { return extras_or_defaults().record_max_frames; }

void MeController::record_max_frames(int n) {
  if (_extras || n != 0) extras().record_max_frames = n;
}

int MeController::record_frame_count() const { return extras_or_defaults().record_frame_count; }

GmOutput* MeController::record_output() const { return extras_or_defaults().record_output; }

void MeController::record_output(GmOutput* out) {
  // The controller owns the writer it is given and deletes the one it replaces. Without the early
  // return, passing the current writer again would delete it and then store the dangling pointer.
  if (out == record_output()) return;
  Extras& e = extras();
  delete e.record_output;
  e.record_output = out;
}

double MeController::record_bvh_frame_time() const {
  return extras_or_defaults().record_bvh_frame_time;
}

void MeController::record_bvh_frame_time(double t) {
  // Compared bit for bit: a -0 is kept as it was given.
  if (_extras || std::signbit(t) || t != 0.0) extras().record_bvh_frame_time = t;
}

double MeController::record_last_time() const { return extras_or_defaults().record_last_time; }

double MeController::in_time() const { return extras_or_defaults().in_duration; }

double MeController::out_time() const { return extras_or_defaults().out_duration; }

float MeController::stroke_time() const { return extras_or_defaults().stroke_time; }

void MeController::set_handle(const std::string& handle) {
  if (_extras || !handle.empty()) extras().handle = handle;
}

const std::string& MeController::handle() const { return extras_or_defaults().handle; }

std::vector<float>& MeController::get_buffer_changes() { return extras().captured; }

gmSynchPoints& MeController::synch_points() { return extras().synch_points; }

const gmSynchPoints& MeController::synch_points() const {
  return extras_or_defaults().synch_points;
}

void MeController::prune_policy(MePrunePolicy* policy) {
  if (policy == _prune_policy) return;
  MePrunePolicy* const shared = shared_default_prune_policy();
  // The new policy gains its reference before the old one loses its own. The shared default is
  // skipped on both sides, as in the destructor; counting it on one side only would unbalance it.
  // Null is accepted and leaves the controller without a policy.
  if (policy && policy != shared) policy->ref();
  if (_prune_policy && _prune_policy != shared) _prune_policy->unref();
  _prune_policy = policy;
}

void MeController::notify(AvSubject* subject) {
  // Both the type and the name must match: a bool named enable or a string named handle. Other
  // subjects, null included, are ignored.
  if (auto* b = dynamic_cast<BoolAttribute*>(subject)) {
    if (b->getName() == "enable") _enabled = b->getValue();
  } else if (auto* s = dynamic_cast<StringAttribute*>(subject)) {
    if (s->getName() == "handle") set_handle(s->getValue());
  }
}

void MeController::set_stroke_time(float t) {
  if (t < 0.0f) {
    if (_extras) _extras->stroke_time = -1.0f;
    return;
  }
  const double d = controller_duration();
  // A negative duration sets no upper limit. With duration 2 a stroke time of 3 is stored as 2;
  // with duration -1 it stays 3.
  extras().stroke_time = (d >= 0.0 && t > d) ? float(d) : t;
}

void MeController::set_in_out_times(float in, float out) {
  const double d = controller_duration();
  const double sum = double(in) + double(out);
  // Times that together exceed the duration shrink in proportion: duration 1 with in 1 and out 3
  // gives scale 0.25, so 0.25 and 0.75. The sum is above a duration of at least 0 here, so the
  // division is never by zero.
  if (d >= 0.0 && d < sum) {
    const double scale = d / sum;
    in = float(in * scale);
    out = float(out * scale);
  }
  // Durations of +0 are what a controller without extras answers; a -0 is kept as given.
  const bool defaults = in == 0.0f && out == 0.0f && !std::signbit(in) && !std::signbit(out);
  if (!_extras && defaults) return;
  Extras& e = extras();
  e.in_duration = in;
  e.out_duration = out;
}

void MeController::update_default_variables(AvObject* pawn) {
  if (!pawn) return;
  for (const Entry& entry : getDefaultAttributes()) {
    if (!entry.attribute) continue;
    DefaultAttributeTable::updateVariable(
        pawn->getAttributeForReading(entry.attribute->getName()), entry);
  }
  _defaults_loaded = true;
}

// Afterwards _remap[i] holds the context's channel index for own channel i, or -1. That is not yet
// a buffer position: users pass it through frame.buffer_index. If own channel 2 is found as
// context channel 7, _remap[2] is 7. The table goes stale when either channel list changes, and
// both paths end in controller_map_updated, where a subclass can refresh what it derives from the
// table.
void MeController::remap() {
  SkChannelArray& own = controller_channels();
  const int n = own.size();
  _remap.size(n);
  if (n == 0) {
    controller_map_updated();
    return;
  }
  SkChannelArray* context_channels = _context ? &_context->channels() : nullptr;
  for (int i = 0; i < n; i++) {
    if (!context_channels || context_channels->empty()) {
      _remap[i] = -1;
      continue;
    }
    const int entry = context_channels->search(own.name(i), own.type(i));
    _remap[i] = entry;
    // This case is only reported: the entry stays in the table, and the capture and recording code
    // tests the buffer index again.
    if (entry >= 0 && _context->buffer_index(entry) < 0) {
      LOG("WARNING: MeController::remap(): %s \"%s\": %s channel %d, \"%s\" (%s) lacks valid "
          "buffer index!!",
          controller_type().c_str(), getName().c_str(), _context->context_type().c_str(), entry,
          context_channels->name(entry).c_str(),
          SkChannel::type_name(context_channels->type(entry)));
    }
  }
  controller_map_updated();
}

std::atomic<int> MeEvaluationLogger::s_live{0};

void MeController::evaluate_watched(double time, MeFrameData& frame) {
  // Fetched once so that both calls below go to the same logger. It can be non-null only with a
  // context, which makes *_context valid there.
  MeEvaluationLogger* logger =
      _context && MeEvaluationLogger::any_exists() ? _context->evaluation_logger() : nullptr;
  if (logger) logger->controller_pre_evaluate(time, *_context, *this, frame);
  // A disabled controller is not evaluated and keeps its last _active value, yet the capture below
  // still runs.
  if (_enabled) _active = controller_evaluate(time, frame);
  if (_capture_changes) capture_buffer_changes(frame);
  if (logger) logger->controller_post_evaluate(time, *_context, *this, frame);
}

void MeController::capture_buffer_changes(MeFrameData& frame) {
  SkChannelArray& own = controller_channels();
  const size_t floats = size_t(own.count_floats());
  Extras& e = extras();
  std::vector<float>& captured = e.captured;
  if (e.capture_reset) captured.assign(floats, 0.0f);
  captured.resize(floats);
  const GmBuffer<float>& buffer = frame.buffer();
  size_t next = 0;
  const int n = own.size();
  for (int i = 0; i < n && i < _remap.size(); i++) {
    const int b = frame.buffer_index(_remap[i]);
    const int size = SkChannel::size(own.type(i));
    // Values are packed without gaps: if XPos and ZPos are mapped and YPos between them is not,
    // ZPos lands in captured[1].
    if (b < 0 || b + size > buffer.size()) continue;
    for (int k = 0; k < size && next < floats; k++) captured[next++] = buffer[b + k];
  }
}

SkSkeleton* MeController::context_skeleton() const {
  if (!_context) return nullptr;
  SkChannelArray& channels = _context->channels();
  // The skeleton is reached through the joint of the first context channel, so a context whose
  // first channel has no joint counts as having no skeleton.
  if (channels.empty() || !channels.joint(0)) return nullptr;
  return channels.joint(0)->skeleton();
}

void MeController::cont_record(MeFrameData& frame, double time) {
  const double t = time < 0.0001 ? 0.0 : time;
  Extras& e = extras();
  std::string line;
  bool built = false;
  if (e.record_mode == RecordBvh) {
    SkSkeleton* skeleton = context_skeleton();
    if (!skeleton) {
      LOG("MeController::cont_record NOTICE: SkSkeleton not available");
      // Switching the mode off keeps the notice from repeating on the next frame.
      e.record_mode = RecordNone;
      return;
    }
    built = print_bvh_motion(skeleton->root(), 0, line);
  } else if (e.record_mode == RecordSkm) {
    std::ostringstream text;
    gm_classic_numbers(text);
    text << "kt " << t << " fr ";
    SkChannelArray& own = controller_channels();
    const GmBuffer<float>& buffer = frame.buffer();
    const int n = own.size();
    for (int i = 0; i < n; i++) {
      const SkChannel::Type type = own.type(i);
      const int size = SkChannel::size(type);
      const int b = i < _remap.size() ? frame.buffer_index(_remap[i]) : -1;
      // A channel without a place in the buffer still needs its value group, or the frame
      // would not match the channel list; it records the neutral value (zeros, and the
      // identity rotation for Quat, whose rotation vector is zero too).
      const bool mapped = b >= 0 && b + size <= buffer.size();
      if (type == SkChannel::Quat) {
        double axis[3] = {0.0, 0.0, 0.0};
        if (mapped) {
          // Rounding can push w slightly beyond 1, where acos gives NaN, hence the clamp. The
          // result is axis times angle in radians: a quarter turn about y has w = y = 0.7071, so
          // the angle is 1.5708 and the vector is 0, 1.5708, 0.
          const double w = std::fmax(-1.0, std::fmin(1.0, double(buffer[b])));
          const double x = buffer[b + 1], y = buffer[b + 2], z = buffer[b + 3];
          const double len = std::sqrt(x * x + y * y + z * z);
          if (len > 0.0) {
            const double angle = 2.0 * std::acos(w);
            axis[0] = x / len * angle;
            axis[1] = y / len * angle;
            axis[2] = z / len * angle;
          }
        }
        for (double v : axis) text << float(v) << ' ';
      } else if (type == SkChannel::Swing || type <= SkChannel::ZPos) {
        // These values go out as the buffer holds them, without conversion. The test up to ZPos
        // depends on the order of the channel types.
        for (int k = 0; k < size; k++) text << (mapped ? buffer[b + k] : 0.0f) << ' ';
      } else {
        // The .skm format keeps Euler and twist angles in degrees; the buffer holds radians.
        text << (mapped ? float(buffer[b] * kRadiansToDegrees) : 0.0f) << ' ';
      }
    }
    line = text.str();
    built = true;
  }
  if (built) {
    if (!e.recorded) e.recorded = std::make_unique<Extras::RecordedFrames>();
    Extras::RecordedFrames& kept = *e.recorded;
    if (e.record_max_frames > 0) {
      // Drops the oldest frames until there is room for one more, keeping lines and times in step.
      // A limit of 0 or less keeps everything.
      while (!kept.lines.empty() && int(kept.lines.size()) >= e.record_max_frames) {
        kept.lines.pop_front();
        kept.times.pop_front();
      }
    }
    kept.lines.push_back(line);
    kept.times.push_back(t);
  }
  // Counts frames recorded rather than lines kept: with a limit of 3, five frames leave 3 lines
  // and a count of 5.
  e.record_frame_count++;
  e.record_last_time = t;
}

// Appends six numbers for the joint, then visits its children depth first. print_bvh_hierarchy
// makes the same walk, so the numbers line up with the CHANNELS declared there; the two must
// change together.
bool MeController::print_bvh_motion(SkJoint* joint, int depth, std::string& line) {
  if (!joint) {
    LOG("MeController::print_bvh_motion ERR: NULL joint_p");
    return false;
  }
  std::ostringstream text;
  gm_classic_numbers(text);
  for (int axis = 0; axis < 3; axis++) {
    float v = joint->pos()->value(axis);
    // The hierarchy writes a zero OFFSET for the root, so the root's real offset is carried by its
    // position values.
    if (depth == 0) v += joint->offset()[axis];
    text << ' ' << v;
  }
  // The local matrix has to be brought up to date before its elements are read below.
  joint->update_lmat();
  const GmMat& m = joint->lmat();
  const double rx = std::atan2(m[6], std::sqrt(double(m[2]) * m[2] + double(m[10]) * m[10]));
  const double ry = std::atan2(-m[2], m[10]);
  // With m[4] = -0.5 and m[5] = 0.866 this is atan2(0.5, 0.866), 30 degrees once converted. The
  // angles are printed as rz, rx, ry to match the CHANNELS line.
  const double rz = std::atan2(-m[4], m[5]);
  // Adding +0 turns the -0 that atan2 gives for untouched joints into 0.
  for (double angle : {rz, rx, ry}) text << ' ' << angle * kRadiansToDegrees + 0.0;
  line += text.str();
  // The recursive call stands before && ok, so a failing child does not keep its siblings from
  // being printed.
  bool ok = true;
  for (int i = 0; i < joint->num_children(); i++)
    ok = print_bvh_motion(joint->child(i), depth + 1, line) && ok;
  return ok;
}

bool MeController::print_bvh_hierarchy(SkJoint* joint, int depth) {
  if (!joint) {
    LOG("MeController::print_bvh_hierarchy ERR: NULL joint_p");
    return false;
  }
  if (!record_output()) return false;
  GmOutput& out = *record_output();
  put_indent(out, depth);
  out << (depth == 0 ? "ROOT " : "JOINT ") << joint->name().c_str() << '\n';
  put_indent(out, depth);
  out << "{\n";
  put_indent(out, depth + 1);
  out << "OFFSET ";
  if (depth == 0) {
    out << "0.0 0.0 0.0 ";
  } else {
    for (int axis = 0; axis < 3; axis++) out << joint->offset()[axis] << ' ';
  }
  out << '\n';
  put_indent(out, depth + 1);
  out << "CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n";
  bool ok = true;
  // A joint without children gets an End Site block, the BVH way to close a chain. It declares no
  // channels, so print_bvh_motion writes nothing for it.
  if (joint->num_children() == 0) {
    put_indent(out, depth + 1);
    out << "End Site\n";
    put_indent(out, depth + 1);
    out << "{\n";
    put_indent(out, depth + 2);
    out << "OFFSET 0.0 0.0 0.0\n";
    put_indent(out, depth + 1);
    out << "}\n";
  } else {
    for (int i = 0; i < joint->num_children(); i++)
      ok = print_bvh_hierarchy(joint->child(i), depth + 1) && ok;
  }
  put_indent(out, depth);
  out << "}\n";
  return ok;
}

// Composes the whole text in memory, registers it as a motion, then writes the file, so the motion
// is registered even if the file cannot be opened. Frames are released after a complete write, and
// also when the mode is neither SKM nor BVH.
bool MeController::record_write(const std::string& name) {
  const int mode = record_mode();
  if (mode != RecordSkm && mode != RecordBvh) {
    LOG("MeController::init_record NOTICE: POSE not implemented");
    if (_extras) {
      _extras->record_mode = RecordNone;
      _extras->recorded.reset();
    }
    return false;
  }
  Extras& e = extras();
  SkSkeleton* skeleton = nullptr;
  if (mode == RecordBvh) {
    skeleton = context_skeleton();
    if (!skeleton) {
      // The frames stay: nothing is lost when the recording cannot be written.
      LOG("MeController::record_write NOTICE: SkSkeleton not available");
      e.record_mode = RecordNone;
      return false;
    }
  }
  const std::string path = name + (mode == RecordSkm ? ".skm" : ".bvh");

  // The writer of an earlier call goes before its text, and the new text is made before the writer
  // that is constructed on it.
  delete e.record_output;
  delete e.record_text;
  e.record_text = new GmString;
  e.record_output = new GmOutput(*e.record_text);
  GmOutput& out = *e.record_output;

  if (mode == RecordBvh) {
    out << "HIERARCHY\n";
    print_bvh_hierarchy(skeleton->root(), 0);
    out << "MOTION\n";
    out << "Frames: " << int(recorded_frames().size()) << '\n';
    out << "Frame Time: " << bvh_frame_time() << '\n';
    LOG("MeController::write_record BVH: %s", path.c_str());
  } else {
    out << "# SKM Motion Definition - T. Veltrand 2004\n";
    out << "# Maya exporter v0.6\n";
    out << "# Recorded output from MeController\n";
    out << "\nSkMotion\n\n";
    out << "name \"" << name.c_str() << "\"\n\n";
    out << controller_channels();
    out << "\nframes " << int(recorded_frames().size()) << '\n';
    LOG("MeController::write_record SKM: %s", path.c_str());
  }
  LOG("Output Motion, num frames = %d", int(recorded_frames().size()));
  for (const std::string& line : recorded_frames()) out << line.c_str() << '\n';
  if (mode == RecordSkm) {
    // The marks are fixed fractions of the last recorded time: for t = 2 they are 0.02, 0.04, 1,
    // 1.98 and 2.
    const double t = e.record_last_time;
    out << "ready time: " << t * 0.01 << '\n';
    out << "strokeStart time: " << t * 0.02 << '\n';
    out << "emphasis time: " << t * 0.5 << '\n';
    out << "stroke time: " << t * 0.99 << '\n';
    out << "relax time: " << t << '\n';
  }

  // Reads back from record_text, so it has to follow the last output to the writer. Its failures
  // are logged and do not change the return value.
  load_recorded_motion(name, path);

  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    // The frames stay, so the recording can still be written elsewhere.
    LOG("MeController::record_write ERR: cannot open '%s' for writing", path.c_str());
    return false;
  }
  const size_t length = size_t(e.record_text->len());
  const bool written = std::fwrite(static_cast<const char*>(*e.record_text), 1, length, file) ==
                       length;
  // fclose flushes what is still buffered, so a failed write may show only here. It runs even
  // after a short fwrite, so the file handle is released either way.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    LOG("MeController::record_write ERR: could not write '%s'", path.c_str());
    return false;
  }
  e.recorded.reset();
  return true;
}

// The reference holds until the recording is cleared or written; without a recording it refers to
// a shared empty list.
const std::deque<std::string>& MeController::recorded_frames() const {
  static const std::deque<std::string> none;
  return _extras && _extras->recorded ? _extras->recorded->lines : none;
}

double MeController::bvh_frame_time() const {
  const Extras& e = extras_or_defaults();
  if (e.record_bvh_frame_time > 0.0) return e.record_bvh_frame_time;
  // BVH needs a positive frame time to be read back: the mean interval of the kept frames, or
  // a common 30 frames per second when they give none.
  const size_t n = e.recorded ? e.recorded->times.size() : 0;
  // Kept times 0, 0.04 and 0.08 give 0.08 / 2 = 0.04. If the first and last times are equal the
  // interval is 0 and the fallback applies.
  if (n >= 2) {
    const double interval = (e.recorded->times.back() - e.recorded->times.front()) / double(n - 1);
    if (interval > 0.0) return interval;
  }
  return 1.0 / 30.0;
}

void MeController::load_recorded_motion(const std::string& name, const std::string& path) {
  AvAssetManager* assets = AvSceneServices::get()->getAssetManager();
  if (!assets) {
    LOG("MeController::record_write NOTICE: no asset manager: motion \"%s\" not registered",
        name.c_str());
    return;
  }
  AvMotion* motion = assets->addMotionDefinition(name, -1.0);
  if (!motion) return;
  motion->setName(name);
  // _extras and record_text must already be set, as they are when record_write makes the call.
  GmInput in(static_cast<const char*>(*_extras->record_text), 0);
  if (!motion->load(in, 1.0))
    LOG("MeController::record_write ERR: the recorded text of \"%s\" does not read back",
        name.c_str());
  motion->filename(path);
}

void MeController::print_state(int indent) {
  std::cout << controller_type();
  if (!getName().empty()) std::cout << " \"" << getName() << '"';
  // std::hex sticks to std::cout, so std::dec is restored to keep later numbers decimal.
  std::cout << " @0x" << std::hex << reinterpret_cast<uintptr_t>(this) << std::dec << std::endl;
  print_children(indent);
}

// print_state and this method call each other, one tab deeper per level, until a controller has no
// children. A null child is reported by its index instead of being followed.
void MeController::print_children(int indent) {
  const std::string indentation(size_t(indent + 1), '\t');
  const int n = count_children();
  for (int i = 0; i < n; i++) {
    std::cout << std::endl << indentation;
    MeController* c = child(i);
    if (c) {
      c->print_state(indent + 1);
    } else {
      std::cout << "Child " << i << " is NULL" << std::endl;
    }
  }
}
