#pragma once

#include <string>

#include "avatera_export.h"

// The parts of a path that the asset readers name their results by: the file name after the
// last '/' or '\', its base name (up to its last '.') and its extension (from that '.' on,
// empty without one).
struct AVATERA_API AvAssetFileName {
  explicit AvAssetFileName(const std::string& path);

  std::string fileName;
  std::string baseName;
  std::string extension;
};
