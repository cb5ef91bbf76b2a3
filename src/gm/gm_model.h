#pragma once

#include <string>

#include "gm/gm_mat.h"
#include "gm/gm_shared_class.h"

class GmInput;
class GmOutput;

// Reference-counted geometry of a joint (visual or collision). This holder keeps the model's
// text as read and the transformation applied to it since, so that skeleton files referring to
// geometry load and save it faithfully; the triangle mesh itself belongs to rendering.
class GmModel : public GmSharedClass {
 public:
  GmModel() = default;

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

 private:
  std::string _text;
  GmMat _transformation;
};
