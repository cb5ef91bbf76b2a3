/*
 * Shows one pawn in the scene graph: a skeleton drawing hung under a root group, and a skinned
 * mesh displayed through an instance posed by the same skeleton. A new skeleton only marks the
 * drawing as due, and skeletonScene builds it on its next call, while the instance takes the
 * skeleton at once. Skeleton and mesh may arrive in either order, because whichever setter runs
 * second passes the skeleton to the instance. The shared flag decides whether update also skins
 * the mesh or leaves that to another holder.
 */
#include "render/avm_pawn_visual.h"

#include "assets/sk_skin_weight.h"
#include "gm/gm_sn.h"
#include "gm/kcom_log.h"
#include "scene/avm_character.h"
#include "render/sk_scene.h"
#include "scene/av_scene.h"
#include "skeleton/sk_skeleton.h"

AvmPawnVisual::AvmPawnVisual(GmSnGroup* root) : _scene(new SkScene) {
  _scene->ref();
  if (!root) {
    AvScene* scene = AvScene::peekScene();
    root = scene ? scene->getRootGroup() : nullptr;
  }
  // Held, so that a scene reset dropping the group leaves this safe to destroy.
  _root = root;
  if (_root) {
    _root->ref();
    _root->add(_scene);
  }
}

AvmPawnVisual::~AvmPawnVisual() {
  if (_root) {
    _root->remove(_scene);
    _root->unref();
  }
  _scene->unref();
  if (_skeleton) _skeleton->unref();
}

void AvmPawnVisual::setSkeleton(SkSkeleton* skeleton) {
  if (!skeleton) return;
  // The pawn hands the same skeleton again once it has added its world-offset joint: the
  // drawing is rebuilt only then.
  if (skeleton == _skeleton && skeleton->joints().size() == _drawnJoints) return;
  // The new skeleton is referenced before the old one is released: when the same object comes back
  // with more joints, the release must not drop its last reference.
  skeleton->ref();
  if (_skeleton) _skeleton->unref();
  _skeleton = skeleton;
  _drawnJoints = skeleton->joints().size();
  // The old drawing goes now; the new one is measured now and built when first shown.
  _scene->init(nullptr);
  _drawingScale = skeleton->root() ? SkScene::scaleFor(skeleton, 1.0f) : 1.0f;
  _drawingDue = true;
  if (_mesh && !_meshShared) _mesh->setSkeleton(skeleton);
  _instance.setSkeleton(skeleton);
}

void AvmPawnVisual::setVisible(bool visible) {
  _visible = visible;
  _scene->visible(visible);
  // Without a mesh the wish is only remembered in _visible; meshChanged applies it when a mesh
  // arrives.
  if (_instance.mesh) _instance.setVisibility(visible ? 1 : 0);
}

void AvmPawnVisual::setMeshScale(double scale) {
  auto scaleNode = [scale](GmSnShape<GmModel>* node) {
    node->shape().scale(float(scale));
    node->changed(true);
  };
  if (_mesh) {
    for (GmSnShape<GmModel>* node : _mesh->staticMeshes) scaleNode(node);
    for (GmSnShape<GmModel>* node : _mesh->dynamicMeshes) scaleNode(node);
  }
  for (GmSnShape<GmModel>* node : _instance.meshNodes) scaleNode(node);
}

SkScene* AvmPawnVisual::skeletonScene() const {
  if (_drawingDue) {
    // The flag is mutable so that this const accessor can build on demand; setSkeleton sets it
    // again.
    _drawingDue = false;
    _scene->initAtScale(_skeleton, _drawingScale);
  }
  return _scene;
}

void AvmPawnVisual::update() {
  skeletonScene()->update();
  if (_mesh && !_meshShared) _mesh->update();
  _instance.update();
}

void AvmPawnVisual::setDeformableMesh(std::shared_ptr<DeformableMesh> mesh) {
  if (!mesh) return;
  if (_skeleton) mesh->setSkeleton(_skeleton);
  // The instance lets go of the old mesh's nodes before the mesh goes.
  _instance.setDeformableMesh(mesh.get(), _root);
  _mesh = std::move(mesh);
  _meshShared = false;
  meshChanged();
}

void AvmPawnVisual::shareDeformableMesh(std::shared_ptr<DeformableMesh> mesh) {
  // Handing in the mesh already held returns here, so a mesh this pawn owns is not turned into a
  // shared one.
  if (!mesh || mesh == _mesh) return;
  if (!mesh->skeleton && _skeleton) mesh->setSkeleton(_skeleton);
  _instance.setDeformableMesh(mesh.get(), _root);
  _mesh = std::move(mesh);
  _meshShared = true;
  meshChanged();
}

void AvmPawnVisual::meshChanged() {
  if (!_mesh) return;
  _instance.setDeformableMesh(_mesh.get(), _root);
  if (_skeleton) _instance.setSkeleton(_skeleton);
  _instance.setVisibility(_visible ? 1 : 0);
}

AvPawnVisual* AvmPawnVisual::make(AvmPawn& pawn) {
  auto* visual = new AvmPawnVisual;
  if (dynamic_cast<AvmCharacter*>(&pawn)) visual->setDeformableMesh(std::make_unique<AvmDeformableMeshGPU>());
  return visual;
}

void AvmPawnVisual::logMeshStatus() {
  if (!_mesh) return;
  LOG("Number of skinned meshes: %d", int(_mesh->skinWeights.size()));
  for (SkinWeight* s : _mesh->skinWeights) LOG("%s", s->sourceMesh.c_str());
  for (GmSnShape<GmModel>* node : _mesh->dynamicMeshes) {
    // More than a report: each dynamic node is also marked changed.
    node->changed(true);
    const GmModel& m = node->shape();
    LOG("Name: %s  Verts: %d  Faces: %d  Materials: %d", m.name.c_str(), int(m.vertices.size()), int(m.faces.size()),
        int(m.materials.size()));
  }
}

void AvmPawnVisual::setViewerMode(int mode) {
  if (mode < 0 || mode > 5) return;
  // Modes 0 to 3 each switch on one of the four skeleton drawing flags and hide the dynamic
  // meshes. Modes 4 and 5 clear all four flags and show the meshes instead.
  const bool skinned = mode >= 4;
  skeletonScene()->set_visibility(mode == 0, mode == 1, mode == 2, mode == 3);
  // Once on, it stays on.
  if (mode == 5) AvmDeformableMeshGPU::useGPUDeformableMesh = true;
  if (!_mesh) return;
  for (GmSnShape<GmModel>* node : _mesh->dynamicMeshes) node->visible(skinned);
  _mesh->meshVisible = skinned;
  if (skinned) _instance.setVisibility(1);
}
