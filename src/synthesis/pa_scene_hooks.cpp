/*
 * Keeps one set of function pointers for the whole process and forwards calls through it. Each
 * forwarder tests its hook first, and those taking a pawn test the pawn too, so they pass no hook
 * a null pawn.
 */
#include "synthesis/pa_scene_hooks.h"

namespace {

// Built on first use, so hooks can be installed even during static initialization.
PASceneHooks& installed() {
  static PASceneHooks hooks;
  return hooks;
}

}  // namespace

// Replaces the whole set: a hook null in the argument is unset, not kept. Installing the returned
// set restores the earlier state.
PASceneHooks PASceneHooks::install(const PASceneHooks& hooks) {
  const PASceneHooks previous = installed();
  installed() = hooks;
  return previous;
}

const PASceneHooks& PASceneHooks::get() { return installed(); }

AvAnimationBlendManager* PASceneHooks::sceneBlendManager() {
  return installed().blendManager ? installed().blendManager() : nullptr;
}

AvCharacter* PASceneHooks::characterOf(AvmPawn* pawn) {
  return pawn && installed().character ? installed().character(pawn) : nullptr;
}

void PASceneHooks::setPawnWorldOffset(AvmPawn* pawn, float x, float y, float z, float heading,
                                      float pitch, float roll) {
  if (pawn && installed().setWorldOffset)
    installed().setWorldOffset(pawn, x, y, z, heading, pitch, roll);
}

MeCtParamAnimation* PASceneHooks::paramAnimationOf(const std::string& characterName) {
  return installed().paramAnimation ? installed().paramAnimation(characterName) : nullptr;
}

float PASceneHooks::heightOf(AvmPawn* pawn) {
  return pawn && installed().height ? installed().height(pawn) : 0.0f;
}

GmVec* PASceneHooks::footStepsOf(AvmPawn* pawn, int side, int** ringIndex) {
  return pawn && installed().footSteps ? installed().footSteps(pawn, side, ringIndex) : nullptr;
}

// Without a hook height stays unwritten, so it means something only after true.
bool PASceneHooks::groundHeightAt(const GmVec& point, const GmVec& extents, float& height) {
  return installed().groundHeight && installed().groundHeight(point, extents, height);
}
