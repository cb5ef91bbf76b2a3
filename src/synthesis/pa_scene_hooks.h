#pragma once

#include <string>

class AvAnimationBlendManager;
class AvCharacter;
class AvmPawn;
class MeCtParamAnimation;

// What parameterized-animation playback needs of the scene layer above it: the scene's blend
// manager, a pawn as the scriptable character that transition rules are asked about, the
// pawn's world offset, and a character's parameterized-animation controller by name. The scene
// layer installs them (avatera_layers.h); a hook left null answers null and does nothing, so
// this layer works on its own and its tests install their own.
struct PASceneHooks {
  AvAnimationBlendManager* (*blendManager)() = nullptr;
  AvCharacter* (*character)(AvmPawn* pawn) = nullptr;
  // Position, then heading, pitch and roll in degrees, as the pawn keeps them.
  void (*setWorldOffset)(AvmPawn* pawn, float x, float y, float z, float heading, float pitch,
                         float roll) = nullptr;
  // The first parameterized-animation controller of the character of that name.
  MeCtParamAnimation* (*paramAnimation)(const std::string& characterName) = nullptr;

  // Returns the hooks installed before.
  static PASceneHooks install(const PASceneHooks& hooks);
  static const PASceneHooks& get();

  // Through the installed hooks; null and no-ops without them.
  static AvAnimationBlendManager* sceneBlendManager();
  static AvCharacter* characterOf(AvmPawn* pawn);
  static void setPawnWorldOffset(AvmPawn* pawn, float x, float y, float z, float heading,
                                 float pitch, float roll);
  static MeCtParamAnimation* paramAnimationOf(const std::string& characterName);
};
