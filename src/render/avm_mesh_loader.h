#pragma once

#include <string>

#include "avatera_export.h"
#include "scene/av_pawn_mesh_loader.h"

class AvmPawnVisual;
class AvPawn;

// Loads mesh files onto characters and pawns: OBJ, Ogre XML and COLLADA models into a
// character's deformable mesh (rest-pose models and their skinned copies), or under a pawn's
// skeleton drawing, and skin weights from Ogre or COLLADA files into the character's bindings.
// Results are the command codes: 0 done (also when a file kind is not one of these), -1 failed.
class AVATERA_API AvmMeshLoader : public AvPawnMeshLoader {
 public:
  // options: "-m" scales by 0.01, "-scale <factor>" by the factor, anything else by 1.
  int loadCharacterMeshFile(const std::string& characterName, const std::string& file,
                            const std::string& options) override;
  int loadCharacterMeshDirectory(const std::string& characterName, const std::string& directory,
                                 const std::string& prefix, const std::string& options) override;
  static int loadPawnMeshFile(const std::string& pawnName, const std::string& file);
  // The prefix is stripped from COLLADA joint names; the scale applies to COLLADA translations.
  int loadCharacterSkinWeights(const std::string& characterName, const std::string& file,
                               const std::string& prefix, float scale) override;

  bool loadMesh(const std::string& pawnName, const std::string& file) override;
  // A mesh file, scaled; anything else is a mesh directory word (see loadCharacterMeshDirectory).
  bool loadCharacterMesh(const std::string& characterName, const std::string& path, double scale) override;
  bool loadSkinWeights(const std::string& characterName, const std::string& file, double scale) override;

  // The visual of the pawn, given the deformable mesh it lacks.
  static AvmPawnVisual* visualWithMesh(AvPawn& pawn);
};
