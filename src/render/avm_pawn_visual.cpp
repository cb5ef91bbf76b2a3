#include "render/avm_pawn_visual.h"

#include "gm/gm_sn.h"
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
  skeleton->ref();
  if (_skeleton) _skeleton->unref();
  _skeleton = skeleton;
  _drawnJoints = skeleton->joints().size();
  _scene->init(skeleton, 1.0f);
  if (_mesh) _mesh->setSkeleton(skeleton);
  _instance.setSkeleton(skeleton);
}

void AvmPawnVisual::setVisible(bool visible) {
  _visible = visible;
  _scene->visible(visible);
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

void AvmPawnVisual::update() {
  _scene->update();
  if (_mesh) _mesh->update();
  _instance.update();
}

void AvmPawnVisual::setDeformableMesh(std::unique_ptr<DeformableMesh> mesh) {
  if (!mesh) return;
  if (_skeleton) mesh->setSkeleton(_skeleton);
  // The instance lets go of the old mesh's nodes before the mesh goes.
  _instance.setDeformableMesh(mesh.get(), _root);
  _mesh = std::move(mesh);
  meshChanged();
}

void AvmPawnVisual::meshChanged() {
  if (!_mesh) return;
  _instance.setDeformableMesh(_mesh.get(), _root);
  if (_skeleton) _instance.setSkeleton(_skeleton);
  _instance.setVisibility(_visible ? 1 : 0);
}

AvPawnVisual* AvmPawnVisual::make(AvmPawn& /*pawn*/) { return new AvmPawnVisual; }
