/*
 * Gives controllers access to joint values in the frame's float buffer. A joint name and channel
 * type are looked up in the context's channel array, and the frame turns that channel index into a
 * buffer position; a controller's own channels reach theirs through the remap table instead. Both
 * lookups give -1 when there is no usable position, and the setters and getter then skip that
 * value.
 */
#include "controllers/av_controller.h"

#include "controllers/me_controller_context.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_frame_data.h"
#include "gm/bool_attribute.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "gm/kcom_log.h"

AvController::AvController() {
  // Never destroyed: a controller may be made or asked its type while static objects go at exit.
  static const AvAttributeText* const base = new AvAttributeText(MeTypeNames::AvController());
  _type_name = *base;
}

// The base part is default-constructed and nothing is taken over from the source.
AvController::AvController(const AvController& /*source*/) : MeController() {}

AvController::~AvController() = default;

void AvController::set_type_name(const std::string& name) { _type_name = AvAttributeText(name); }

bool AvController::controller_evaluate(double /*time*/, MeFrameData& /*frame*/) { return true; }

// Ignoring is the inverse of enabled. The "enable" attribute is brought into step when it exists
// and is a BoolAttribute; otherwise only the controller's own state changes.
void AvController::setIgnore(bool ignore) {
  set_enabled(!ignore);
  if (auto* attribute = dynamic_cast<BoolAttribute*>(getAttribute("enable")))
    attribute->setValueFast(!ignore);
}

int AvController::joint_channel_buffer_index(const std::string& joint, int type,
                                             MeFrameData& frame, int* channel_index) {
  // Stays -1 without a context or channels, and the caller's channel_index receives that too.
  int i = -1;
  if (MeControllerContext* c = context()) {
    SkChannelArray& channels = c->channels();
    if (!channels.empty()) i = channels.search(joint, SkChannel::Type(type));
  }
  if (channel_index) *channel_index = i;
  const int b = frame.buffer_index(i);
  // Only the first float is checked against the buffer here, so callers handling wider values must
  // check the remaining ones themselves.
  return b < 0 || b >= frame.buffer().size() ? -1 : b;
}

int AvController::own_channel_buffer_index(int own_channel, MeFrameData& frame) {
  const GmBuffer<int>& remap = remap_table();
  SkChannelArray& own = channels();
  // The index is used in both the remap table and the channel array, so it must lie within each.
  if (own_channel < 0 || own_channel >= remap.size() || own_channel >= own.size()) return -1;
  const int b = frame.buffer_index(remap[own_channel]);
  const int size = SkChannel::size(own.type(own_channel));
  // The whole value has to fit: for a size of 4 in a buffer of 10 floats, position 6 is accepted
  // and 7 refused.
  return b < 0 || b + size > frame.buffer().size() ? -1 : b;
}

void AvController::setJointChannelPos(const std::string& joint, MeFrameData& frame,
                                      const GmVec& position) {
  int channel = -1;
  const int b = joint_channel_buffer_index(joint, SkChannel::XPos, frame, &channel);
  LOG("AvController : posChannelID = %d, posBufferID = %d", channel, b);
  // Each axis at its own channel's place: the three need not lie side by side (a joint may
  // lack an axis, and the layout is the context's).
  const SkChannel::Type axes[3] = {SkChannel::XPos, SkChannel::YPos, SkChannel::ZPos};
  GmBuffer<float>& buffer = frame.buffer();
  for (int axis = 0; axis < 3; axis++) {
    const int index = axis == 0 ? b : joint_channel_buffer_index(joint, axes[axis], frame, nullptr);
    if (index >= 0) buffer[index] = position[axis];
  }
}

void AvController::setJointChannelQuat(const std::string& joint, MeFrameData& frame,
                                       const GmQuat& rotation) {
  const int b = joint_channel_buffer_index(joint, SkChannel::Quat, frame, nullptr);
  // A rotation is written whole or not at all.
  if (b < 0 || b + 4 > frame.buffer().size()) return;
  GmBuffer<float>& buffer = frame.buffer();
  buffer[b] = rotation.w;
  buffer[b + 1] = rotation.x;
  buffer[b + 2] = rotation.y;
  buffer[b + 3] = rotation.z;
}

// Values whose channel is not found keep what the caller passed in, so the caller should set
// defaults beforehand. Position axes are filled one by one and may be only partly replaced.
void AvController::getJointChannelValues(const std::string& joint, MeFrameData& frame,
                                         GmQuat& rotation, GmVec& position) {
  const GmBuffer<float>& buffer = frame.buffer();
  const int q = joint_channel_buffer_index(joint, SkChannel::Quat, frame, nullptr);
  if (q >= 0 && q + 4 <= buffer.size())
    rotation = GmQuat(buffer[q], buffer[q + 1], buffer[q + 2], buffer[q + 3]);
  const SkChannel::Type axes[3] = {SkChannel::XPos, SkChannel::YPos, SkChannel::ZPos};
  for (int axis = 0; axis < 3; axis++) {
    const int index = joint_channel_buffer_index(joint, axes[axis], frame, nullptr);
    if (index >= 0) position[axis] = buffer[index];
  }
}
