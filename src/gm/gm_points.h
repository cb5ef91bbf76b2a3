#pragma once

#include <memory>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_color.h"
#include "gm/gm_vec.h"
#include "gm/gm_vec2.h"

class GmBox;

// Points with an optional colour and size each; the attributes exist only after
// init_with_attributes, and then run parallel to the points.
class AVATERA_API GmPoints {
 public:
  struct Atrib {
    GmColor color;
    float size = 1.0f;
  };

  static const char* class_name() { return "Points"; }

  GmPoints() = default;
  GmPoints(const GmPoints& o) : points(o.points), attributes(o.attributes ? new std::vector<Atrib>(*o.attributes) : nullptr) {}
  GmPoints& operator=(const GmPoints& o) {
    points = o.points;
    attributes.reset(o.attributes ? new std::vector<Atrib>(*o.attributes) : nullptr);
    return *this;
  }

  // Empties the points; attributes, when present, are left as they are.
  void init() { points.clear(); }
  void init_with_attributes();
  void compress();
  bool empty() const { return points.empty(); }

  void push(const GmVec& p);
  void push(const GmVec2& p) { push(GmVec(p.x, p.y, 0.0f)); }
  void push(float x, float y, float z) { push(GmVec(x, y, z)); }
  // Only with attributes: without them nothing is added.
  void push(const GmVec& p, const GmColor& c, float size);
  void push(const GmVec2& p, const GmColor& c, float size) { push(GmVec(p.x, p.y, 0.0f), c, size); }
  void push(float x, float y, const GmColor& c, float size) { push(GmVec(x, y, 0.0f), c, size); }
  void push(float x, float y, float z, const GmColor& c, float size) { push(GmVec(x, y, z), c, size); }
  void get_bounding_box(GmBox& box) const;

  std::vector<GmVec> points;
  std::unique_ptr<std::vector<Atrib>> attributes;
};
