/*
 * Turns mesh and skin-weight files into models and bindings held by the visual of a character or
 * pawn, which is looked up by name in the global scene. The file loaders pick a reader by
 * extension, gather heap-allocated models in a vector and hand them on as reference-counted nodes.
 * The directory loader runs the weight loader and then the mesh loader for each search path, and
 * registers a complete result with the asset manager so that a later request for the same
 * directory shares it. The bool methods wrap the int ones and test their code for 0.
 */
#include "render/avm_mesh_loader.h"

#include "render/avm_deformable_mesh_gpu.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "assets/av_xml_document.h"
#include "assets/parse_ogre.h"
#include "assets/parser_open_collada.h"
#include "assets/sk_skin_weight.h"
#include "gm/gm_mat.h"
#include "gm/gm_material.h"
#include "gm/gm_model.h"
#include "gm/gm_number_text.h"
#include "gm/gm_quat.h"
#include "gm/gm_sn.h"
#include "gm/gm_sn_shape.h"
#include "gm/kcom_log.h"
#include "render/avm_pawn_visual.h"
#include "render/deformable_mesh.h"
#include "render/sk_scene.h"
#include "scene/av_character.h"
#include "scene/av_character_listener.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

namespace {

using P = ParserOpenCOLLADA;

// Returns the text from the last dot on, with the dot and its case kept: "body.mesh.xml" gives
// ".xml", so a caller that needs the longer ending must test for it separately. A path without a
// dot gives an empty string.
std::string extensionOf(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

// The length is compared first because text.size() - n would wrap around for a text shorter than
// the ending.
bool endsWith(const std::string& text, const char* end) {
  const size_t n = std::char_traits<char>::length(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// The COLLADA models of the file, parsed once and released at the end.
bool readColladaModels(const std::string& path, std::vector<GmModel*>& models) {
  AvXmlDocument document;
  if (document.parseFile(path) != AvXmlDocument::Status::Ok) {
    LOG("Could not load mesh from file '%s'", path.c_str());
    return false;
  }
  return P::parseModels(document.document(), path, models);
}

// On success the caller owns the new model through the vector; on failure it is deleted here and
// the vector stays as it was.
bool readObj(const std::string& path, std::vector<GmModel*>& models) {
  auto* model = new GmModel;
  if (!model->import_obj(path.c_str())) {
    LOG("Could not load mesh from file '%s'", path.c_str());
    delete model;
    return false;
  }
  models.push_back(model);
  return true;
}

// An Ogre mesh's models; one that fails to read is refused rather than reported done, and
// nothing of it is kept.
bool readOgre(const std::string& path, std::vector<GmModel*>& models) {
  // The reader also wants a list for skin weights, which a mesh load has no use for. Models go
  // into a local list first, so that a failed read can delete them without touching the caller's.
  std::vector<SkinWeight*> unused;
  std::vector<GmModel*> read;
  if (!ParseOgre::readMeshFile(unused, read, path, true, false)) {
    LOG("Could not load mesh from file '%s'", path.c_str());
    for (GmModel* m : read) delete m;
    return false;
  }
  models.insert(models.end(), read.begin(), read.end());
  return true;
}

// "-scale 0.5" matches on its first 7 characters, the space included, and the number is read from
// offset 7, giving 0.5. Empty options match neither form and give 1.
float scaleOf(const std::string& options) {
  if (options == "-m") return 0.01f;
  if (options.compare(0, 7, "-scale ") == 0) return float(gm_atof(options.c_str() + 7));
  return 1.0f;
}

// The registered skeleton of the pawn's skeleton's name, when there is one.
AvSkeleton* registeredSkeleton(AvPawn& pawn) {
  // The lookup goes by name, so the result can be another object than the pawn's own skeleton. It
  // is null when the pawn has no skeleton or the scene has no asset manager.
  AvSkeleton* own = pawn.getSkeleton();
  AvAssetManager* assets = AvScene::getScene()->getAssetManager();
  return own && assets ? assets->getSkeleton(own->getName()) : nullptr;
}

void tellMeshChanged(const std::string& characterName) {
  if (AvCharacterListener* listener = AvScene::getScene()->getCharacterListener())
    listener->OnCharacterChangeMesh(characterName);
}

std::string nativePath(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  return p.make_preferred().string();
}

// The model and OBJ files of a mesh directory, in name order; false when it cannot be listed.
bool listMeshDirectory(const std::filesystem::path& directory, std::vector<std::string>& models,
                       std::vector<std::string>& objs) {
  std::vector<std::filesystem::path> files;
  // The error_code overloads report failure without throwing. The loop stops on an error as well
  // as at the end, so the error is tested again after it to tell the two apart.
  std::error_code error;
  std::filesystem::directory_iterator it(directory, error), end;
  for (; !error && it != end; it.increment(error)) {
    // A separate code, so that an entry whose kind cannot be read is skipped without ending the
    // whole listing.
    std::error_code kind;
    if (it->is_regular_file(kind)) files.push_back(it->path());
  }
  if (error) {
    LOG("ERROR: cannot list mesh directory %s: %s", nativePath(directory).c_str(), error.message().c_str());
    return false;
  }
  // Directory iteration has no defined order, and the caller uses the first model only; sorting
  // makes that choice the same on each run.
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& file : files) {
    const std::string name = file.filename().string();
    // Shorter names cannot hold a four-character ending, and size() - 4 would wrap around for
    // them.
    if (name.size() < 4) continue;
    const std::string last = name.substr(name.size() - 4);
    if (last == ".xml" || last == ".XML" || last == ".dae" || last == ".DAE")
      models.push_back(file.string());
    else if (last == ".obj" || last == ".OBJ")
      objs.push_back(file.string());
  }
  return true;
}

}  // namespace

int AvmMeshLoader::loadCharacterMeshDirectory(const std::string& characterName, const std::string& directory,
                                              const std::string& prefix, const std::string& options) {
  AvScene* scene = AvScene::getScene();
  AvCharacter* character = scene->getCharacter(characterName);
  auto* visual = character ? dynamic_cast<AvmPawnVisual*>(character->getVisual()) : nullptr;
  if (!visual || !visual->deformableMesh()) {
    LOG("Character %s has no dynamic mesh, cannot perform mesh operations.", characterName.c_str());
    return -1;
  }
  AvAssetManager* assets = scene->getAssetManager();
  // A directory registered before is shared as it is: no file is read, and the prefix and options
  // have no effect on it.
  if (std::shared_ptr<DeformableMesh> registered = assets ? assets->getDeformableMesh(directory) : nullptr) {
    LOG("Mesh %s already exist, using mesh instance.", directory.c_str());
    visual->shareDeformableMesh(std::move(registered));
    tellMeshChanged(characterName);
    return 0;
  }
  const std::string optionSuffix = options.empty() ? std::string() : " " + options;
  const float weightScale = scaleOf(options);
  // The search does not stop at the first hit: each search path that holds this directory adds its
  // meshes and weights to the same deformable mesh.
  for (const std::string& searchPath : assets ? assets->getAssetPaths("mesh") : std::vector<std::string>()) {
    LOG("curpath = %s", nativePath(searchPath).c_str());
    std::error_code error;
    if (!std::filesystem::is_directory(searchPath, error)) continue;
    const std::filesystem::path meshDirectory = std::filesystem::path(searchPath) / directory;
    if (!std::filesystem::is_directory(meshDirectory, error)) {
      LOG("%s is not a directory.", nativePath(meshDirectory).c_str());
      continue;
    }
    std::vector<std::string> models, objs;
    if (!listMeshDirectory(meshDirectory, models, objs)) continue;
    if (models.empty()) {
      LOG("No XML file is found inside %s", directory.c_str());
      continue;
    }
    const std::string& first = models.front();
    // Weights and mesh both come from the first model in name order, and neither result stops the
    // other. A file may therefore give only weights, with the geometry coming from the OBJ files
    // below.
    const int weights = loadCharacterSkinWeights(characterName, first, prefix, weightScale);
    if (weights == 0) LOG("Successfully read skin weights from file %s", first.c_str());
    const int mesh = loadCharacterMeshFile(characterName, first, options);
    if (mesh == 0) {
      LOG("Successfully read mesh from file %s", first.c_str());
      // The OBJ files are a fallback: once the first model has given a mesh they are left alone,
      // otherwise each of them is tried.
      continue;
    }
    LOG("Could not read skin mesh from %s, searching for OBJ files now", first.c_str());
    if (weights == -1 && mesh == -1) LOG("Could not read skin weights or mesh from %s", first.c_str());
    for (const std::string& obj : objs) {
      if (loadCharacterMeshFile(characterName, obj, options) == 0)
        LOG("Successfully read mesh from file %s", obj.c_str());
      else
        LOG("Problem running: %s", ("char " + characterName + " smoothbindmesh " + obj + optionSuffix).c_str());
    }
  }
  DeformableMesh* mesh = visual->deformableMesh();
  // Registered only when it has both rest meshes and bindings, since later requests take a
  // registered mesh without reading its files again.
  if (assets && !mesh->staticMeshes.empty() && !mesh->skinWeights.empty()) {
    mesh->meshName = directory;
    assets->addDeformableMesh(directory, visual->sharedMesh());
    visual->meshChanged();
  }
  tellMeshChanged(characterName);
  // Reached whatever the files gave: what failed on the way is in the log, and only a missing
  // visual or deformable mesh returns -1.
  return 0;
}

// Null when the pawn's visual is not an AvmPawnVisual. A deformable mesh that is already there is
// kept, so repeated loads add to it.
AvmPawnVisual* AvmMeshLoader::visualWithMesh(AvPawn& pawn) {
  auto* visual = dynamic_cast<AvmPawnVisual*>(pawn.getVisual());
  if (visual && !visual->deformableMesh()) visual->setDeformableMesh(std::make_unique<AvmDeformableMeshGPU>());
  return visual;
}

int AvmMeshLoader::loadCharacterMeshFile(const std::string& characterName, const std::string& file,
                                         const std::string& options) {
  AvCharacter* character = AvScene::getScene()->getCharacter(characterName);
  if (!character) {
    LOG("rvc_character_load_mesh ERR: AvmCharacter '%s' NOT FOUND\n", characterName.c_str());
    return -1;
  }
  const float scale = scaleOf(options);
  const std::string extension = extensionOf(file);
  std::vector<GmModel*> models;
  if (extension == ".obj" || extension == ".OBJ") {
    if (!readObj(file, models)) return -1;
  } else if (endsWith(file, ".mesh.xml") || endsWith(file, ".MESH.xml")) {
    // Such a file also has the extension ".xml", so this test must come before the COLLADA one,
    // which would otherwise take it.
    if (!readOgre(file, models)) return -1;
  } else if (extension == ".dae" || extension == ".DAE" || extension == ".xml" || extension == ".XML") {
    if (!readColladaModels(file, models)) return -1;
    // The models are drawn under the root joint's pre-rotation, which the file's vertices
    // already carry.
    AvSkeleton* registered = registeredSkeleton(*character);
    // Without a registered skeleton that has a root and joints, the vertices stay as the file
    // gives them.
    if (registered && registered->root() && !registered->joints().empty()) {
      SkJoint* first = registered->joints()[0];
      GmMat m;
      (first->quat() ? first->quat()->prerot() : GmQuat()).get_mat(m);
      // With m as the pre-rotation, a vertex v is stored as v * inverse, and drawing it under m
      // brings it back to v.
      const GmMat inverse = m.inverse();
      for (GmModel* model : models)
        for (GmVec& v : model->vertices) v = v * inverse;
    }
  } else {
    // Other file kinds count as done. This comes before visualWithMesh(), so they do not create a
    // deformable mesh either.
    return 0;
  }
  // Either pointer may be null; the loop below still runs then, so that the models read are
  // deleted.
  AvmPawnVisual* visual = visualWithMesh(*character);
  DeformableMesh* mesh = visual ? visual->deformableMesh() : nullptr;
  for (GmModel* model : models) {
    // Scaled before the two copies are made, so that the skinned and rest shapes agree: with "-m"
    // a coordinate of 180 becomes 1.8 in both.
    for (GmVec& v : model->vertices) v *= scale;
    auto* skinned = new GmSnShape<GmModel>(new GmModel(*model));
    skinned->shape().name = model->name;
    // The skinned copy starts hidden, while the rest copy keeps its default visibility.
    skinned->visible(false);
    skinned->changed(true);
    auto* rest = new GmSnShape<GmModel>(new GmModel(*model));
    rest->shape().name = model->name;
    rest->changed(true);
    // This reference holds the node while it is handed over and is dropped below. The one taken
    // for the mesh's list is what remains.
    skinned->ref();
    rest->ref();
    if (mesh) {
      mesh->dynamicMeshes.push_back(skinned);
      mesh->staticMeshes.push_back(rest);
      skinned->ref();
      rest->ref();
    }
    skinned->unref();
    rest->unref();
    // Both shapes were built from copies, so the model read from the file is still owned here.
    delete model;
  }
  if (visual) visual->meshChanged();
  return 0;
}

// Unlike the character loader, this one reads any ".xml" as Ogre, applies no scale, and does not
// give the visual a deformable mesh it lacks.
int AvmMeshLoader::loadPawnMeshFile(const std::string& pawnName, const std::string& file) {
  AvPawn* pawn = AvScene::getScene()->getPawn(pawnName);
  if (!pawn) {
    LOG("No pawn named '%s' found, mesh from '%s' not loaded.", pawnName.c_str(), file.c_str());
    return -1;
  }
  const std::string extension = extensionOf(file);
  std::vector<GmModel*> models;
  if (extension == ".obj" || extension == ".OBJ") {
    if (!readObj(file, models)) return -1;
  } else if (extension == ".xml" || extension == ".XML") {
    if (!readOgre(file, models)) return -1;
  } else if (extension == ".dae" || extension == ".DAE") {
    if (!readColladaModels(file, models)) return -1;
  } else {
    return 0;
  }
  auto* visual = dynamic_cast<AvmPawnVisual*>(pawn->getVisual());
  DeformableMesh* mesh = visual ? visual->deformableMesh() : nullptr;
  SkScene* drawing = visual ? visual->skeletonScene() : nullptr;
  // Null unless the first entry of the skeleton drawing is a group; the drawing may be absent or
  // empty.
  auto* rootJoint = drawing && drawing->size() > 0 ? dynamic_cast<GmSnGroup*>(drawing->get(0)) : nullptr;
  for (GmModel* model : models) {
    // The shape gets the model itself, not a copy, so the model must not be deleted in this loop.
    auto* node = new GmSnShape<GmModel>(model);
    node->ref();
    if (mesh) {
      // A second reference for the mesh's list, beside the one the group takes for its child.
      node->ref();
      mesh->staticMeshes.push_back(node);
    }
    auto* group = new GmSnGroup;
    group->separator(true);
    group->add(node);
    // Under the root joint's group, so that the mesh moves with it.
    if (rootJoint) rootJoint->add(group);
    node->unref();
  }
  return 0;
}

int AvmMeshLoader::loadCharacterSkinWeights(const std::string& characterName, const std::string& file,
                                            const std::string& prefix, float scale) {
  // The elements used below belong to this document, so it has to live until the weights are
  // parsed. It is parsed before the character is looked up, so an unreadable file is reported
  // first.
  AvXmlDocument document;
  const AvXmlDocument::Status status = document.parseFile(file);
  if (status == AvXmlDocument::Status::NoLibrary) {
    std::printf("Error during initialization! :\n%s\n", document.message().c_str());
    return -1;
  }
  if (status != AvXmlDocument::Status::Ok) {
    if (status == AvXmlDocument::Status::XmlException) {
      std::printf("Exception message is: \n%s\n", document.message().c_str());
    } else {
      std::printf("Unexpected Exception \n");
    }
    LOG("ERROR: cannot read skin weights from '%s': %s", file.c_str(), document.message().c_str());
    return -1;
  }
  const auto* root = document.document();
  const std::string extension = extensionOf(file);
  AvCharacter* character = AvScene::getScene()->getCharacter(characterName);
  if (extension == ".dae" || extension == ".DAE") {
    P::DOMElement* controllers = P::getNode("library_controllers", root, 2);
    if (!controllers) {
      LOG("rvc_character_load_skinweights ERR: no binding info contained");
      return -1;
    }
    AvmPawnVisual* visual = character ? visualWithMesh(*character) : nullptr;
    DeformableMesh* mesh = visual ? visual->deformableMesh() : nullptr;
    if (!mesh) {
      LOG("rvc_character_load_skinweights ERR: character %s has no deformable mesh", characterName.c_str());
      return -1;
    }
    // Parsed into local lists first, then appended, so bindings from earlier files stay in the
    // mesh.
    std::vector<SkinWeight*> skins;
    P::MorphTargets morphs;
    P::parseLibraryControllers(controllers, character->getSkeleton(), scale, prefix, skins, morphs);
    for (auto& entry : morphs) mesh->morphTargets.emplace(entry.first, entry.second);
    for (SkinWeight* s : skins) mesh->skinWeights.push_back(s);
    // Every binding, earlier ones too, gets the joints of its names.
    SkSkeleton* skeleton = character->getSkeleton();
    // A name the skeleton lacks, or a missing skeleton, gives a null joint instead of being
    // skipped. In a fresh binding with names a, b, c and no joint b, c thus stays at index 2, in
    // line with its name.
    for (SkinWeight* s : mesh->skinWeights)
      for (const std::string& name : s->jointNames) s->joints.push_back(skeleton ? skeleton->search_joint(name) : nullptr);
    visual->meshChanged();
    return 0;
  }
  if (extension == ".xml" || extension == ".XML") {
    AvmPawnVisual* visual = character ? visualWithMesh(*character) : nullptr;
    DeformableMesh* mesh = visual ? visual->deformableMesh() : nullptr;
    if (!mesh) {
      // Reported, not taken for success: nothing could be bound.
      LOG("rvc_character_load_skinweights ERR: no character %s with a deformable mesh", characterName.c_str());
      return -1;
    }
    P::DOMElement* element = P::getNode("mesh", root, -1);
    if (!element) {
      LOG("rvc_character_load_skinweights ERR: no ogre mesh info contained");
      return -1;
    }
    // Ogre bindings take their joints from the registered skeleton, so they need one; prefix and
    // scale are not used for this kind.
    AvSkeleton* registered = registeredSkeleton(*character);
    if (!registered) {
      LOG("rvc_character_load_skinweights ERR: the skeleton of character %s is not registered", characterName.c_str());
      return -1;
    }
    if (!ParseOgre::parseSkinWeight(element, mesh->skinWeights)) return -1;
    // The bind poses below are read from the zero-pose global matrices, which must be brought up
    // to date first.
    registered->updateGlobalMatricesZero();
    for (SkinWeight* s : mesh->skinWeights) {
      for (SkJoint* j : registered->joints()) {
        s->jointNames.push_back(j->name());
        s->joints.push_back(j);
        // The three lists grow together, so one index means the same joint in each. The inverse
        // takes a point from the zero pose into the joint's frame: for an unrotated joint at
        // height 1.0, a vertex at height 1.2 ends up at 0.2.
        s->bindPoseMats.push_back(j->gmatZero().rigidInverse());
      }
    }
    visual->meshChanged();
    return 0;
  }
  // Only a file that parsed as XML but has another extension gets here; it counts as done and
  // changes nothing.
  return 0;
}

// True also for a file kind the loader does not know, since that returns 0.
bool AvmMeshLoader::loadMesh(const std::string& pawnName, const std::string& file) {
  return loadPawnMeshFile(pawnName, file) == 0;
}

bool AvmMeshLoader::loadCharacterMesh(const std::string& characterName, const std::string& path, double scale) {
  char text[64];
  // Nine significant digits are enough to restore a float exactly. A scale of 0.01 becomes "-scale
  // 0.01", which scaleOf() reads back; a scale of 1 leaves the options empty.
  gm_snprintf(text, sizeof text, "-scale %.9g", scale);
  const std::string options = scale == 1.0 ? std::string() : std::string(text);
  std::error_code error;
  // Anything that is not an existing regular file, a mistyped file name included, goes on as a
  // directory word to be looked up under the mesh search paths.
  if (std::filesystem::is_regular_file(path, error)) return loadCharacterMeshFile(characterName, path, options) == 0;
  return loadCharacterMeshDirectory(characterName, path, "", options) == 0;
}

bool AvmMeshLoader::loadSkinWeights(const std::string& characterName, const std::string& file, double scale) {
  return loadCharacterSkinWeights(characterName, file, "", float(scale)) == 0;
}
