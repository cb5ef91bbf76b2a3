#pragma once

#include <map>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"

class AvRetarget;

// The scene's processor of depth-sensor skeletons: names the sensor's 24 joint slots, builds the
// sensor skeleton "kinect.sk", smooths received rotations over a short history and retargets
// received positions and rotations from "kinect.sk" onto a character's skeleton. Only the first
// 20 slots are tracked; a frame that holds fewer values than that is refused with a log line.
class AVATERA_API KinectProcessor {
 public:
  static constexpr int kSlotCount = 24;
  static constexpr const char* kSkeletonName = "kinect.sk";

  KinectProcessor();
  KinectProcessor(const KinectProcessor&) = delete;
  KinectProcessor& operator=(const KinectProcessor&) = delete;

  // The slot's joint name for 0 to 23, else an empty name.
  const std::string& getJointName(int slot) const;
  // The parent slot, -1 for the root and for slots outside 0 to 23.
  int getParent(int slot) const;
  int filterWindow() const { return _filter_window; }
  int jointCount() const { return _joint_count; }

  // Builds "kinect.sk" from global positions and rotations in slot order and registers it with
  // the asset manager; false (nothing built) for fewer than 20 of either or without one.
  bool initKinectSkeleton(const std::vector<GmVec>& positions,
                          const std::vector<GmQuat>& rotations);
  // Appends the first 20 rotations to their slots' histories and replaces each by the blend of
  // its history, the newer weighing more. False (and nothing changes) for fewer than 20.
  bool filterRotation(std::vector<GmQuat>& rotations);
  // The root translation retargeted from "kinect.sk" to the named skeleton; out is left as it
  // is (false) unless both skeletons are registered.
  bool processRetargetPosition(const float in[3], float out[3], const std::string& skeletonName);
  // Each bone's rotation, which the sensor reports at its lower joint, retargeted onto its
  // parent joint; slots that are no bone's parent keep the identity. out is left as it is
  // (false) unless both skeletons are registered and in holds at least 20 rotations.
  bool processRetargetRotation(const std::vector<GmQuat>& in, std::vector<GmQuat>& out,
                               const std::string& skeletonName);

 private:
  // The most recent rotations of one slot, oldest first, in a fixed ring: no allocation per
  // frame.
  class History {
   public:
    explicit History(int capacity) : _items(size_t(capacity)) {}
    int size() const { return _count; }
    const GmQuat& at(int i) const { return _items[(_first + size_t(i)) % _items.size()]; }
    void pop_front();
    void push_back(const GmQuat& q);

   private:
    std::vector<GmQuat> _items;
    size_t _first = 0;
    int _count = 0;
  };

  // The retarget from "kinect.sk" to the named skeleton, made and prepared on first use; null
  // when either skeleton is not registered.
  AvRetarget* retargetTo(const std::string& skeletonName);

  std::vector<std::string> _joint_names;
  std::vector<History> _rotation_histories;
  std::map<int, int> _parents;
  int _filter_window = 10;
  int _joint_count = 20;
};
