#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"

// An ordered list of search paths without duplicates, walked through a cursor. Paths are kept
// as given; the walk returns them with "/" separators, resolved against the scene's media path
// when asked.
class AVATERA_API gmPathList {
 public:
  gmPathList() = default;
  virtual ~gmPathList() = default;

  // Equality is on the stored text, so "../data" and "..\data" are two entries.
  bool insert(const std::string& path);
  bool remove(const std::string& path);
  void remove_all();
  void reset() { _cursor = 0; }

  // The path at the cursor, normalised, and the cursor moves on; "" once the list is exhausted.
  std::string next_path(bool use_media_path);
  // next_path(true) joined with "/" and name; "" once the list is exhausted.
  std::string next_filename(const char* name);

  int size() const { return int(_paths.size()); }
  const std::vector<std::string>& paths() const { return _paths; }

 private:
  std::vector<std::string> _paths;
  int _cursor = 0;
};

// Helpers shared by the path list and the asset loaders.
// "\" read as a separator.
AVATERA_API std::string gm_path_slashes(const std::string& path);
// True for a leading separator or a drive name ("C:").
AVATERA_API bool gm_path_has_root(const std::string& path);
// True for a separator first or right after a drive name ("/a", "C:/a"), but not for "C:a".
AVATERA_API bool gm_path_has_root_directory(const std::string& path);
// Repeated separators collapse and every separator is "/"; "." and ".." stay; "" becomes ".".
AVATERA_API std::string gm_path_normalize(const std::string& path);
// path joined onto the media path, unless the media path is empty or path has a root.
AVATERA_API std::string gm_path_join_media(const std::string& path);
// path joined onto the media path whenever the media path is not empty.
AVATERA_API std::string gm_path_prefix_media(const std::string& path);
