#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "scene/avm_pawn.h"

class AvPhysicsObj;
class AvSkeleton;

// The scriptable half of a pawn: its attributes (placement, mesh, physics and collision
// settings) and their effects, vector and quaternion placement, smoothed moves, and the mirror
// of the world offset into the placement attributes after every frame.
class AVATERA_API AvPawn : public AvmPawn {
 public:
  AvPawn();
  explicit AvPawn(const char* name);
  ~AvPawn() override;

  void notify(AvSubject* subject) override;
  // Smoothed moves, then the placement attributes take the world offset without notifying.
  void afterUpdate(double time) override;
  // A name another pawn holds is refused (with a log line) and the old name kept; otherwise the
  // scene's registry and the collision geometry follow the new name.
  void setName(const std::string& name) override;

  virtual void addMesh(std::string file);
  // The skeleton when it is an AvSkeleton.
  virtual AvSkeleton* getSkeleton();
  // Replaces the skeleton, sets it up and keeps the pawn's placement.
  virtual void setSkeleton(AvSkeleton* skeleton);

  GmVec getPosition();
  // Heading, pitch, roll in degrees.
  GmVec getHPR();
  GmQuat getOrientation();
  void setPosition(const GmVec& position);
  void setHPR(const GmVec& hpr);
  void setOrientation(const GmQuat& orientation);
  // Moves towards the target over the duration (seconds), from afterUpdate.
  void setPositionSmooth(const GmVec& target, float duration);
  void setHPRSmooth(const GmVec& targetHpr, float duration);
  bool isPositionSmoothing() const { return _positionSmoothing; }
  bool isHPRSmoothing() const { return _hprSmoothing; }

  AvPhysicsObj* getPhysicsObject();

  // Copies the placement into the transform attributes without notifying (the frame loop does
  // it after each update; a scene writer before it writes them).
  void mirrorWorldOffset();

  // A pawn's own attributes (and its character's) are made at the first look at its
  // attributes, not at construction: a plain pawn's are seldom looked at. A step asked for
  // while nothing has looked yet waits, after the steps asked for before it; otherwise it runs
  // at once. Either way the attributes come out as they would have at construction, since
  // nobody could have seen them being made.
  // names lists every attribute the step makes (it must outlive the step): while the steps
  // wait, a look-up by any other name, a getter or setter of an attribute of another name made
  // already (the controllers' copied settings) and an ungrouped add of another name act without
  // running them. A step must make only its names and read no other attribute.
  void makeAttributesWith(const std::vector<std::string>& names, std::function<void()> step);
  // True while the attributes wait for their first look.
  bool attributesDeferred() const { return _attributeSteps != nullptr; }
  // The names the waiting steps declare, in their order (empty once made).
  std::vector<std::string> waitingAttributeNames() const;
  // The names a pawn's own step makes.
  static const std::vector<std::string>& ownAttributeNames();

 protected:
  bool deferredAttributesMayInclude(const std::string& name) const override;

 private:
  void defineAttributes();
  void deferOwnAttributes();
  static void runAttributeSteps(AvObject& object);

  GmVec _hprStart, _positionStart, _hprTarget, _positionTarget;
  float _hprStartTime = 0, _positionStartTime = 0;
  float _hprEndTime = 0, _positionEndTime = 0;
  bool _hprSmoothing = false;
  bool _positionSmoothing = false;
  // The transform attributes as last found by name, valid while the attribute generation is
  // the one they were found at.
  DoubleAttribute* _transformAttributes[6] = {};
  unsigned long long _transformGeneration = ~0ULL;
  // The placement last mirrored while the attributes waited: what the transform attributes
  // would hold, given to them when they are made.
  float _mirroredTransform[6] = {};
  using AttributeStep = std::pair<const std::vector<std::string>*, std::function<void()>>;
  std::unique_ptr<std::vector<AttributeStep>> _attributeSteps;
};
