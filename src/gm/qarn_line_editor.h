#pragma once

#include <cstdio>
#include <string>

#include "avatera_export.h"

namespace qarn {

// One line of text edited in place on a character console: redraws by backspacing over what
// was drawn last and blanking it out.
class AVATERA_API line_editor {
 public:
  line_editor() = default;
  virtual ~line_editor() = default;

  void render_line(bool show_spaces);
  // Replaces (or extends) the text, cursor at the end, and redraws.
  void set_text(const std::string& text, bool append = false);

  const std::string& text() const { return text_; }
  int cursor() const { return cursor_; }
  int previous_length() const { return previous_length_; }
  int previous_cursor() const { return previous_cursor_; }

  // Where drawing goes (standard output by default).
  void set_output(std::FILE* out) { out_ = out ? out : stdout; }
  std::FILE* output() const { return out_; }

 protected:
  std::string text_;
  int previous_length_ = 0;
  int cursor_ = 0;
  int previous_cursor_ = 0;
  std::FILE* out_ = stdout;
};

}  // namespace qarn
