#pragma once

#include <map>
#include <string>

#include "avatera_export.h"
#include "controllers/av_controller.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_channel_array.h"

class SkSkeleton;

// Joint values received from outside (another program, a motion-capture stream, a depth
// sensor), kept by joint name and written over the character's channels at every evaluation.
// It declares no channels of its own: it overwrites those the tree already holds, and values
// for joints the skeleton or the tree lacks are ignored.
class AVATERA_API MeCtDataReceiver : public AvController {
 public:
  // Holds a counted reference on the skeleton (null allowed: nothing is then written).
  explicit MeCtDataReceiver(SkSkeleton* skeleton);
  ~MeCtDataReceiver() override;

  // The first global position of a joint is also kept as its initial one; later ones are
  // written relative to it.
  void set_global_position(const std::string& joint, const GmVec& position);
  void set_local_position(const std::string& joint, const GmVec& position);
  void set_local_rotation(const std::string& joint, const GmQuat& rotation);
  // Hands the joint's channels back to the other controllers. Global positions stay.
  void remove_local_rotation(const std::string& joint);
  void remove_local_position(const std::string& joint);

  const std::map<std::string, GmVec>& global_positions() const { return _global_positions; }
  const std::map<std::string, GmVec>& initial_global_positions() const {
    return _initial_global_positions;
  }
  const std::map<std::string, GmQuat>& local_rotations() const { return _local_rotations; }
  const std::map<std::string, GmVec>& local_positions() const { return _local_positions; }
  SkSkeleton* skeleton() const { return _skeleton; }

  bool controller_evaluate(double time, MeFrameData& frame) override;
  SkChannelArray& controller_channels() override { return _channels; }
  double controller_duration() override { return 0.0; }
  const std::string& controller_type() const override;

 private:
  bool has_joint(const std::string& joint) const;
  // Each axis at its own channel's place, so a joint with only some free axes leaves the
  // channels after its own alone.
  void write_position(const std::string& joint, MeFrameData& frame, const GmVec& position);
  // After a removal: whether any of the three kinds of value is still held.
  void refresh_holds_values();
  // Holding nothing, the controller gives the frame loop its idle answer, so that its
  // evaluation is not called; one that is called (loggers, capture) reads only that answer.
  void set_holds_values(bool holds);

  SkChannelArray _channels;
  SkSkeleton* _skeleton;
  std::map<std::string, GmVec> _global_positions;
  std::map<std::string, GmVec> _initial_global_positions;
  std::map<std::string, GmQuat> _local_rotations;
  std::map<std::string, GmVec> _local_positions;
};
