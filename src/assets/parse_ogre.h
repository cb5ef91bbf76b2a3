#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

class AvXmlDocument;
class GmModel;
class SkinWeight;

// Reads the XML form of Ogre mesh files: one model per submesh (named "submesh" and the
// submesh's position among the child nodes of "submeshes"), one skin binding per submesh's bone
// assignments (named after its model), and the colours and textures of the ".material" scripts
// beside the file. Static operations only; what is appended to the caller's lists is the
// caller's, also when a read fails. Models are appended unreferenced.
class AVATERA_API ParseOgre {
 public:
  using DOMElement = XERCES_CPP_NAMESPACE::DOMElement;

  // Parses the file and reads the models (then the material scripts of its directory) and/or
  // the skin bindings. The result of the last half that ran; false with a log line on failure.
  static bool readMeshFile(std::vector<SkinWeight*>& skins, std::vector<GmModel*>& models, std::string path,
                           bool readMeshes, bool readSkinWeights);
  // The same over a document in memory; path names it and gives the material directory.
  static bool readMeshMemory(std::vector<SkinWeight*>& skins, std::vector<GmModel*>& models, const char* data,
                             size_t size, const std::string& path, bool readMeshes, bool readSkinWeights);
  // Every submesh of the mesh element into a model. False when there is no "submeshes".
  static bool parseMesh(const DOMElement* mesh, std::vector<GmModel*>& models);
  // Every submesh's bone assignments into a binding with one influence count per vertex of the
  // submesh, in vertex order (0 for a vertex without any), weights normalised. False, with a
  // log line, when there is no "submeshes" or an assignment names a vertex the submesh lacks.
  static bool parseSkinWeight(const DOMElement* mesh, std::vector<SkinWeight*>& skins);

  // Reads every ".material" or ".MATERIAL" file of the directory ("." when empty), in name
  // order. False, with a log line, when the directory cannot be listed.
  static bool readMaterialDirectory(std::vector<GmModel*>& models, const std::string& directory);
  // Gives every model naming a material the script defines that material (one entry) and its
  // texture; a model naming a material no script has defined gets the default material.
  // textureDirectory ends in "/": where textures not found as named are looked for.
  static void readMaterialFile(std::vector<GmModel*>& models, const std::string& file,
                               const std::string& textureDirectory);
  // Registers the texture (diffuse) under its name, from where it opens first: as named, or
  // behind each search path. Nothing when it opens nowhere.
  static void loadMaterialTexture(const std::string& name, const std::vector<std::string>& searchPaths);

 private:
  static bool readDocument(AvXmlDocument& document, std::vector<SkinWeight*>& skins, std::vector<GmModel*>& models,
                           const std::string& path, bool readMeshes, bool readSkinWeights);
};

// Whether the whole text is one finite number.
AVATERA_API bool isFloatToken(const std::string& text);
