#include "api/log_message_listener.h"

void LogMessageListener::OnMessage(const std::string& message) {
  if (_callback) _callback(message.c_str(), levelOf(message));
}

int LogMessageListener::levelOf(const std::string& line) {
  if (line.find("WARNING") != std::string::npos) return 2;
  if (line.find("ERROR") != std::string::npos) return 1;
  return 0;
}
