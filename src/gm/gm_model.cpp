/*
 * Keeps a triangle mesh's lists consistent, and edits, merges and picks on them. Faces index the
 * vertices, and the per-face lists for normals, texture coordinates and materials match the face
 * list in length or are empty once validate has run. Picking and face normals use the indices
 * unchecked, so validate has to come first when the lists were filled from outside. translate and
 * scale work from a saved copy of the vertices, while centralize, normalize and
 * apply_transformation change the vertices in place. One texture loader pointer serves all models.
 */
#include "gm/gm_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gm/gm_box.h"
#include "gm/gm_line.h"
#include "gm/kcom_log.h"

namespace {

// Stays null until a loader is set, so it has to be tested before it is called.
GmModel::TextureLoader g_texture_loader = nullptr;

template <class T>
void shrink(std::vector<T>& v) {
  v.shrink_to_fit();
}

bool inside(const GmModel::Face& f, size_t n) {
  return f.a >= 0 && f.b >= 0 && f.c >= 0 && size_t(f.a) < n && size_t(f.b) < n && size_t(f.c) < n;
}

}  // namespace

void GmModel::setTextureLoader(TextureLoader loader) { g_texture_loader = loader; }
GmModel::TextureLoader GmModel::textureLoader() { return g_texture_loader; }

GmModel::~GmModel() = default;

// The GmSharedClass base is not assigned, so whatever it keeps for this object's sharing is not
// overwritten by the other model's.
GmModel& GmModel::operator=(const GmModel& m) {
  if (this == &m) return *this;
  materials = m.materials;
  vertices = m.vertices;
  normals = m.normals;
  texcoords = m.texcoords;
  faces = m.faces;
  face_materials = m.face_materials;
  face_normals = m.face_normals;
  face_texcoords = m.face_texcoords;
  culling = m.culling;
  material_names = m.material_names;
  diffuse_textures = m.diffuse_textures;
  normal_textures = m.normal_textures;
  specular_textures = m.specular_textures;
  material_faces = m.material_faces;
  name = m.name;
  return *this;
}

const std::string& GmModel::material_name(int i) const {
  // The empty name is static because the function returns a reference, which must stay valid after
  // the call.
  static const std::string none;
  return i >= 0 && size_t(i) < material_names.size() ? material_names[i] : none;
}

void GmModel::init() {
  culling = true;
  // Swapping with empty vectors frees the buffers, as the format readers expect of a fresh model.
  std::vector<GmMaterial>().swap(materials);
  std::vector<GmVec>().swap(vertices);
  std::vector<GmVec>().swap(normals);
  std::vector<GmVec2>().swap(texcoords);
  std::vector<Face>().swap(faces);
  std::vector<int>().swap(face_materials);
  std::vector<Face>().swap(face_normals);
  std::vector<Face>().swap(face_texcoords);
  std::vector<std::string>().swap(material_names);
  name.clear();
}

void GmModel::compress() {
  shrink(materials);
  shrink(vertices);
  shrink(normals);
  shrink(texcoords);
  shrink(faces);
  shrink(face_materials);
  shrink(face_normals);
  shrink(face_texcoords);
  shrink(material_names);
  name.shrink_to_fit();
}

void GmModel::validate() {
  // A mesh lacking either list is emptied, materials and name included. A caller that wants to
  // keep vertices without faces must not call this yet.
  if (faces.empty() || vertices.empty()) {
    init();
    compress();
    return;
  }
  // A per-face list of the wrong length cannot be matched to the faces, so it goes together with
  // the list it indexes: 10 faces with 9 normal triples lose all their normals. Texture
  // coordinates follow the same rule.
  if (face_normals.size() != faces.size() || normals.empty()) {
    face_normals.clear();
    normals.clear();
  }
  if (face_texcoords.size() != faces.size() || texcoords.empty()) {
    face_texcoords.clear();
    texcoords.clear();
  }
  if (materials.empty()) {
    face_materials.clear();
  } else if (face_materials.size() != faces.size()) {
    // Missing entries become material 0 and surplus ones are cut. The values themselves are not
    // range-checked here.
    face_materials.resize(faces.size(), 0);
  }

  // Indices come from files: a face naming a vertex, normal or texture coordinate that is not
  // there goes, with its other per-face entries, so that no user of the model reads past a list.
  size_t kept = 0;
  for (size_t f = 0; f < faces.size(); f++) {
    const bool ok = inside(faces[f], vertices.size()) &&
                    (face_normals.empty() || inside(face_normals[f], normals.size())) &&
                    (face_texcoords.empty() || inside(face_texcoords[f], texcoords.size()));
    if (!ok) continue;
    // Kept faces slide down over dropped ones, in all lists alike. With face 1 of 0..3 bad, face 2
    // moves to 1 and face 3 to 2, and the lists are then cut to 3.
    if (kept != f) {
      faces[kept] = faces[f];
      if (!face_normals.empty()) face_normals[kept] = face_normals[f];
      if (!face_texcoords.empty()) face_texcoords[kept] = face_texcoords[f];
      if (!face_materials.empty()) face_materials[kept] = face_materials[f];
    }
    kept++;
  }
  if (kept != faces.size()) {
    LOG("WARNING: GmModel::validate: %zu face(s) of model '%s' name elements that do not exist; "
        "they were removed.",
        faces.size() - kept, name.c_str());
    faces.resize(kept);
    if (!face_normals.empty()) face_normals.resize(kept);
    if (!face_texcoords.empty()) face_texcoords.resize(kept);
    if (!face_materials.empty()) face_materials.resize(kept);
    if (kept == 0) {
      init();
      compress();
      return;
    }
  }

  // Rebuilt rather than appended to, so that validating twice lists every face once.
  material_faces.clear();
  for (size_t f = 0; f < faces.size(); f++) {
    const int m = face_materials.empty() ? -1 : face_materials[f];
    // An index past the materials' names (or no materials at all) lists the face as "none".
    const bool named = m >= 0 && size_t(m) < material_names.size();
    material_faces[named ? material_names[m] : std::string("none")].push_back(int(f));
  }
}

void GmModel::remove_redundant_materials() {
  if (materials.empty()) {
    face_materials.clear();
    return;
  }
  face_materials.resize(faces.size(), 0);
  const int count = int(materials.size());
  for (int i = 0; i < count; i++) {
    for (int j = i + 1; j < count; j++) {
      // Equal colours are not enough: the texture maps are keyed by material name, so merging
      // across names would give faces another material's texture.
      if (materials[i] == materials[j] && material_name(i) == material_name(j)) {
        for (int& fm : face_materials) {
          if (fm == j) fm = i;
        }
      }
    }
  }
  std::vector<char> used(count, 0);
  for (int& fm : face_materials) {
    // An index outside the list becomes -1, meaning no material, which also keeps used[fm] within
    // bounds.
    if (fm < 0 || fm >= count) {
      fm = -1;
    } else {
      used[fm] = 1;
    }
  }
  std::vector<int> new_index(count, -1);
  int next = 0;
  // Packs the used materials to the front in their old order. If 0 and 2 of four are equal and the
  // faces use 2 and 1, the merge turns 2 into 0, materials 0 and 1 stay, and 2 and 3 go. Packing
  // in place works because next never passes i.
  for (int i = 0; i < count; i++) {
    if (!used[i]) continue;
    new_index[i] = next;
    materials[next] = materials[i];
    if (size_t(i) < material_names.size()) {
      if (material_names.size() <= size_t(next)) material_names.resize(next + 1);
      material_names[next] = material_names[i];
    }
    next++;
  }
  materials.resize(next);
  if (material_names.size() > size_t(next)) material_names.resize(next);
  // With no material left every face is "none": keep the model as validate and the saved text
  // describe it, without a per-face list.
  if (next == 0) {
    face_materials.clear();
    return;
  }
  for (int& fm : face_materials) {
    if (fm >= 0) fm = new_index[fm];
  }
}

void GmModel::flat() {
  normals.clear();
  face_normals.clear();
  compress();
}

GmVec GmModel::face_normal(int f) const {
  const Face& face = faces[f];
  // The leading :: reaches the free function, which the member normalize(float) would otherwise
  // hide. The corner order decides the side the normal points to; f and its indices must be valid.
  return ::normalize(cross(vertices[face.b] - vertices[face.a], vertices[face.c] - vertices[face.a]));
}

void GmModel::get_bounding_box(GmBox& box) const {
  box.set_empty();
  for (const GmVec& v : vertices) box.extend(v);
}

void GmModel::saveOriginalVertices() {
  // The copy is retaken only when the number of vertices differs, which is what lets repeated
  // moves start from the same positions.
  if (saved_vertices.size() != vertices.size()) saved_vertices = vertices;
}

void GmModel::restoreOriginalVertices() {
  if (!vertices.empty() && saved_vertices.size() == vertices.size()) vertices = saved_vertices;
}

void GmModel::translate(const GmVec& v) {
  saveOriginalVertices();
  // Moving by (1, 0, 0) twice leaves the mesh moved by 1, not 2. A scale after it also starts from
  // the saved copy and so replaces the translation.
  for (size_t i = 0; i < vertices.size(); i++) vertices[i] = saved_vertices[i] + v;
}

void GmModel::scale(float s) {
  saveOriginalVertices();
  for (size_t i = 0; i < vertices.size(); i++) vertices[i] = saved_vertices[i] * s;
}

void GmModel::centralize() {
  GmBox box;
  get_bounding_box(box);
  const GmVec c = box.center();
  for (GmVec& v : vertices) v -= c;
}

void GmModel::normalize(float r) {
  centralize();
  GmBox box;
  get_bounding_box(box);
  float m = 0.0f;
  for (const GmVec* p : {&box.a, &box.b}) {
    // Finds the largest distance from the origin along an axis. A centred 4 x 2 x 2 box gives m =
    // 2, so r = 1 scales by 0.5 and the longest side then runs from -1 to 1.
    m = std::max(m, std::max(std::fabs(p->x), std::max(std::fabs(p->y), std::fabs(p->z))));
  }
  if (m <= 0.0f) return;  // a single point: nothing to scale
  const float s = r / m;
  for (GmVec& v : vertices) v *= s;
}

void GmModel::apply_transformation(const GmMat& m) {
  GmMat rotation = m;
  // Normals are directions: without the translation line they turn with the mesh but do not move.
  // They are not brought back to unit length, so a matrix that scales also changes their length.
  rotation.setl4(0.0f, 0.0f, 0.0f, 1.0f);
  for (GmVec& v : vertices) v = v * m;
  for (GmVec& n : normals) n = n * rotation;
}

void GmModel::invert_faces() {
  // Swapping two corners reverses the winding. The normal and texture lists swap too, so that each
  // corner keeps its own entries.
  for (Face& f : faces) std::swap(f.b, f.c);
  for (Face& f : face_normals) std::swap(f.b, f.c);
  for (Face& f : face_texcoords) std::swap(f.b, f.c);
}

void GmModel::invert_normals() {
  for (GmVec& n : normals) n = -n;
}

void GmModel::set_one_material(const GmMaterial& m) {
  // The first name survives, so the new material takes over the name of the old material 0.
  if (material_names.size() > 1) material_names.resize(1);
  if (material_names.empty()) material_names.emplace_back();
  materials.assign(1, m);
  face_materials.assign(faces.size(), 0);
  compress();
}

void GmModel::clear_materials() {
  material_names.clear();
  materials.clear();
  face_materials.clear();
  compress();
}

void GmModel::clear_textures() {
  texcoords.clear();
  face_texcoords.clear();
  compress();
}

void GmModel::add_model(const GmModel& m) {
  if (m.vertices.empty() || m.faces.empty()) return;
  // The offsets are taken before anything is appended. With 8 vertices already here, the other
  // model's face (0, 1, 2) becomes (8, 9, 10).
  const int v0 = int(vertices.size());
  const int n0 = int(normals.size());
  const int m0 = int(materials.size());
  const size_t f0 = faces.size();
  vertices.insert(vertices.end(), m.vertices.begin(), m.vertices.end());
  faces.reserve(f0 + m.faces.size());
  for (const Face& f : m.faces) faces.emplace_back(f.a + v0, f.b + v0, f.c + v0);
  if (!m.face_normals.empty()) {
    normals.insert(normals.end(), m.normals.begin(), m.normals.end());
    // Faces this model had before without normals point at normal 0 (the list is then valid
    // for validate as long as the other model brought normals).
    face_normals.resize(f0, Face(0, 0, 0));
    for (const Face& f : m.face_normals) face_normals.emplace_back(f.a + n0, f.b + n0, f.c + n0);
  }
  if (!m.face_materials.empty()) {
    materials.insert(materials.end(), m.materials.begin(), m.materials.end());
    face_materials.resize(f0, 0);
    for (int fm : m.face_materials) face_materials.push_back(fm + m0);
  }
  // Names stay parallel to materials: an unnamed material of either model keeps its place.
  if (!m.face_materials.empty() || !m.material_names.empty()) {
    material_names.resize(size_t(m0), std::string());
    for (size_t i = 0; i < m.materials.size(); i++) material_names.push_back(m.material_name(int(i)));
  }
}

namespace {

// The nearest hit along the line; ties keep the earliest face.
bool nearest_hit(const GmModel& model, const GmLine& line, int& face, float& u, float& v) {
  float best = std::numeric_limits<float>::infinity();
  face = -1;
  for (size_t f = 0; f < model.faces.size(); f++) {
    const GmModel::Face& tri = model.faces[f];
    float t, fu, fv;
    if (!line.intersects_triangle(model.vertices[tri.a], model.vertices[tri.b], model.vertices[tri.c], t,
                                  fu, fv)) {
      continue;
    }
    // u and v are written only on a hit, as the weights of corners b and c, so the caller has to
    // look at the result or set them beforehand.
    if (t < best) {
      best = t;
      face = int(f);
      u = fu;
      v = fv;
    }
  }
  return face >= 0;
}

}  // namespace

int GmModel::pick_face(const GmLine& line) const {
  int face;
  float u, v;
  return nearest_hit(*this, line, face, u, v) ? face : -1;
}

GmVec GmModel::intersectLine(const GmLine& line) const {
  int face;
  float u = 0, v = 0;
  // A miss returns the origin, which a real hit there would return as well; pick_face tells the
  // two apart.
  if (!nearest_hit(*this, line, face, u, v)) return GmVec(0.0f, 0.0f, 0.0f);
  const Face& f = faces[face];
  // Corner a gets the weight that is left over: u = v = 0.25 gives half of a and a quarter each of
  // b and c.
  return vertices[f.a] * (1.0f - u - v) + vertices[f.b] * u + vertices[f.c] * v;
}
