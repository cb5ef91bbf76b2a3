/*
 * Stores one heap-allocated C string per slot of a GmArray<char*> and owns them all. The base
 * class handles only pointers, so each method here frees strings before their slots are dropped or
 * overwritten, and fills slots with copies of its own. A slot may be null, which reads and
 * compares as empty text. The searches and insort() share the order that sort() uses. push_path()
 * and open_file() use the entries as a list of directories to try in turn.
 */
#include "gm/gm_string_array.h"

#include <cstdio>
#include <cstdlib>

#include "gm/gm.h"
#include "gm/gm_assert.h"
#include "gm/gm_input.h"
#include "gm/gm_string.h"

namespace {

const char* text_or_empty(const char* s) { return s ? s : ""; }

// Comparators over array slots (char**) and bare keys (const char*); null compares as "".
int compare_entries(const void* a, const void* b) {
  return gm_compare(text_or_empty(*static_cast<char* const*>(a)),
                    text_or_empty(*static_cast<char* const*>(b)));
}

// Two argument orders are needed: the linear search passes the entry first, the binary search and
// insort pass the key first.
int compare_entry_key(const void* entry, const void* key) {
  return gm_compare(text_or_empty(*static_cast<char* const*>(entry)),
                    text_or_empty(static_cast<const char*>(key)));
}

int compare_key_entry(const void* key, const void* entry) {
  return gm_compare(text_or_empty(static_cast<const char*>(key)),
                    text_or_empty(*static_cast<char* const*>(entry)));
}

// Entries given with a drive letter or a leading separator take no base-directory prefix.
bool is_relative_entry(const char* e) {
  // An empty entry counts as relative, so it stands for the base directory itself.
  if (!e || !e[0]) return true;
  return e[0] != '/' && e[0] != '\\' && e[1] != ':';
}

}  // namespace

GmStringArray::GmStringArray(int s, int c) : GmArray<char*>(s, c) {
  // Slots must hold null before anything else, because set() and the destructor pass whatever is
  // in them to free().
  for (int i = 0; i < s; i++) GmArray<char*>::set(i, nullptr);
}

GmStringArray::GmStringArray(const GmStringArray& a) : GmArray<char*>() { _copy_from(a); }

GmStringArray& GmStringArray::operator=(const GmStringArray& a) {
  if (&a != this) _copy_from(a);
  return *this;
}

GmStringArray::~GmStringArray() { _free_range(0, size()); }

// Setting null after the free keeps a second pass over the same slots harmless, as free() ignores
// null.
void GmStringArray::_free_range(int from, int to) {
  for (int i = from; i < to; i++) {
    std::free(GmArray<char*>::get(i));
    GmArray<char*>::set(i, nullptr);
  }
}

// Frees the own entries first, so a must be another array; operator= checks for that. Null entries
// of a arrive as copies of the empty text.
void GmStringArray::_copy_from(const GmStringArray& a) {
  _free_range(0, size());
  GmArray<char*>::size(0);
  GmArray<char*>::capacity(a.size());
  GmArray<char*>::size(a.size());
  for (int i = 0; i < a.size(); i++)
    GmArray<char*>::set(i, gm_string_new(text_or_empty(a.GmArray<char*>::get(i))));
}

void GmStringArray::size(int n) {
  if (n < 0) n = 0;
  int old = size();
  // The strings cut off must be freed while their slots still exist, and the slots added below
  // start as null.
  if (n < old) _free_range(n, old);
  GmArray<char*>::size(n);
  for (int i = old; i < n; i++) GmArray<char*>::set(i, nullptr);
}

void GmStringArray::capacity(int n) {
  if (n < 0) n = 0;
  // A capacity below the size drops the last entries, so their strings are freed first.
  if (n < size()) _free_range(n, size());
  GmArray<char*>::capacity(n);
}

void GmStringArray::set(int i, const char* s) {
  GM_ASSERT(i >= 0 && i < size());
  char* copy = gm_string_new(s);  // before freeing: s may be the entry itself
  std::free(GmArray<char*>::get(i));
  GmArray<char*>::set(i, copy);
}

// Unlike top(), which can return null, this gives empty text for a null slot. The pointer is good
// only until the entry is replaced or removed.
const char* GmStringArray::get(int i) const {
  GM_ASSERT(i >= 0 && i < size());
  return text_or_empty(GmArray<char*>::get(i));
}

void GmStringArray::setall(const char* s) {
  GmString keep(s);  // s may be one of the entries
  // Keeps null apart from empty text, which the GmString copy alone could not do.
  const char* text = s ? static_cast<const char*>(keep) : nullptr;
  for (int i = 0; i < size(); i++) {
    std::free(GmArray<char*>::get(i));
    GmArray<char*>::set(i, gm_string_new(text));
  }
}

const char* GmStringArray::top() const {
  return empty() ? nullptr : GmArray<char*>::top();
}

void GmStringArray::pop() {
  if (empty()) return;
  std::free(GmArray<char*>::pop());
}

void GmStringArray::push(const char* s) { GmArray<char*>::push(gm_string_new(s)); }

void GmStringArray::insert(int i, const char* s, int n) {
  GmString keep(s);  // s may be an entry, and the block may move
  const char* text = s ? static_cast<const char*>(keep) : nullptr;
  GmArray<char*>::insert(i, n);
  // Each slot gets its own copy, since each is freed separately later: insert(1, s, 3) makes three
  // copies, for slots 1 to 3.
  for (int k = i; k < i + n; k++) GmArray<char*>::set(k, gm_string_new(text));
}

// The range is not clamped here, so i to i + n - 1 must be existing slots.
void GmStringArray::remove(int i, int n) {
  if (n < 1) return;
  _free_range(i, i + n);
  GmArray<char*>::remove(i, n);
}

void GmStringArray::take_data(GmStringArray& a) {
  if (&a == this) return;
  // The base call replaces only the slots, so the strings held so far would be lost without this.
  _free_range(0, size());
  GmArray<char*>::take_data(a);
}

void GmStringArray::sort() { GmArray<char*>::sort(compare_entries); }

int GmStringArray::lsearch(const char* s) const {
  return GmArray<char*>::lsearch(text_or_empty(s), compare_entry_key);
}

// Needs the array in the order made by sort() or by insort() alone; null searches for empty text.
int GmStringArray::bsearch(const char* s, int* pos) const {
  return GmArray<char*>::bsearch(text_or_empty(s), compare_key_entry, pos);
}

// The copy is made before the array changes, as s may be one of its entries. When the base refuses
// the entry the copy is freed and -1 returned; otherwise the base set() stores it without freeing
// what the slot held.
int GmStringArray::insort(const char* s, bool allow_duplicates) {
  char* copy = gm_string_new(s);
  int i = GmArray<char*>::insort(text_or_empty(copy), compare_key_entry, allow_duplicates);
  if (i < 0) {
    std::free(copy);
    return -1;
  }
  GmArray<char*>::set(i, copy);
  return i;
}

// Compares after normalising, so "a\b" and "a/b/" count as the same directory. Returns -1 for a
// duplicate as well as for a null or empty path.
int GmStringArray::push_path(const char* p) {
  GmString path;
  if (!path.make_valid_path(p)) return -1;
  for (int i = 0; i < size(); i++)
    if (gm_compare_cs(text_or_empty(GmArray<char*>::get(i)), path) == 0) return -1;
  push(path);
  return size() - 1;
}

// With basedir "/b/", an entry "img/" and the name "x.txt", it tries "/b/img/x.txt", then
// "/b/x.txt", then "x.txt", and the first that opens wins. The parts are joined without adding a
// separator, so basedir and entries must end in one, as push_path() ensures for its entries. An
// absolute name skips the search.
bool GmStringArray::open_file(GmInput& inp, const char* filename, const char* mode,
                              const char* basedir) const {
  if (!filename || !filename[0]) return false;
  if (!mode) mode = "rt";
  if (GmString::has_absolute_path(filename)) {
    inp.init(filename, mode);
    return inp.valid();
  }
  bool with_base = basedir && basedir[0];
  GmString candidate;
  auto try_open = [&]() {
    FILE* f = std::fopen(candidate, mode);
    if (!f) return false;
    inp.init(f);
    // init() was given only the open FILE, so the path that worked is passed on separately.
    inp.filename(candidate);
    return true;
  };
  for (int i = 0; i < size(); i++) {
    const char* entry = GmArray<char*>::get(i);
    candidate.set("");
    if (with_base && is_relative_entry(entry)) candidate.append(basedir);
    candidate.append(entry);
    candidate.append(filename);
    if (try_open()) return true;
  }
  if (with_base) {
    candidate.set(basedir);
    candidate.append(filename);
    if (try_open()) return true;
  }
  candidate.set(filename);
  return try_open();
}
