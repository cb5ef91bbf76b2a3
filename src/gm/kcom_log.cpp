/*
 * Sends printf-style messages to a list of listeners and supplies listeners for a file, standard
 * error and standard output. LOG and LOG_TRACE return at once while g_logger has no listener;
 * otherwise Logger::Log formats the text once and hands the same line to the listeners in the
 * order they were added. Traces also need the debug switch, which is read from the environment on
 * first use unless SetDebugLines set it before.
 */
#include "gm/kcom_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gm/gm_memory.h"
#include "gm/kcom_utils.h"

namespace kcom {
namespace Log {

Logger g_logger;

Logger::~Logger() {
  free(m_listeners);
  // Static objects destroyed after this one may still log: leave an empty logger behind.
  m_listeners = nullptr;
  // The capacity must drop to 0 together with the pointer, or a later AddListener would store
  // through null instead of allocating.
  m_count = m_capacity = 0;
}

void Logger::AddListener(Listener* listener) {
  if (m_count == m_capacity) {
    // Capacity grows 4, 8, 16 and so on, so repeated adding rarely reallocates.
    int capacity = m_capacity == 0 ? 4 : 2 * m_capacity;
    m_listeners = static_cast<Listener**>(
        gm_realloc(m_listeners, gm_block_bytes(int(sizeof(Listener*)), capacity)));
    m_capacity = capacity;
  }
  m_listeners[m_count++] = listener;
}

void Logger::RemoveListener(Listener* listener) {
  for (int i = 0; i < m_count; i++) {
    if (m_listeners[i] != listener) continue;
    // Shifting the rest down keeps their delivery order.
    for (int j = i + 1; j < m_count; j++) m_listeners[j - 1] = m_listeners[j];
    m_count--;
    return;
  }
}

// The array and its capacity stay for reuse by later additions.
void Logger::RemoveAllListeners() { m_count = 0; }

bool Logger::HasListener(const Listener* listener) const {
  for (int i = 0; i < m_count; i++)
    if (m_listeners[i] == listener) return true;
  return false;
}

void Logger::Log(const char* format, va_list args) {
  if (m_count == 0) return;
  std::string line = FormatV(format, args);
  line += "\n";
  // The count is read again after each call: a listener appended from inside OnMessage gets
  // this line too, and one removed is not called.
  for (int i = 0; i < m_count; i++) m_listeners[i]->OnMessage(line);
}

// A null name is replaced because a std::string must not be built from a null pointer.
FileListener::FileListener(const char* filename) : m_filename(filename ? filename : "") {
  // Empties an existing file and creates a missing one.
  FILE* f = fopen(m_filename.c_str(), "w");
  if (f) fclose(f);
}

void FileListener::OnMessage(const std::string& message) {
  FILE* f = fopen(m_filename.c_str(), "a");
  if (!f) return;
  // The message goes in as an argument, since a percent sign in it would otherwise be read as a
  // format. Closing afterwards flushes the line, so it is not lost in a buffer if the program
  // dies.
  fprintf(f, "%s", message.c_str());
  fclose(f);
}

void DebuggerListener::OnMessage(const std::string& message) {
  fputs(message.c_str(), stderr);
}

void StdoutListener::OnMessage(const std::string& message) { printf("%s", message.c_str()); }

namespace {

bool isWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// length must be the length of word. With "ERR", "load ERR: x" matches, but "ERRNO" and "MY_ERR"
// do not, because letters and the underscore continue a word.
bool holdsWord(const std::string& line, const char* word, size_t length) {
  for (size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
    const bool startsWord = at == 0 || !isWordCharacter(line[at - 1]);
    const bool endsWord = at + length >= line.size() || !isWordCharacter(line[at + length]);
    if (startsWord && endsWord) return true;
  }
  return false;
}

}  // namespace

int LevelOf(const std::string& line) {
  if (line.find("WARNING") != std::string::npos) return kWarningLine;
  // "ERROR" needs its own search, as the whole-word test for "ERR" rejects it. compare() copes
  // with lines shorter than seven characters, which simply differ.
  if (line.find("ERROR") != std::string::npos || holdsWord(line, "ERR", 3) ||
      line.compare(0, 7, "Problem") == 0)
    return kErrorLine;
  return kInfoLine;
}

}  // namespace Log
}  // namespace kcom

void LOG(const char* format, ...) {
  if (!kcom::Log::g_logger.IsEnabled()) return;
  va_list args;
  va_start(args, format);
  kcom::Log::g_logger.Log(format, args);
  va_end(args);
}

namespace kcom {
namespace Log {
namespace {

// -1 until the environment was read.
int g_debugLines = -1;

}  // namespace

void SetDebugLines(bool on) { g_debugLines = on ? 1 : 0; }

bool DebugLinesOn() {
  if (g_debugLines < 0) {
    const char* setting = std::getenv("AVATERA_DEBUG_LOG");
    // Any other text counts as on, even "false". The answer is kept, so later changes to the
    // environment have no effect.
    g_debugLines = setting && *setting && std::strcmp(setting, "0") != 0 ? 1 : 0;
  }
  return g_debugLines == 1;
}

}  // namespace Log
}  // namespace kcom

void LOG_TRACE(const char* format, ...) {
  if (!kcom::Log::g_logger.IsEnabled() || !kcom::Log::DebugLinesOn()) return;
  va_list args;
  va_start(args, format);
  kcom::Log::g_logger.Log(format, args);
  va_end(args);
}
