/*
 * Implements a byte string whose buffer is either owned, with _capacity above zero, or the shared
 * _empty text, which must not be written. Most edits come down to set(), append(), insert(),
 * remove() and capacity(), which keep the terminator and the remembered _length in step. A _length
 * of -1 makes len() count again, so code here asks len() instead of reading the field. Arguments
 * may point into the string's own buffer, and the editing methods copy or re-base them before that
 * buffer moves. The path and token helpers at the end build on these edits.
 */
#include "gm/gm_string.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gm/gm.h"
#include "gm/gm_memory.h"
#include "gm/gm_number_text.h"

char GmString::_empty[1] = {0};

namespace {

// The cast matters: isspace() is undefined for negative values, which a plain char above 127 can
// have.
bool is_white(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_separator(char c) { return c == '/' || c == '\\'; }

// Characters that may appear in a name token after its first character.
bool is_name_char(char c) {
  // The limit of 128 keeps the answer independent of the locale, in which isalnum() could accept
  // higher bytes.
  unsigned char u = static_cast<unsigned char>(c);
  return u < 128 && (std::isalnum(u) || u == '_');
}

char* alloc_text(int bytes) { return static_cast<char*>(gm_malloc(static_cast<size_t>(bytes))); }

}  // namespace

GmString::GmString() : _data(_empty), _capacity(0), _length(0) {}

GmString::GmString(char c, int n) : _data(_empty), _capacity(0), _length(0) { set(c, n); }

GmString::GmString(const char* s) : _data(_empty), _capacity(0), _length(0) { set(s); }

GmString::GmString(const GmString& s) : _data(_empty), _capacity(0), _length(0) { set(s._data); }

GmString::~GmString() { _release(); }

// Leaves a valid empty string, so it serves the destructor as well as methods that go on to assign
// a new buffer.
void GmString::_release() {
  if (_capacity > 0) std::free(_data);
  _data = _empty;
  _capacity = 0;
  _length = 0;
}

// The shared empty text does not count as own, hence the capacity test.
bool GmString::_is_own(const char* s) const {
  return _capacity > 0 && s >= _data && s < _data + _capacity;
}

// Emptying with set("") keeps an owned buffer, so repeated assignments of numbers reuse it.
GmString& GmString::operator=(int i) {
  set("");
  return *this << i;
}

GmString& GmString::operator=(char c) {
  set("");
  return *this << c;
}

GmString& GmString::operator=(float f) {
  set("");
  return *this << f;
}

GmString& GmString::operator=(double d) {
  set("");
  return *this << d;
}

// Null gives the buffer back, while an empty text only cuts the length and keeps the buffer for
// later use.
void GmString::set(const char* s) {
  if (s == _data) return;
  if (!s) {
    _release();
    return;
  }
  const size_t length = std::strlen(s);
  // The capacity holds the terminator too: a text of INT_MAX characters is past the int range
  // as surely as a longer one, and ends the process the same way.
  if (length >= size_t(INT_MAX)) gm_block_bytes(1, -1);
  const int n = static_cast<int>(length);
  if (n == 0) {
    // Without an owned buffer _data is the shared text, which is already empty and must stay
    // untouched.
    if (_capacity > 0) _data[0] = 0;
    _length = 0;
    return;
  }
  // Capacity counts the terminator, so a capacity of 6 holds 5 characters and a sixth needs a new
  // buffer.
  if (_capacity <= n) {
    // s cannot lie inside the own buffer here: the buffer is too small to hold it.
    _release();
    _data = static_cast<char*>(gm_malloc(gm_block_bytes(1, n) + 1));
    _capacity = n + 1;
  }
  // s may be a later part of this same buffer, so the ranges can overlap; n + 1 brings the
  // terminator along.
  std::memmove(_data, s, n + 1);
  _length = n;
}

void GmString::set(char c, int n) {
  if (n < 0) n = 0;
  if (n == INT_MAX) gm_block_bytes(1, -1);
  _release();
  _data = alloc_text(n + 1);
  _capacity = n + 1;
  std::memset(_data, c, n);
  _data[n] = 0;
  // Filling with zero bytes reserves the buffer but leaves an empty text.
  _length = c ? n : 0;
}

void GmString::setf(const char* fmt, ...) {
  if (!fmt) {
    set("");
    return;
  }
  char buf[256];
  va_list args;
  va_start(args, fmt);
  gm_vsnprintf(buf, sizeof(buf), fmt, args);
  va_end(args);
  set(buf);
}

// Moves the pointer without copying. s must drop it as well, or both destructors would free the
// same buffer.
void GmString::take_data(GmString& s) {
  if (&s == this) return;
  _release();
  _data = s._data;
  _capacity = s._capacity;
  _length = s._length;
  s._data = _empty;
  s._capacity = 0;
  s._length = 0;
}

// The shared text may not be freed, so a string without a buffer hands out a fresh single byte;
// the receiver can then call free() in either case.
char* GmString::leave_data(char*& p) {
  if (_capacity > 0) {
    p = _data;
  } else {
    p = alloc_text(1);
    p[0] = 0;
  }
  _data = _empty;
  _capacity = 0;
  _length = 0;
  return p;
}

int GmString::len() const {
  if (_length < 0) _length = static_cast<int>(std::strlen(_data));
  return _length;
}

void GmString::len(int n) {
  if (n < 0) n = 0;
  if (_capacity < n + 1) capacity(n + 1);
  if (_capacity > 0) _data[n] = 0;
  // Characters up to n are undefined, and may hold a zero.
  _length = -1;
}

// Sets the buffer size exactly, cutting the text when needed: capacity(4) on "hello" leaves "hel".
// The old buffer is freed only after its text has been copied.
void GmString::capacity(int n) {
  if (n < 0) n = 0;
  if (n == _capacity) return;
  if (n == 0) {
    _release();
    return;
  }
  char* buf = alloc_text(n);
  int keep = len();
  if (keep > n - 1) keep = n - 1;
  std::memcpy(buf, _data, keep);
  buf[keep] = 0;
  buf[n - 1] = 0;
  if (_capacity > 0) std::free(_data);
  _data = buf;
  _capacity = n;
  _length = keep;
}

void GmString::compress() {
  int n = len();
  // An empty text needs no buffer at all, so 0 is passed rather than 1 and the string returns to
  // the shared one.
  capacity(n == 0 ? 0 : n + 1);
}

char GmString::last_char() const {
  int n = len();
  return n == 0 ? 0 : _data[n - 1];
}

void GmString::last_char(char c) {
  int n = len();
  if (n > 0) _data[n - 1] = c;
  // Writing a zero shortens the text by one character, so the remembered length must follow.
  if (n > 0 && c == 0) _length = n - 1;
}

int GmString::atoi() const { return std::atoi(_data); }
float GmString::atof() const { return static_cast<float>(gm_atof(_data)); }
double GmString::atod() const { return gm_atof(_data); }

void GmString::append(const char* s) {
  if (!s || !s[0]) return;
  int n = len();
  int ns = static_cast<int>(std::strlen(s));
  int nl = n + ns;
  // Equality also needs growth, because the terminator takes one byte more. Appending "de" to
  // "abc" in a capacity of 4 gives nl = 5 and a new capacity of 12, so that a run of short appends
  // seldom reallocates.
  if (nl >= _capacity) {
    // The text may be our own: keep its offset across the reallocation.
    long offset = _is_own(s) ? s - _data : -1;
    capacity(2 * (nl + 1));
    if (offset >= 0) s = _data + offset;
  }
  // When a string is appended to itself this overwrites the terminator that ended s. That is
  // harmless because ns was measured before, and the new terminator is written separately.
  std::memmove(_data + n, s, ns);
  _data[nl] = 0;
  _length = nl;
}

// A negative position means the start, and one at or past the end appends.
void GmString::insert(int i, const char* s) {
  if (!s) return;
  if (i < 0) i = 0;
  int n = len();
  if (i >= n) {
    append(s);
    return;
  }
  if (!s[0]) return;
  GmString own_copy;
  // Opening the gap shifts text even when nothing is reallocated, so an offset as in append()
  // would not do and a full copy is taken.
  if (_is_own(s)) {
    own_copy.set(s);
    s = own_copy._data;
  }
  int ns = static_cast<int>(std::strlen(s));
  int nl = n + ns;
  if (_capacity < nl + 1) capacity(2 * (nl + 1));
  // The extra byte moves the terminator too. Inserting "cd" at 2 in "abef" moves three bytes, "ef"
  // and the zero, from 2 to 4.
  std::memmove(_data + i + ns, _data + i, n - i + 1);
  std::memcpy(_data + i, s, ns);
  _length = nl;
}

// Does nothing for a start outside the text or a count below one. remove(1, 2) on "abcdef" moves
// four bytes, "def" and the zero, and leaves "adef".
void GmString::remove(int i, int n) {
  int l = len();
  if (n < 1 || i < 0 || i >= l || _capacity == 0) return;
  if (i + n >= l) {
    _data[i] = 0;
    _length = i;
    return;
  }
  std::memmove(_data + i, _data + i + n, l - (i + n) + 1);
  _length = l - n;
}

// Grows or shrinks the text only by the difference and then overwrites lb bytes, so putting "xyz"
// over "ab" inserts one blank first. b must not lie in this buffer, which is why callers pass a
// copy.
void GmString::_replace_at(int p, int la, const char* b, int lb) {
  if (lb > la) {
    GmString room(' ', lb - la);
    insert(p, room);
  } else if (lb < la) {
    remove(p, la - lb);
  }
  std::memcpy(_data + p, b, lb);
}

int GmString::replace(const char* a, const char* b, bool ci) {
  int p = search(a, ci);
  if (p < 0) return -1;
  GmString b_copy(b ? b : "");  // b may lie in the buffer that moves
  _replace_at(p, static_cast<int>(std::strlen(a)), b_copy, b_copy.len());
  return p;
}

int GmString::replace_all(const char* a, const char* b, bool ci) {
  if (!a || !a[0]) return 0;
  GmString a_copy(a), b_copy(b ? b : "");
  const int la = a_copy.len();
  const int lb = b_copy.len();
  int count = 0;
  if (lb < la) {
    // A shorter replacement may complete a new occurrence with the text before it, and callers
    // expect that one replaced too; the text shrinks with every replacement, so this ends.
    // Windows that end before the replaced occurrence were unchanged and held no match, so
    // resuming la - 1 characters before it is the same as starting over.
    int from = 0;
    for (;;) {
      const int p = _search_from(a_copy, ci, from);
      if (p < 0) break;
      _replace_at(p, la, b_copy, lb);
      count++;
      // Deleting "ab" from "aabb" matches at 1 and leaves "ab"; from goes back to 0, where the
      // newly formed match is found, for a count of 2.
      from = p - la + 1 > 0 ? p - la + 1 : 0;
    }
    return count;
  }
  // A replacement as long as the searched text or longer could feed new occurrences forever
  // ("ab" by "bbaa" in "aab"): the search resumes after each inserted text, and the result is
  // built in one pass.
  std::string result;
  int from = 0;
  for (;;) {
    const int p = _search_from(a_copy, ci, from);
    if (p < 0) break;
    // Copies the stretch between two matches. For "ab" by "bbaa" in "aab" this takes "a", then the
    // replacement, and resumes at 3, giving "abbaa" with a count of 1.
    result.append(_data + from, size_t(p - from));
    result.append(b_copy._data, size_t(lb));
    count++;
    from = p + la;
  }
  if (count == 0) return 0;
  result.append(_data + from);
  set(result.c_str());
  return count;
}

// Both ends are inclusive. "  ab " gives 2 and 3, an empty text gives -1 and -1, and three blanks
// give 3 and 2; the trim methods recognise an all-blank text by fi > li.
void GmString::bounds(int& fi, int& li) const {
  int n = len();
  if (n == 0) {
    fi = li = -1;
    return;
  }
  fi = 0;
  while (fi < n && is_white(_data[fi])) fi++;
  if (fi == n) {
    li = n - 1;
    return;
  }
  li = n - 1;
  while (li > fi && is_white(_data[li])) li--;
}

void GmString::trim() {
  int fi, li;
  bounds(fi, li);
  if (fi < 0) return;
  if (fi > li) {
    _data[0] = 0;
    _length = 0;
    return;
  }
  substring(fi, li);
}

void GmString::ltrim() {
  int fi, li;
  bounds(fi, li);
  if (fi <= 0) return;
  if (fi > li) {
    _data[0] = 0;
    _length = 0;
    return;
  }
  remove(0, fi);
}

void GmString::rtrim() {
  int fi, li;
  bounds(fi, li);
  if (fi < 0) return;
  if (fi > li) {
    _data[0] = 0;
    _length = 0;
    return;
  }
  _data[li + 1] = 0;
  _length = li + 1;
}

// Both ends are inclusive, and a negative or too large li means the last character. An end before
// the start empties the text.
void GmString::substring(int fi, int li) {
  int n = len();
  if (n == 0) return;
  if (fi < 0) fi = 0;
  if (li < 0 || li >= n) li = n - 1;
  if (li < fi) {
    _data[0] = 0;
    _length = 0;
    return;
  }
  int count = li - fi + 1;
  std::memmove(_data, _data + fi, count);
  _data[count] = 0;
  _length = count;
}

// Leaves s as it was when this text is empty or the range holds nothing, so s is not cleared for
// the caller.
void GmString::get_substring(GmString& s, int fi, int li) const {
  int n = len();
  if (n == 0) return;
  if (fi < 0) fi = 0;
  if (li < 0 || li >= n) li = n - 1;
  if (li < fi) return;
  if (&s == this) {
    const_cast<GmString*>(this)->substring(fi, li);
    return;
  }
  int count = li - fi + 1;
  s.len(count);
  std::memcpy(s._data, _data + fi, count);
  s._data[count] = 0;
  // len(count) marked the length as unknown; it is known here, which saves the next len() a scan.
  s._length = count;
}

// Returns the position after the word, to be passed as the next i. On " ab cd" the calls give "ab"
// and 3, then "cd" and 6, then -1 with s unchanged.
int GmString::get_next_string(GmString& s, int i) const {
  int n = len();
  if (i < 0) i = 0;
  while (i < n && is_white(_data[i])) i++;
  if (i >= n) return -1;
  int end = i;
  while (end < n && !is_white(_data[end])) end++;
  get_substring(s, i, end - 1);
  return end;
}

void GmString::lower() {
  for (char* p = _data; *p; p++)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
}

void GmString::upper() {
  for (char* p = _data; *p; p++)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

GmString& GmString::operator<<(int i) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%d", i);
  append(buf);
  return *this;
}

GmString& GmString::operator<<(float f) { return *this << static_cast<double>(f); }

GmString& GmString::operator<<(double d) {
  // Large enough for "%f" of the largest double (309 digits and the decimals).
  char buf[400];
  gm_snprintf(buf, sizeof(buf), "%f", d);
  append(buf);
  return *this;
}

GmString& GmString::operator<<(char c) {
  // A zero character makes an empty text here, so append() ignores it.
  char buf[2] = {c, 0};
  append(buf);
  return *this;
}

int GmString::search(char c) const {
  for (int i = 0; _data[i]; i++)
    if (_data[i] == c) return i;
  return -1;
}

int GmString::search(const char* t, bool ci) const { return _search_from(t, ci, 0); }

// The loop bound keeps every compared window of lt characters inside the text, and a t longer than
// the text never enters it.
int GmString::_search_from(const char* t, bool ci, int from) const {
  if (!t || !t[0]) return -1;
  int n = len();
  int lt = static_cast<int>(std::strlen(t));
  for (int i = from; i + lt <= n; i++) {
    int r = ci ? gm_compare(_data + i, t, lt) : gm_compare_cs(_data + i, t, lt);
    if (r == 0) return i;
  }
  return -1;
}

namespace {

int last_separator(const char* s) {
  int found = -1;
  for (int i = 0; s[i]; i++)
    if (is_separator(s[i])) found = i;
  return found;
}

// The last dot of the file-name part, or -1.
int extension_dot(const char* s) {
  // A separator discards any dot seen before it, so "a.b/c" gives -1 while "dir.x/f.tar.gz" gives
  // 11, the last dot.
  int found = -1;
  for (int i = 0; s[i]; i++) {
    if (s[i] == '.') found = i;
    else if (is_separator(s[i])) found = -1;
  }
  return found;
}

}  // namespace

// Keeps the separator itself, so "a/b.txt" becomes "a/" and the result is 1.
int GmString::remove_file_name() {
  int p = last_separator(_data);
  if (p >= 0) {
    _data[p + 1] = 0;
    _length = p + 1;
  }
  return p;
}

int GmString::remove_path() {
  int p = last_separator(_data);
  if (p >= 0) remove(0, p + 1);
  return p;
}

int GmString::get_file_name(GmString& s) const {
  s.set(_data);
  return s.remove_path();
}

// Without a separator s receives the whole text, the result is -1 and this string is left as it
// is.
int GmString::extract_file_name(GmString& s) {
  int p = get_file_name(s);
  if (p >= 0) remove_file_name();
  return p;
}

int GmString::remove_file_extension() {
  int p = extension_dot(_data);
  if (p >= 0) {
    _data[p] = 0;
    _length = p;
  }
  return p;
}

// Without an extension s receives the whole text, so the result must be tested before s is taken
// for an extension.
int GmString::get_file_extension(GmString& s) const {
  int p = extension_dot(_data);
  s.set(p >= 0 ? _data + p + 1 : _data);
  return p;
}

int GmString::extract_file_extension(GmString& s) {
  int p = get_file_extension(s);
  if (p >= 0) {
    _data[p] = 0;
    _length = p;
  }
  return p;
}

// ext is given without its dot and compared case-sensitively. Null asks only whether there is an
// extension.
bool GmString::has_file_extension(const char* ext) const {
  int p = extension_dot(_data);
  if (p < 0) return false;
  if (!ext) return true;
  return std::strcmp(_data + p + 1, ext) == 0;
}

// Turns "a\b" into "a/b/", so a file name can be appended directly. An empty text stays empty,
// since a lone "/" would mean the root directory.
bool GmString::make_valid_path() {
  int n = len();
  if (n == 0) return false;
  for (int i = 0; i < n; i++)
    if (_data[i] == '\\') _data[i] = '/';
  if (_data[n - 1] != '/') append("/");
  return true;
}

bool GmString::make_valid_path(const char* p) {
  set(p);
  if (!p) return false;
  return make_valid_path();
}

bool GmString::has_absolute_path(const char* p) {
  if (!p || !p[0]) return false;
  // Reading p[1] is within bounds because p[0] is not the terminator. A colon in second place
  // counts as a drive letter whatever precedes it.
  return p[0] == '/' || p[0] == '\\' || p[1] == ':';
}

bool GmString::make_valid_string(const char* s) {
  // s may point into this string, which is rewritten below while the text is still being read, so
  // the work is done from a copy.
  GmString text(s ? s : "");
  const char* t = text._data;
  // Anything but a plain name is quoted, so that no character can split the token or fail to
  // read back (white space, delimiters, quotes, backslashes, bytes the tokenizer rejects).
  bool quote = t[0] == 0 || std::isdigit(static_cast<unsigned char>(t[0]));
  for (int i = 0; !quote && t[i]; i++)
    if (!is_name_char(t[i])) quote = true;
  if (!quote) {
    set(t);
    return false;
  }
  set("\"");
  for (int i = 0; t[i]; i++) {
    if (t[i] == '"' || t[i] == '\\') *this << '\\';
    *this << t[i];
  }
  *this << '"';
  return true;
}
