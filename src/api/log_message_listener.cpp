/*
 * Passes each line on as a pointer into the caller's string, uncopied.
 */
#include "api/log_message_listener.h"

void LogMessageListener::OnMessage(const std::string& message) {
  if (_callback) _callback(message.c_str(), levelOf(message));
}

int LogMessageListener::levelOf(const std::string& line) { return kcom::Log::LevelOf(line); }
