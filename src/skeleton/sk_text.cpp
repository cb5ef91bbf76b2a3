#include "skeleton/sk_text.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "gm/gm_input.h"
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
  const double read = atof(in.last_token());
  if (!std::isfinite(read)) return false;
  value = negative ? -read : read;
  return true;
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
