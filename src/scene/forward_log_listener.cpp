/*
 * Hands each log line to the scene's character listener, first copying problem lines to standard
 * error when the process-wide echo is on.
 */
#include "scene/forward_log_listener.h"

#include <cstdio>

#include "scene/av_character_listener.h"
#include "scene/av_scene.h"

namespace {
bool g_echoProblems = false;
}  // namespace

void ForwardLogListener::setEchoProblemsToStandardError(bool echo) { g_echoProblems = echo; }

bool ForwardLogListener::echoesProblemsToStandardError() { return g_echoProblems; }

void ForwardLogListener::OnMessage(const std::string& message) {
  // Tested first, so a line logged from inside the listener skips the standard error copy as well.
  if (_forwarding) return;
  AvScene* scene = AvScene::peekScene();
  if (!scene) return;
  if (g_echoProblems && kcom::Log::LevelOf(message) != kcom::Log::kInfoLine &&
      !scene->getBoolAttribute("enableConsoleLogging")) {
    std::fputs(message.c_str(), stderr);
    std::fflush(stderr);
  }
  AvCharacterListener* listener = scene->getCharacterListener();
  if (!listener) return;
  _forwarding = true;
  listener->OnLogMessage(message);
  _forwarding = false;
}
