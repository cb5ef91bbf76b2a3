#include "gm/gm_model.h"

#include <cstdio>

#include "gm/gm_input.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"

void GmModel::init() {
  _text.clear();
  _transformation = GmMat();
  materials.clear();
  vertices.clear();
  faces.clear();
  culling = true;
}

bool GmModel::load(GmInput& in) {
  GmString text;
  in.getall(text);
  if (text.len() == 0) return false;
  _text = (const char*)text;
  return true;
}

void GmModel::save(GmOutput& out) const { out << _text.c_str(); }

bool GmModel::import_obj(const char* filename) {
  if (!filename) return false;
  FILE* f = fopen(filename, "rb");
  if (!f) return false;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
  fclose(f);
  if (text.empty()) return false;
  _text = text;
  return true;
}

void GmModel::add_model(const GmModel& other) {
  if (!_text.empty() && _text.back() != '\n' && !other._text.empty()) _text += '\n';
  _text += other._text;
}

void GmModel::apply_transformation(const GmMat& m) { _transformation = _transformation * m; }
