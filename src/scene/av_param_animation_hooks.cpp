/*
 * Fills a table of functions through which animation playback reaches the scene and its pawns,
 * then installs it in one call. The hooks that need the scene ask for it on every call, so they
 * follow the current scene and answer null or false while there is none.
 */
#include "scene/av_param_animation_hooks.h"

#include "gm/gm_vec.h"
#include "scene/av_character.h"
#include "scene/av_heightfield.h"
#include "scene/av_navigation_mesh.h"
#include "scene/av_scene.h"
#include "synthesis/pa_scene_hooks.h"

void avInstallParamAnimationHooks() {
  PASceneHooks hooks;
  hooks.blendManager = []() -> AvAnimationBlendManager* {
    AvScene* scene = AvScene::peekScene();
    return scene ? scene->getBlendManager() : nullptr;
  };
  hooks.character = [](AvmPawn* pawn) { return dynamic_cast<AvCharacter*>(pawn); };
  hooks.setWorldOffset = [](AvmPawn* pawn, float x, float y, float z, float heading, float pitch,
                            float roll) { pawn->set_world_offset(x, y, z, heading, pitch, roll); };
  hooks.paramAnimation = [](const std::string& name) -> MeCtParamAnimation* {
    AvScene* scene = AvScene::peekScene();
    AvCharacter* character = scene ? scene->getCharacter(name) : nullptr;
    return character ? character->getParamAnimationController() : nullptr;
  };
  hooks.height = [](AvmPawn* pawn) { return pawn->getHeight(); };
  // The ring index and the returned array are the character's own storage, not copies, so both
  // last only as long as the character. For a pawn that is no character the result is null and
  // ringIndex is left unset.
  hooks.footSteps = [](AvmPawn* pawn, int side, int** ringIndex) -> GmVec* {
    auto* character = dynamic_cast<AvmCharacter*>(pawn);
    if (!character) return nullptr;
    *ringIndex = &character->getFootStepIndex(side);
    return character->getFootSteps(side).data();
  };
  // The navigation mesh where it has a polygon near the point, else the terrain.
  hooks.groundHeight = [](const GmVec& point, const GmVec& extents, float& height) {
    AvScene* scene = AvScene::peekScene();
    if (!scene) return false;
    GmVec nearest;
    if (AvNavigationMesh* mesh = scene->getNavigationMesh())
      if (mesh->findNearestPoint(point, extents, nearest)) {
        height = nearest.y;
        return true;
      }
    // Reached without a mesh, or when no polygon lies within the extents. The terrain needs only x
    // and z; without one, height stays untouched.
    AvHeightfield* terrain = scene->getHeightfield();
    if (!terrain) return false;
    height = terrain->get_elevation(point.x, point.z, nullptr);
    return true;
  };
  PASceneHooks::install(hooks);
}
