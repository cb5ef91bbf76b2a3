#include "scene/forward_log_listener.h"

#include "scene/av_character_listener.h"
#include "scene/av_scene.h"

void ForwardLogListener::OnMessage(const std::string& message) {
  if (_forwarding) return;
  AvScene* scene = AvScene::peekScene();
  if (!scene) return;
  AvCharacterListener* listener = scene->getCharacterListener();
  if (!listener) return;
  _forwarding = true;
  listener->OnLogMessage(message);
  _forwarding = false;
}
