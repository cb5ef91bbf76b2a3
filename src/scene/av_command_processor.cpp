/*
 * Reads the command name out of a command line and words the error for a line the interpreter did
 * not handle.
 */
#include "scene/av_command_processor.h"

// Null or blank input gives an empty name. Quotes are dropped, and an unclosed quote takes the
// rest of the line.
std::string avCommandName(const char* line) {
  const char* p = line ? line : "";
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  const char* start = p;
  if (*p == '"') {
    start = ++p;
    while (*p && *p != '"') ++p;
  } else {
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
  }
  return std::string(start, size_t(p - start));
}

std::string avUnhandledCommandLine(bool commandExists, const char* line) {
  const std::string text = line ? line : "";
  const std::string name = avCommandName(text.c_str());
  if (!commandExists) return "ERROR: no command '" + name + "'.";
  return "ERROR: '" + text + "' was not run: '" + name +
         "' knows no such sub-command, or no character or object of that name exists.";
}
