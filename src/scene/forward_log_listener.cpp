#include "scene/forward_log_listener.h"

#include "scene/av_character_listener.h"
#include "scene/av_scene.h"

void ForwardLogListener::OnMessage(const std::string& message) {
  AvScene* scene = AvScene::peekScene();
  if (!scene) return;
  if (AvCharacterListener* listener = scene->getCharacterListener()) listener->OnLogMessage(message);
}
