#pragma once

#include <fstream>
#include <sstream>
#include <string>

// Inputs that once broke a reader, one small file per fault under
// tests/data/regressions/<reader>/, named after the fault.
inline std::string regressionFilePath(const std::string& reader, const std::string& name) {
  return std::string(AVATERA_TEST_DATA_DIR) + "/regressions/" + reader + "/" + name;
}

inline std::string readRegressionFile(const std::string& reader, const std::string& name) {
  std::ifstream file(regressionFilePath(reader, name), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}
