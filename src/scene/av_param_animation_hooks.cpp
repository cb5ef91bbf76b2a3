#include "scene/av_param_animation_hooks.h"

#include "scene/av_character.h"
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
  PASceneHooks::install(hooks);
}
