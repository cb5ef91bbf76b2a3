#pragma once

// Reads a COLLADA file into a skeleton and a deformable mesh the way a mesh and skin-weight
// loader does: the skeleton with its material bindings, the images, materials and effects, the
// geometry (one rest model and its skinned copy per geometry) and the skin bindings, whose
// joints are then found in the skeleton.
#include <memory>
#include <string>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "assets/av_xml_document.h"
#include "assets/parser_open_collada.h"
#include "assets/sk_skin_weight.h"
#include "gm/gm_material.h"
#include "gm/gm_model.h"
#include "gm/gm_sn_shape.h"
#include "render/deformable_mesh.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"

struct ColladaBody {
  AvSkeleton* skeleton = new AvSkeleton;
  std::unique_ptr<DeformableMesh> mesh = std::make_unique<DeformableMesh>();

  ColladaBody() { skeleton->ref(); }
  ColladaBody(const ColladaBody&) = delete;
  ColladaBody& operator=(const ColladaBody&) = delete;
  ~ColladaBody() {
    mesh.reset();
    skeleton->unref();
  }

  bool load(const std::string& file, float scale = 1.0f, const std::string& prefix = "") {
    using P = ParserOpenCOLLADA;
    AvMotion motion;
    if (!P::parse(motion, *skeleton, file, scale, true, false)) return false;
    std::unique_ptr<AvXmlDocument> document;
    P::DOMElement* root = P::getNode("COLLADA", file, 1, document);
    if (!root) return false;
    std::vector<GmModel*> models;
    if (!P::parseModels(document->document(), file, models)) return false;
    for (GmModel* model : models) {
      auto* rest = new GmSnShape<GmModel>;
      rest->shape() = *model;
      auto* skinned = new GmSnShape<GmModel>;
      skinned->shape() = *model;
      mesh->addMeshPair(rest, skinned);
      delete model;
    }
    std::vector<SkinWeight*> skins;
    if (auto* l = P::getNode("library_controllers", root, 1))
      P::parseLibraryControllers(l, skeleton, scale, prefix, skins, mesh->morphTargets);
    for (SkinWeight* skin : skins) {
      for (const std::string& name : skin->jointNames) skin->joints.push_back(skeleton->search_joint(name));
      mesh->skinWeights.push_back(skin);
    }
    mesh->setSkeleton(skeleton);
    mesh->meshVisible = true;
    return true;
  }

  GmModel& rest(size_t i = 0) { return mesh->staticMeshes.at(i)->shape(); }
  GmModel& skinned(size_t i = 0) { return mesh->dynamicMeshes.at(i)->shape(); }
};
