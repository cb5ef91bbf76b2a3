#pragma once

#include <initializer_list>

#include "avatera_layers.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_skeleton.h"

// Installs every layer once, as the shared library does when it is loaded.
inline void installFuzzLayers() { avateraInstallLayers<AvLayer::Api>(); }

// Frames of the scene's loop at the given times. A "reset" run by a frame destroys the scene,
// so every frame reaches the scene afresh.
inline void runFrames(std::initializer_list<double> times) {
  for (double time : times) {
    AvScene* scene = AvScene::getScene();
    scene->getSimulationManager()->setTime(time);
    scene->update();
  }
}

// A fresh process scene with one character of an empty skeleton, for the speech readers.
inline AvCharacter* freshSceneWithSpeaker() {
  AvScene::destroyScene();
  AvCharacter* character = AvScene::getScene()->createCharacter("speaker", "");
  character->init(new AvSkeleton);
  return character;
}
