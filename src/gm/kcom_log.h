#pragma once

#include <cstdarg>
#include <string>

#include "avatera_export.h"

namespace kcom {
namespace Log {

// A log sink: receives each finished line (ending in "\n").
class AVATERA_API Listener {
 public:
  virtual void OnMessage(const std::string& message) = 0;
  virtual ~Listener() = default;
};

// An ordered list of listeners that never owns them: whoever installs a listener keeps it
// alive while it is installed and deletes it after removing it. No lock: the log is used from
// the thread that drives the engine only.
class AVATERA_API Logger {
 public:
  // Constant-initialised, so the process-wide logger is usable from any static constructor.
  constexpr Logger() : m_listeners(nullptr), m_count(0), m_capacity(0) {}
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;
  virtual ~Logger();

  // No duplicate check: a listener added twice receives every line twice.
  void AddListener(Listener* listener);
  // Removes the first occurrence only; nothing when absent.
  void RemoveListener(Listener* listener);
  void RemoveAllListeners();
  bool IsEnabled() const { return m_count > 0; }
  bool HasListener(const Listener* listener) const;
  int GetNumListeners() const { return m_count; }

  // Formats the message, appends one "\n" and hands the line to each listener in order.
  // Nothing is formatted while no listener is installed.
  void Log(const char* format, va_list args);

 private:
  Listener** m_listeners;
  int m_count;
  int m_capacity;
};

extern AVATERA_API Logger g_logger;

// How serious a finished line is, read off its text, in the host interface's numbering: 2 for a
// line holding "WARNING" (looked for first); 1 for one holding "ERROR", the word "ERR" (the
// older layers' "Class::method ERR: ...") or starting with "Problem" (a file that could not be
// loaded or saved); else 0.
enum LineLevel { kInfoLine = 0, kErrorLine = 1, kWarningLine = 2 };
AVATERA_API int LevelOf(const std::string& line);

// Writes each line to a file that it opens and closes per line; constructing one empties the
// file. A file that cannot be opened drops the line silently.
class AVATERA_API FileListener : public Listener {
 public:
  explicit FileListener(const char* filename);
  void OnMessage(const std::string& message) override;

 private:
  std::string m_filename;
};

// The debugger output of this platform: standard error.
class AVATERA_API DebuggerListener : public Listener {
 public:
  void OnMessage(const std::string& message) override;
};

class AVATERA_API StdoutListener : public Listener {
 public:
  void OnMessage(const std::string& message) override;
};

}  // namespace Log
}  // namespace kcom

// The program-wide printf-style log call.
AVATERA_API void LOG(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Traces for whoever debugs the engine (an object deleted, a table printed): the same log, but
// only while debug lines are on, which the environment variable AVATERA_DEBUG_LOG (any value
// but "" and "0") turns on at start-up and SetDebugLines at any time. Off, nothing is formatted.
AVATERA_API void LOG_TRACE(const char* format, ...) __attribute__((format(printf, 1, 2)));
namespace kcom {
namespace Log {
AVATERA_API void SetDebugLines(bool on);
AVATERA_API bool DebugLinesOn();
}  // namespace Log
}  // namespace kcom
