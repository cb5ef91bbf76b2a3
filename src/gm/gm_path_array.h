#pragma once

#include "avatera_export.h"
#include "gm/gm_string.h"
#include "gm/gm_string_array.h"

class GmInput;

// Search paths with a base directory, all kept with forward slashes and a trailing "/".
class AVATERA_API GmPathArray : public GmStringArray {
 public:
  GmPathArray() = default;
  GmPathArray(const GmPathArray& a) = default;
  GmPathArray& operator=(const GmPathArray& a) = default;

  // A null dir leaves the base directory unchanged.
  void basedir(const char* dir);
  const GmString& basedir() const { return _basedir; }
  int push(const char* path) { return push_path(path); }
  bool open(GmInput& inp, const char* filename) const;
  // The base directory becomes filename's directory part (the whole name when it has none).
  void basedir_from_filename(const char* filename);
  // On success filename becomes the path under which it opened.
  bool adjust_path(GmString& filename) const;

 private:
  GmString _basedir;
};
