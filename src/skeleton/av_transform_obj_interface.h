#pragma once

#include "avatera_export.h"

class AvTransform;

// Anything whose global pose others read or place: joints, pawns, cameras, physics objects.
class AVATERA_API AvTransformObjInterface {
 public:
  virtual ~AvTransformObjInterface() = default;
  virtual const AvTransform& getGlobalTransform() = 0;
  virtual void setGlobalTransform(const AvTransform& transform) = 0;
};
