#pragma once

#include <fstream>
#include <sstream>
#include <string>

// The whole content of a file the test wrote through the code under test ("" when unreadable).
inline std::string read_file(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}
