#pragma once

#include <memory>

#include "avatera_export.h"
#include "render/avm_deformable_mesh_gpu.h"
#include "render/deformable_mesh.h"
#include "scene/av_pawn_visual.h"

class AvScene;
class AvmPawn;
class GmSnGroup;
class SkScene;

// What the scene shows of a pawn: the drawing of its skeleton (hung under the scene's root
// group), and its skinned mesh when it has one: its own DeformableMesh and the instance that
// shows a mesh (its own or another pawn's) posed by this pawn's skeleton.
class AVATERA_API AvmPawnVisual : public AvPawnVisual {
 public:
  // The drawing hangs under root; the scene's root group when null (nowhere without a scene).
  explicit AvmPawnVisual(GmSnGroup* root = nullptr);
  ~AvmPawnVisual() override;
  AvmPawnVisual(const AvmPawnVisual&) = delete;
  AvmPawnVisual& operator=(const AvmPawnVisual&) = delete;

  // Draws the skeleton at scale 1 and poses the mesh with it; the same skeleton again, with
  // the same joints, changes nothing.
  void setSkeleton(SkSkeleton* skeleton) override;
  void setVisible(bool visible) override;
  // Scales every model of the mesh from its first saved vertices and marks its nodes changed.
  void setMeshScale(double scale) override;
  // The skeleton drawing, then the mesh's skinning and the instance's.
  void update() override;

  // The drawing, built here at the first call after a new skeleton (as by update and
  // setViewerMode): a pawn that is never drawn keeps no joint nodes.
  SkScene* skeletonScene() const;
  // Replaces (and lets go of) an earlier one, takes the pawn's skeleton, and is what the
  // instance shows.
  void setDeformableMesh(std::shared_ptr<DeformableMesh> mesh);
  // Another pawn's mesh (a registered one), shown posed by this pawn's skeleton; the mesh keeps
  // its own skeleton and is skinned by its first holder.
  void shareDeformableMesh(std::shared_ptr<DeformableMesh> mesh);
  DeformableMesh* deformableMesh() const { return _mesh.get(); }
  const std::shared_ptr<DeformableMesh>& sharedMesh() const { return _mesh; }
  // After models or bindings were added to the mesh: the instance shows them.
  void meshChanged();
  DeformableMeshInstance& meshInstance() { return _instance; }
  bool visible() const { return _visible; }

  bool hasDeformableMesh() const override { return _mesh != nullptr; }
  void logMeshStatus() override;
  void setViewerMode(int mode) override;

  // The scene's pawn-visual factory: a character's visual has a deformable mesh from the start.
  static AvPawnVisual* make(AvmPawn& pawn);

 private:
  GmSnGroup* _root = nullptr;
  SkScene* _scene = nullptr;
  SkSkeleton* _skeleton = nullptr;
  size_t _drawnJoints = 0;
  // The drawing of _skeleton is still to be built, at the scale the skeleton had when it came.
  mutable bool _drawingDue = false;
  float _drawingScale = 1.0f;
  std::shared_ptr<DeformableMesh> _mesh;
  bool _meshShared = false;
  // After the mesh, so that it goes first: it points at the mesh.
  AvmDeformableMeshGPUInstance _instance;
  bool _visible = true;
};
