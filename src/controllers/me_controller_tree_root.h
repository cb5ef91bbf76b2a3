#pragma once

#include <set>
#include <string>

#include "avatera_export.h"
#include "controllers/me_controller_context.h"
#include "gm/gm_frame_pool.h"

class AvmPawn;
class MeController;
class MeFrameData;
class SkChannelArray;
class SkSkeleton;

// The top context of a pawn's controllers: one skeleton, the ordered top-level controllers and
// the one channel buffer they all write into. The frame loop evaluates it and then moves the
// buffer into the skeleton. Roots live in the frame pool with their controllers: every frame
// starts at one.
class AVATERA_API MeControllerTreeRoot : public MeControllerContext, public GmFramePooled {
 public:
  // A position past the end of the controller list.
  static constexpr unsigned kAppend = 9999999;

  // The implementation, with a reference count of 0 like any new shared object.
  static MeControllerTreeRoot* create();

  virtual void addSkeleton(const std::string& name, SkSkeleton* skeleton) = 0;
  virtual void removeSkeleton(const std::string& name) = 0;
  // Positions past the end append.
  virtual void addController(MeController* controller, unsigned position) = 0;
  // Stops the controller, takes it out of the list and releases the root's reference; false
  // when it is not one of the root's controllers.
  virtual bool removeController(MeController* controller) = 0;
  // Depth first through containers; null when no controller has exactly that handle.
  virtual MeController* findControllerByHandle(const std::string& handle) = 0;
  virtual void removeAllSkeletons() = 0;
  virtual unsigned countControllers() const = 0;
  virtual MeController* controllerAt(unsigned index) const = 0;
  virtual void evaluate(double time) = 0;
  virtual unsigned frameStamp() const = 0;
  virtual MeFrameData& getFrameData() = 0;
  virtual void applyBufferToAllSkeletons() = 0;
  virtual void applySkeletonToBuffer() = 0;
  // Puts channel i of layout back to its rest value in the buffer, at the place of this root's
  // channel i: a quaternion to the identity, any other channel to 0. Channels past this root's
  // own, or whose values would not fit in the buffer, are left alone.
  virtual void resetChannels(const SkChannelArray& layout) = 0;
  // Counted reference; null removes the logger.
  virtual void setEvaluationLogger(MeEvaluationLogger* logger) = 0;
  virtual void setSelectedJoints(const std::set<std::string>& names) = 0;
  virtual const std::set<std::string>& getSelectedJoints() const = 0;
  virtual AvmPawn* getPawn() const = 0;
  // Not counted: the pawn owns the root.
  virtual void setPawn(AvmPawn* pawn) = 0;
  // The skeleton held, or null.
  virtual SkSkeleton* getSkeleton() const = 0;
  // Asks for the lines a frame of this root starts on: level 0 the root's own members, level 1
  // the lists and buffer they point at, reading only lines level 0 asked for. A step of
  // AvmPawn::prefetchFrameStart; a hint, it changes nothing, so a root of the host's own need
  // not give it.
  virtual void prefetchFrameStart(int /*level*/) const {}
};
