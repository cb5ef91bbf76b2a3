/*
 * Turns a PPM image into a grid of heights, answers height and normal queries on it, and draws it
 * with OpenGL. Loading parses the bytes into a local image first; init_mesh then builds
 * unit-square vertices and grey colours from it. Scale and origin stay apart from the vertices: a
 * query maps a world point into the unit square and its height back, and rendering applies the
 * same placement as a matrix. Normals depend on the scale, so the setters mark them stale and the
 * next query or draw recomputes them, which means that a query can modify the object.
 */
#include "world/heightfield.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>

#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"

namespace {

// The reader's texts go to standard output, as the format's tools print them, and to the log.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  gm_vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fputs(text, stdout);
  std::string line(text);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  // The line is passed through "%s" so that a percent sign in a file path is not read as a
  // conversion.
  LOG("%s", line.c_str());
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A cursor over the file's bytes with the few scanf-like reads the format needs; each is linear
// in what it consumes.
class PpmCursor {
 public:
  PpmCursor(const char* begin, const char* end) : _at(begin), _end(end) {}

  bool atEnd() const { return _at >= _end; }
  size_t remaining() const { return size_t(_end - _at); }
  const char* position() const { return _at; }
  void skip(size_t n) { _at += std::min(n, remaining()); }

  void skipBlanks() {
    while (_at < _end && isBlank(*_at)) ++_at;
  }
  // A whitespace-delimited token; only its first bytes are kept.
  std::string token() {
    skipBlanks();
    std::string text;
    while (_at < _end && !isBlank(*_at)) {
      if (text.size() < 32) text += *_at;
      ++_at;
    }
    return text;
  }
  // Like "%d": blanks, a sign, digits. A value beyond the int range saturates.
  bool integer(int& value) {
    skipBlanks();
    const char* p = _at;
    bool negative = false;
    if (p < _end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p >= _end || *p < '0' || *p > '9') {
      // A sign already passed stays consumed on failure, and the caller's value keeps what it had.
      _at = p;
      return false;
    }
    int64_t v = 0;
    while (p < _end && *p >= '0' && *p <= '9') {
      // Growth stops once v passes the int maximum, so it stays far below the 64-bit limit however
      // many digits follow: 99999999999 stops growing at 9999999999 and is clamped to 2147483647.
      if (v <= std::numeric_limits<int>::max()) v = v * 10 + (*p - '0');
      ++p;
    }
    _at = p;
    if (negative) v = -v;
    value = int(std::max<int64_t>(std::numeric_limits<int>::min(),
                                  std::min<int64_t>(std::numeric_limits<int>::max(), v)));
    return true;
  }
  // Like "%f": blanks, then a number in the locale-independent form.
  bool number(double& value) {
    skipBlanks();
    const char* next = gm_read_number(_at, _end, value);
    if (next == _at) return false;
    _at = next;
    return true;
  }
  void skipLine() {
    while (_at < _end && *_at != '\n') ++_at;
    if (_at < _end) ++_at;
  }
  // The unsigned cast keeps a byte of 255 apart from the -1 that marks the end.
  int byte() { return _at < _end ? static_cast<unsigned char>(*_at++) : -1; }

 private:
  const char* _at;
  const char* _end;
};

// The pixels, three bytes each, rows bottom-up; false after the message.
bool parsePpm(const std::string& bytes, std::vector<unsigned char>& image, int& width, int& height) {
  PpmCursor in(bytes.data(), bytes.data() + bytes.size());
  const std::string key = in.token();
  if (key.empty()) {
    report("Heightfield::parse_ppm ERR: could not scan ppm_key\n");
    return false;
  }
  const bool text = key == "P3";
  if (!text && key != "P6") {
    report("Heightfield::parse_ppm ERR: key '%s' not recognized\n", key.c_str());
    return false;
  }
  // Comment lines are skipped by trying the next line; the end of the file ends the search.
  while (!(in.integer(width) && in.integer(height))) {
    if (in.atEnd()) {
      width = height = 0;
      break;
    }
    // Each failed round consumes at least one byte, so the loop ends. For a line "# grey" the read
    // stops at the '#', and both numbers are sought anew from the next line.
    in.skipLine();
  }
  // Sides outside these bounds overflow the counts or the grid's divisions.
  if (width < 2 || height < 2 || width > Heightfield::kMaxSide || height > Heightfield::kMaxSide) {
    report("Heightfield::parse_ppm ERR: could not read size\n");
    return false;
  }
  report(" image: width %d height %d comps %d\n", width, height, 3);
  double maxval = 0.0;
  while (!in.number(maxval)) {
    if (in.atEnd()) {
      maxval = 0.0;
      break;
    }
    in.skipLine();
  }
  // Written as a negation so that a NaN is refused along with zero and negative values.
  if (!(maxval > 0.0)) {
    report("Heightfield::parse_ppm ERR: could not read maxval\n");
    return false;
  }
  if (!text && maxval != 255.0) {
    report("Heightfield::parse_ppm ERR: maxval '%f' not supported\n", maxval);
    return false;
  }
  // At the largest sides this is 4096 * 4096 * 3 = 50331648, which fits an int; the size check has
  // to come first.
  const int expected = width * height * 3;
  const size_t rowBytes = size_t(width) * 3;
  if (!text) {
    // Exactly one byte is taken: a pixel byte may equal a blank, so skipping blanks here would
    // swallow samples and shift all the rest.
    const int newline = in.byte();
    if (newline != '\n') {
      report("Heightfield::parse_ppm ERR: read byte: %d: not a newline\n", newline);
      return false;
    }
    // Nothing is allocated for pixels the file cannot hold.
    if (in.remaining() < size_t(expected)) {
      report("Heightfield::parse_ppm ERR: read %d of %d components\n", int(in.remaining()),
             expected);
      return false;
    }
    image.assign(size_t(expected), 0);
    // The file's first row is stored last: with three rows, the first goes to row 2 and the third
    // to row 0.
    for (int row = height - 1; row >= 0; --row) {
      std::copy(in.position(), in.position() + rowBytes, image.begin() + size_t(row) * rowBytes);
      in.skip(rowBytes);
    }
    return true;
  }
  // A text sample takes at least a digit and a separator.
  if (in.remaining() + 1 < size_t(expected) * 2) {
    report("Heightfield::parse_ppm ERR: read %d of %d components\n", int((in.remaining() + 1) / 2),
           expected);
    return false;
  }
  image.assign(size_t(expected), 0);
  int count = 0;
  // Maps the range 0 to maxval onto 0 to 255. With a maxval of 100 the factor is 2.55, and a
  // sample of 50 gives 127.5, cut to 127.
  const float toByte = float(1.0 / maxval) * 255.0f;
  bool readable = true;
  for (int row = height - 1; row >= 0 && readable; --row) {
    for (size_t i = 0; i < rowBytes; ++i) {
      double sample = 0.0;
      if (!in.number(sample)) {
        readable = false;
        break;
      }
      const float scaled = std::trunc(float(sample) * toByte);
      // The cast of a value beyond int is undefined: such a sample counts as unread.
      if (!std::isfinite(scaled) || scaled >= 2147483648.0f || scaled < -2147483648.0f) continue;
      image[size_t(row) * rowBytes + i] = static_cast<unsigned char>(int(scaled));
      ++count;
    }
  }
  // Samples passed over in the loop leave the count short, so a single unusable value rejects the
  // whole image.
  if (count != expected) {
    report("Heightfield::parse_ppm ERR: read %d of %d components\n", count, expected);
    image.clear();
    return false;
  }
  return true;
}

// The edges are scaled before the cross product because an uneven scale changes the slope. The
// corner order decides the side: for a (0,0,0), b (1,0,0) and c (0,0,1) the edges are (0,0,1) and
// (1,0,-1), and their product is (0,1,0), pointing up.
void triangleNormal(const float* a, const float* b, const float* c, const GmVec& s, float* out) {
  GmVec u = GmVec(c[0] - a[0], c[1] - a[1], c[2] - a[2]);
  u = GmVec(u.x * s.x, u.y * s.y, u.z * s.z);
  GmVec v = GmVec(b[0] - c[0], b[1] - c[1], b[2] - c[2]);
  v = GmVec(v.x * s.x, v.y * s.y, v.z * s.z);
  GmVec n = cross(normalize(u), normalize(v));
  n = normalize(n);
  out[0] = n.x;
  out[1] = n.y;
  out[2] = n.z;
}

void upNormal(float* normal) {
  if (!normal) return;
  normal[0] = 0.0f;
  normal[1] = 1.0f;
  normal[2] = 0.0f;
}

}  // namespace

void Heightfield::clear() {
  _image.clear();
  _vertices.clear();
  _normals.clear();
  _colours.clear();
}

bool Heightfield::load(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    report("Heightfield::read_ppm ERR: fopen '%s' FAILED\n", path.c_str());
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return loadFromText(bytes);
}

bool Heightfield::loadFromText(const std::string& bytes) {
  std::vector<unsigned char> image;
  int width = 0, height = 0;
  if (!parsePpm(bytes, image, width, height)) return false;
  // Only a good image replaces the terrain.
  clear();
  // Loading resets the placement, so a caller's own scale and origin must be set after it.
  _scale = GmVec(100.0f, 100.0f, 100.0f);
  _origin = GmVec();
  _normalsStale = true;
  _image = std::move(image);
  _width = width;
  _height = height;
  _components = 3;
  init_mesh();
  return true;
}

void Heightfield::init_mesh() {
  _columns = _width;
  _rows = _height;
  const size_t points = size_t(_columns) * size_t(_rows);
  _vertices.assign(points * 3, 0.0f);
  _colours.assign(points * 3, 0);
  // Each cell has two triangles with one normal of three floats each, hence six floats per cell.
  _normals.assign(size_t(_columns - 1) * size_t(_rows - 1) * 6, 0.0f);
  for (int r = 0; r < _rows; ++r) {
    for (int c = 0; c < _columns; ++c) {
      const size_t i = size_t(c) + size_t(r) * size_t(_columns);
      const unsigned char b = _image[i * size_t(_components)];
      // The minimum side of 2 enforced by parsePpm keeps these divisors above zero. Three columns
      // give x values of 0, 0.5 and 1.
      _vertices[i * 3] = float(c) / float(_columns - 1);
      _vertices[i * 3 + 1] = float(b) / 255.0f;
      _vertices[i * 3 + 2] = float(r) / float(_rows - 1);
      // Greys run from 63 for byte 0 to 190 for byte 255, so the lowest ground is still not black.
      const unsigned char g = static_cast<unsigned char>(b / 2 + 63);
      _colours[i * 3] = _colours[i * 3 + 1] = _colours[i * 3 + 2] = g;
    }
  }
  _normalsStale = true;
}

// Cells are split along the diagonal from (c + 1, r) to (c, r + 1). get_elevation and render rely
// on the same split and the same order of the two normals, so the three must change together.
void Heightfield::update_normals() {
  auto vertex = [this](int c, int r) { return &_vertices[(size_t(c) + size_t(r) * size_t(_columns)) * 3]; };
  for (int r = 0; r + 1 < _rows; ++r) {
    for (int c = 0; c + 1 < _columns; ++c) {
      float* normal = &_normals[(size_t(c) + size_t(r) * size_t(_columns - 1)) * 6];
      triangleNormal(vertex(c, r), vertex(c + 1, r), vertex(c, r + 1), _scale, normal);
      triangleNormal(vertex(c + 1, r), vertex(c + 1, r + 1), vertex(c, r + 1), _scale, normal + 3);
    }
  }
  _normalsStale = false;
}

void Heightfield::set_scale(float x, float y, float z) {
  _scale = GmVec(x, y, z);
  _normalsStale = true;
}

void Heightfield::set_origin(float x, float y, float z) {
  _origin = GmVec(x, y, z);
  _normalsStale = true;
}

// Centres the terrain on the world's zero point and lowers it until the surface there is at height
// 0. The origin's y must be 0 during the query, since get_elevation adds it: with a scale of 100
// and a unit height of 0.4 at the centre, the query gives 40 and y becomes -40.
void Heightfield::set_auto_origin() {
  _origin = GmVec(-0.5f * _scale.x, 0.0f, -0.5f * _scale.z);
  _origin.y = -get_elevation(0.0f, 0.0f, nullptr);
  _normalsStale = true;
}

float Heightfield::vertex_height(int column, int row) const {
  if (column < 0 || row < 0 || column >= _columns || row >= _rows) return 0.0f;
  return _vertices[(size_t(column) + size_t(row) * size_t(_columns)) * 3 + 1];
}

float Heightfield::get_elevation(float x, float z, float* normal) {
  if (_vertices.empty()) {
    upNormal(normal);
    return 0.0f;
  }
  if (_normalsStale) update_normals();
  float u = (x - _origin.x) / _scale.x;
  float v = (z - _origin.z) / _scale.z;
  // The negated test also sends a NaN position (or a zero scale) outside.
  if (!(u >= 0.0f && v >= 0.0f && u < 1.0f && v < 1.0f)) {
    upNormal(normal);
    return 0.0f;
  }
  // As both fractions are below 1, c and r stay at least one short of the last column and row, so
  // the neighbours at c + 1 and r + 1 exist.
  v *= float(_rows - 1);
  const int r = int(v);
  const float fv = v - float(r);
  u *= float(_columns - 1);
  const int c = int(u);
  const float fu = u - float(c);
  const float* cell = &_normals[(size_t(c) + size_t(r) * size_t(_columns - 1)) * 6];
  float h;
  // Below the diagonal the height starts from corner (c, r) and adds its two edge slopes. With
  // corner heights 0.2 at (c, r), 0.6 at (c + 1, r) and 0.4 at (c, r + 1), fu 0.25 and fv 0.5 give
  // 0.1 + 0.2 + 0.1 = 0.4.
  if (fu + fv < 1.0f) {
    h = fv * (vertex_height(c, r + 1) - vertex_height(c, r)) + vertex_height(c, r) +
        fu * (vertex_height(c + 1, r) - vertex_height(c, r));
  } else {
    // The other triangle is measured back from the opposite corner (c + 1, r + 1), so the weights
    // are 1 - fu and 1 - fv. On the diagonal both formulas agree, which leaves no step in the
    // surface.
    h = (vertex_height(c, r + 1) - vertex_height(c + 1, r + 1)) * (1.0f - fu) +
        vertex_height(c + 1, r + 1) +
        (vertex_height(c + 1, r) - vertex_height(c + 1, r + 1)) * (1.0f - fv);
    cell += 3;
  }
  if (normal) {
    normal[0] = cell[0];
    normal[1] = cell[1];
    normal[2] = cell[2];
  }
  return _scale.y * h + _origin.y;
}

void Heightfield::render(int wireframe) {
  if (_vertices.empty() || _colours.empty()) return;
  if (_normalsStale) update_normals();
  glPushAttrib(GL_POLYGON_BIT);
  glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
  glPushMatrix();
  // OpenGL applies the later call to a vertex first, so points are scaled and then moved, as in
  // the return value of get_elevation.
  glTranslatef(_origin.x, _origin.y, _origin.z);
  glScalef(_scale.x, _scale.y, _scale.z);
  auto point = [this](int c, int r) {
    const size_t i = size_t(c) + size_t(r) * size_t(_columns);
    glColor3ubv(&_colours[i * 3]);
    glVertex3fv(&_vertices[i * 3]);
  };
  glBegin(GL_TRIANGLES);
  for (int r = 0; r + 1 < _rows; ++r) {
    for (int c = 0; c + 1 < _columns; ++c) {
      const float* normal = &_normals[(size_t(c) + size_t(r) * size_t(_columns - 1)) * 6];
      glNormal3fv(normal);
      // With positive scales both triangles run counter-clockwise seen from above, which is
      // OpenGL's default front side.
      point(c, r);
      point(c, r + 1);
      point(c + 1, r);
      glNormal3fv(normal + 3);
      point(c + 1, r);
      point(c, r + 1);
      point(c + 1, r + 1);
    }
  }
  glEnd();
  glPopMatrix();
  glPopAttrib();
}
