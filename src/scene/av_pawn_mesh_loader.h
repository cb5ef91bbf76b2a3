#pragma once

#include <string>

#include "avatera_export.h"

// Loads mesh files for pawns and characters (the mesh layer above the scene implements it);
// the loader gives the pawn its visual through AvmPawn::setVisual.
class AVATERA_API AvPawnMeshLoader {
 public:
  virtual ~AvPawnMeshLoader() = default;

  virtual bool loadMesh(const std::string& pawnName, const std::string& file) = 0;
  // A character's deformable mesh from a file or a directory of mesh files, scaled.
  virtual bool loadCharacterMesh(const std::string& characterName, const std::string& path,
                                 double scale) = 0;
  // Skin weights for the character's deformable mesh from an Ogre (.xml) or COLLADA (.dae) file.
  virtual bool loadSkinWeights(const std::string& characterName, const std::string& file,
                               double scale) = 0;
  // The command forms, with their codes (0 done, -1 failed): one mesh file with its option text
  // ("-m" or "-scale <factor>"), and skin weights with a joint-name prefix and a scale.
  // A loader without them fails.
  virtual int loadCharacterMeshFile(const std::string& /*characterName*/, const std::string& /*file*/,
                                    const std::string& /*options*/) {
    return -1;
  }
  // "char <name> mesh <directory>": the mesh registered under the directory word, else the
  // first model file of that directory below each "mesh" search path (its skin weights, then
  // its mesh, OBJ files when the mesh fails); registers what loaded under the directory word.
  // 0 also when nothing was found.
  virtual int loadCharacterMeshDirectory(const std::string& /*characterName*/, const std::string& /*directory*/,
                                         const std::string& /*prefix*/, const std::string& /*options*/) {
    return -1;
  }
  virtual int loadCharacterSkinWeights(const std::string& /*characterName*/, const std::string& /*file*/,
                                       const std::string& /*prefix*/, float /*scale*/) {
    return -1;
  }
};
