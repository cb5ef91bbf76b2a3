#pragma once

#include "avatera_export.h"

class SkSkeleton;

// A pawn's drawn form (skinned mesh, its instance and skeleton drawing), made by the mesh and
// rendering layers and owned by the pawn.
class AVATERA_API AvPawnVisual {
 public:
  virtual ~AvPawnVisual() = default;

  virtual void setSkeleton(SkSkeleton* /*skeleton*/) {}
  virtual void setVisible(bool /*visible*/) {}
  // Scales from the vertex positions kept before the first scaling, so changes never compound.
  virtual void setMeshScale(double /*scale*/) {}
  // Once per drawn frame, after posing and before drawing: the drawing follows the pose. The
  // host's viewer calls it; the frame loop draws nothing.
  virtual void update() {}
};
