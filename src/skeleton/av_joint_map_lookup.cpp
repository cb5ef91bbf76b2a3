/*
 * Scans the manager's names in their order and returns the first joint map reporting the motion as
 * applied, skipping any name whose lookup gives null.
 */
#include "skeleton/av_joint_map_lookup.h"

#include "skeleton/av_joint_map.h"
#include "skeleton/av_joint_map_manager.h"
#include "skeleton/av_scene_services.h"

AvJointMap* avFindJointMapAppliedToMotion(const std::string& motionName) {
  AvJointMapManager* manager = AvSceneServices::get()->getJointMapManager();
  if (!manager) return nullptr;
  for (const std::string& name : manager->getJointMapNames()) {
    AvJointMap* map = manager->getJointMap(name);
    if (map && map->isAppliedToMotion(motionName)) return map;
  }
  return nullptr;
}
