#pragma once

#include "avatera_export.h"
#include "gm/gm_array.h"
#include "gm/gm_polygon.h"
#include "gm/gm_shared_class.h"

class GmBox;
class GmVec2;

// Reference-counted list of owned polygons (never null) with picking and intersection queries
// over all of them. Shrinking or deleting the list deletes its polygons.
class AVATERA_API GmPolygons : public GmSharedClass {
 public:
  static const char* class_name;

  GmPolygons() = default;
  // Deep copy.
  GmPolygons(const GmPolygons& other);
  ~GmPolygons() override;
  GmPolygons& operator=(const GmPolygons& other);

  int size() const { return _polygons.size(); }
  bool empty() const { return _polygons.empty(); }
  // Growing appends empty closed polygons; shrinking deletes the polygons beyond n.
  void size(int n);
  // Deletes the polygons from index n on and gives the pointer buffer exactly n slots.
  void capacity(int n);
  void init() { size(0); }
  void compress() { _polygons.compress(); }

  GmPolygon& get(int i) { return *_polygons[i]; }
  const GmPolygon& get(int i) const { return *_polygons[i]; }
  const GmPolygon& const_get(int i) const { return *_polygons[i]; }
  GmPolygon& operator[](int i) { return *_polygons[i]; }
  const GmPolygon& operator[](int i) const { return *_polygons[i]; }
  GmVec2& get(int i, int j) { return _polygons[i]->get(j); }
  const GmVec2& const_get(int i, int j) const { return _polygons[i]->const_get(j); }
  GmVec2& operator()(int i, int j) { return _polygons[i]->get(j); }
  const GmVec2& operator()(int i, int j) const { return _polygons[i]->const_get(j); }

  // Polygon i becomes a copy of p's vertices and open flag.
  void set(int i, const GmPolygon& p) { *_polygons[i] = p; }
  // Appends a new empty closed polygon.
  GmPolygon& push();
  // The last polygon; the list must not be empty.
  GmPolygon& top() { return *_polygons.top(); }
  // Deletes the last polygon; the list must not be empty.
  void pop();
  void swap(int i, int j);
  // Inserts a copy of p at pos, which must lie in [0, size()] (fatal otherwise).
  void insert(int pos, const GmPolygon& p);
  // Inserts n empty closed polygons at pos; nothing for n <= 0.
  void insert(int pos, int n);
  // Deletes polygons i to i + n - 1.
  void remove(int i, int n = 1);
  // Takes polygon i out of the list without deleting it; the caller owns it.
  GmPolygon* extract(int i);

  // Nearest vertex of all polygons (the first on ties) within tolerance of p. False, outputs
  // untouched, for an empty list; false with both outputs -1 when no polygon has a vertex.
  bool pick_vertex(const GmVec2& p, float tolerance, int& polygon, int& vertex) const;
  // First polygon containing p, or -1.
  int pick_polygon(const GmVec2& p) const;
  // Nearest edge within tolerance over all polygons (an earlier polygon wins ties).
  bool pick_edge(const GmVec2& p, float tolerance, int& polygon, int& edge) const;
  // First polygon with an edge crossing segment ab, or -1.
  int intersects(const GmVec2& a, const GmVec2& b) const;
  // First polygon crossing an edge of q, or -1.
  int intersects(const GmPolygon& q) const;
  void get_bounding_box(GmBox& box) const;

 private:
  void delete_from(int n);

  GmArray<GmPolygon*> _polygons;
};
