#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/gm_vec.h"

class AvAnimationBlendManager;
class AvCharacter;
class AvmPawn;
class MeCtParamAnimation;

// What parameterized-animation playback needs of the scene layer above it: the scene's blend
// manager, a pawn as the scriptable character that transition rules are asked about, the
// pawn's world offset, a character's parameterized-animation controller by name, and what the
// locomotion foot fix asks: a character's height and foot-step ring and the ground. The scene
// layer installs them (avatera_layers.h); a hook left null answers null and does nothing, so
// this layer works on its own and its tests install their own.
struct AVATERA_API PASceneHooks {
  AvAnimationBlendManager* (*blendManager)() = nullptr;
  AvCharacter* (*character)(AvmPawn* pawn) = nullptr;
  // Position, then heading, pitch and roll in degrees, as the pawn keeps them.
  void (*setWorldOffset)(AvmPawn* pawn, float x, float y, float z, float heading, float pitch,
                         float roll) = nullptr;
  // The first parameterized-animation controller of the character of that name.
  MeCtParamAnimation* (*paramAnimation)(const std::string& characterName) = nullptr;
  // The pawn's height.
  float (*height)(AvmPawn* pawn) = nullptr;
  // The four predicted foot plants of a character's side (0 left, 1 right), used as a ring,
  // and the index of the latest; null for a pawn that is no character.
  GmVec* (*footSteps)(AvmPawn* pawn, int side, int** ringIndex) = nullptr;
  // The height of the walkable ground nearest to a point, searched within the half extents;
  // false where there is none.
  bool (*groundHeight)(const GmVec& point, const GmVec& extents, float& height) = nullptr;

  // Returns the hooks installed before.
  static PASceneHooks install(const PASceneHooks& hooks);
  static const PASceneHooks& get();

  // Through the installed hooks; null and no-ops without them.
  static AvAnimationBlendManager* sceneBlendManager();
  static AvCharacter* characterOf(AvmPawn* pawn);
  static void setPawnWorldOffset(AvmPawn* pawn, float x, float y, float z, float heading,
                                 float pitch, float roll);
  static MeCtParamAnimation* paramAnimationOf(const std::string& characterName);
  // 0 without a hook.
  static float heightOf(AvmPawn* pawn);
  static GmVec* footStepsOf(AvmPawn* pawn, int side, int** ringIndex);
  static bool groundHeightAt(const GmVec& point, const GmVec& extents, float& height);
};
