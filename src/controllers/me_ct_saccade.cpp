/*
 * Plans and plays quick eye rotations and writes them into the two eyeball channels. Each
 * evaluation measures the time step, refreshes the buffer indices if the channel map changed, lets
 * update plan the next saccade when the model is on, and has apply interpolate and write the
 * result. A plan consists of a start time, a duration and a start and target rotation, which
 * spawn_once can also fill directly. The random generator and its spare normal value are shared by
 * all instances.
 */
#include "controllers/me_ct_saccade.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "controllers/me_controller_type_names.h"
#include "controllers/me_frame_data.h"
#include "gm/gm_mat.h"
#include "gm/gm_rand15.h"
#include "gm/kcom_log.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/sk_channel.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_skeleton.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDegreesToRadians = kPi / 180.0f;
// A draw that cannot reach the minimal pause (a zero or negative mean, a zero time step) would
// otherwise be drawn again for ever.
constexpr int kMaxIntervalDraws = 1000;

// Both ends can be drawn: 0 and scale itself.
float uniform_draw(float scale) { return scale * float(gm_rand15()) / float(kGmRand15Max); }

// The polar method yields two normal values per accepted pair; the second is kept for the next
// call, by whichever saccade controller makes it.
bool g_has_spare_normal = false;
float g_spare_normal = 0.0f;

float standard_normal() {
  if (g_has_spare_normal) {
    g_has_spare_normal = false;
    return g_spare_normal;
  }
  // Points outside the unit circle are rejected, and so is its centre, where the logarithm and the
  // division below have no finite value.
  float u, v, s;
  do {
    u = uniform_draw(2.0f) - 1.0f;
    v = uniform_draw(2.0f) - 1.0f;
    s = u * u + v * v;
  } while (s >= 1.0f || s == 0.0f);
  const float f = std::sqrt(-2.0f * std::log(s) / s);
  g_spare_normal = v * f;
  g_has_spare_normal = true;
  return u * f;
}

// Takes a variance, not a deviation, hence the root; a negative one counts as 0 and returns the
// mean.
float gauss(float mean, float variance) {
  return mean + std::sqrt(std::max(variance, 0.0f)) * standard_normal();
}

}  // namespace

MeCtSaccade::MeCtSaccade(SkSkeleton* skeleton) : _skeleton(skeleton) {
  if (_skeleton) _skeleton->ref();
  gm_srand15(unsigned(std::time(nullptr)));
  // A spare left from before the reseeding would not belong to the new sequence.
  g_has_spare_normal = false;

  // Entries are percentages for 0, 45, 90 degrees and so on up to 315; each table adds up to
  // 99.99.
  const float talk_listen[kBinCount] = {15.54f, 6.46f, 17.69f, 7.44f, 16.8f, 7.89f, 20.38f, 7.79f};
  const float think[kBinCount] = {5.46f, 10.54f, 24.69f, 6.44f, 6.89f, 12.8f, 26.38f, 6.79f};
  std::copy(talk_listen, talk_listen + kBinCount, _bins[0]);
  std::copy(think, think + kBinCount, _bins[1]);

  _limits[Talk] = 12.0f;
  _limits[Listen] = 10.0f;
  _limits[Think] = 12.0f;
  _state0_percentage[Talk] = 41.0f;
  _state0_percentage[Listen] = 75.0f;
  _state0_percentage[Think] = 41.0f;
  // Rows are modes, columns the two interval states. At a step of 0.016 s, talk's 93.9 steps are a
  // mean pause of about 1.5 s.
  const float means[3][2] = {{93.9f, 27.8f}, {237.5f, 13.0f}, {180.0f, 180.0f}};
  const float variances[3][2] = {{94.9f, 24.0f}, {47.1f, 7.1f}, {47.0f, 47.0f}};
  for (int m = 0; m < 3; m++)
    for (int s = 0; s < 2; s++) {
      _interval_mean[m][s] = means[m][s];
      _interval_variance[m][s] = variances[m][s];
    }
}

MeCtSaccade::~MeCtSaccade() {
  if (_skeleton) _skeleton->unref();
}

const std::string& MeCtSaccade::controller_type() const { return MeTypeNames::Saccade(); }

bool MeCtSaccade::set_mode(int mode) {
  // The mode indexes the limit and interval arrays unchecked elsewhere, so nothing outside 0 to 2
  // may be stored.
  if (mode < Talk || mode > Think) {
    LOG("MeCtSaccade::set_mode ERR: mode %d is not 0 (talk), 1 (listen) or 2 (think).", mode);
    return false;
  }
  _mode = mode;
  return true;
}

void MeCtSaccade::set_percentage_bins(float p0, float p1, float p2, float p3, float p4, float p5,
                                      float p6) {
  // Talk and listen share a table, so setting the bins in one changes the other too.
  float* bins = _bins[table_of(_mode)];
  const float given[7] = {p0, p1, p2, p3, p4, p5, p6};
  float sum = 0.0f;
  for (int i = 0; i < 7; i++) {
    bins[i] = given[i];
    sum += given[i];
  }
  // Seven bins adding up to 90 leave 10 here. Above 100 the rest turns negative, and
  // draw_direction can then never pick this bin.
  bins[7] = 100.0f - sum;
}

void MeCtSaccade::set_interval_parameters(float mean, float variance) {
  for (int state = 0; state < 2; state++) {
    _interval_mean[_mode][state] = mean;
    _interval_variance[_mode][state] = variance;
  }
}

void MeCtSaccade::set_magnitude_limit(float limit) { _limits[_mode] = limit; }

float MeCtSaccade::interpolation_factor(float x) {
  // A quarter circle: quick at first, then slowing to a stop. Progress is 0 at x = 0, about 0.87
  // at 0.5 and 1 at 1; the clamp below keeps the root real for x outside 0 to 2.
  const float d = x - 1.0f;
  return std::sqrt(std::max(0.0f, 1.0f - d * d));
}

float MeCtSaccade::draw_direction() {
  const float r = uniform_draw(100.0f);
  const float* bins = _bins[table_of(_mode)];
  // At a boundary shared by two bins the higher one wins; past the last sum the draw is 0.
  float direction = 0.0f;
  float low = 0.0f;
  for (int bin = 0; bin < kBinCount; bin++) {
    const float high = low + bins[bin];
    // With the listen table the running sums are 15.54, 22 and 39.69, so a draw of 30 falls in bin
    // 2 and gives 90 degrees.
    if (r >= low && r <= high) direction = 45.0f * float(bin);
    low = high;
  }
  return direction;
}

float MeCtSaccade::magnitude_from_draw(float p, float direction) const {
  // Small draws give large jumps: p = 15 gives about 0.3 degrees, p = 5 about 7.9, and p = 0 is
  // infinite, which the limit below cuts off.
  const float m = -6.9f * std::log(p / 15.7f);
  // The exact comparisons below suit the multiples of 45 that draw_direction returns; other angles
  // get the full limit. In listen mode the caps are 10, 7.5 and 5 degrees.
  float limit = _limits[_mode];
  // Vertical saccades are the smallest, diagonal ones in between.
  if (direction == 90.0f || direction == 270.0f)
    limit *= 0.5f;
  else if (direction == 45.0f || direction == 135.0f || direction == 225.0f || direction == 315.0f)
    limit *= 0.75f;
  return std::min(limit, m);
}

float MeCtSaccade::draw_magnitude(float direction) {
  return magnitude_from_draw(uniform_draw(15.0f), direction);
}

float MeCtSaccade::draw_interval() {
  const float r = uniform_draw(100.0f);
  // In listen mode three draws in four pick state 0, with a mean of 237.5 steps; the others take
  // state 1, with a mean of 13.
  _interval_state = (r >= 0.0f && r <= _state0_percentage[_mode]) ? 0 : 1;
  // The step is that of the latest evaluation, so the same table gives longer pauses at a lower
  // frame rate.
  const float step = float(_time_step);
  const float mean = _interval_mean[_mode][_interval_state] * step;
  const float variance = _interval_variance[_mode][_interval_state] * step;
  for (int draw = 0; draw < kMaxIntervalDraws; draw++) {
    const float interval = gauss(mean, variance);
    if (std::isfinite(interval) && interval >= kMinimalPause) return interval;
  }
  return kMinimalPause;
}

GmQuat MeCtSaccade::saccade_rotation(float magnitude) const {
  // Without eye axes there is nothing to turn about; a quaternion of cos(m/2) alone would scale
  // the eyes' rotations instead of leaving them be.
  if (_axis.norm2() == 0.0f) return GmQuat();
  return GmQuat(_axis, magnitude * kDegreesToRadians);
}

GmVec MeCtSaccade::saccade_axis(float direction) const {
  // Direction 90 gives theta 0, so dir is eye axis 1 and the cross product is the axis that tips
  // eye axis 2 toward it. Direction 0 tips it toward the negative of axis 0.
  const float theta = (direction - 90.0f) * kDegreesToRadians;
  const GmVec dir = _eye_axes[0] * std::sin(theta) + _eye_axes[1] * std::cos(theta);
  return cross(_eye_axes[2], dir);
}

void MeCtSaccade::spawn_once(float direction, float magnitude, float duration) {
  _direction = direction;
  _magnitude = magnitude;
  _duration = duration;
  _axis = saccade_axis(direction);
  // Starting from the rotation shown now lets a new saccade interrupt a running one without a
  // jump.
  _start = _current;
  _target = saccade_rotation(magnitude);
  // The start is on the scene's simulation clock, so evaluations must be given times from that
  // clock.
  _start_time = AvSceneServices::get()->getSimulationTime();
}

void MeCtSaccade::update(double time) {
  // The pause lies before the movement, so this also waits while the start time is still ahead.
  // With nothing planned yet, it plans at once.
  if (_start_time != -1.0 && time <= _start_time + _duration) return;
  // Order matters: the magnitude's cap depends on the direction, and saccade_rotation turns about
  // the axis set just before it.
  _direction = draw_direction();
  _magnitude = draw_magnitude(_direction);
  _axis = saccade_axis(_direction);
  // Each saccade is an offset from the resting eye, not a step from the last one.
  _start = _target;
  _target = saccade_rotation(_magnitude);
  // The duration follows the angle actually travelled between the two targets, not the new
  // magnitude. From 10 degrees one way to 10 the opposite way is 20 degrees, hence 0.073 s. The
  // clamp keeps rounding from handing acos a value beyond 1.
  const GmQuat travel = _target * _start.inverse();
  const float degrees = 2.0f * std::acos(std::max(-1.0f, std::min(1.0f, travel.w))) / kDegreesToRadians;
  _duration = saccade_duration(degrees);
  _start_time = time + draw_interval();
  if (_start_time == -1.0) LOG("MeCtSaccade::update ERR: this is not suppose to happen.");
}

void MeCtSaccade::apply(double time, MeFrameData& frame) {
  if (_start_time == -1.0) return;
  const double end = _start_time + _duration;
  // An explicit saccade is not held: once its time is over the offset returns to none. Under the
  // model the last rotation stays through the next pause.
  if (!_use_model && time > end) _start = _target = _current = GmQuat();
  if (_start_time <= time && time <= end) {
    const float x = _duration > 0.0f ? float((time - _start_time) / _duration) : 1.0f;
    GmQuat from = _start;
    _current = slerp(from, _target, interpolation_factor(x));
  }
  GmBuffer<float>& buffer = frame.buffer();
  if (_left_index < 0 || _right_index < 0 || _left_index + 4 > buffer.size() ||
      _right_index + 4 > buffer.size())
    return;
  const GmQuat left = GmQuat(&buffer[_left_index]) * _current;
  // The right eye turns as the left one does, seen from its own rest frame.
  const GmQuat right(left.axisAngle() * _left_to_right);
  // The right eye's own buffer values are not read; they are replaced by the left eye's mapped
  // rotation.
  const GmQuat* both[2] = {&left, &right};
  const int index[2] = {_left_index, _right_index};
  for (int eye = 0; eye < 2; eye++) {
    float* out = &buffer[index[eye]];
    out[0] = both[eye]->w;
    out[1] = both[eye]->x;
    out[2] = both[eye]->y;
    out[3] = both[eye]->z;
  }
}

void MeCtSaccade::init_buffer_index(MeFrameData& frame) {
  SkJoint* left = _skeleton ? _skeleton->search_joint(MeTypeNames::EyeballLeft()) : nullptr;
  SkJoint* right = _skeleton ? _skeleton->search_joint(MeTypeNames::EyeballRight()) : nullptr;
  if (left && right) {
    // The mapping and axes come from the zero pose and need both eyes; without them the axes are
    // left as they were.
    _left_to_right = GmQuat(left->gmatZero() * right->gmatZero().inverse());
    for (int i = 0; i < 3; i++) _eye_axes[i] = left->localGlobalAxis(i);
  }
  _left_index = joint_channel_buffer_index(MeTypeNames::EyeballLeft(), SkChannel::Quat, frame,
                                           nullptr);
  _right_index = joint_channel_buffer_index(MeTypeNames::EyeballRight(), SkChannel::Quat, frame,
                                            nullptr);
  // A skeleton without eyes (most BVH skeletons) leaves the saccades inert, which is no fault;
  // eyes whose channels the tree does not carry are.
  if ((_left_index < 0 || _right_index < 0) && left && right)
    LOG("MeCtSaccade::initBufferIndex ERR: channel id not correct!");
  // Set even when a channel was not found, so the search and its log line are not repeated until
  // the channel map changes.
  _indices_ready = true;
}

bool MeCtSaccade::controller_evaluate(double time, MeFrameData& frame) {
  // A last time of 0 stands for no earlier evaluation, and a step of 0.016 s is assumed.
  _time_step = _last_time == 0.0 ? 0.016 : time - _last_time;
  // Kept current while saccades are off too, so switching them on does not yield one huge step.
  _last_time = time;
  // Must come before update, which needs the eye axes to build its rotation.
  if (!_indices_ready && context()) init_buffer_index(frame);
  if (_saccades_enabled) {
    if (_use_model) update(time);
    apply(time, frame);
  }
  return true;
}
