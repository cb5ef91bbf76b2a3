#include "skeleton/sk_text.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "gm/gm_input.h"
#include "gm/gm_number_text.h"
#include "gm/gm_output.h"

bool sk_read_number(GmInput& in, double& value) {
  bool negative = false;
  GmInput::TokenType t = in.get_token();
  while (t == GmInput::TokDelimiter && (in.last_token()[0] == '-' || in.last_token()[0] == '+')) {
    if (in.last_token()[0] == '-') negative = !negative;
    t = in.get_token();
  }
  if (t != GmInput::TokInteger && t != GmInput::TokReal) {
    // Left for the caller's grammar: a short list of numbers must not swallow a keyword.
    if (t != GmInput::TokEof && t != GmInput::TokError) in.unget_token(in.last_token(), t);
    return false;
  }
  const double read = gm_atof(in.last_token());
  if (!std::isfinite(read)) return false;
  value = negative ? -read : read;
  return true;
}

bool sk_scan_number(FILE* file, float& value) {
  // Consumes what strtod would take of a plain decimal, and gives back the character that ends
  // it; the text is converted without the process locale.
  char text[80];
  size_t n = 0;
  int c;
  do {
    c = std::fgetc(file);
  } while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f');
  const auto take = [&](int ch) {
    if (n + 1 < sizeof text) text[n++] = char(ch);
    return std::fgetc(file);
  };
  if (c == '-' || c == '+') c = take(c);
  bool digits = false;
  while (c >= '0' && c <= '9') {
    digits = true;
    c = take(c);
  }
  if (c == '.') {
    c = take(c);
    while (c >= '0' && c <= '9') {
      digits = true;
      c = take(c);
    }
  }
  bool exponentOk = true;
  if (digits && (c == 'e' || c == 'E')) {
    c = take(c);
    if (c == '-' || c == '+') c = take(c);
    exponentOk = c >= '0' && c <= '9';
    while (c >= '0' && c <= '9') c = take(c);
  }
  if (c != EOF) std::ungetc(c, file);
  text[n] = 0;
  return digits && exponentOk && gm_parse_number(text, value);
}

bool sk_read_number(GmInput& in, float& value) {
  double d;
  if (!sk_read_number(in, d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
  value = float(d);
  return true;
}

void sk_write_number(GmOutput& out, float value) {
  if (out.type() == GmOutput::OutFile) {
    // Whole numbers within int range print without decimals.
    if (value >= -2147483648.0f && value < 2147483648.0f && value == float(int(value)))
      out.putf("%d", int(value));
    else
      out.putf("%f", double(value));
  } else {
    out << value;
  }
}
