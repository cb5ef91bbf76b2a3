#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_frame_pool.h"
#include "gm/gm_quat.h"
#include "skeleton/sk_skeleton.h"

class AvJoint;
class AvPawn;

// The skeleton that the engine creates and scripts see: loads and saves .sk files by name or
// through a string, answers joint and channel queries, rescales, and turns the whole skeleton
// through its "orientation" attribute.
//
// In the frame pool, beside its joints: a frame reads several of its lines.
class AVATERA_API AvSkeleton : public SkSkeleton, public GmFramePooled {
 public:
  AvSkeleton();
  explicit AvSkeleton(const std::string& fileName);
  // Deep copy of joints, channels and names; no "orientation" attribute on the copy.
  AvSkeleton(const AvSkeleton& source);
  AvSkeleton& operator=(const AvSkeleton&) = delete;
  ~AvSkeleton() override;

  void notify(AvSubject* subject) override;
  // A skeleton registered under exactly this name is copied; otherwise the .sk file is read at
  // scale 1 (the global skeleton scale does not apply).
  virtual bool load(const std::string& fileName);
  virtual bool save(const std::string& fileName);
  std::string saveToString();
  // Reports nothing and does not refresh the channels.
  void loadFromString(const std::string& text);
  void setFileName(const std::string& name) { skfilename(name.c_str()); }
  const std::string& getFileName() const { return skfilename(); }

  int getNumJoints() const { return int(joints().size()); }
  AvJoint* getJoint(int index) const;
  AvJoint* getJointByName(const std::string& name);
  std::vector<std::string> getJointNames() const;
  std::vector<std::string> getJointOriginalNames() const;
  // "spine1" and everything below it, depth first.
  std::vector<std::string> getUpperBodyJointNames();
  int getNumChannels() const;
  std::string getChannelType(int index) const;
  int getChannelSize(int index) const;

  // The scene's pawn whose skeleton this is; null when none is (or no scene is linked).
  AvPawn* getPawn();
  // Refreshes joints and active channels and tells the host when a character's skeleton changed.
  void update();

  float getScale() const { return _scale; }
  void rescale(float newScale);

  void orientJointsLocalAxesToWorld();
  // Caller owns the result; a null or empty name keeps the source's names.
  AvSkeleton* createSkelWithoutPreRot(const char* name);
  static void _createSkelWithoutPreRot(AvSkeleton* source, AvSkeleton* destination,
                                       const char* name);

  AvSkeleton* asAvSkeleton() override { return this; }
  void jointsChanged() override;

 private:
  void createOrientationAttribute();
  void applyOrientation(float x, float y, float z);

  GmQuat _initialRootRotation;
  bool _initialRotationSaved = false;
  float _scale = 1.0f;
};
