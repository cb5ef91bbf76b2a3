// Geometry computed from a mesh: merged normals and vertices, smooth normals split at creases,
// tangents, edges, and the primitive builders.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "gm/gm_box.h"
#include "gm/gm_cylinder.h"
#include "gm/gm_model.h"
#include "gm/gm_sphere.h"
#include "gm/kcom_log.h"

namespace {

// Candidate pairs for the two merges come from a uniform grid, so that a load-time merge of a
// large mesh is not quadratic; every candidate is then tested with the exact rule, so the result
// is the one of the plain loop over all pairs.
class PointGrid {
 public:
  explicit PointGrid(float cell) : _inverse(1.0f / cell) {}

  void insert(const GmVec& p, int index) { _cells[key(cell_of(p.x), cell_of(p.y), cell_of(p.z))].push_back(index); }

  // Calls f(index) for every point inserted in the 27 cells around p, each cell's points in
  // insertion order; f returns false to stop that cell early.
  template <class F>
  void around(const GmVec& p, F&& f) const {
    const int64_t cx = cell_of(p.x), cy = cell_of(p.y), cz = cell_of(p.z);
    for (int64_t dx = -1; dx <= 1; dx++) {
      for (int64_t dy = -1; dy <= 1; dy++) {
        for (int64_t dz = -1; dz <= 1; dz++) {
          auto it = _cells.find(key(cx + dx, cy + dy, cz + dz));
          if (it == _cells.end()) continue;
          for (int index : it->second) {
            if (!f(index)) break;
          }
        }
      }
    }
  }

 private:
  // Clamped so that far or non-finite coordinates cannot overflow; clamping keeps neighbours
  // neighbours, since it is monotonic.
  int64_t cell_of(float x) const {
    const double c = std::floor(double(x) * _inverse);
    if (!(c > -kLimit)) return c != c ? 0 : -kLimit;
    return c < kLimit ? int64_t(c) : kLimit;
  }
  static uint64_t key(int64_t x, int64_t y, int64_t z) {
    const uint64_t m = (uint64_t(1) << 21) - 1;
    return (uint64_t(x) & m) | ((uint64_t(y) & m) << 21) | ((uint64_t(z) & m) << 42);
  }
  static constexpr int64_t kLimit = (int64_t(1) << 19);

  double _inverse;
  std::unordered_map<uint64_t, std::vector<int>> _cells;
};

bool within_angle(const GmVec& a, float la, const GmVec& b, float lb, float angle) {
  // A zero length gives a non-finite cosine, a cosine rounded above 1 a NaN angle: neither merges.
  return std::acos(dot(a, b) / (la * lb)) <= angle;
}

GmVec unit_face_normal(const GmModel& m, int f) { return m.face_normal(f); }

float normal_angle(const GmVec& a, const GmVec& b) { return angle_fornormvecs(a, b); }

}  // namespace

void GmModel::remove_redundant_normals(float angle) {
  if (normals.empty() || face_normals.size() != faces.size()) {
    normals.clear();
    face_normals.clear();
    return;
  }
  const int n = int(normals.size());
  std::vector<float> length(n);
  for (int i = 0; i < n; i++) length[i] = normals[i].norm();

  // Each corner naming normal j ends up at the first earlier normal within the angle.
  std::vector<int> target(n);
  for (int i = 0; i < n; i++) target[i] = i;
  if (angle >= 0.0f) {
    // Directions within the angle lie within this chord of each other on the unit sphere. The
    // margin covers rounding: a float cosine reaches exactly 1 for angles up to about 4e-4, and
    // the exact test then decides.
    const float chord = angle >= 3.0f ? 2.1f : 2.0f * std::sin(angle * 0.5f) * 1.001f + 4e-3f;
    PointGrid grid(chord);
    for (int j = 0; j < n; j++) {
      if (!(length[j] > 0.0f) || !std::isfinite(length[j])) continue;
      const GmVec dir = normals[j] / length[j];
      int first = j;
      grid.around(dir, [&](int i) {
        if (i >= first) return false;  // cells hold ascending indices
        if (within_angle(normals[i], length[i], normals[j], length[j], angle)) {
          first = i;
          return false;
        }
        return true;
      });
      target[j] = first;
      grid.insert(dir, j);
    }
  }
  std::vector<char> used(n, 0);
  for (Face& f : face_normals) {
    for (int c = 0; c < 3; c++) {
      f[c] = target[f[c]];
      used[f[c]] = 1;
    }
  }
  std::vector<int> moved(n, -1);
  int kept = 0;
  for (int i = 0; i < n; i++) {
    if (!used[i]) continue;
    moved[i] = kept;
    normals[kept++] = normals[i];
  }
  normals.resize(kept);
  for (Face& f : face_normals) {
    for (int c = 0; c < 3; c++) f[c] = moved[f[c]];
  }
}

void GmModel::merge_redundant_vertices(float dist) {
  const int n = int(vertices.size());
  if (n == 0) return;
  const float limit = dist * dist;
  // A vertex is represented by the last later vertex within the distance.
  std::vector<int> representative(n);
  for (int i = 0; i < n; i++) representative[i] = i;
  if (dist > 0.0f && std::isfinite(limit)) {
    PointGrid grid(dist * 1.0001f);
    // Walking backwards, the first later vertex found within the distance in each cell is the
    // largest index of that cell.
    for (int j = n - 1; j >= 0; j--) {
      int last = j;
      grid.around(vertices[j], [&](int i) {
        // Cells hold indices in descending order here.
        if (i <= last) return false;
        if (dist2(vertices[i], vertices[j]) < limit) {
          last = i;
          return false;
        }
        return true;
      });
      representative[j] = last;
      grid.insert(vertices[j], j);
    }
  }
  for (Face& f : faces) {
    for (int c = 0; c < 3; c++) {
      if (f[c] >= 0 && f[c] < n) f[c] = representative[f[c]];
    }
  }
  // A face index becomes the number of kept vertices below it.
  std::vector<int> kept_below(n + 1, 0);
  int kept = 0;
  for (int i = 0; i < n; i++) {
    kept_below[i] = kept;
    if (representative[i] == i) vertices[kept++] = vertices[i];
  }
  kept_below[n] = kept;
  vertices.resize(kept);
  for (Face& f : faces) {
    for (int c = 0; c < 3; c++) {
      if (f[c] >= 0 && f[c] <= n) f[c] = kept_below[f[c]];
    }
  }
}

void GmModel::computeNormals() {
  normals.assign(vertices.size(), GmVec(0.0f, 0.0f, 0.0f));
  face_normals = faces;
  for (size_t f = 0; f < faces.size(); f++) {
    const GmVec fn = face_normal(int(f));
    for (int c = 0; c < 3; c++) normals[faces[f][c]] += fn;
  }
  for (GmVec& v : normals) {
    if (v.norm2() > 0.0f) v.normalize();
  }
}

void GmModel::smooth(float crease) {
  if (vertices.empty() || faces.empty()) return;
  const int nv = int(vertices.size());
  const int nf = int(faces.size());

  // The faces around each vertex in face order, a face naming a vertex twice listed twice.
  std::vector<int> start(nv + 1, 0);
  for (const Face& f : faces) {
    for (int c = 0; c < 3; c++) start[f[c] + 1]++;
  }
  for (int v = 0; v < nv; v++) start[v + 1] += start[v];
  std::vector<int> around(start[nv]);
  {
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int f = 0; f < nf; f++) {
      for (int c = 0; c < 3; c++) around[fill[faces[f][c]]++] = f;
    }
  }
  std::vector<GmVec> face_unit(nf);
  for (int f = 0; f < nf; f++) face_unit[f] = unit_face_normal(*this, f);

  face_normals = faces;
  normals.assign(nv, GmVec(0.0f, 0.0f, 0.0f));
  for (int v = 0; v < nv; v++) {
    const int count = start[v + 1] - start[v];
    if (count == 0) continue;
    GmVec sum(0.0f, 0.0f, 0.0f);
    for (int k = start[v]; k < start[v + 1]; k++) sum += face_unit[around[k]];
    normals[v] = sum / float(count);
  }
  if (crease < 0.0f) return;

  std::vector<int> list;
  std::vector<GmVec> unit;
  for (int v = 0; v < nv; v++) {
    const int count = start[v + 1] - start[v];
    if (count == 0) continue;
    list.assign(around.begin() + start[v], around.begin() + start[v + 1]);
    // Order the faces into a fan: each next one shares an edge with the one before.
    for (int i = 0; i + 1 < count; i++) {
      for (int j = i + 1; j < count; j++) {
        if (common_vertices_of_faces(list[i], list[j]) == 2) {
          std::swap(list[i + 1], list[j]);
          break;
        }
      }
    }
    unit.resize(count);
    for (int i = 0; i < count; i++) unit[i] = face_unit[list[i]];
    int k = -1;
    for (int i = 0; i < count; i++) {
      if (normal_angle(unit[i], unit[(i + 1) % count]) > crease) {
        k = i;
        break;
      }
    }
    if (k < 0) continue;  // no crease: the averaged normal stays
    std::rotate(list.begin(), list.begin() + (k + 1) % count, list.end());
    std::rotate(unit.begin(), unit.begin() + (k + 1) % count, unit.end());
    int s = 0;
    for (int i = 0; i < count; i++) {
      if (!(normal_angle(unit[i], unit[(i + 1) % count]) > crease)) continue;
      GmVec sum(0.0f, 0.0f, 0.0f);
      for (int g = s; g <= i; g++) sum += unit[g];
      const GmVec average = sum / float(i - s + 1);
      for (int g = s; g <= i; g++) {
        const Face& face = faces[list[g]];
        const int corner = face.a == v ? 0 : face.b == v ? 1 : 2;
        face_normals[list[g]][corner] = int(normals.size());
        normals.push_back(average);
      }
      s = i + 1;
    }
  }
  compress();
}

void GmModel::computeTangentBiNormal() {
  tangents.assign(vertices.size(), GmVec(0.0f, 0.0f, 0.0f));
  binormals.assign(vertices.size(), GmVec(0.0f, 0.0f, 0.0f));
  if (face_texcoords.size() == faces.size()) {
    for (size_t f = 0; f < faces.size(); f++) {
      const Face& vf = faces[f];
      const Face& tf = face_texcoords[f];
      const GmVec e1 = vertices[vf.b] - vertices[vf.a];
      const GmVec e2 = vertices[vf.c] - vertices[vf.a];
      const GmVec2 d1 = texcoords[tf.b] - texcoords[tf.a];
      const GmVec2 d2 = texcoords[tf.c] - texcoords[tf.a];
      const float r = d2.x * d1.y - d2.y * d1.x;
      // Degenerate texture coordinates give no direction; they would add NaN to every
      // neighbouring vertex.
      if (r == 0.0f || !std::isfinite(r)) continue;
      const GmVec n = ::normalize(cross(e1, e2));
      const GmVec t = ::normalize((e1 * d2.y - e2 * d1.y) / r);
      GmVec b = ::normalize((e1 * d2.x - e2 * d1.x) / (-r));
      if (dot(cross(t, b), n) < -0.1f) b = -b;
      for (int c = 0; c < 3; c++) {
        tangents[vf[c]] += t;
        binormals[vf[c]] += b;
      }
    }
  }
  for (GmVec& t : tangents) {
    if (t.norm2() > 0.0f) t.normalize();
  }
  for (GmVec& b : binormals) {
    if (b.norm2() > 0.0f) b.normalize();
  }
}

int GmModel::common_vertices_of_faces(int f1, int f2) const {
  int common = 0;
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) {
      if (faces[f1][i] == faces[f2][j]) common++;
    }
  }
  return common;
}

float GmModel::count_mean_vertex_degree() const {
  if (faces.empty() || vertices.empty()) return 0.0f;
  // Every corner names one vertex, so the sum of the degrees is the corner count.
  return float(faces.size() * 3) / float(vertices.size());
}

void GmModel::make_edges(std::vector<int>& out) const {
  out.clear();
  if (faces.empty()) return;
  std::vector<std::pair<int, int>> edges;
  edges.reserve(faces.size() * 3);
  for (const Face& f : faces) {
    for (int c = 0; c < 3; c++) {
      const int i = f[c], j = f[(c + 1) % 3];
      edges.emplace_back(std::min(i, j), std::max(i, j));
    }
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  out.reserve(edges.size() * 2);
  for (const auto& e : edges) {
    out.push_back(e.first);
    out.push_back(e.second);
  }
}

void GmModel::make_box(const GmBox& box) {
  init();
  name = "box";
  const GmVec& a = box.a;
  const GmVec& b = box.b;
  vertices = {GmVec(a.x, a.y, a.z), GmVec(a.x, b.y, a.z), GmVec(b.x, b.y, a.z), GmVec(b.x, a.y, a.z),
              GmVec(a.x, a.y, b.z), GmVec(b.x, a.y, b.z), GmVec(b.x, b.y, b.z), GmVec(a.x, b.y, b.z)};
  faces = {Face(1, 0, 4), Face(1, 4, 7), Face(3, 2, 6), Face(3, 6, 5), Face(7, 4, 6), Face(4, 5, 6),
           Face(0, 1, 2), Face(0, 2, 3), Face(2, 1, 7), Face(2, 7, 6), Face(0, 3, 4), Face(4, 3, 5)};
}

void GmModel::make_sphere(const GmSphere&, float) {
  init();
  name = "sphere";
}

void GmModel::make_cylinder(const GmCylinder& cyl, float resolution, bool smooth) {
  init();
  name = "cylinder";
  // A bound on the segment count keeps an absurd resolution from asking for gigabytes.
  constexpr int kMaxSegments = 100000;
  const float wanted = resolution * 10.0f;
  int n = 3;
  if (wanted >= float(kMaxSegments)) {
    LOG("WARNING: GmModel::make_cylinder: resolution %g gives more than %d segments; using %d.",
        double(resolution), kMaxSegments, kMaxSegments);
    n = kMaxSegments;
  } else if (wanted > 3.0f) {
    n = int(wanted);
  }
  const float step = 2.0f * float(M_PI) / float(n);
  const GmVec axis = ::normalize(cyl.b - cyl.a);
  const float to_x = std::acos(std::max(-1.0f, std::min(1.0f, axis.x))) * float(180.0 / M_PI);
  GmVec p = (to_x < 10.0f || to_x > 170.0f) ? cross(GmVec(0.0f, 1.0f, 0.0f), axis)
                                            : cross(GmVec(1.0f, 0.0f, 0.0f), axis);
  p.len(cyl.radius);
  GmMat rotation;
  rotation.rot(axis, std::sin(step), std::cos(step));
  vertices.reserve(2 * n + 2);
  GmVec offset = p;
  for (int k = 0; k < n; k++) {
    vertices.push_back(cyl.a + offset);
    vertices.push_back(cyl.b + offset);
    if (smooth) normals.push_back(cyl.radius != 0.0f ? offset / cyl.radius : offset);
    offset = offset * rotation;
  }
  const int m = 2 * n;
  faces.reserve(4 * n);
  for (int k = 1; k <= n; k++) {
    faces.emplace_back(2 * k - 2, (2 * k) % m, 2 * k - 1);
    faces.emplace_back(2 * k - 1, (2 * k) % m, (2 * k + 1) % m);
    if (smooth) {
      face_normals.emplace_back(k - 1, k % n, k - 1);
      face_normals.emplace_back(k - 1, k % n, k % n);
    }
  }
  for (int k = 1; k <= n; k++) {
    faces.emplace_back(m, (2 * k) % m, 2 * k - 2);
    faces.emplace_back(m + 1, (2 * k - 1) % m, (2 * k + 1) % m);
    if (smooth) {
      face_normals.emplace_back(n, n, n);
      face_normals.emplace_back(n + 1, n + 1, n + 1);
    }
  }
  vertices.push_back(cyl.a);
  vertices.push_back(cyl.b);
  if (smooth) {
    normals.push_back(-axis);
    normals.push_back(axis);
  }
  compress();
}
