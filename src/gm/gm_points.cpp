/*
 * Points and their optional attributes are appended together, a plain push adding a default
 * attribute when that list exists; both are emptied or trimmed together here, and the bounding box
 * is rebuilt from empty.
 */
#include "gm/gm_points.h"

#include "gm/gm_box.h"

void GmPoints::init_with_attributes() {
  points.clear();
  if (attributes) {
    attributes->clear();
  } else {
    attributes.reset(new std::vector<Atrib>);
  }
}

void GmPoints::compress() {
  points.shrink_to_fit();
  if (attributes) attributes->shrink_to_fit();
}

void GmPoints::push(const GmVec& p) {
  points.push_back(p);
  if (attributes) attributes->push_back(Atrib());
}

void GmPoints::push(const GmVec& p, const GmColor& c, float size) {
  if (!attributes) return;
  points.push_back(p);
  attributes->push_back(Atrib{c, size});
}

void GmPoints::get_bounding_box(GmBox& box) const {
  box.set_empty();
  for (const GmVec& v : points) box.extend(v);
}
