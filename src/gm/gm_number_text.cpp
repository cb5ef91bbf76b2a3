/*
 * Converts between numbers and text with a point as the decimal mark, whatever locale the process
 * has set. Reading goes through from_chars and writing through to_chars, which ignore locales;
 * strtod and strtof step in just for values out of range, and the printf wrappers switch the
 * calling thread's locale for the length of the call. The float and double entry points share one
 * template for each job, so both types follow the same rules.
 */
#include "gm/gm_number_text.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <locale>
#include <string>
#include <system_error>

namespace {

// The "C" locale as an object: made once, never freed (it lives as long as the process).
locale_t c_locale() {
  // Null if newlocale fails; the callers test for that and fall back to the current locale.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return locale;
}

// Switches this thread to the "C" locale for the scope: the printf family has no locale
// argument. Other threads keep theirs.
class CLocaleScope {
 public:
  // uselocale returns the locale it replaces; a zero here means no switch took place, so the
  // destructor has nothing to restore.
  CLocaleScope() : _previous(c_locale() ? uselocale(c_locale()) : locale_t(0)) {}
  ~CLocaleScope() {
    if (_previous) uselocale(_previous);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t _previous;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// strtod's value for a number from_chars found out of range (from_chars leaves it unset).
double strtod_in_c_locale(const char* begin, const char* end) {
  const std::string text(begin, end);
  return c_locale() ? strtod_l(text.c_str(), nullptr, c_locale()) : std::strtod(text.c_str(), nullptr);
}

float strtof_in_c_locale(const char* begin, const char* end) {
  const std::string text(begin, end);
  return c_locale() ? strtof_l(text.c_str(), nullptr, c_locale()) : std::strtof(text.c_str(), nullptr);
}

// Returns the position after the number, or text itself when there is none, in which case value
// keeps what it held. Leading blanks are not skipped, and trailing characters are left to the
// caller: "1.5x" yields 1.5 and a pointer to the x.
template <typename T>
const char* read_number(const char* text, const char* end, T& value, bool* out_of_range) {
  if (out_of_range) *out_of_range = false;
  if (!text || text >= end) return text;
  // from_chars takes no plus sign; a sign after it ("+-1") is no number.
  const char* first = text;
  if (*first == '+') {
    first++;
    if (first == end || *first == '-' || *first == '+') return text;
  }
  T parsed{};
  const std::from_chars_result r = std::from_chars(first, end, parsed, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument) return text;
  if (r.ec == std::errc::result_out_of_range) {
    if (out_of_range) *out_of_range = true;
    // Floats go through strtof, not strtod and a cast, so the text is rounded once.
    if constexpr (sizeof(T) == sizeof(float))
      parsed = strtof_in_c_locale(text, r.ptr);
    else
      parsed = T(strtod_in_c_locale(text, r.ptr));
  }
  value = parsed;
  return r.ptr;
}

template <typename T>
bool parse_number(const char* text, T& value) {
  if (!text || !*text) return false;
  const char* end = text + std::strlen(text);
  T parsed{};
  bool out_of_range = false;
  // Stopping before end means trailing characters, so "1.5x" is refused; "inf" and "nan" parse but
  // fail isfinite.
  if (read_number(text, end, parsed, &out_of_range) != end || out_of_range || !std::isfinite(parsed))
    return false;
  value = parsed;
  return true;
}

template <typename T>
int write_number(char* buffer, size_t size, T value) {
  if (!buffer || size == 0) return -1;
  // One byte is held back for the terminator: "0.25" needs a size of 5.
  const std::to_chars_result r = std::to_chars(buffer, buffer + size - 1, value);
  if (r.ec != std::errc()) {
    buffer[0] = 0;
    return -1;
  }
  *r.ptr = 0;
  return int(r.ptr - buffer);
}

}  // namespace

const char* gm_read_number(const char* text, double& value, bool* out_of_range) {
  return text ? read_number(text, text + std::strlen(text), value, out_of_range) : text;
}

const char* gm_read_number(const char* text, float& value, bool* out_of_range) {
  return text ? read_number(text, text + std::strlen(text), value, out_of_range) : text;
}

const char* gm_read_number(const char* text, const char* end, double& value, bool* out_of_range) {
  return read_number(text, end, value, out_of_range);
}

bool gm_parse_number(const char* text, double& value) { return parse_number(text, value); }

bool gm_parse_number(const char* text, float& value) { return parse_number(text, value); }

double gm_atof(const char* text) {
  if (!text) return 0.0;
  while (is_blank(*text)) text++;
  double value = 0.0;
  // The result can be ignored: without a number value stays 0.0, and "1e999" gives infinity.
  gm_read_number(text, value);
  return value;
}

int gm_vsnprintf(char* buffer, size_t size, const char* format, va_list args) {
  // Must outlive the call below, since its destructor puts the thread's locale back.
  CLocaleScope c;
  return std::vsnprintf(buffer, size, format, args);
}

int gm_snprintf(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = gm_vsnprintf(buffer, size, format, args);
  va_end(args);
  return n;
}

int gm_write_number(char* buffer, size_t size, double value) { return write_number(buffer, size, value); }

int gm_write_number(char* buffer, size_t size, float value) { return write_number(buffer, size, value); }

void gm_classic_numbers(std::ios_base& stream) { stream.imbue(std::locale::classic()); }
