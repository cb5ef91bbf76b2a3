// The toolkit's small readers, each on the whole input from its start: vectors, quaternions,
// matrices, colours, cylinders, strings, channel lists, postures, model text and numbers; the
// fast number reader against strtod, and quoted strings read back.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "gm/gm_color.h"
#include "gm/gm_cylinder.h"
#include "gm/gm_input.h"
#include "gm/gm_mat.h"
#include "gm/gm_model.h"
#include "gm/gm_quat.h"
#include "gm/gm_string.h"
#include "gm/gm_vec.h"
#include "gm/gm_vec2.h"
#include "skeleton/parser_text.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_posture.h"
#include "skeleton/sk_text.h"

namespace {

template <class Value>
void readInto(const std::string& text) {
  GmInput in(text.c_str(), 0);
  Value value;
  in >> value;
}

void readNumbers(const std::string& text) {
  GmInput in(text.c_str(), 0);
  float f = 0;
  double d = 0;
  for (int i = 0; i < 64 && !in.finished(); ++i) {
    const bool read = i % 2 ? sk_read_number(in, f) : sk_read_number(in, d);
    if (!read) in.get_token();
  }
}

// The fast reader promises strtod's result and end for the decimals it reads ([sign] digits
// [. digits] [exponent]); hexadecimal, infinity and NaN are strtod's alone.
void compareWithStrtod(const char* text) {
  const char* body = text + (*text == '+' || *text == '-');
  if ((body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) || strncasecmp(body, "inf", 3) == 0 ||
      strncasecmp(body, "nan", 3) == 0)
    return;
  double fast = 0.0;
  const char* fastEnd = parserReadNumber(text, fast);
  if (fastEnd == text) return;
  char* strtodEnd = nullptr;
  const double reference = std::strtod(text, &strtodEnd);
  const bool same = fast == reference || (std::isnan(fast) && std::isnan(reference));
  if (fastEnd != strtodEnd || !same)
    fuzzFail("parserReadNumber differs from strtod", text);
}

// A string made valid for the tokenizer reads back as one token holding the same text.
void quoteAndReadBack(const std::string& text) {
  GmString quoted;
  quoted.make_valid_string(text.c_str());
  GmInput in(quoted, 0);
  in.lowercase_tokens(false);
  in.max_token_size(static_cast<int>(std::strlen(quoted)) + 8);
  GmString token;
  in.get_token(token);
  if (std::strcmp(token, text.c_str()) != 0 || in.get_token() != GmInput::TokEof)
    fuzzFail("make_valid_string does not read back", static_cast<const char*>(quoted));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzText(data, size);
  readInto<GmVec>(text);
  readInto<GmVec2>(text);
  readInto<GmQuat>(text);
  readInto<GmMat>(text);
  readInto<GmColor>(text);
  readInto<GmCylinder>(text);
  readInto<GmString>(text);
  readInto<SkChannelArray>(text);
  readInto<SkPosture>(text);
  {
    GmInput in(text.c_str(), 0);
    GmModel model;
    model.load(in);
  }
  readNumbers(text);
  GmColor color;
  color.set(text.c_str());

  float number = 0;
  parserParseNumber(text, number);
  parserTrim(text);
  for (const std::string& word : parserSplitBlanks(text)) compareWithStrtod(word.c_str());
  compareWithStrtod(text.c_str());
  quoteAndReadBack(text.c_str());
  return 0;
}
