/*
 * Holds the process-wide services instance and makes it on demand through a replaceable factory.
 * get() records which factory made the instance, so that installFactory can tell whether the one
 * in place is outdated. The retarget and joint-map managers are likewise made on first request.
 */
#include "skeleton/av_scene_services.h"

#include "skeleton/av_joint_map_manager.h"
#include "skeleton/av_retarget_manager.h"

namespace {

AvSceneServices* createPlainServices() { return new AvSceneServices; }

AvSceneServices* g_instance = nullptr;
AvSceneServices::Factory g_factory = &createPlainServices;
AvSceneServices::Factory g_instanceFactory = nullptr;

}  // namespace

AvSceneServices::AvSceneServices() = default;

AvSceneServices::~AvSceneServices() {
  // An instance deleted directly rather than through destroy() is still the global one here, and
  // the pointer must not outlive it.
  if (g_instance == this) {
    g_instance = nullptr;
    g_instanceFactory = nullptr;
  }
  delete _jointMapManager;
  delete _retargetManager;
}

AvRetargetManager* AvSceneServices::getRetargetManager() {
  if (!_retargetManager) _retargetManager = new AvRetargetManager;
  return _retargetManager;
}

AvJointMapManager* AvSceneServices::getJointMapManager() {
  if (!_jointMapManager) _jointMapManager = new AvJointMapManager;
  return _jointMapManager;
}

AvSceneServices* AvSceneServices::get() {
  if (!g_instance) {
    g_instanceFactory = g_factory;
    // g_instance is still null while the factory runs, so a constructor that called get() would
    // start the factory again. Initialisation that needs get() belongs in published().
    g_instance = g_factory();
    g_instance->published();
  }
  return g_instance;
}

AvSceneServices::Factory AvSceneServices::installFactory(Factory factory) {
  Factory previous = g_factory;
  g_factory = factory ? factory : &createPlainServices;
  if (g_instance && g_instanceFactory != g_factory) destroy();
  return previous;
}

bool AvSceneServices::exists() { return g_instance != nullptr; }

double AvSceneServices::currentSimulationTime() {
  return g_instance ? g_instance->getSimulationTime() : 0.0;
}

void AvSceneServices::destroy() {
  AvSceneServices* instance = g_instance;
  g_instance = nullptr;
  g_instanceFactory = nullptr;
  delete instance;
}
