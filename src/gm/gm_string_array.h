#pragma once

#include "avatera_export.h"
#include "gm/gm_array.h"

class GmInput;

// Array of owned heap strings (name lists, search paths). Entries are copies made by the array
// and freed by it; an entry may be null, and readers see a null entry as the empty text. Index
// checks of set, get and insert are fatal assertions.
class AVATERA_API GmStringArray : public GmArray<char*> {
 public:
  GmStringArray(int s = 0, int c = 0);
  // Copies hold an empty text in place of each null entry.
  GmStringArray(const GmStringArray& a);
  GmStringArray& operator=(const GmStringArray& a);
  ~GmStringArray() override;

  int size() const { return GmArray<char*>::size(); }
  // Growing adds null entries; shrinking frees the dropped strings.
  void size(int n);
  int capacity() const { return GmArray<char*>::capacity(); }
  void capacity(int n);
  void compress() { capacity(size()); }

  void set(int i, const char* s);
  const char* get(int i) const;
  const char* operator[](int i) const { return get(i); }
  void setall(const char* s);
  // The last entry, null when the array is empty or the entry is null.
  const char* top() const;
  void pop();
  void push(const char* s);
  void insert(int i, const char* s, int n = 1);
  void remove(int i, int n = 1);
  void take_data(GmStringArray& a);

  // Case-insensitive order (gm_compare).
  void sort();
  int lsearch(const char* s) const;
  int bsearch(const char* s, int* pos = nullptr) const;
  // -1 when s is present and duplicates are refused, else the index of the new entry.
  int insort(const char* s, bool allow_duplicates = false);

  // Appends p in search-path form (forward slashes, trailing "/"); -1 for a null or empty path
  // or one already present (case-sensitive), else its index.
  int push_path(const char* p);
  // Opens filename into inp: an absolute name directly, a relative one under each entry (a
  // relative entry prefixed by basedir), then under basedir, then as it is. On success inp's
  // file name is the path that opened.
  bool open_file(GmInput& inp, const char* filename, const char* mode,
                 const char* basedir = nullptr) const;

 private:
  void _free_range(int from, int to);
  void _copy_from(const GmStringArray& a);
};
