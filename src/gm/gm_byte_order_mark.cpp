#include "gm/gm_byte_order_mark.h"

namespace {
const unsigned char kMark[3] = {0xEF, 0xBB, 0xBF};
}  // namespace

bool gmSkipByteOrderMark(std::istream& in) {
  if (!in.good()) return false;
  const std::streampos start = in.tellg();
  for (unsigned char expected : kMark) {
    const int c = in.peek();
    if (c == std::char_traits<char>::eof() || static_cast<unsigned char>(c) != expected) {
      // Only a partial mark was read: put the stream back as it was.
      in.clear();
      if (start != std::streampos(-1)) in.seekg(start);
      return false;
    }
    in.get();
  }
  return true;
}

bool gmSkipByteOrderMark(FILE* file) {
  if (!file) return false;
  const long start = std::ftell(file);
  int count = 0;
  int c = EOF;
  while (count < 3) {
    c = std::fgetc(file);
    if (c == EOF || static_cast<unsigned char>(c) != kMark[count]) break;
    ++count;
  }
  if (count == 3) return true;
  std::clearerr(file);
  if (start >= 0 && std::fseek(file, start, SEEK_SET) == 0) return false;
  // A stream that cannot seek (a pipe) can take back one byte only; a text starting with part
  // of a mark is no text any reader accepts anyway.
  if (c != EOF) std::ungetc(c, file);
  return false;
}

size_t gmByteOrderMarkLength(const char* text, size_t size) {
  if (!text || size < 3) return 0;
  for (size_t i = 0; i < 3; ++i)
    if (static_cast<unsigned char>(text[i]) != kMark[i]) return 0;
  return 3;
}
