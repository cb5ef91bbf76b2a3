#include "commands/gm_arg_number.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>

namespace {

// from_chars takes no plus sign; one is allowed before the digits (but not before another
// sign).
const char* skipPlus(const char* begin) {
  if (*begin == '+' && begin[1] != '-' && begin[1] != '+') return begin + 1;
  return begin;
}

template <class T>
bool parseWhole(const char* word, T& value) {
  if (!word || !*word) return false;
  const char* begin = skipPlus(word);
  const char* end = word + std::strlen(word);
  T parsed{};
  std::from_chars_result result;
  if constexpr (std::is_integral_v<T>) {
    result = std::from_chars(begin, end, parsed, 10);
  } else {
    result = std::from_chars(begin, end, parsed, std::chars_format::general);
  }
  if (result.ec != std::errc() || result.ptr != end) return false;
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(parsed)) return false;
  }
  value = parsed;
  return true;
}

}  // namespace

bool gmParseArgInt(const char* word, int& value) { return parseWhole(word, value); }

bool gmParseArgDouble(const char* word, double& value) { return parseWhole(word, value); }

bool gmParseArgFloat(const char* word, float& value) {
  // Read in double precision and narrowed, as the lenient reader does, so that both give the
  // same float for the same word.
  double parsed = 0.0;
  if (!parseWhole(word, parsed)) return false;
  if (std::fabs(parsed) > static_cast<double>(std::numeric_limits<float>::max())) return false;
  value = static_cast<float>(parsed);
  return true;
}
