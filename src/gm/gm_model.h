#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_mat.h"
#include "gm/gm_material.h"
#include "gm/gm_shared_class.h"
#include "gm/gm_vec.h"

class GmInput;
class GmOutput;

// Reference-counted geometry. As the geometry of a joint (visual or collision) it keeps the
// model's text as read and the transformation applied to it since, so that skeleton files
// referring to geometry load and save it faithfully. Meshes built in memory (the diagnostic
// surfaces of blends) fill the triangle lists: materials, vertices and faces.
class AVATERA_API GmModel : public GmSharedClass {
 public:
  // Three indices into the vertices, counter-clockwise seen from the front.
  struct Face {
    int a, b, c;
  };

  GmModel() = default;

  // Empties the text, the transformation and the triangle lists.
  void init();

  // Reads the rest of the input as the model text; false when there is none.
  bool load(GmInput& in);
  void save(GmOutput& out) const;
  // Keeps the file's text; false when it cannot be read or is empty.
  bool import_obj(const char* filename);
  void add_model(const GmModel& other);
  void apply_transformation(const GmMat& m);
  bool empty() const { return _text.empty(); }

  const std::string& text() const { return _text; }
  // Everything applied by apply_transformation, in order (row-vector convention).
  const GmMat& transformation() const { return _transformation; }

  std::vector<GmMaterial> materials;
  std::vector<GmVec> vertices;
  std::vector<Face> faces;
  // Whether back faces are left out when drawn.
  bool culling = true;

 private:
  std::string _text;
  GmMat _transformation;
};
