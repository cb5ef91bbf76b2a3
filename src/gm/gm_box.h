#pragma once

#include "avatera_export.h"
#include "gm/gm_vec.h"

class GmMat;

// Axis-aligned box from the minimum corner a to the maximum corner b. A box is empty when b is
// smaller than a on any axis; the default box is empty.
class AVATERA_API GmBox {
 public:
  GmVec a, b;

  static const char* class_name;

  GmBox() : a(1.0f, 1.0f, 1.0f), b(0.0f, 0.0f, 0.0f) {}
  explicit GmBox(const GmVec& p) : a(p), b(p) {}
  // The corners are taken as given, not reordered.
  GmBox(const GmVec& p1, const GmVec& p2) : a(p1), b(p2) {}
  // Bounds both boxes; empty inputs are not treated specially.
  GmBox(const GmBox& box1, const GmBox& box2);

  void set(const GmVec& p1, const GmVec& p2) { a = p1; b = p2; }
  void set_empty() { a.x = 1.0f; b.x = 0.0f; }
  void set_null() { a.set(0, 0, 0); b.set(0, 0, 0); }

  void setMinimum(const GmVec& v) { a = v; }
  void setMaximum(const GmVec& v) { b = v; }
  GmVec& getMinimum() { return a; }
  GmVec& getMaximum() { return b; }
  const GmVec& getMinimum() const { return a; }
  const GmVec& getMaximum() const { return b; }

  bool empty() const { return b.x < a.x || b.y < a.y || b.z < a.z; }
  float volume() const;
  GmVec center() const { return (a + b) * 0.5f; }
  GmVec getCenter() const { return center(); }
  // Moves the box so that its centre is p.
  void center(const GmVec& p);
  GmVec size() const { return b - a; }
  GmVec getSize() const { return size(); }
  void size(const GmVec& v) { b = a + v; }
  float max_size() const;
  float min_size() const;

  void extend(const GmVec& p);
  void extend(const GmBox& box);
  void grows(float dx, float dy, float dz);

  // Bounds included.
  bool contains(const GmVec& p) const;
  // True when the two boxes share at least one point (faces touching included); an empty box
  // overlaps nothing.
  bool intersects(const GmBox& box) const;

  // The four corners of face `side` (0: x = a.x, 1: x = b.x, 2: y = a.y, 3: y = b.y, 4: z = a.z,
  // 5: z = b.z), counter-clockwise seen from outside; another side writes nothing.
  void get_side(GmVec& p1, GmVec& p2, GmVec& p3, GmVec& p4, int side) const;

  GmBox& operator+=(const GmVec& v);
  GmBox& operator*=(float s);

  void get_bounding_box(GmBox& box) const { box = *this; }
};

// The box bounding the eight corners transformed as points; an empty box stays empty.
AVATERA_API GmBox operator*(const GmBox& box, const GmMat& m);
