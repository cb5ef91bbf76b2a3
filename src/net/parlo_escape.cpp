#include "net/parlo_escape.h"

#include <cstdint>

#include "gm/kcom_utils.h"

namespace {

const char kHexDigits[] = "0123456789abcdef";

bool isKept(wchar_t c) {
  if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9')) return true;
  switch (c) {
    case L'!': case L'\'': case L'(': case L')': case L'*': case L'-': case L'.': case L'_':
      return true;
    default:
      return false;
  }
}

void appendByteEscape(std::wstring& out, unsigned byte) {
  out += L'%';
  out += wchar_t(kHexDigits[(byte >> 4) & 0xF]);
  out += wchar_t(kHexDigits[byte & 0xF]);
}

void appendUnitEscape(std::wstring& out, uint32_t unit) {
  out += L'%';
  out += L'u';
  for (int shift = 12; shift >= 0; shift -= 4) out += wchar_t(kHexDigits[(unit >> shift) & 0xF]);
}

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Value of n hexadecimal digits at text[at], or -1 when any of them is not one.
long readHex(const std::string& text, size_t at, int n) {
  long value = 0;
  for (int k = 0; k < n; k++) {
    int digit = hexValue(static_cast<unsigned char>(text[at + k]));
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Strict UTF-8; false leaves out unchanged.
bool decodeUtf8(const std::string& run, std::wstring& out) {
  const size_t start = out.size();
  for (size_t i = 0; i < run.size();) {
    uint32_t cp;
    size_t skip;
    size_t length = kcom::DecodeUtf8Sequence(run.data() + i, run.size() - i, cp, skip);
    if (length == 0) {
      out.resize(start);
      return false;
    }
    out += wchar_t(cp);
    i += length;
  }
  return true;
}

// The pending run of bytes: UTF-8 when it is valid, else one Latin-1 character per byte.
struct WideSink {
  std::wstring out;
  std::string pending;
  void flush() {
    if (pending.empty()) return;
    if (!decodeUtf8(pending, out)) {
      for (char b : pending) out += wchar_t(static_cast<unsigned char>(b));
    }
    pending.clear();
  }
  void addPendingByte(unsigned char b) { pending += char(b); }
  void addRawByte(unsigned char b) {
    // Bytes above 127 outside an escape belong to the run: they are UTF-8 sent unescaped.
    if (b >= 0x80) {
      pending += char(b);
      return;
    }
    flush();
    out += wchar_t(b);
  }
  void addUnit(uint32_t unit) {
    flush();
    // A low surrogate right after a high one completes the pair that escaped a character
    // above U+FFFF.
    if (unit >= 0xDC00 && unit <= 0xDFFF && !out.empty()) {
      uint32_t high = uint32_t(out.back());
      if (high >= 0xD800 && high <= 0xDBFF) {
        out.back() = wchar_t(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        return;
      }
    }
    out += wchar_t(unit);
  }
  void addPercent() {
    flush();
    out += L'%';
  }
  void addBlank() {
    flush();
    out += L' ';
  }
};

struct NarrowSink {
  std::string out;
  void flush() {}
  void addPendingByte(unsigned char b) { out += char(b); }
  void addRawByte(unsigned char b) { out += char(b); }
  void addUnit(uint32_t unit) { out += char(unit & 0xFF); }
  void addPercent() { out += '%'; }
  void addBlank() { out += ' '; }
};

template <class Sink>
void unescapeInto(const std::string& text, Sink& sink) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '%' && i + 2 < n && text[i + 1] != '%') {
      if (text[i + 1] == 'u' && i + 5 < n) {
        long unit = readHex(text, i + 2, 4);
        if (unit >= 0) {
          sink.addUnit(uint32_t(unit));
          i += 6;
        } else {
          sink.addPercent();
          i += 1;
        }
        continue;
      }
      long byte = readHex(text, i + 1, 2);
      if (byte >= 0) {
        sink.addPendingByte(static_cast<unsigned char>(byte));
        i += 3;
      } else {
        sink.addPercent();
        i += 1;
      }
      continue;
    }
    if (c == '+') {
      sink.addBlank();
    } else {
      sink.addRawByte(c);
    }
    i++;
  }
  sink.flush();
}

}  // namespace

std::wstring parloEscape(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 2);
  for (wchar_t wc : text) {
    uint32_t c = uint32_t(wc);
    if (c > 0x10FFFF) c = 0xFFFD;
    if (c > 0xFFFF) {
      c -= 0x10000;
      appendUnitEscape(out, 0xD800 + (c >> 10));
      appendUnitEscape(out, 0xDC00 + (c & 0x3FF));
    } else if (c > 0xFF) {
      appendUnitEscape(out, c);
    } else if (isKept(wchar_t(c))) {
      out += wchar_t(c);
    } else if (c == ' ') {
      out += L'+';
    } else if (c >= 0x80) {
      // As UTF-8 bytes: a single "%e9" would come back through the UTF-8 run decoding as
      // something else whenever a neighbouring escape forms a valid sequence with it.
      appendByteEscape(out, 0xC0 | (c >> 6));
      appendByteEscape(out, 0x80 | (c & 0x3F));
    } else {
      appendByteEscape(out, c);
    }
  }
  return out;
}

std::wstring parloUnescape(const std::string& text) {
  WideSink sink;
  sink.out.reserve(text.size());
  unescapeInto(text, sink);
  return std::move(sink.out);
}

std::string parloUnescapeNarrow(const std::string& text) {
  NarrowSink sink;
  sink.out.reserve(text.size());
  unescapeInto(text, sink);
  return std::move(sink.out);
}
