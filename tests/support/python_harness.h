#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

// Runs generated script text through the system's interpreter under a harness script of
// tests/data, which prints what the script did one line at a time with every text
// hex-encoded, so that a test sees exactly the bytes the interpreter read back.

inline bool python_available() { return access("/usr/bin/python3", X_OK) == 0; }

// How the harnesses print a text: "s:" and its bytes in lower-case hexadecimal.
inline std::string python_hex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "s:";
  for (unsigned char byte : text) {
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

// The harness's output lines (its error output included) for the script on its standard
// input; status receives the exit status, -1 when the interpreter could not be started.
inline std::vector<std::string> run_python_harness(const std::string& harness,
                                                   const std::string& script, int* status) {
  const ScratchDir scratch("python_harness");
  const std::string path = scratch.file("script.py");
  std::ofstream(path, std::ios::binary) << script;
  const std::string command =
      "/usr/bin/python3 " AVATERA_TEST_DATA_DIR "/" + harness + " < " + path + " 2>&1";
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *status = -1;
    return lines;
  }
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  *status = pclose(pipe);
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}
