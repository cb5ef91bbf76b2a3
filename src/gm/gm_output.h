#pragma once

#include <cstdio>

#include "avatera_export.h"

class GmString;

// The writer of every text format: characters, texts and numbers go to standard output, a
// file, a GmString or a caller's function, with settable number formats and an indentation
// margin. A file target is owned: close(), init() and the destructor close it, also when the
// FILE was handed in, unless leave_file() gave it back first.
class AVATERA_API GmOutput {
 public:
  enum Type { OutConsole = 0, OutFile = 1, OutString = 2, OutFunction = 3 };
  typedef void (*OutputFunction)(const char* text, void* udata);

  // Console output. Constant-initialised, so gm_console works before any static constructor.
  constexpr GmOutput()
      : _type(OutConsole),
        _margin(0),
        _margin_char('\t'),
        _file(nullptr),
        _string(nullptr),
        _func(nullptr),
        _udata(nullptr),
        _fmt_int(nullptr),
        _fmt_float(nullptr),
        _fmt_double(nullptr),
        _filename(nullptr) {}
  explicit GmOutput(FILE* f);
  // A failed open leaves a file output whose valid() is false.
  GmOutput(const char* filename, const char* mode);
  explicit GmOutput(GmString& s);
  GmOutput(OutputFunction f, void* udata);
  GmOutput(const GmOutput&) = delete;
  GmOutput& operator=(const GmOutput&) = delete;
  virtual ~GmOutput();

  void init();
  void init(FILE* f);
  void init(const char* filename, const char* mode);
  void init(GmString& s);
  void init(OutputFunction f, void* udata);

  // Closes a file target; the type stays, valid() becomes false.
  void close();
  // Gives the FILE back without closing it and turns this into a console output.
  FILE* leave_file();
  FILE* filept() const { return _type == OutFile ? _file : nullptr; }

  Type type() const { return _type; }
  const char* filename() const { return _filename; }
  void filename(const char* name);
  bool valid() const;

  void margin(int m) { _margin = m; }
  int margin() const { return _margin; }
  void incmargin(int d) { _margin += d; }
  void margin_char(char c) { _margin_char = c; }
  char margin_char() const { return _margin_char; }
  void outm();

  // Number formats: an int format is a printf format; a float or double format starting with
  // "g" writes whole numbers as "%d.0" (so they read back as reals) and others with "%g", one
  // starting with "i" writes whole numbers with "%d" and others with "%f", anything else is a
  // printf format.
  void fmt_int(const char* f);
  void fmt_float(const char* f);
  void fmt_double(const char* f);
  const char* fmt_int() const { return _fmt_int ? _fmt_int : _default_fmt_int; }
  const char* fmt_float() const { return _fmt_float ? _fmt_float : _default_fmt_real; }
  const char* fmt_double() const { return _fmt_double ? _fmt_double : _default_fmt_real; }
  void default_formats();

  void put(char c);
  void put(const char* s);
  // Formats at most 255 characters, then puts them.
  void putf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void flush();

  GmOutput& operator<<(char c) { put(c); return *this; }
  GmOutput& operator<<(const char* s) { put(s); return *this; }
  GmOutput& operator<<(const GmString& s);
  GmOutput& operator<<(int i);
  GmOutput& operator<<(float f);
  GmOutput& operator<<(double d);

  // Writes "\nGM Warning:\n", the message and "\n", then flushes; execution continues.
  void warning(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // Writes "\nGM Fatal Error !\n", the message and "\nPress any key to exit...", flushes,
  // waits for one character of standard input, writes "\n" and exits with status 1.
  [[noreturn]] void fatal_error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

 private:
  static constexpr const char* _default_fmt_int = "%d";
  static constexpr const char* _default_fmt_real = "g";

  void reset();
  void set_format(char*& field, const char* f, const char* fallback);
  void put_real(double x, const char* fmt);

  Type _type;
  int _margin;
  char _margin_char;
  FILE* _file;
  GmString* _string;
  OutputFunction _func;
  void* _udata;
  // Owned copies of formats set by the caller; null means the default. A host's inline
  // constructor has its own copies of the default literals, so the default is never told apart
  // by comparing addresses.
  char* _fmt_int;
  char* _fmt_float;
  char* _fmt_double;
  char* _filename;
};

// The process-wide console output; GM_ASSERT reports on it.
extern AVATERA_API GmOutput gm_console;
