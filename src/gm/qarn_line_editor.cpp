/*
 * Redraws the edited line with backspaces and overprinting, relying on the previous length and
 * cursor to know what the console still shows.
 */
#include "gm/qarn_line_editor.h"

namespace qarn {

void line_editor::render_line(bool show_spaces) {
  for (int k = 0; k < previous_cursor_; k++) std::fputc('\b', out_);
  if (previous_length_ > 0) {
    // Blanking the whole old length removes the tail that a shorter new text would leave behind.
    for (int k = 0; k < previous_length_; k++) std::fputc(show_spaces ? '.' : ' ', out_);
    for (int k = 0; k < previous_length_; k++) std::fputc('\b', out_);
  }
  for (char c : text_) std::fputc(show_spaces && c == ' ' ? '_' : c, out_);
  for (int k = cursor_; k < static_cast<int>(text_.size()); k++) std::fputc('\b', out_);
}

void line_editor::set_text(const std::string& text, bool append) {
  previous_length_ = static_cast<int>(text_.size());
  previous_cursor_ = cursor_;
  if (append) {
    text_ += text;
  } else {
    text_ = text;
  }
  cursor_ = static_cast<int>(text_.size());
  render_line(false);
  previous_cursor_ = cursor_;
}

}  // namespace qarn
