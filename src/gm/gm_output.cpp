/*
 * Sends characters, texts and numbers to one target at a time, chosen by _type. The init() forms
 * go through reset(), which closes the old target, and then set the type and its matching pointer.
 * Numbers and messages are formatted into a stack buffer first and then handed to put(), the one
 * place that branches on the target for writing. Margin and number formats are independent of the
 * target and stay in force across init().
 */
#include "gm/gm_output.h"

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "gm/gm.h"
#include "gm/gm_number_text.h"
#include "gm/gm_string.h"

GmOutput gm_console;

// Delegating to GmOutput() first sets the pointers to null. init() ends up in close(), which reads
// _file and frees _filename, so these must hold defined values by then.
GmOutput::GmOutput(FILE* f) : GmOutput() { init(f); }
GmOutput::GmOutput(const char* filename, const char* mode) : GmOutput() { init(filename, mode); }
GmOutput::GmOutput(GmString& s) : GmOutput() { init(s); }
GmOutput::GmOutput(OutputFunction f, void* udata) : GmOutput() { init(f, udata); }

GmOutput::~GmOutput() {
  close();
  // Passing null formats frees the three owned copies; close() frees only the file name.
  default_formats();
}

void GmOutput::reset() {
  close();
  _type = OutConsole;
  _file = nullptr;
  _string = nullptr;
  _func = nullptr;
  _udata = nullptr;
}

void GmOutput::init() { reset(); }

void GmOutput::init(FILE* f) {
  reset();
  _type = OutFile;
  _file = f;
}

void GmOutput::init(const char* filename, const char* mode) {
  reset();
  _type = OutFile;
  if (filename && mode) _file = fopen(filename, mode);
  // Must follow reset(), which frees the previous name. The name is recorded even when fopen()
  // failed, so filename() still tells what was tried.
  this->filename(filename);
}

void GmOutput::init(GmString& s) {
  reset();
  _type = OutString;
  _string = &s;
}

void GmOutput::init(OutputFunction f, void* udata) {
  reset();
  _type = OutFunction;
  _func = f;
  _udata = udata;
}

void GmOutput::close() {
  if (_type == OutFile && _file) fclose(_file);
  // Cleared so that a second close(), such as the one in the destructor, does not close the same
  // FILE again. String and function targets are left as they are and stay valid.
  if (_type == OutFile) _file = nullptr;
  free(_filename);
  _filename = nullptr;
}

FILE* GmOutput::leave_file() {
  FILE* f = _type == OutFile ? _file : nullptr;
  _file = nullptr;
  // With the type back to console, a later close() no longer touches the FILE, which now belongs
  // to the caller.
  _type = OutConsole;
  return f;
}

void GmOutput::filename(const char* name) { gm_string_set(_filename, name); }

bool GmOutput::valid() const {
  switch (_type) {
    case OutConsole: return true;
    case OutFile: return _file != nullptr;
    case OutString: return _string != nullptr;
    case OutFunction: return _func != nullptr;
  }
  return false;
}

void GmOutput::outm() {
  // A zero or negative margin writes nothing.
  for (int i = 0; i < _margin; i++) put(_margin_char);
}

void GmOutput::set_format(char*& field, const char* f, const char* fallback) {
  free(field);
  field = nullptr;
  // The comparison is by content: fmt_int("%d") stores null, and the getter then returns the
  // built-in literal.
  if (f && strcmp(f, fallback) != 0) field = gm_string_new(f);
}

void GmOutput::fmt_int(const char* f) { set_format(_fmt_int, f, _default_fmt_int); }
void GmOutput::fmt_float(const char* f) { set_format(_fmt_float, f, _default_fmt_real); }
void GmOutput::fmt_double(const char* f) { set_format(_fmt_double, f, _default_fmt_real); }

void GmOutput::default_formats() {
  fmt_int(nullptr);
  fmt_float(nullptr);
  fmt_double(nullptr);
}

void GmOutput::put(char c) {
  switch (_type) {
    case OutConsole: fputc(c, stdout); break;
    case OutFile:
      if (_file) fputc(c, _file);
      break;
    case OutString:
      if (_string) {
        // append() and the callback take terminated text, hence the two-element array. A zero
        // character thus reaches a file as a byte, but a string or function as an empty text.
        char s[2] = {c, 0};
        _string->append(s);
      }
      break;
    case OutFunction:
      if (_func) {
        char s[2] = {c, 0};
        _func(s, _udata);
      }
      break;
  }
}

void GmOutput::put(const char* s) {
  if (!s) return;
  switch (_type) {
    case OutConsole: fputs(s, stdout); break;
    case OutFile:
      if (_file) fputs(s, _file);
      break;
    case OutString:
      if (_string) _string->append(s);
      break;
    case OutFunction:
      if (_func) _func(s, _udata);
      break;
  }
}

// Messages are cut at 255 characters; a formatting error leaves an empty text.
static void format_message(char (&buf)[256], const char* fmt, va_list args) {
  // A result of 256 or more only means that the text was cut; the buffer is still terminated, so
  // just a negative result empties it.
  if (!fmt || gm_vsnprintf(buf, sizeof(buf), fmt, args) < 0) buf[0] = 0;
}

void GmOutput::putf(const char* fmt, ...) {
  char buf[256];
  va_list args;
  va_start(args, fmt);
  format_message(buf, fmt, args);
  va_end(args);
  put(buf);
}

void GmOutput::flush() {
  if (_type == OutConsole)
    fflush(stdout);
  else if (_type == OutFile && _file)
    fflush(_file);
}

GmOutput& GmOutput::operator<<(const GmString& s) {
  put(static_cast<const char*>(s));
  return *this;
}

GmOutput& GmOutput::operator<<(int i) {
  // A custom format is the caller's printf format for one int.
  char buf[256];
  if (gm_snprintf(buf, sizeof(buf), fmt_int(), i) >= 0) put(buf);
  return *this;
}

void GmOutput::put_real(double x, const char* fmt) {
  char buf[256];
  // The range is tested before int(x), because converting an out-of-range double to int is
  // undefined; NaN fails these comparisons too. With "g", 3.0 gives "3.0", 0.5 gives "0.5" and
  // 3e9, above INT_MAX, gives "3e+09".
  bool whole = x >= double(INT_MIN) && x <= double(INT_MAX) && x == double(int(x));
  int n;
  // Only the first character is compared, so "%g" counts as a printf format and writes 2.0 as "2".
  if (fmt[0] == 'g')
    n = whole ? gm_snprintf(buf, sizeof(buf), "%d.0", int(x)) : gm_snprintf(buf, sizeof(buf), "%g", x);
  else if (fmt[0] == 'i')
    n = whole ? gm_snprintf(buf, sizeof(buf), "%d", int(x)) : gm_snprintf(buf, sizeof(buf), "%f", x);
  else
    n = gm_snprintf(buf, sizeof(buf), fmt, x);
  if (n >= 0) put(buf);
}

GmOutput& GmOutput::operator<<(float f) {
  put_real(double(f), fmt_float());
  return *this;
}

GmOutput& GmOutput::operator<<(double d) {
  put_real(d, fmt_double());
  return *this;
}

void GmOutput::warning(const char* fmt, ...) {
  char buf[256];
  va_list args;
  va_start(args, fmt);
  format_message(buf, fmt, args);
  va_end(args);
  put("\nGM Warning:\n");
  put(buf);
  put("\n");
  flush();
}

void GmOutput::fatal_error(const char* fmt, ...) {
  char buf[256];
  va_list args;
  va_start(args, fmt);
  format_message(buf, fmt, args);
  va_end(args);
  put("\nGM Fatal Error !\n");
  put(buf);
  put("\nPress any key to exit...");
  // Flushed before getchar() blocks, or the message could still sit in the buffer while the
  // program waits.
  flush();
  getchar();
  put("\n");
  flush();
  exit(1);
}
