#pragma once

class AvTransform;

// Anything whose global pose others read or place: joints, pawns, cameras, physics objects.
class AvTransformObjInterface {
 public:
  virtual ~AvTransformObjInterface() = default;
  virtual const AvTransform& getGlobalTransform() = 0;
  virtual void setGlobalTransform(const AvTransform& transform) = 0;
};
