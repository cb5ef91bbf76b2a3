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
  // Whether it holds a deformable mesh, which the mesh commands need.
  virtual bool hasDeformableMesh() const { return false; }
  // Logs what the mesh holds: the meshes its bindings deform, then each skinned model's sizes.
  virtual void logMeshStatus() {}
  // What is drawn: 0 bones, 1 visual geometry, 2 collision geometry, 3 axes (each alone, the
  // mesh hidden), 4 the skinned mesh alone, 5 the same skinned on the GPU.
  virtual void setViewerMode(int /*mode*/) {}
};
