// Pawns, cameras and characters. Their methods come with the pawn, camera and character
// bindings; the classes are here so that the scene can hand them to scripts. All are made by
// the scene only (createPawn, createCamera, createCharacter).
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/gm_camera.h"

namespace py = pybind11;

void bindPawns(py::module_& module) {
  py::class_<AvPawn, AvObject>(module, "AvPawn");
  py::class_<GmCamera, AvPawn>(module, "Camera");
  py::class_<AvCharacter, AvPawn, AvObject>(module, "AvCharacter");
}
