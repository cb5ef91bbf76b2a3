/*
 * Puts one accepted model through index checks, a round trip through text held in memory, and the
 * mesh operations, in that order. The vertex indices of its faces are thus known to be in range
 * before anything is saved. A failed check ends the process through fuzzFail. The operations work
 * on a copy, and their results are not compared, so they report only by crashing or through a
 * sanitizer.
 */
#pragma once

// What the mesh targets check of every model a reader accepts: it names only what it holds,
// the mesh operations run on it, and it survives the text format both ways unchanged.

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gm/gm_input.h"
#include "gm/gm_line.h"
#include "gm/gm_model.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"

// An index must lie in 0 to n - 1: with n = 3, index 2 passes and 3 fails, and with n = 0 a single
// face is enough to fail.
inline void checkIndices(const std::vector<GmModel::Face>& faces, size_t n, const char* what) {
  for (const GmModel::Face& f : faces) {
    for (int c = 0; c < 3; c++) {
      if (f[c] < 0 || size_t(f[c]) >= n) fuzzFail(what);
    }
  }
}

inline bool sameModel(const GmModel& a, const GmModel& b) {
  auto same_vectors = [](const std::vector<GmVec>& x, const std::vector<GmVec>& y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); i++) {
      if (!(x[i] == y[i])) return false;
    }
    return true;
  };
  bool texcoords = a.texcoords.size() == b.texcoords.size();
  // Unequal sizes leave texcoords false, so the loop never starts and cannot read past the end of
  // b.
  for (size_t i = 0; texcoords && i < a.texcoords.size(); i++) {
    texcoords = a.texcoords[i].x == b.texcoords[i].x && a.texcoords[i].y == b.texcoords[i].y;
  }
  return a.name == b.name && a.culling == b.culling && same_vectors(a.vertices, b.vertices) &&
         same_vectors(a.normals, b.normals) && texcoords && a.faces == b.faces && a.face_normals == b.face_normals &&
         a.face_texcoords == b.face_texcoords && a.face_materials == b.face_materials && a.materials == b.materials &&
         a.material_names == b.material_names;
}

inline void exerciseModel(const GmModel& model) {
  if (!model.faces.empty()) {
    checkIndices(model.faces, model.vertices.size(), "a face names a vertex the model lacks");
    // An empty index list means the faces carry no such attribute and is skipped; a filled one
    // must stay within its own array.
    if (!model.face_normals.empty()) checkIndices(model.face_normals, model.normals.size(), "normal index");
    if (!model.face_texcoords.empty()) checkIndices(model.face_texcoords, model.texcoords.size(), "texcoord index");
  }
  GmString text;
  GmOutput out(text);
  model.save(out);
  GmInput in((const char*)text, 0);
  GmModel back;
  if (!back.load(in)) fuzzFail("a saved model does not load", (const char*)text);
  if (!sameModel(model, back)) fuzzFail("a saved model loads back different", (const char*)text);

  GmModel m = model;
  std::vector<int> edges;
  m.make_edges(edges);
  m.computeTangentBiNormal();
  m.pick_face(GmLine(GmVec(0.1f, 0.2f, 10.0f), GmVec(0.1f, 0.2f, -10.0f)));
  m.remove_redundant_normals(0.1f);
  m.smooth(0.5f);
  m.merge_redundant_vertices(0.01f);
  m.validate();
}
