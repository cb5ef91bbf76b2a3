#pragma once

#include <map>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_motion.h"

class AvJoint;
class AvJointMap;
class AvSkeleton;

// The motion asset that the engine and scripts handle: an SkMotion with frame and channel
// access, sync points, events, metadata tags, joint queries sampled through a connected
// skeleton, and saving as .skm.
class AVATERA_API AvMotion : public SkMotion {
 public:
  AvMotion();
  explicit AvMotion(const std::string& fileName);
  // Deep copy: channels, frames, sync points, events, names and metadata. The copy is not
  // connected to anything.
  AvMotion(const AvMotion& source);
  AvMotion& operator=(const AvMotion&) = delete;
  ~AvMotion() override;

  void connect(float* buffer) override;
  void disconnect() override;
  // Returns the number of channels matched to the skeleton's joints.
  virtual int connect(AvSkeleton* skeleton);

  const std::string& getMotionFileName() const { return filename(); }
  int getNumFrames() const { return frames(); }
  int getNumChannels() const { return channels().size(); }
  int getFrameSize() const { return posture_size(); }
  // Empty for a frame index outside the motion.
  std::vector<float> getFrameData(int frame) const;
  // "<joint>_<XPos|YPos|ZPos|Quat|Others>" per channel.
  std::vector<std::string> getChannels() const;
  double getDuration() const;
  // Seconds per frame (the mean key interval); 0 with fewer than two frames.
  double getFrameRate() const;

  void checkSkeleton(const std::string& skeletonName);
  // The joint map that reports this motion as already mapped; null when none does.
  AvJointMap* getJointMap();

  double getTimeStart() const { return syncTime(0); }
  double getTimeReady() const { return syncTime(1); }
  double getTimeStrokeStart() const { return syncTime(2); }
  double getTimeStroke() const { return syncTime(3); }
  double getTimeStrokeEnd() const { return syncTime(4); }
  double getTimeRelax() const { return syncTime(5); }
  double getTimeStop() const { return syncTime(6); }
  // Name looked up without regard to case; true when the stored time is negative (undefined).
  bool setSyncPoint(const std::string& name, double time);
  void validateSyncPoint(const std::string& name);

  void addEvent(double time, const std::string& type, const std::string& parameters,
                bool onceOnly);

  bool addMetaData(const std::string& tag, const std::string& value);
  bool hasMetaData(const std::string& tag) const;
  bool removeMetaData(const std::string& tag);
  std::string getMetaDataString(const std::string& tag) const;
  // 0 with a log line when the tag is missing or its text is not wholly a number.
  double getMetaDataDouble(const std::string& tag) const;
  std::vector<std::string> getMetaDataTags() const;
  const std::map<std::string, std::string>& getMetaData() const { return _metaData; }

  void setMotionSkeletonName(const std::string& name) { _motionSkeletonName = name; }
  const std::string& getMotionSkeletonName() const { return _motionSkeletonName; }
  const std::string& getFileNameText() const { return _fileNameText; }

  int getAlignIndex() const { return _alignIndex; }
  void setAlignIndex(int index) { _alignIndex = index; }
  int getUsageKind() const { return _usageKind; }
  void setUsageKind(int kind) { _usageKind = kind; }

  // Joint queries through the connected skeleton; 0 results without a joint, a connection or
  // a positive time span.
  GmVec getJointPosition(AvJoint* joint, double time);
  float getJointSpeed(AvJoint* joint, double startTime, double endTime);
  float getJointSpeedAxis(AvJoint* joint, const std::string& axis, double startTime,
                          double endTime);
  float getJointAngularSpeed(AvJoint* joint, double startTime, double endTime);
  float getJointAngularSpeedAxis(AvJoint* joint, const std::string& axis, double startTime,
                                 double endTime);
  std::vector<float> getJointTransition(AvJoint* joint, double startTime, double endTime);

  void saveToSkm(const std::string& fileName);

  // Drops frames at both ends; the kept postures take the key times of the first frames.
  // False, changing nothing, for a negative count or when no frame would remain.
  bool trim(int frontFrames, int backFrames);

  // Editing operations, defined in av_motion_edit.cpp. The cyclic ones move the "base" joint's
  // transform of each moved frame so that the motion continues across the seam; sync points,
  // events and key times stay where they are. Each alignment counts into the align index
  // (alignToBegin adds, alignToEnd subtracts). False, changing nothing, for a count that is
  // negative or not below the frame count, and for a one-frame motion.
  bool alignToEnd(int numFrames);
  bool alignToBegin(int numFrames);
  // Moves the aligned frames back, bringing the align index to 0.
  bool recoverAlign();

  // Builders: the new motion is named (newName, else this name with a suffix of the operation)
  // and registered in the asset manager, replacing a motion of that name; null on failure.
  // cycles + 1 copies one after another, each re-anchored at the end of the one before.
  AvMotion* duplicateCycle(int cycles, const std::string& newName);
  AvMotion* retarget(const std::string& newName, const std::string& sourceSkeletonName,
                     const std::string& targetSkeletonName, std::vector<std::string>& endJoints,
                     std::vector<std::string>& relativeJoints,
                     std::map<std::string, GmVec>& offsets);
  AvMotion* mirror(const std::string& newName, const std::string& skeletonName);
  AvMotion* mirrorChildren(const std::string& newName, const std::string& skeletonName,
                           const std::string& parentJointName);
  AvMotion* smoothCycle(const std::string& newName, float interval);

  // In place; angles in degrees. translate and rotate fail for a joint without the channels.
  bool translate(float x, float y, float z, const std::string& jointName);
  bool rotate(float x, float y, float z, const std::string& jointName);
  // Every position channel of every joint.
  bool scale(float factor);
  // Key times only; a factor that is not positive is refused.
  bool retime(float factor);

 private:
  // direction 0 moves the first numFrames frames to the end, 1 the last ones to the front.
  bool alignToSide(int numFrames, int direction);
  double syncTime(int index) const;
  // Poses the connected skeleton with frame f and brings its global matrices up to date.
  void sampleFrame(int f);
  // The frame pairs a speed query walks; false (after the not-connected message where due)
  // when there is nothing to sample.
  bool framePairRange(AvJoint* joint, double startTime, double endTime, const char* quantity,
                      int& first, int& last);
  float linearSpeed(AvJoint* joint, int axis, double startTime, double endTime);
  float angularSpeed(AvJoint* joint, int axis, double startTime, double endTime);

  // The fresh skeleton checkSkeleton leaves the motion connected to; released with the motion.
  AvSkeleton* _checkedSkeleton = nullptr;
  std::string _fileNameText;
  std::string _motionSkeletonName;
  int _alignIndex = 0;
  std::map<std::string, std::string> _metaData;
  int _usageKind = 0;
};

// The short type word of the motion channel reports: "XPos", "YPos", "ZPos", "Quat", or
// "Others" for every other type.
AVATERA_API const char* avChannelTypeWord(SkChannel::Type type);

// The component index of an axis name: "X"/"x" 0, "Y"/"y" 1, "Z"/"z" 2; anything else is
// reported and read as X.
AVATERA_API int avAxisIndex(const std::string& axis);
