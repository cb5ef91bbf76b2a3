#pragma once

#include <map>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_mat.h"
#include "gm/gm_material.h"
#include "gm/gm_shared_class.h"
#include "gm/gm_vec.h"
#include "gm/gm_vec2.h"

class GmBox;
class GmCylinder;
class GmInput;
class GmLine;
class GmOutput;
class GmSphere;

// The one triangle mesh of the engine: every mesh read from a file, built from primitives,
// skinned, drawn, picked or turned into a navigation mesh is a GmModel.
//
// Triangles index `vertices`; `face_normals`, `face_texcoords` and `face_materials` run parallel
// to `faces` when present and index their own lists. `validate()` establishes that, and every
// reader calls it (it also drops faces whose indices fall outside their lists, so nothing read
// from a file can make a renderer read out of bounds); the other operations trust the lists.
// `material_names` runs parallel to `materials`; an empty entry is a material without a name.
// Shared by reference count (GmSharedClass): shape nodes, deformable meshes and joints hold it.
class AVATERA_API GmModel : public GmSharedClass {
 public:
  // Three indices in corner order; counter-clockwise corners face the viewer.
  struct Face {
    int a = 0, b = 0, c = 0;
    Face() = default;
    Face(int i, int j, int k) : a(i), b(j), c(k) {}
    void set(int i, int j, int k) {
      a = i;
      b = j;
      c = k;
    }
    int& operator[](int i) { return i == 0 ? a : i == 1 ? b : c; }
    int operator[](int i) const { return i == 0 ? a : i == 1 ? b : c; }
    bool operator==(const Face& o) const { return a == o.a && b == o.b && c == o.c; }
  };

  // Installed by the render layer: registers a texture image under a name. Without it the
  // readers keep only the names in the texture maps.
  typedef void (*TextureLoader)(int type, const std::string& name, const std::string& path);
  static void setTextureLoader(TextureLoader loader);
  static TextureLoader textureLoader();

  static const char* class_name() { return "Model"; }

  GmModel() = default;
  GmModel(const GmModel& m) : GmSharedClass() { *this = m; }
  // Deep copy of the geometry, materials, names and texture maps; tangents, binormals and
  // saved vertices stay this model's own.
  GmModel& operator=(const GmModel& m);
  ~GmModel() override;

  void init();
  void compress();
  // Makes the per-face lists consistent with the faces (see the class comment).
  void validate();
  void remove_redundant_materials();
  void flat();
  // True when the model has no faces.
  bool empty() const { return faces.empty(); }

  GmVec face_normal(int f) const;
  void get_bounding_box(GmBox& box) const;
  // Both work from the vertices as first saved, so repeated calls do not accumulate.
  void translate(const GmVec& v);
  void scale(float s);
  void saveOriginalVertices();
  void restoreOriginalVertices();
  void centralize();
  void normalize(float r);
  void apply_transformation(const GmMat& m);
  void invert_faces();
  void invert_normals();
  void set_one_material(const GmMaterial& m);
  void clear_materials();
  void clear_textures();
  void add_model(const GmModel& m);
  int pick_face(const GmLine& line) const;
  GmVec intersectLine(const GmLine& line) const;

  // Mesh processing (gm_model_processing.cpp).
  void remove_redundant_normals(float angle);
  void merge_redundant_vertices(float dist);
  void computeNormals();
  void smooth(float crease);
  void computeTangentBiNormal();
  int common_vertices_of_faces(int f1, int f2) const;
  float count_mean_vertex_degree() const;
  void make_edges(std::vector<int>& out) const;
  void make_box(const GmBox& b);
  void make_sphere(const GmSphere& s, float resolution);
  void make_cylinder(const GmCylinder& c, float resolution, bool smooth);

  // File formats (gm_model_formats.cpp): the tagged text format ".gmm" both ways, VRML 1.0
  // out, OBJ with MTL in. Readers log what they refuse and return false.
  bool load(GmInput& in);
  bool save(GmOutput& out) const;
  bool export_iv(const char* file) const;
  bool import_obj(const char* file);
  // Tries the file by itself, then behind each search path; the first that opens is handed
  // to the texture loader with its type (0 diffuse, 1 normal map, 2 specular).
  static void load_texture(const std::string& file, int type, const std::vector<std::string>& paths);

  std::vector<GmMaterial> materials;
  std::vector<GmVec> vertices;
  std::vector<GmVec> normals;
  std::vector<GmVec> tangents;
  std::vector<GmVec> binormals;
  std::vector<GmVec2> texcoords;
  std::vector<Face> faces;
  std::vector<int> face_materials;
  std::vector<Face> face_normals;
  std::vector<Face> face_texcoords;
  std::vector<GmVec> saved_vertices;
  std::map<std::string, std::string> diffuse_textures;
  std::map<std::string, std::string> normal_textures;
  std::map<std::string, std::string> specular_textures;
  std::map<std::string, std::vector<int>> material_faces;
  bool culling = true;
  std::vector<std::string> material_names;
  std::string name;

  // The name of material i, empty when it has none.
  const std::string& material_name(int i) const;
};
