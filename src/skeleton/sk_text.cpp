#include "skeleton/sk_text.h"

#include <cstdlib>

#include "gm/gm_input.h"
#include "gm/gm_output.h"

bool sk_read_number(GmInput& in, double& value) {
  const char* text = in.getn();
  if (!text || !*text || in.had_error()) return false;
  if (in.last_token_type() != GmInput::TokInteger && in.last_token_type() != GmInput::TokReal) return false;
  value = atof(text);
  return true;
}

bool sk_read_number(GmInput& in, float& value) {
  double d;
  if (!sk_read_number(in, d)) return false;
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
