/*
 * Opens files and resolves their names through open_file(), passing along the base directory that
 * basedir() and basedir_from_filename() set.
 */
#include "gm/gm_path_array.h"

#include "gm/gm_input.h"

void GmPathArray::basedir(const char* dir) {
  if (dir) _basedir.make_valid_path(dir);
}

bool GmPathArray::open(GmInput& inp, const char* filename) const {
  return open_file(inp, filename, "rt", _basedir);
}

void GmPathArray::basedir_from_filename(const char* filename) {
  if (!filename) return;
  _basedir.set(filename);
  _basedir.remove_file_name();
  _basedir.make_valid_path();
}

// Opens the file just to learn its path, then closes it.
bool GmPathArray::adjust_path(GmString& filename) const {
  GmInput inp;
  if (!open_file(inp, filename, "rt", _basedir)) return false;
  filename.set(inp.filename());
  inp.close();
  return true;
}
