// The bus's argument escaping: any bytes unescape, both ways, and any text of Unicode scalar
// values escapes to ASCII and unescapes back to itself.
#include <string>

#include "fuzz_support.h"
#include "gm/kcom_utils.h"
#include "net/parlo_escape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = fuzzText(data, size);
  parloUnescape(bytes);
  parloUnescapeNarrow(bytes);

  // Three bytes per character, folded onto the scalar values.
  std::wstring text;
  for (size_t i = 0; i + 2 < size; i += 3) {
    uint32_t c = (uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2]) % 0x110000;
    if (c >= 0xD800 && c <= 0xDFFF) c -= 0x800;
    text += wchar_t(c);
  }
  const std::wstring escaped = parloEscape(text);
  for (wchar_t c : escaped) {
    if (uint32_t(c) > 127) fuzzFail("escaped text is not ASCII");
  }
  if (parloUnescape(kcom::ToString(escaped)) != text) fuzzFail("escaping did not come back");
  return 0;
}
