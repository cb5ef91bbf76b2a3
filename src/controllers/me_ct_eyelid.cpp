/*
 * Turns the left eyeball's pitch into vertical offsets for the four lids. init declares the
 * channels in the enum's order, so that the enum values index them. controller_evaluate passes
 * pitch, range and incoming lid value through lid_offset, scales the result by the lid's weight
 * and overwrites the value in place.
 */
#include "controllers/me_ct_eyelid.h"

#include <algorithm>
#include <iostream>

#include "controllers/me_controller_type_names.h"
#include "controllers/me_frame_data.h"
#include "gm/gm_quat.h"
#include "skeleton/sk_channel.h"

namespace {

// Own channels, in the order init declares them.
enum OwnChannel { EyeLeft = 0, EyeRight = 1, UpperLeft, UpperRight, LowerLeft, LowerRight };

}  // namespace

MeCtEyeLid::MeCtEyeLid() = default;

MeCtEyeLid::~MeCtEyeLid() = default;

const std::string& MeCtEyeLid::controller_type() const { return MeTypeNames::EyeLid(); }

void MeCtEyeLid::print_state(int /*indent*/) {
  std::cout << "MeCtEyeLid" << " \"" << getName() << "\"" << std::endl;
}

void MeCtEyeLid::init(AvmPawn* pawn) {
  SkChannelArray& own = channels();
  // Empties the list first, so that a second init does not declare the channels twice.
  own.init();
  own.add(MeTypeNames::EyeballLeft(), SkChannel::Quat);
  own.add(MeTypeNames::EyeballRight(), SkChannel::Quat);
  for (const char* lid : {"upper_eyelid_left", "upper_eyelid_right", "lower_eyelid_left",
                          "lower_eyelid_right"})
    own.add(lid, SkChannel::YPos);
  MeController::init(pawn);
}

void MeCtEyeLid::set_upper_lid_range(float a, float b) {
  _upper_lid[0] = std::min(a, b);
  _upper_lid[1] = std::max(a, b);
}

void MeCtEyeLid::set_lower_lid_range(float a, float b) {
  _lower_lid[0] = std::min(a, b);
  _lower_lid[1] = std::max(a, b);
}

void MeCtEyeLid::set_eye_pitch_range(float a, float b) {
  _pitch_max = std::max(a, b);
  _pitch_min = std::min(a, b);
}

void MeCtEyeLid::set_lid_weights(float lower, float upper) {
  _lower_weight = lower;
  _upper_weight = upper;
}

float MeCtEyeLid::lid_offset(float pitch_max, float pitch_min, float lid_low, float lid_high,
                             float p, float v) {
  // Ordered so that clamping is defined whatever the caller passes.
  if (pitch_max < pitch_min) std::swap(pitch_max, pitch_min);
  if (lid_high < lid_low) std::swap(lid_low, lid_high);
  // Once p is clamped, p above kThreshold means pitch_max is above it too, and likewise for the
  // other three quotients, so none divides by 0.
  p = std::clamp(p, pitch_min, pitch_max);
  float r = 0.0f;
  // Looking down moves the lid towards its low end, looking up towards its high end: with the
  // default upper range, pitch 17.5 of 35 gives 0.5 * -0.788 = -0.394.
  if (p > kThreshold)
    r = (p / pitch_max) * lid_low;
  else if (p < -kThreshold)
    r = (p / pitch_min) * lid_high;
  v = std::clamp(v, lid_low, lid_high);
  // The incoming value moves r further towards the end on its own side: with r = -0.394, v =
  // -0.394 is half of -0.788 and gives -0.591.
  if (v < -kThreshold)
    r = r - (v / lid_low) * (r - lid_low);
  else if (v > kThreshold)
    r = r + (v / lid_high) * (lid_high - r);
  return r;
}

bool MeCtEyeLid::controller_evaluate(double time, MeFrameData& frame) {
  if (time < 0.0) return true;
  GmBuffer<float>& buffer = frame.buffer();
  float pitch = 0.0f;
  // Without a place for the left eye the pitch stays 0 and only the incoming lid values count.
  const int eye = own_channel_buffer_index(EyeLeft, frame);
  if (eye >= 0) pitch = GmQuat(&buffer[eye]).getEuler().x;
  for (int lid : {UpperLeft, UpperRight}) {
    const int b = own_channel_buffer_index(lid, frame);
    if (b >= 0)
      buffer[b] = lid_offset(_pitch_max, _pitch_min, _upper_lid[0], _upper_lid[1], pitch,
                             buffer[b]) *
                  _upper_weight;
  }
  for (int lid : {LowerLeft, LowerRight}) {
    const int b = own_channel_buffer_index(lid, frame);
    if (b >= 0)
      buffer[b] = lid_offset(_pitch_max, _pitch_min, _lower_lid[0], _lower_lid[1], pitch,
                             buffer[b]) *
                  _lower_weight;
  }
  return true;
}
