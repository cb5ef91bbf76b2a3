// The tokenizer every text format is read with, driven the way readers drive it: tokens,
// characters and lines read, pushed back and skipped, fields opened and closed, positions
// saved and restored. The first byte picks the settings; the operations follow from the rest.
#include <string>

#include "fuzz_support.h"
#include "gm/gm_input.h"
#include "gm/gm_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t settings = data[0];
  const std::string text = fuzzText(data + 1, size - 1);
  static const char kComments[] = {0, '#', '%', '/'};
  GmInput in(text.c_str(), kComments[settings & 3]);
  in.lowercase_tokens(settings & 4);
  in.max_token_size(settings & 8 ? 3 + (settings >> 4) : 256);

  GmString buffer;
  GmString field;
  int saved = 0;
  int moves = 0;
  // Readers loop until the end; a bound keeps a reader that stops advancing from looping here.
  const size_t steps = 4 * text.size() + 64;
  for (size_t step = 0; step < steps && !(in.finished() && !in.has_unget_data()); ++step) {
    const uint8_t op = text.empty() ? 0 : static_cast<uint8_t>(text[step % text.size()]);
    switch (op % 16) {
      case 0: case 1: case 2: case 3: case 4:
        if (in.get_token(buffer) == GmInput::TokError) in.reset_error();
        break;
      case 5:
        in.get_token();
        in.unget_token();
        in.get_token();
        break;
      case 6: {
        const int c = in.get();
        if (c >= 0 && (op & 16)) in.unget(static_cast<char>(c));
        break;
      }
      case 7:
        in.getline(buffer);
        break;
      case 8:
        in.gets(buffer);
        break;
      case 9:
        in.getn();
        in.getd();
        break;
      case 10:
        in.skip(1 + (op >> 5));
        break;
      case 11:
        if (in.read_field(field)) in.close_field(field);
        break;
      case 12:
        if (in.has_field() && in.read_field(field)) in.skip_field(field);
        break;
      case 13:
        saved = in.pos();
        in.getchar_gm();
        break;
      case 14:
        // Setting the position with its line count re-reads the text from the start, and every
        // move back re-reads what follows: a few of each per input cover them, and keep the
        // run linear in the input (a step per byte moving back would make it quadratic).
        if (moves < 4)
          in.set_pos_and_update_cur_line(saved);
        else if (moves < 64)
          in.pos(saved);
        ++moves;
        in.advance(1);
        break;
      default:
        in.skipto("end");
        break;
    }
  }
  return 0;
}
