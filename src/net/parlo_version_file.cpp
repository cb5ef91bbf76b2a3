/*
 * Finds a value in one forward pass over the file, and builds the default path from the link
 * /proc/self/exe, which names the running executable.
 */
#include "net/parlo_version_file.h"

#include <unistd.h>

#include <fstream>
#include <strings.h>

#include "gm/kcom_utils.h"

namespace parlo {

namespace {

std::string trimmed(const std::string& text) {
  // '\r' counts as blank because the file is read in binary, so CRLF line ends leave nothing
  // behind.
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace

std::string readIniValue(const std::string& file, const std::string& section,
                         const std::string& key, const std::string& fallback) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fallback;
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    std::string text = trimmed(line);
    if (text.empty() || text[0] == ';' || text[0] == '#') continue;
    if (text[0] == '[') {
      size_t close = text.find(']');
      // A header without ']' matches no section and so ends the current one.
      inSection =
          close != std::string::npos && sameName(trimmed(text.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    // The first match wins and only the first '=' splits: "a=b=c" gives "b=c", and "a=" gives an
    // empty text, not fallback.
    if (sameName(trimmed(text.substr(0, equals)), key)) return trimmed(text.substr(equals + 1));
  }
  return fallback;
}

std::string defaultVersionFile() {
  char path[1024];
  // readlink adds no terminating zero, so the length it returns bounds the text.
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  std::string exe = n > 0 ? std::string(path, size_t(n)) : std::string();
  std::string directory, name;
  kcom::SplitPath(exe, directory, name);
  return directory.empty() ? "version.ini" : directory + "/version.ini";
}

}  // namespace parlo
