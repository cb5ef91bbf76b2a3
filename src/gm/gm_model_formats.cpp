// The mesh file formats: the tagged text format ".gmm" (read and written), VRML 1.0 (written)
// and Wavefront OBJ with MTL material libraries (read).
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "gm/gm.h"
#include "gm/gm_input.h"
#include "gm/gm_model.h"
#include "gm/gm_number_text.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"
#include "gm/kcom_log.h"

namespace {

// ---- numbers as text

// The shortest text that reads back as the same float, whole values with ".0" so that they
// read back as reals.
void put_float(GmOutput& out, float v) {
  char text[40];
  int n = gm_write_number(text, sizeof(text) - 2, v);
  if (n < 0) n = 0;
  text[n] = 0;
  // Text without a point or an exponent gains the suffix, so "3" becomes "3.0" while "0.5" stays.
  // Infinities and NaN are left alone, since a suffix would not make them numbers.
  if (std::isfinite(v) && !std::strpbrk(text, ".e")) std::strcat(text, ".0");
  out << text;
}

void put_int(GmOutput& out, long long v) {
  // The longest value, the most negative 64-bit one, takes 20 characters, so the buffer cannot run
  // out. to_chars writes no terminator, which is why one is added.
  char text[24];
  const auto r = std::to_chars(text, text + sizeof(text) - 1, v);
  *r.ptr = 0;
  out << text;
}

void put_vec(GmOutput& out, const GmVec& v) {
  put_float(out, v.x);
  out << ' ';
  put_float(out, v.y);
  out << ' ';
  put_float(out, v.z);
}

// A name as one token the tokenizer reads back: quoted, with quotes and backslashes escaped.
std::string quoted(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    // The name a"b becomes "a\"b", so the inner quote does not end the token early.
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  q += '"';
  return q;
}

// Decides whether save may write a material name without quotes. The first character must not be a
// digit: a name such as 12 would come back as an integer token, which the reader refuses as a
// name.
bool is_bare_word(const std::string& s) {
  if (s.empty() || !(std::isalpha((unsigned char)s[0]) || s[0] == '_')) return false;
  for (char c : s) {
    if (!(std::isalnum((unsigned char)c) || c == '_')) return false;
  }
  return true;
}

// ---- the text format's reader

// Restores the tokenizer's settings the reader changes, whatever way the read ends.
class TokenizerSettings {
 public:
  // The old settings are copied in the initializer list, before the body changes them. The object
  // keeps a reference, so the input must outlive it.
  explicit TokenizerSettings(GmInput& in)
      : _in(in), _comment(in.comment_style()), _lower(in.lowercase_tokens()), _size(in.max_token_size()) {
    in.comment_style('#');
    // Names keep their case, and long names fit in one token.
    in.lowercase_tokens(false);
    in.max_token_size(1 << 16);
  }
  ~TokenizerSettings() {
    _in.comment_style(_comment);
    _in.lowercase_tokens(_lower);
    _in.max_token_size(_size);
  }

 private:
  GmInput& _in;
  char _comment;
  bool _lower;
  int _size;
};

// Fills a model from tagged text. read takes the header and each opening and closing tag,
// read_field takes what stands between them, and the small readers below take single values and
// lists. The first error ends the read with a log line and false, leaving in the model the fields
// read so far.
class GmmReader {
 public:
  GmmReader(GmInput& in, GmModel& m) : _in(in), _m(m) {}

  bool read();

 private:
  // Returns false so that a caller can log and leave in one statement.
  bool fail(const char* what) {
    LOG("ERROR: GmModel::load: %s near line %d of '%s'.", what, _in.curline(),
        _in.filename() ? _in.filename() : "a text");
    return false;
  }
  bool read_number(double& v) {
    const char* text = _in.getn();
    if (_in.had_error() || !gm_parse_number(text, v)) return false;
    return true;
  }
  bool read_float(float& v) {
    double d;
    // Written as a negated <= so that NaN, for which every comparison is false, is refused along
    // with values too large for a float. The conversion below is then always in range.
    if (!read_number(d) || !(std::fabs(d) <= double(FLT_MAX))) return false;
    v = float(d);
    return true;
  }
  bool read_int(long long& v) {
    const char* text = _in.getn();
    // Only a token the tokenizer classed as an integer counts, so 3.0 is refused. The whole token
    // must be used up, and a value beyond 64 bits fails through r.ec.
    if (_in.had_error() || _in.last_token_type() != GmInput::TokInteger) return false;
    const char* end = text + std::strlen(text);
    const auto r = std::from_chars(text, end, v);
    return r.ec == std::errc() && r.ptr == end;
  }
  bool read_int(int& v) {
    long long l;
    if (!read_int(l) || l < INT_MIN || l > INT_MAX) return false;
    v = int(l);
    return true;
  }
  // A count of elements: never reserved beyond what the input can hold, so a huge count costs
  // nothing until its elements are really there.
  bool read_count(int& n) { return read_int(n) && n >= 0; }
  size_t reserve_for(int n, int bytes_per_element) const {
    // bytes_per_element is the least an element can take as text, two bytes per number: a digit
    // and a separator. A count of 1000000000 in a 600 byte input at 6 bytes each reserves only 101
    // places. When the size is not known, at most 1024 are reserved and the list grows as elements
    // arrive.
    const size_t most = _in.size() > 0 ? size_t(_in.size()) / size_t(bytes_per_element) + 1 : 1024;
    return std::min(size_t(n), most);
  }
  bool read_vectors(std::vector<GmVec>& list) {
    int n;
    if (!read_count(n)) return fail("a count is missing or not a whole number");
    // The list is emptied first, so a field that appears twice replaces the earlier one instead of
    // adding to it.
    list.clear();
    list.reserve(reserve_for(n, 6));
    for (int i = 0; i < n; i++) {
      GmVec v;
      if (!read_float(v.x) || !read_float(v.y) || !read_float(v.z)) return fail("a vector is incomplete");
      list.push_back(v);
    }
    return true;
  }
  // absolute is set for vertex indices only. Negative normal and texture indices are kept as they
  // are, and validate then drops those faces.
  bool read_faces(std::vector<GmModel::Face>& list, bool absolute) {
    int n;
    if (!read_count(n)) return fail("a count is missing or not a whole number");
    list.clear();
    list.reserve(reserve_for(n, 6));
    for (int i = 0; i < n; i++) {
      GmModel::Face f;
      if (!read_int(f.a) || !read_int(f.b) || !read_int(f.c)) return fail("a face is incomplete");
      // Negative vertex indices are read as their absolute value.
      if (absolute) f.set(abs_index(f.a), abs_index(f.b), abs_index(f.c));
      list.push_back(f);
    }
    return true;
  }
  // The most negative int has no positive counterpart, and std::abs of it is undefined. INT_MAX
  // stands in for it and falls outside the vertex list, so validate removes the face.
  static int abs_index(int i) { return i == INT_MIN ? INT_MAX : std::abs(i); }

  bool read_field(const std::string& tag);

  GmInput& _in;
  GmModel& _m;
};

// Reads the content of one field and leaves its closing tag to the caller. The tag must already be
// in lower case. A name added here also has to go into read's list of known fields, or the field
// is skipped before it gets here.
bool GmmReader::read_field(const std::string& tag) {
  if (tag == "vertices") return read_vectors(_m.vertices);
  if (tag == "normals") return read_vectors(_m.normals);
  if (tag == "vertices_per_face") return read_faces(_m.faces, true);
  if (tag == "normals_per_face") return read_faces(_m.face_normals, false);
  if (tag == "textcoords_per_face") return read_faces(_m.face_texcoords, false);
  if (tag == "materials_per_face") {
    int n;
    if (!read_count(n)) return fail("a count is missing or not a whole number");
    _m.face_materials.clear();
    _m.face_materials.reserve(reserve_for(n, 2));
    for (int i = 0; i < n; i++) {
      int index;
      if (!read_int(index)) return fail("a material index is missing");
      _m.face_materials.push_back(index);
    }
    return true;
  }
  if (tag == "textcoords") {
    int n;
    if (!read_count(n)) return fail("a count is missing or not a whole number");
    _m.texcoords.clear();
    _m.texcoords.reserve(reserve_for(n, 4));
    for (int i = 0; i < n; i++) {
      GmVec2 t;
      if (!read_float(t.x) || !read_float(t.y)) return fail("texture coordinates are incomplete");
      _m.texcoords.push_back(t);
    }
    return true;
  }
  if (tag == "materials") {
    int n;
    if (!read_count(n)) return fail("a count is missing or not a whole number");
    _m.materials.clear();
    _m.materials.reserve(reserve_for(n, 34));
    for (int i = 0; i < n; i++) {
      // Four colours of four channels and the shininess make 17 numbers, hence also the 34 bytes
      // per material above. Values outside 0..255 are clamped rather than refused: 300 becomes 255
      // and -5 becomes 0.
      int v[17];
      for (int& x : v) {
        if (!read_int(x)) return fail("a material is incomplete");
        x = std::max(0, std::min(255, x));
      }
      GmMaterial m;
      m.ambient.set(v[0], v[1], v[2], v[3]);
      m.diffuse.set(v[4], v[5], v[6], v[7]);
      m.specular.set(v[8], v[9], v[10], v[11]);
      m.emission.set(v[12], v[13], v[14], v[15]);
      m.shininess = (unsigned char)v[16];
      _m.materials.push_back(m);
    }
    return true;
  }
  if (tag == "material_names") {
    // The list gets its length from the materials read so far, so the materials field has to come
    // first, as save writes it. Materials the field does not mention keep an empty name.
    _m.material_names.assign(_m.materials.size(), std::string());
    GmString token;
    for (;;) {
      const GmInput::TokenType t = _in.get_token(token);
      if (t != GmInput::TokInteger) {
        // Anything but an integer ends the list. The token is put back because it belongs to the
        // closing tag that read checks next.
        if (t != GmInput::TokEof) _in.unget_token(token, t);
        return true;
      }
      long long index;
      const char* end = (const char*)token + token.len();
      if (std::from_chars((const char*)token, end, index).ptr != end) return fail("a material index is malformed");
      GmString name;
      const GmInput::TokenType nt = _in.get_token(name);
      if (nt != GmInput::TokName && nt != GmInput::TokString) return fail("a material name is missing");
      // Names of materials the file does not have are dropped.
      if (index >= 0 && size_t(index) < _m.material_names.size()) _m.material_names[size_t(index)] = (const char*)name;
    }
  }
  if (tag == "culling") {
    int on;
    if (!read_int(on)) return fail("culling takes one whole number");
    // Any nonzero number turns culling on.
    _m.culling = on != 0;
    return true;
  }
  if (tag == "name") {
    GmString name;
    const GmInput::TokenType t = _in.get_token(name);
    if (t != GmInput::TokName && t != GmInput::TokString) return fail("the name is missing");
    _m.name = (const char*)name;
    return true;
  }
  return true;  // skipped by the caller
}

bool GmmReader::read() {
  // Set before the first token is read, because a saved file opens with a # comment line that has
  // to be passed over to reach the header.
  TokenizerSettings settings(_in);
  GmString header;
  const GmInput::TokenType t = _in.get_token(header);
  if (t != GmInput::TokName && t != GmInput::TokString) {
    _in.reset_error();
    return fail("the file does not start with \"GmModel\"");
  }
  if (gm_compare(header, "GmModel") != 0) return fail("the file does not start with \"GmModel\"");
  // The model is cleared only after the header has matched, so input of another kind leaves it
  // untouched.
  _m.init();
  for (;;) {
    // Looks one token ahead to tell the regular end of the input from a missing tag, then puts the
    // token back for read_field.
    GmString next;
    const GmInput::TokenType nt = _in.get_token(next);
    if (nt == GmInput::TokEof) break;
    _in.unget_token(next, nt);
    GmString tag;
    if (!_in.read_field(tag)) return fail("a field does not open with <tag>");
    // The lower-case copy serves the lookup only. close_field and skip_field get the tag as the
    // file spelled it.
    std::string key = (const char*)tag;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    static const char* const kKnown[] = {"vertices",   "normals", "vertices_per_face", "normals_per_face",
                                         "textcoords_per_face", "materials_per_face", "textcoords",
                                         "materials",  "material_names", "culling", "name"};
    // Unknown fields are skipped whole, so a file with extra fields still loads. A name listed
    // here but not handled in read_field would leave its content unread, and close_field would
    // meet that content instead of the closing tag.
    const bool known = std::any_of(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return key == k; });
    if (known) {
      if (!read_field(key)) return false;
      if (!_in.close_field(tag)) return fail(("the field <" + key + "> is not closed").c_str());
    } else if (!_in.skip_field(tag)) {
      return fail(("the field <" + key + "> is not closed").c_str());
    }
  }
  // Names stay parallel to the materials, whichever fields the file had.
  _m.material_names.resize(_m.materials.size());
  // Indices from a file are checked before anyone uses them.
  if (!_m.faces.empty()) _m.validate();
  return true;
}

// ---- OBJ and MTL

struct Line {
  // A stretch of the text up to but not including end. It points into the caller's string, which
  // must stay alive and unchanged meanwhile.
  const char* begin;
  const char* end;
};

// A carriage return counts as a blank, so files with Windows line ends read the same. The line
// feed is absent because lines are split at it beforehand.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

const char* skip_blanks(const char* p, const char* end) {
  while (p < end && is_blank(*p)) p++;
  return p;
}

// The next blank-separated word of [p, end).
bool next_word(const char*& p, const char* end, const char*& word, const char*& word_end) {
  // On success p ends up just behind the word, so the same p can go on to the numbers or to
  // rest_trimmed.
  p = skip_blanks(p, end);
  if (p >= end) return false;
  word = p;
  while (p < end && !is_blank(*p)) p++;
  word_end = p;
  return true;
}

bool word_is(const char* w, const char* we, const char* keyword) {
  // The keyword has to be given in lower case, since only the word from the file is lowered. The
  // lengths must agree, so "vn" does not match "v" or "vnx".
  const size_t n = std::strlen(keyword);
  if (size_t(we - w) != n) return false;
  for (size_t i = 0; i < n; i++) {
    if (std::tolower((unsigned char)w[i]) != keyword[i]) return false;
  }
  return true;
}

// The rest of the line without blanks at either end (line ends included). A name ends at a NUL
// byte, as every name of the engine does: the text format could not write it back.
std::string rest_trimmed(const char* p, const char* end) {
  // From "  red metal \r" this gives "red metal": blanks inside the name stay.
  p = skip_blanks(p, end);
  if (p < end) {
    if (const void* nul = std::memchr(p, 0, size_t(end - p))) end = static_cast<const char*>(nul);
  }
  while (end > p && is_blank(end[-1])) end--;
  return std::string(p, end);
}

bool equal_no_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
         });
}

// Calls f for each line of the text, its comment ("#" to the line end) cut off; a last line
// without a line end is a line too.
template <class F>
bool for_each_line(const std::string& text, F&& f) {
  // Empty lines are passed to f as well, which keeps a line counter inside f correct. The first
  // false from f stops the walk and becomes the result.
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* line_end = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    if (!line_end) line_end = end;
    const char* hash = static_cast<const char*>(std::memchr(p, '#', size_t(line_end - p)));
    if (!f(Line{p, hash ? hash : line_end})) return false;
    p = line_end + 1;
  }
  return true;
}

// Only regular files: a name from a file (a material library's) that names a device such as
// /dev/zero or a pipe would never end or never answer.
// (Opening a pipe would already wait for a writer: the name is looked at first.)
bool is_regular_file(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool read_file(const std::string& path, std::string& text) {
  // text is left alone when the file cannot be opened and is replaced, not appended to, when it
  // can.
  if (!is_regular_file(path)) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  text.clear();
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return true;
}

// Up to n numbers from the line; false when fewer are there or one is not finite.
bool read_floats(const char*& p, const char* end, float* out, int n) {
  for (int i = 0; i < n; i++) {
    p = skip_blanks(p, end);
    double v;
    const char* after = gm_read_number(p, end, v);
    // No progress means there was no number. The limit lies just below the largest float, so the
    // conversion cannot overflow. On failure p stands behind the numbers already read, and those
    // are already in out.
    if (after == p || !std::isfinite(v) || std::fabs(v) > 3.4e38) return false;
    out[i] = float(v);
    p = after;
  }
  return true;
}

// Builds a model from OBJ text. read loads the file and hands each line to statement, which
// appends vertices, normals and texture coordinates, passes faces to face, and passes libraries
// through material_library to read_mtl. Order matters: a material must be loaded before usemtl
// names it, and the chosen one applies to the faces that follow. After the last line read cleans
// up the model and loads the textures.
class ObjReader {
 public:
  ObjReader(GmModel& m, const std::string& file) : _m(m), _file(file) {}

  bool read();

 private:
  bool fail(const char* what) {
    LOG("ERROR: GmModel::import_obj: %s at line %d of '%s'.", what, _line, _file.c_str());
    return false;
  }
  bool statement(const Line& line);
  bool face(const char* p, const char* end);
  // An index of the file: n is element n - 1, -n the n-th from the end of what was read.
  static bool corner_index(const char*& p, const char* end, int count, int& index);
  void material_library(const char* p, const char* end);
  void read_mtl(const std::string& text);

  GmModel& _m;
  std::string _file;
  // Folders to search, used for libraries and later for textures. Entry 0 comes from the OBJ
  // file's own name; mtllib statements add the rest.
  std::vector<std::string> _paths;
  // Index of the material for the coming faces, -1 for none.
  int _material = -1;
  int _line = 0;
  // Three numbers per corner of the current face: vertex, texture coordinate and normal, with -1
  // for one not given. A member so that its memory is reused from face to face.
  std::vector<int> _corners;
};

bool ObjReader::corner_index(const char*& p, const char* end, int count, int& index) {
  const char* start = p;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  long long n = 0;
  // from_chars accepts a minus sign itself, so without this test "--3" or "+-3" would pass as a
  // number.
  const bool digit = p < end && *p >= '0' && *p <= '9';
  const auto r = digit ? std::from_chars(p, end, n) : std::from_chars_result{p, std::errc::invalid_argument};
  if (r.ec == std::errc::invalid_argument || r.ptr == p) {
    // On failure p goes back in front of the sign, as if nothing had been read.
    p = start;
    return false;
  }
  // Far out of range is out of range: validate drops such faces.
  if (r.ec == std::errc::result_out_of_range) n = LLONG_MAX / 2;
  p = r.ptr;
  // "3" gives index 2. With 8 elements read so far, "-1" gives 8 - 1 = 7 and "-8" gives 0. The
  // result is held within the int range before it is narrowed, so a huge index cannot wrap round
  // into a valid one.
  long long i = n == 0 ? 0 : negative ? count - n : n - 1;
  if (i < INT_MIN) i = INT_MIN;
  if (i > INT_MAX) i = INT_MAX;
  index = int(i);
  return true;
}

bool ObjReader::face(const char* p, const char* end) {
  _corners.clear();
  // The counts are taken at this statement, because negative indices count back from what was read
  // up to here, not from the end of the file.
  const int nv = int(_m.vertices.size()), nt = int(_m.texcoords.size()), nn = int(_m.normals.size());
  for (;;) {
    p = skip_blanks(p, end);
    if (p >= end) break;
    // Accepts the corner forms 5, 5/2, 5//7 and 5/2/7. Texture and normal start at -1, which marks
    // them as absent.
    int v, t = -1, n = -1;
    if (!corner_index(p, end, nv, v)) return fail("a face corner is not a number");
    if (p < end && *p == '/') {
      p++;
      // A second slash directly after the first means that the texture index was left out, as in
      // 5//7.
      if (p < end && *p != '/' && !is_blank(*p)) {
        if (!corner_index(p, end, nt, t)) return fail("a face corner is not a number");
      }
      if (p < end && *p == '/') {
        p++;
        if (!corner_index(p, end, nn, n)) return fail("a face corner is not a number");
      }
    }
    // Whatever still clings to the corner, as in "5x" or "5/2/7/1", makes the line invalid.
    if (p < end && !is_blank(*p)) return fail("a face corner is not a number");
    _corners.push_back(v);
    _corners.push_back(t);
    _corners.push_back(n);
  }
  const size_t k = _corners.size() / 3;
  // One such face refuses the whole import.
  if (k < 3) return fail("a face has fewer than three corners");
  // Polygons become fans of triangles around their first corner.
  for (size_t i = 1; i + 1 < k; i++) {
    const int* c0 = &_corners[0];
    const int* c1 = &_corners[3 * i];
    const int* c2 = &_corners[3 * (i + 1)];
    _m.faces.emplace_back(c0[0], c1[0], c2[0]);
    _m.face_materials.push_back(_material);
    // An entry is added only when all three corners have one. A triangle without it makes the list
    // shorter than the faces, and validate then drops the whole list, so texture coordinates and
    // normals survive only when every face has them.
    if (c0[1] >= 0 && c1[1] >= 0 && c2[1] >= 0) _m.face_texcoords.emplace_back(c0[1], c1[1], c2[1]);
    if (c0[2] >= 0 && c1[2] >= 0 && c2[2] >= 0) _m.face_normals.emplace_back(c0[2], c1[2], c2[2]);
  }
  return true;
}

void ObjReader::read_mtl(const std::string& text) {
  for_each_line(text, [&](const Line& line) {
    const char* p = line.begin;
    const char* w;
    const char* we;
    if (!next_word(p, line.end, w, we)) return true;
    if (word_is(w, we, "newmtl")) {
      // The material and its name are added together, which keeps the two lists parallel. A later
      // library adds to the same lists.
      _m.materials.emplace_back();
      _m.material_names.push_back(rest_trimmed(p, line.end));
      return true;
    }
    // Statements before the first material have nothing to set.
    if (_m.materials.empty()) return true;
    GmMaterial& m = _m.materials.back();
    const std::string& name = _m.material_names.back();
    GmColor* color = word_is(w, we, "ka")   ? &m.ambient
                     : word_is(w, we, "kd") ? &m.diffuse
                     : word_is(w, we, "ks") ? &m.specular
                     : word_is(w, we, "ke") ? &m.emission
                                            : nullptr;
    if (color) {
      float rgb[3];
      // A colour that does not read as three numbers leaves the default in place instead of ending
      // the import.
      if (read_floats(p, line.end, rgb, 3)) {
        int c[3];
        // Clamped to 0..1 first and then cut to a whole number: 0.5 gives 127, 1 gives 255 and 1.7
        // also gives 255.
        for (int i = 0; i < 3; i++) c[i] = int(std::max(0.0f, std::min(1.0f, rgb[i])) * 255.0f);
        color->set(c[0], c[1], c[2], 255);
      }
    } else if (word_is(w, we, "ns")) {
      float ns;
      // Clamped before the cast, since 1000 does not fit in an unsigned char: it becomes 255, and
      // 96.7 becomes 96.
      if (read_floats(p, line.end, &ns, 1)) m.shininess = (unsigned char)std::max(0.0f, std::min(255.0f, ns));
    } else if (word_is(w, we, "map_kd") || word_is(w, we, "map_bump")) {
      // The rest of the line, so that names with blanks stay whole; Windows separators work here.
      std::string file = rest_trimmed(p, line.end);
      std::replace(file.begin(), file.end(), '\\', '/');
      // Stored under the material's name, so materials of the same name share one entry and the
      // last statement wins.
      if (!file.empty()) (word_is(w, we, "map_kd") ? _m.diffuse_textures : _m.normal_textures)[name] = file;
    }
    return true;
  });
}

void ObjReader::material_library(const char* p, const char* end) {
  const char* w;
  const char* we;
  // Each word names a library of its own, so one statement can load several.
  while (next_word(p, end, w, we)) {
    std::string word(w, we);
    const size_t slash = word.find_last_of("/\\");
    std::string dir = slash == std::string::npos ? std::string() : word.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? word : word.substr(slash + 1);
    const size_t back = dir.find('\\');
    if (back != std::string::npos) dir[back] = '/';
    if (!dir.empty()) {
      _paths.push_back(dir);
      // Exporters write the library's folder relative to the OBJ file: it is looked for there
      // too, whatever the working folder is (and the textures behind it with it).
      if (dir[0] != '/' && !_paths[0].empty() && _paths[0].back() == '/') _paths.push_back(_paths[0] + dir);
    }
    std::string text;
    // The bare file name is tried first, then behind each folder in turn. For /m/car.obj with
    // "mtllib mats/car.mtl" the order is car.mtl, /m/car.mtl, mats/car.mtl, /m/mats/car.mtl, and
    // the first that opens is used.
    bool found = read_file(file, text);
    for (size_t i = 0; !found && i < _paths.size(); i++) found = read_file(_paths[i] + file, text);
    // A missing library leaves the faces without materials.
    if (found) read_mtl(text);
  }
}

bool ObjReader::statement(const Line& line) {
  // Counted before anything can return, so blank and comment lines count too and messages name the
  // right line.
  _line++;
  const char* p = line.begin;
  const char* w;
  const char* we;
  if (!next_word(p, line.end, w, we)) return true;
  const size_t n = size_t(we - w);
  if (n == 1 && (*w == 'v' || *w == 'V')) {
    GmVec v;
    // Fills x, y and z through a pointer to x, which relies on GmVec holding them as three floats
    // in a row. Further numbers on the line are ignored.
    if (!read_floats(p, line.end, &v.x, 3)) return fail("a vertex needs three finite numbers");
    _m.vertices.push_back(v);
  } else if (n == 1 && (*w == 'f' || *w == 'F')) {
    return face(p, line.end);
  } else if (word_is(w, we, "vn")) {
    GmVec v;
    if (!read_floats(p, line.end, &v.x, 3)) return fail("a normal needs three finite numbers");
    _m.normals.push_back(v);
  } else if (word_is(w, we, "vt")) {
    // A one-dimensional texture coordinate has v = 0.
    float t[2] = {0.0f, 0.0f};
    if (!read_floats(p, line.end, t, 1)) return fail("texture coordinates need finite numbers");
    // The optional second number is read through a copy of the position, and if it is absent or
    // unusable the coordinate still stands. A third number is ignored.
    const char* second = p;
    if (!read_floats(second, line.end, t + 1, 1)) t[1] = 0.0f;
    _m.texcoords.emplace_back(t[0], t[1]);
  } else if (word_is(w, we, "usemtl")) {
    const std::string wanted = rest_trimmed(p, line.end);
    // Reset first, so that after an unknown name the following faces have no material instead of
    // keeping the previous one. Among names that differ only in case the first one wins.
    _material = -1;
    for (size_t i = 0; i < _m.material_names.size(); i++) {
      if (equal_no_case(_m.material_names[i], wanted)) {
        _material = int(i);
        break;
      }
    }
  } else if (word_is(w, we, "mtllib")) {
    material_library(p, line.end);
  }
  // "g", "s", "usemap" and every other statement change nothing.
  return true;
}

bool ObjReader::read() {
  std::string text;
  if (!read_file(_file, text)) {
    LOG("ERROR: GmModel::import_obj: cannot open '%s'.", _file.c_str());
    return false;
  }
  const size_t slash = _file.find_last_of("/\\");
  _paths.push_back(slash == std::string::npos ? _file : _file.substr(0, slash + 1));
  // The model is cleared only once the file's text is in memory, so a name that cannot be opened
  // leaves it unchanged. A bad statement later on leaves it partly filled.
  _m.init();
  std::string base = slash == std::string::npos ? _file : _file.substr(slash + 1);
  // Only the last extension goes: /m/car.v2.obj names the model car.v2.
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  _m.name = base;
  if (!for_each_line(text, [&](const Line& line) { return statement(line); })) return false;
  // The order matters. validate gives the per-face lists their proper length, the merge then drops
  // unused materials, and compress releases what both freed. Textures come last, so none is loaded
  // for a material that no face uses.
  _m.validate();
  _m.remove_redundant_materials();
  _m.compress();
  for (size_t i = 0; i < _m.materials.size(); i++) {
    const std::string& name = _m.material_name(int(i));
    auto d = _m.diffuse_textures.find(name);
    if (d != _m.diffuse_textures.end()) GmModel::load_texture(d->second, 0, _paths);
    auto b = _m.normal_textures.find(name);
    if (b != _m.normal_textures.end()) GmModel::load_texture(b->second, 1, _paths);
  }
  return true;
}

// Turns channels of 0..255 into fractions, so 204 becomes 0.8. Alpha is not written.
void put_color_fraction(GmOutput& out, const GmColor& c) {
  put_float(out, c.r / 255.0f);
  out << ' ';
  put_float(out, c.g / 255.0f);
  out << ' ';
  put_float(out, c.b / 255.0f);
}

}  // namespace

bool GmModel::load(GmInput& in) {
  if (!in.valid()) {
    LOG("ERROR: GmModel::load: the input is not open.");
    return false;
  }
  return GmmReader(in, *this).read();
}

// Writes the fields GmmReader knows, each list with its count in front and empty lists left out.
// materials must come before material_names, because the reader sizes the names by the materials
// it has already seen. The texture maps and material_faces are not written; validate rebuilds the
// latter on loading.
bool GmModel::save(GmOutput& out) const {
  out << "# Avatera mesh model\nGmModel\n\n";
  if (!name.empty()) out << "<name> " << quoted(name).c_str() << " </name>\n\n";
  // Written only when off, because init turns culling on before a file is read.
  if (!culling) out << "<culling> 0 </culling>\n\n";
  auto put_vectors = [&](const char* tag, const std::vector<GmVec>& list) {
    if (list.empty()) return;
    out << "<" << tag << "> ";
    put_int(out, (long long)list.size());
    out << "\n";
    for (const GmVec& v : list) {
      put_vec(out, v);
      out << "\n";
    }
    out << "</" << tag << ">\n\n";
  };
  auto put_faces = [&](const char* tag, const std::vector<Face>& list) {
    if (list.empty()) return;
    out << "<" << tag << "> ";
    put_int(out, (long long)list.size());
    out << "\n";
    for (const Face& f : list) {
      put_int(out, f.a);
      out << ' ';
      put_int(out, f.b);
      out << ' ';
      put_int(out, f.c);
      out << "\n";
    }
    out << "</" << tag << ">\n\n";
  };
  put_vectors("vertices", vertices);
  put_faces("vertices_per_face", faces);
  put_vectors("normals", normals);
  put_faces("normals_per_face", face_normals);
  // Texture coordinates are written too (the reader has always taken them), so a saved
  // textured mesh keeps them.
  if (!texcoords.empty()) {
    out << "<textcoords> ";
    put_int(out, (long long)texcoords.size());
    out << "\n";
    for (const GmVec2& t : texcoords) {
      put_float(out, t.x);
      out << ' ';
      put_float(out, t.y);
      out << "\n";
    }
    out << "</textcoords>\n\n";
  }
  put_faces("textcoords_per_face", face_texcoords);
  if (!materials.empty()) {
    out << "<materials> ";
    put_int(out, (long long)materials.size());
    out << "\n";
    for (const GmMaterial& m : materials) {
      // The four colours in this order and the shininess form the 17 numbers the reader expects
      // per material.
      for (const GmColor* c : {&m.ambient, &m.diffuse, &m.specular, &m.emission}) {
        for (int channel : {c->r, c->g, c->b, c->a}) {
          put_int(out, channel);
          out << ' ';
        }
      }
      put_int(out, m.shininess);
      out << "\n";
    }
    out << "</materials>\n\n";
  }
  if (!face_materials.empty()) {
    out << "<materials_per_face> ";
    put_int(out, (long long)face_materials.size());
    out << "\n";
    for (int m : face_materials) {
      // A face without a material is written as -1, which the reader takes back unchanged.
      put_int(out, m);
      out << "\n";
    }
    out << "</materials_per_face>\n\n";
  }
  const bool named = std::any_of(material_names.begin(), material_names.end(),
                                 [](const std::string& s) { return !s.empty(); });
  if (named) {
    out << "<material_names> \n";
    for (size_t i = 0; i < material_names.size(); i++) {
      // Unnamed materials are left out. Each line carries its index, so the gaps do not shift the
      // names that follow.
      if (material_names[i].empty()) continue;
      put_int(out, (long long)i);
      // A name that is not one bare word is quoted, or it would not read back as one token.
      out << ' ' << (is_bare_word(material_names[i]) ? material_names[i] : quoted(material_names[i])).c_str()
          << "\n";
    }
    out << "</material_names>\n\n";
  }
  return true;
}

bool GmModel::export_iv(const char* file) const {
  GmOutput out(file ? file : "", "wt");
  if (!out.valid()) {
    LOG("ERROR: GmModel::export_iv: cannot create '%s'.", file ? file : "");
    return false;
  }
  out << "#VRML V1.0 ascii\n\nSeparator {\n\n";
  if (!name.empty()) out << "  Info { string " << quoted(name).c_str() << " }\n\n";
  out << "  ShapeHints {\n";
  // In VRML 1.0 a solid shape with a known vertex order lets the viewer skip back faces, which
  // matches culling here.
  if (culling) out << "   shapeType SOLID\n";
  out << "   vertexOrdering COUNTERCLOCKWISE\n   faceType CONVEX\n  }\n\n";
  // Without materials no Material node is written. A single one applies to the whole mesh, and
  // only with several does each face need an index of its own.
  if (materials.size() == 1) {
    out << "  Material {\n  diffuseColor ";
    put_color_fraction(out, materials[0].diffuse);
    out << "\n  }\n\n";
  } else if (materials.size() > 1) {
    out << "  Material {\n  diffuseColor [\n";
    for (size_t i = 0; i < materials.size(); i++) {
      out << '\t';
      put_color_fraction(out, materials[i].diffuse);
      // The last element closes the bracket in place of a comma. An empty list never gets that
      // far, which is why the vertex and face lists close theirs separately.
      out << (i + 1 < materials.size() ? ",\n" : "]\n");
    }
    out << "  }\n  MaterialBinding { value PER_FACE_INDEXED }\n\n";
  }
  out << "  Coordinate3 { point [\n";
  for (size_t i = 0; i < vertices.size(); i++) {
    out << '\t';
    put_vec(out, vertices[i]);
    out << (i + 1 < vertices.size() ? ",\n" : "]\n");
  }
  if (vertices.empty()) out << "]\n";
  out << "  }\n\n  IndexedFaceSet { coordIndex [\n";
  for (size_t i = 0; i < faces.size(); i++) {
    out << '\t';
    put_int(out, faces[i].a);
    out << ", ";
    put_int(out, faces[i].b);
    out << ", ";
    put_int(out, faces[i].c);
    // -1 ends each polygon in the coordinate index list.
    out << ", -1" << (i + 1 < faces.size() ? ",\n" : "]\n");
  }
  if (faces.empty()) out << "]\n";
  // Uses the same condition as the PER_FACE_INDEXED binding above; the two must change together,
  // since the binding takes its indices from this list.
  if (materials.size() > 1) {
    out << "    materialIndex [\n";
    for (size_t i = 0; i < face_materials.size(); i++) {
      out << '\t';
      put_int(out, face_materials[i]);
      out << (i + 1 < face_materials.size() ? ",\n" : "]\n");
    }
    if (face_materials.empty()) out << "]\n";
  }
  out << "  }\n\n}\n\n";
  return true;
}

bool GmModel::import_obj(const char* file) {
  // Tested here because building a std::string from a null pointer is undefined.
  if (!file) {
    LOG("ERROR: GmModel::import_obj: no file name.");
    return false;
  }
  return ObjReader(*this, file).read();
}

void GmModel::load_texture(const std::string& file, int type, const std::vector<std::string>& paths) {
  TextureLoader loader = textureLoader();
  // Looks at the file type before opening, and then really opens the file, since a regular file
  // may still be unreadable.
  auto opens = [](const std::string& path) {
    if (!is_regular_file(path)) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
  };
  std::string found;
  if (opens(file)) {
    found = file;
  } else {
    for (const std::string& path : paths) {
      // Folder and name are simply joined, so each path has to end with its own separator. The
      // search stops at the first match, which makes the order of the paths their priority.
      if (opens(path + file)) {
        found = path + file;
        break;
      }
    }
  }
  // A missing image leaves the name in the model's maps only.
  if (!found.empty() && loader) loader(type, file, found);
}
