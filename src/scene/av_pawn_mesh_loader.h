#pragma once

#include <string>

// Loads a mesh file for a pawn (the mesh layer above the scene implements it); the loader
// gives the pawn its visual through AvmPawn::setVisual.
class AvPawnMeshLoader {
 public:
  virtual ~AvPawnMeshLoader() = default;

  virtual bool loadMesh(const std::string& pawnName, const std::string& file) = 0;
};
