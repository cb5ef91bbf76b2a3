/*
 * Stores search paths in insertion order and rewrites each one only as the walk hands it out:
 * separators first, then the optional media path, then normalisation. The helpers work on text
 * alone, so nothing here checks that a path exists.
 */
#include "skeleton/gm_path_list.h"

#include <algorithm>

#include "skeleton/av_scene_services.h"

bool gmPathList::insert(const std::string& path) {
  if (std::find(_paths.begin(), _paths.end(), path) != _paths.end()) return false;
  _paths.push_back(path);
  return true;
}

bool gmPathList::remove(const std::string& path) {
  auto it = std::find(_paths.begin(), _paths.end(), path);
  if (it == _paths.end()) return false;
  _paths.erase(it);
  return true;
}

void gmPathList::remove_all() { _paths.clear(); }

std::string gmPathList::next_path(bool use_media_path) {
  // The cursor stays at the end once it gets there, so further calls keep returning "" until
  // reset() or an insert that appends another entry.
  if (_cursor < 0 || _cursor >= int(_paths.size())) return "";
  std::string path = gm_path_slashes(_paths[size_t(_cursor)]);
  if (use_media_path) path = gm_path_join_media(path);
  ++_cursor;
  // Normalising turns an empty entry into ".", so "" can only mean the end of the list;
  // next_filename relies on this.
  return gm_path_normalize(path);
}

std::string gmPathList::next_filename(const char* name) {
  std::string path = next_path(true);
  if (path.empty()) return path;
  return path + "/" + (name ? name : "");
}

std::string gm_path_slashes(const std::string& path) {
  std::string result = path;
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool hasDriveName(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

}  // namespace

bool gm_path_has_root(const std::string& path) {
  return (!path.empty() && isSeparator(path[0])) || hasDriveName(path);
}

bool gm_path_has_root_directory(const std::string& path) {
  if (!path.empty() && isSeparator(path[0])) return true;
  return hasDriveName(path) && path.size() > 2 && isSeparator(path[2]);
}

std::string gm_path_normalize(const std::string& path) {
  std::string result;
  result.reserve(path.size());
  for (char c : path) {
    if (isSeparator(c)) {
      // Testing the output rather than the input collapses mixed runs too: "a\//b" gives "a/b",
      // and a leading "//" becomes "/".
      if (!result.empty() && result.back() == '/') continue;
      result += '/';
    } else {
      result += c;
    }
  }
  // A trailing separator names no element of its own.
  if (result.size() > 1 && result.back() == '/') result.pop_back();
  if (result.empty()) return ".";
  return result;
}

std::string gm_path_join_media(const std::string& path) {
  // A drive name alone counts as a root, so "C:a" is returned without the media path.
  return gm_path_has_root(path) ? path : gm_path_prefix_media(path);
}

std::string gm_path_prefix_media(const std::string& path) {
  const std::string& media = AvSceneServices::get()->getMediaPath();
  if (media.empty()) return path;
  std::string result = gm_path_slashes(media);
  // back() needs a non-empty string, which the early return above guarantees.
  if (result.back() != '/') result += '/';
  return result + path;
}
