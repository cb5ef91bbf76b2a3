/*
 * Manages a list of heap-allocated polygons through raw pointers and searches it for picks,
 * crossings and bounds. Growing fills new slots at once and shrinking deletes polygons before
 * their slots go, which lets the accessors dereference without a null check; extract alone gives a
 * polygon away undeleted. The queries walk the list in index order and leave the edge and
 * containment tests to GmPolygon.
 */
#include "gm/gm_polygons.h"

#include "gm/gm_assert.h"
#include "gm/gm_box.h"
#include "gm/gm_vec2.h"

const char* GmPolygons::class_name = "Polygons";

GmPolygons::GmPolygons(const GmPolygons& other) : GmSharedClass(other), _polygons(0, other.size()) {
  for (int i = 0; i < other.size(); ++i) _polygons.push(new GmPolygon(other.get(i)));
}

GmPolygons::~GmPolygons() { delete_from(0); }

GmPolygons& GmPolygons::operator=(const GmPolygons& other) {
  if (&other == this) return *this;
  // Resizing first gives each index a polygon to assign into; polygons below both sizes are reused
  // and keep their addresses.
  size(other.size());
  for (int i = 0; i < other.size(); ++i) *_polygons[i] = other.get(i);
  return *this;
}

void GmPolygons::delete_from(int n) {
  for (int i = n; i < _polygons.size(); ++i) delete _polygons[i];
  if (n < _polygons.size()) _polygons.size(n);
}

void GmPolygons::size(int n) {
  if (n < 0) n = 0;
  if (n <= size()) {
    delete_from(n);
    return;
  }
  const int old = size();
  _polygons.size(n);
  for (int i = old; i < n; ++i) _polygons[i] = new GmPolygon();
}

void GmPolygons::capacity(int n) {
  if (n < 0) n = 0;
  // Must precede the buffer change, or the pointers beyond n would be lost with their polygons
  // undeleted.
  delete_from(n);
  _polygons.capacity(n);
}

GmPolygon& GmPolygons::push() { return *_polygons.push(new GmPolygon()); }

void GmPolygons::pop() { delete _polygons.pop(); }

void GmPolygons::swap(int i, int j) {
  GmPolygon* p = _polygons[i];
  _polygons[i] = _polygons[j];
  _polygons[j] = p;
}

void GmPolygons::insert(int pos, const GmPolygon& p) {
  GM_ASSERT(pos >= 0 && pos <= size());
  _polygons.insert(pos, 1) = new GmPolygon(p);
}

void GmPolygons::insert(int pos, int n) {
  GM_ASSERT(pos >= 0 && pos <= size());
  if (n <= 0) return;
  _polygons.insert(pos, n);
  for (int i = pos; i < pos + n; ++i) _polygons[i] = new GmPolygon();
}

void GmPolygons::remove(int i, int n) {
  for (int k = i; k < i + n; ++k) delete _polygons[k];
  _polygons.remove(i, n);
}

GmPolygon* GmPolygons::extract(int i) {
  GmPolygon* p = _polygons[i];
  _polygons.remove(i, 1);
  return p;
}

// Distances are compared squared: a vertex 5 away has 25, so tolerance 5 picks it and 4 (16) does
// not. On such a miss the outputs still name the nearest vertex.
bool GmPolygons::pick_vertex(const GmVec2& p, float tolerance, int& polygon, int& vertex) const {
  if (empty()) return false;
  polygon = vertex = -1;
  float best_d2 = 0.0f;
  for (int i = 0; i < size(); ++i) {
    const GmPolygon& poly = get(i);
    for (int j = 0; j < poly.size(); ++j) {
      const float d2 = dist2(poly[j], p);
      if (polygon < 0 || d2 < best_d2) {
        polygon = i;
        vertex = j;
        best_d2 = d2;
      }
    }
  }
  // Without any vertex there is nothing picked, whatever the tolerance.
  return polygon >= 0 && tolerance * tolerance >= best_d2;
}

int GmPolygons::pick_polygon(const GmVec2& p) const {
  for (int i = 0; i < size(); ++i)
    if (get(i).contains(p)) return i;
  return -1;
}

bool GmPolygons::pick_edge(const GmVec2& p, float tolerance, int& polygon, int& edge) const {
  polygon = edge = -1;
  float best = 0.0f;
  for (int i = 0; i < size(); ++i) {
    float d2;
    const int e = get(i).pick_edge(p, tolerance, d2);
    // A miss leaves d2 at -1, which would beat any real distance, so it is skipped before the
    // comparison.
    if (e < 0) continue;
    if (polygon < 0 || d2 < best) {
      polygon = i;
      edge = e;
      best = d2;
    }
  }
  return polygon >= 0;
}

int GmPolygons::intersects(const GmVec2& a, const GmVec2& b) const {
  for (int i = 0; i < size(); ++i)
    if (get(i).intersects(a, b)) return i;
  return -1;
}

// Only edges are tested, so a q lying wholly inside a polygon does not count as crossing it.
int GmPolygons::intersects(const GmPolygon& q) const {
  for (int i = 0; i < size(); ++i)
    if (get(i).intersects(q)) return i;
  return -1;
}

void GmPolygons::get_bounding_box(GmBox& box) const {
  box = GmBox();
  for (int i = 0; i < size(); ++i)
    for (int j = 0; j < get(i).size(); ++j) box.extend(GmVec(get(i)[j]));
}
