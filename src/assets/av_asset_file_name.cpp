/*
 * Splits a path at its last separator, then at its last dot: "a/b.tar.gz" gives "b.tar.gz",
 * "b.tar" and ".gz".
 */
#include "assets/av_asset_file_name.h"

AvAssetFileName::AvAssetFileName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = fileName.rfind('.');
  baseName = dot == std::string::npos ? fileName : fileName.substr(0, dot);
  extension = dot == std::string::npos ? std::string() : fileName.substr(dot);
}
