// Pawns and characters. Their methods come with the pawn and character bindings; the classes
// are here so that the scene can hand its pawns and characters to scripts. Both are made by
// the scene only (createPawn, createCharacter).
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"

namespace py = pybind11;

void bindPawns(py::module_& module) {
  py::class_<AvPawn, AvObject>(module, "AvPawn");
  // To come here: Camera.
  py::class_<AvCharacter, AvPawn, AvObject>(module, "AvCharacter");
}
