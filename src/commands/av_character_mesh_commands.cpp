/*
 * Loads skinned meshes and skin weights for a character, logs their status and picks the viewer
 * mode. The mesh handlers first make sure that the character's visual has a deformable mesh, then
 * collect the file name and options, and last call the scene's mesh loader, whose result becomes
 * the command's own.
 */
#include "commands/av_character_mesh_commands.h"

#include <string>

#include "commands/gm_arg_buffer.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_pawn_mesh_loader.h"
#include "scene/av_pawn_visual.h"
#include "scene/av_scene.h"

namespace {

bool hasMesh(AvCharacter& character) {
  AvPawnVisual* visual = character.getVisual();
  // A missing visual fails like a visual without a deformable mesh, so callers may use the visual
  // unchecked after a true result.
  if (visual && visual->hasDeformableMesh()) return true;
  LOG("Character %s has no dynamic mesh, cannot perform mesh operations.", character.getName().c_str());
  return false;
}

AvPawnMeshLoader* loader(const char* what, const std::string& file) {
  AvPawnMeshLoader* l = AvScene::getScene()->getPawnMeshLoader();
  // The arguments serve only this log line; callers turn the null into -1.
  if (!l) LOG("ERROR: No mesh loader; %s '%s' not loaded.", what, file.c_str());
  return l;
}

}  // namespace

int characterMesh(AvCharacter& character, gmArgBuffer& args, AvCommandManager*, bool) {
  if (!hasMesh(character)) return -1;
  const std::string directory = args.read_token();
  if (directory.empty()) {
    LOG("Usage: mesh <meshdirectory> |-prefix|-m|");
    return -1;
  }
  std::string prefix, options;
  // Options may come in any order up to the first empty word, and unknown words are skipped.
  for (std::string word = args.read_token(); !word.empty(); word = args.read_token()) {
    if (word == "-prefix") {
      prefix = args.read_token();
    } else if (word == "-m") {
      // Assigned, not appended, so "-m -scale 2" leaves just "-scale 2" for the loader.
      options = "-m";
    } else if (word == "-scale") {
      options = std::string("-scale ") + args.read_token();
    }
  }
  AvPawnMeshLoader* l = loader("mesh directory", directory);
  return l ? l->loadCharacterMeshDirectory(character.getName(), directory, prefix, options) : -1;
}

int characterSmoothBindMesh(AvCharacter& character, gmArgBuffer& args, AvCommandManager*, bool) {
  if (!hasMesh(character)) return -1;
  const std::string file = args.read_token();
  // Must follow the file name's read, since it takes whatever is left of the line.
  const std::string options = args.read_remainder_raw();
  AvPawnMeshLoader* l = loader("mesh", file);
  return l ? l->loadCharacterMeshFile(character.getName(), file, options) : -1;
}

int characterSmoothBindWeight(AvCharacter& character, gmArgBuffer& args, AvCommandManager*, bool) {
  if (!hasMesh(character)) return -1;
  const std::string file = args.read_token();
  std::string prefix;
  float scale = 1.0f;
  for (std::string word = args.read_token(); !word.empty(); word = args.read_token()) {
    if (word == "-prefix") {
      prefix = args.read_token();
    } else if (word == "-m") {
      // The skin-weight loader takes a number where the mesh loader takes option text. "-scale 2
      // -m" ends with 0.01, and with neither word the factor stays 1.
      scale = 0.01f;
    } else if (word == "-scale") {
      scale = args.read_float();
    }
  }
  AvPawnMeshLoader* l = loader("skin weights", file);
  return l ? l->loadCharacterSkinWeights(character.getName(), file, prefix, scale) : -1;
}

int characterMeshStatus(AvCharacter& character, gmArgBuffer&, AvCommandManager*, bool) {
  if (!hasMesh(character)) return -1;
  character.getVisual()->logMeshStatus();
  return 0;
}

int characterViewer(AvCharacter& character, gmArgBuffer& args, AvCommandManager*, bool) {
  static const char* const modes[][2] = {{"0", "bones"},  {"1", "visgeo"},     {"2", "colgeo"},
                                         {"3", "axis"},   {"4", "deformable"}, {"5", "deformableGPU"}};
  const std::string word = args.read_token();
  // The row index is the mode number handed to the visual: "4" and "deformable" both give 4. Rows
  // must keep their order, and the bound must match their count.
  for (int mode = 0; mode < 6; mode++) {
    if (word != modes[mode][0] && word != modes[mode][1]) continue;
    // A character without a visual accepts a valid mode and changes nothing.
    if (AvPawnVisual* visual = character.getVisual()) visual->setViewerMode(mode);
    return 0;
  }
  LOG("Usage: char <name> viewer <bones|visgeo|colgeo|axis|deformable>");
  return 0;
}
