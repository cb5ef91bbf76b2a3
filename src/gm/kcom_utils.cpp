/*
 * Gathers text and time helpers: formatting into std::string, number parsing, conversion between
 * UTF-8 and wide text, path splitting and tokenizing. Utf8ToWString walks its input by calling
 * DecodeUtf8Sequence at each position, and ToString converts back. Malformed text does not fail
 * but yields U+FFFD.
 */
#include "gm/kcom_utils.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "gm/gm_number_text.h"
#include "gm/kcom_clock.h"

namespace kcom {

static_assert(sizeof(wchar_t) == 4, "wide text holds one code point per character");

// Longest text FormatV returns; longer messages are cut to it.
static const int kMaxFormatted = 65408;

std::string FormatV(const char* format, va_list args) {
  if (!format) return std::string();
  char buf[512];
  va_list copy;
  // Formatting consumes a va_list, and a long message needs a second pass, so each pass works on
  // its own copy.
  va_copy(copy, args);
  int n = gm_vsnprintf(buf, sizeof(buf), format, copy);
  va_end(copy);
  // An encoding error leaves nothing formatted: the format itself still says what happened.
  if (n < 0) return std::string(format);
  // n leaves out the terminating NUL, so 511 characters still fit the buffer and 512 do not.
  if (n < int(sizeof(buf))) return std::string(buf, size_t(n));

  int size = n < kMaxFormatted ? n : kMaxFormatted;
  // The extra byte takes the terminating NUL and is cut off again by the resize below.
  std::string out(size_t(size) + 1, '\0');
  va_copy(copy, args);
  gm_vsnprintf(&out[0], out.size(), format, copy);
  va_end(copy);
  out.resize(size_t(size));
  return out;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = FormatV(format, args);
  va_end(args);
  return s;
}

float ToFloat(const std::string& s) { return float(gm_atof(s.c_str())); }
double ToDouble(const std::string& s) { return gm_atof(s.c_str()); }
// atoi stops at the first character that does not fit: "12px" gives 12 and "abc" gives 0.
int ToInt(const std::string& s) { return atoi(s.c_str()); }

bool EndsWith(const std::string& s, const std::string& suffix) {
  // Sizes are unsigned, so without this test the subtraction below would wrap around. An empty
  // suffix matches any string.
  if (suffix.size() > s.size()) return false;
  return s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

static const wchar_t kReplacement = 0xFFFD;

// Decodes the sequence at s[0], so n must be at least 1. Returns the bytes used; 0 means
// malformed, and then skip, not cp, is what the caller needs.
size_t DecodeUtf8Sequence(const char* s, size_t n, uint32_t& cp, size_t& skip) {
  unsigned char c = static_cast<unsigned char>(s[0]);
  skip = 1;
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  int extra;
  uint32_t min;
  // C0 and C1 are left out because they could only start overlong forms of ASCII. min rejects the
  // overlong forms of longer sequences in the same way.
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1; cp = c & 0x1F; min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2; cp = c & 0x0F; min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3; cp = c & 0x07; min = 0x10000;
  } else {
    return 0;
  }
  size_t j = 1;
  int k = 0;
  for (; k < extra && j < n; k++, j++) {
    unsigned char cc = static_cast<unsigned char>(s[j]);
    if ((cc & 0xC0) != 0x80) break;
    // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    cp = (cp << 6) | (cc & 0x3F);
  }
  // A truncated or malformed sequence covers the bytes read; the byte that broke it starts over.
  if (k < extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    // For E2 82 41 the loop stops at 41, so skip is 2 and the letter A is decoded next.
    skip = j;
    return 0;
  }
  return j;
}

std::wstring Utf8ToWString(const std::string& s) {
  std::wstring out;
  // The text ends at its first NUL, as C text does.
  size_t i = 0, n = s.find('\0');
  if (n == std::string::npos) n = s.size();
  // Every character produced uses up at least one byte, so n is enough.
  out.reserve(n);
  while (i < n) {
    uint32_t cp;
    size_t skip;
    size_t length = DecodeUtf8Sequence(s.data() + i, n - i, cp, skip);
    if (length == 0) {
      out += kReplacement;
      i += skip;
      continue;
    }
    out += wchar_t(cp);
    i += length;
  }
  return out;
}

std::wstring ToWString(const std::string& s) { return Utf8ToWString(s); }

std::string ToString(const std::wstring& s) {
  std::string out;
  out.reserve(s.size());
  for (wchar_t wc : s) {
    if (wc == 0) break;
    uint32_t cp = uint32_t(wc);
    // Surrogates and values past the last code point have no valid UTF-8 form.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      // 0xE9 is split into C3 and A9, the reverse of the decoding above.
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

void SplitPath(const std::string& path, std::string& directory, std::string& filename) {
  directory.clear();
  filename.clear();
  size_t sep = path.find_last_of("\\/");
  if (sep == std::string::npos) {
    filename = path;
    return;
  }
  // The separator itself goes to neither part: "a/b.txt" gives "a" and "b.txt", and "a/" gives "a"
  // and an empty filename.
  directory = path.substr(0, sep);
  filename = path.substr(sep + 1);
}

void Tokenize(const std::string& text, std::vector<std::string>& tokens,
              const std::string& delimiters) {
  // Tokens are appended without clearing the vector. Runs of delimiters count as one, so ",a,,b,"
  // yields just "a" and "b".
  size_t start = text.find_first_not_of(delimiters);
  while (start != std::string::npos) {
    size_t end = text.find_first_of(delimiters, start);
    if (end == std::string::npos) {
      tokens.push_back(text.substr(start));
      return;
    }
    tokens.push_back(text.substr(start, end - start));
    start = text.find_first_not_of(delimiters, end);
  }
}

std::vector<std::string> Tokenize(const std::string& text, const std::string& delimiters) {
  std::vector<std::string> tokens;
  Tokenize(text, tokens, delimiters);
  return tokens;
}

void CurrentTimeSpec(long& seconds, long& nanoseconds) { GetClock().WallTime(seconds, nanoseconds); }

}  // namespace kcom
