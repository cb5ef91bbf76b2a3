#pragma once

#include <memory>
#include <string>

#include "avatera_export.h"
#include "controllers/me_controller.h"
#include "gm/av_attribute_text.h"
#include "skeleton/sk_channel_array.h"

class GmQuat;
class GmVec;

// Scriptable base of leaf controllers and containers: owns the channel list that most leaf
// controllers fill in their init, and a per-instance type name.
//
// Most controllers of a tree (containers, writers, motions) keep channels of their own, so the
// base's list is made at its first use; the type name is one of a few shared texts.
class AVATERA_API AvController : public MeController {
 public:
  AvController();
  // A fresh controller (new instance id, default attributes, no channels) with an empty type
  // name: nothing of the source's state is shared.
  AvController(const AvController& source);
  AvController& operator=(const AvController&) = delete;
  ~AvController() override;

  bool controller_evaluate(double time, MeFrameData& frame) override;
  SkChannelArray& controller_channels() override { return channels(); }
  double controller_duration() override { return 0.0; }
  const std::string& controller_type() const override { return _type_name.str(); }

  const std::string& getType() const { return controller_type(); }
  double getDuration() { return controller_duration(); }
  // Also sets the "enable" attribute's value, without notifying its observers.
  void setIgnore(bool ignore);
  bool isIgnore() const { return !enabled(); }
  void setDebug(bool debug) { record_buffer_changes(debug); }
  bool isDebug() const { return capturing_buffer_changes(); }

  // Joint channels are looked up in the context, not in the controller's own list. Positions
  // use the joint's XPos, YPos and ZPos channels, each where it lies; a missing axis is skipped.
  void setJointChannelPos(const std::string& joint, MeFrameData& frame, const GmVec& position);
  void setJointChannelQuat(const std::string& joint, MeFrameData& frame, const GmQuat& rotation);
  // An out-parameter whose channels are missing is left unchanged; so is a missing position axis.
  void getJointChannelValues(const std::string& joint, MeFrameData& frame, GmQuat& rotation,
                             GmVec& position);

 protected:
  void set_type_name(const std::string& name);
  SkChannelArray& channels() {
    if (!_channels) _channels = std::make_unique<SkChannelArray>();
    return *_channels;
  }
  // Buffer index of the joint's channel of that type in the context, or -1 (also when the
  // index lies outside the buffer).
  int joint_channel_buffer_index(const std::string& joint, int type, MeFrameData& frame,
                                 int* channel_index);
  // Buffer index of one of the controller's own channels through its remap, or -1 when the
  // context lacks it or its floats would run past the buffer.
  int own_channel_buffer_index(int own_channel, MeFrameData& frame);

 private:
  std::unique_ptr<SkChannelArray> _channels;
  // Every instance of a class answers the same type name: one shared text.
  AvAttributeText _type_name;
};
