#pragma once

#include "avatera_export.h"

// Owned, growable, null-terminated text. A string that owns no buffer points at one shared empty
// text, so empty strings and string members cost no allocation. Characters are bytes; case
// operations touch only the ASCII letters. The length is remembered, so appending does not scan
// the whole text; writing through the non-const operator[] or get() makes the string count it
// again once (a reference from them is for writing until the next call of another member).
class AVATERA_API GmString {
 public:
  GmString();
  GmString(char c, int n);
  // A lone text is copied as it is: formatting it could read arguments that were never passed.
  GmString(const char* s);
  // printf-style (only with arguments); the result is cut at 255 characters.
  template <typename First, typename... Rest>
  GmString(const char* fmt, First first, Rest... rest) : _data(_empty), _capacity(0), _length(0) {
    setf(fmt, first, rest...);
  }
  GmString(const GmString& s);
  virtual ~GmString();

  GmString& operator=(const GmString& s) { set(s._data); return *this; }
  GmString& operator=(const char* s) { set(s); return *this; }
  GmString& operator=(int i);
  GmString& operator=(char c);
  GmString& operator=(float f);
  GmString& operator=(double d);

  void set(const char* s);
  void set(char c, int n);
  // printf-style; the result is cut at 255 characters.
  void setf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  // Releases the own buffer and takes s's; s is left empty.
  void take_data(GmString& s);
  // Hands the buffer over (a fresh one-byte empty text when none is owned); the string is left
  // empty. The receiver frees it with free().
  char* leave_data(char*& p);

  int len() const;
  // Cuts (or extends, with undefined characters) the text to n characters.
  void len(int n);
  int capacity() const { return _capacity; }
  void capacity(int n);
  void compress();

  char& operator[](int i) {
    _length = -1;
    return _data[i];
  }
  char operator[](int i) const { return _data[i]; }
  char& get(int i) {
    _length = -1;
    return _data[i];
  }
  char get(int i) const { return _data[i]; }
  operator const char*() const { return _data; }
  char last_char() const;
  void last_char(char c);

  int atoi() const;
  float atof() const;
  double atod() const;

  void append(const char* s);
  void insert(int i, const char* s);
  void remove(int i, int n);
  // Replaces the first occurrence of a by b; returns its position or -1.
  int replace(const char* a, const char* b, bool ci = false);
  // Replaces occurrences; returns the number of replacements. A b shorter than a is replaced
  // until no occurrence is left (one may form across a replacement); otherwise the search goes
  // on after each inserted text, which is never searched again.
  int replace_all(const char* a, const char* b, bool ci = false);

  void trim();
  void ltrim();
  void rtrim();
  void bounds(int& fi, int& li) const;
  void substring(int fi, int li);
  void get_substring(GmString& s, int fi, int li) const;
  int get_next_string(GmString& s, int i) const;
  void lower();
  void upper();

  GmString& operator<<(const char* s) { append(s); return *this; }
  GmString& operator<<(int i);
  GmString& operator<<(float f);
  GmString& operator<<(double d);
  GmString& operator<<(char c);

  int search(char c) const;
  int search(const char* t, bool ci = false) const;

  // File-name operations; a separator is "/" or "\".
  int remove_file_name();
  int remove_path();
  int get_file_name(GmString& s) const;
  int extract_file_name(GmString& s);
  int remove_file_extension();
  int get_file_extension(GmString& s) const;
  int extract_file_extension(GmString& s);
  bool has_file_extension(const char* ext) const;
  bool make_valid_path();
  bool make_valid_path(const char* p);
  bool has_absolute_path() const { return has_absolute_path(_data); }
  static bool has_absolute_path(const char* p);

  // Writes s so that GmInput reads it back as one token: as it is when it is a plain name,
  // otherwise quoted with its quotes and backslashes escaped. Returns whether it was quoted.
  bool make_valid_string(const char* s);

 private:
  // Shared by every string that owns no buffer; never written to.
  static char _empty[1];
  bool _is_own(const char* s) const;
  int _search_from(const char* t, bool ci, int from) const;
  void _replace_at(int p, int la, const char* b, int lb);
  void _release();

  char* _data;
  int _capacity;
  // The text's length, or -1 when it must be counted again (after writes through a reference).
  mutable int _length;
};
