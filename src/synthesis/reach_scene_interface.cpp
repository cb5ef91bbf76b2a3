/*
 * Holds the one scene pointer that reaching asks, with a static empty scene standing in for null.
 */
#include "synthesis/reach_scene_interface.h"

namespace {

ReachSceneInterface g_emptyScene;
ReachSceneInterface* g_installed = nullptr;

}  // namespace

ReachSceneInterface* ReachSceneInterface::get() { return g_installed ? g_installed : &g_emptyScene; }

void ReachSceneInterface::install(ReachSceneInterface* scene) { g_installed = scene; }
