#pragma once

#include <string>

#include "scene/av_scene.h"
#include "scene/av_service_manager.h"

// One line per filled subsystem slot and per registered service of a scene, so that two
// programs built differently can compare what they installed.
inline std::string describeSceneManagers(AvScene& scene) {
  std::string text;
  for (int i = 0; i < kAvSceneSlotCount; ++i)
    if (scene.hasManager(static_cast<AvSceneSlot>(i))) text += "slot " + std::to_string(i) + "\n";
  if (scene.getCommandProcessor()) text += "command processor\n";
  if (scene.getMessageSender()) text += "message sender\n";
  for (const std::string& name : scene.getServiceManager()->getServiceNames())
    text += "service " + name + "\n";
  return text;
}
