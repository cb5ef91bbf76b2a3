/*
 * Runs a polled console command line. read_key turns bytes into one key, process_key applies edits
 * or reports an action, and pending adds history, cursor movement and redrawing on top. When
 * pending returns true the line is still in the buffer, and take_line must fetch it before the
 * next one is typed. Three interactive test loops exercise these layers, and Tab in one of them
 * opens another in a nested editor.
 */
#include "gm/qarn_cmdl.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "gm/qarn_key_source.h"

// Number of cmdl instances alive; nested editors show one more "+" per level.
int QARN_cmdl_count_global = 0;

namespace qarn {

namespace {

// The bracketed answer is the default: test_editor takes anything except r or c, even an empty
// line, as save.
constexpr const char* kEditQuestion = "{restore/cont/save}? r|c|[save]";

// The interactive loops poll; a short pause when no key is waiting keeps them off the CPU.
void idle_pause() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

}  // namespace

// The count before this editor is added becomes its nesting level, so the first one has index 0
// and a prompt without a plus. The counter is a plain int, so editors must not be created or
// destroyed on several threads at once.
cmdl::cmdl(key_source* keys) : keys_(keys ? keys : &console_key_source()) {
  instance_index_ = QARN_cmdl_count_global;
  if (QARN_cmdl_count_global < 0 || ++QARN_cmdl_count_global < 0) {
    std::fprintf(stderr, "QARN_cmdl_count_global ERR: negative count: %d\n",
                 QARN_cmdl_count_global);
  }
  history_pos_ = history_.end();
}

cmdl::~cmdl() {
  if (--QARN_cmdl_count_global < 0) {
    std::fprintf(stderr, "QARN_cmdl_count_global ERR: negative count: %d\n",
                 QARN_cmdl_count_global);
  }
}

int cmdl::instance_count() { return QARN_cmdl_count_global; }

void cmdl::bell() { std::fprintf(out_, "%c", 7); }

// With show_spaces_ on, the fixed "^= " replaces the caller's prompt; otherwise an empty prompt is
// drawn as "<> ".
void cmdl::render_prompt(const std::string& prompt) {
  for (int k = 0; k < instance_index_; k++) std::fputc('+', out_);
  if (show_spaces_) {
    std::fputs("^= ", out_);
  } else {
    std::fputs(prompt.empty() ? "<> " : prompt.c_str(), out_);
  }
}

int cmdl::read_echoed() {
  const int c = keys_->read_byte();
  // The echo shows the byte as signed, so the prefix byte 224 appears as <-32>.
  if (c >= 0 && key_echo_) std::fprintf(out_, "<%d>\n", static_cast<int>(static_cast<signed char>(c)));
  return c;
}

// Assembles one key from up to three bytes. 0 or 224 announces a second byte with the key code,
// and 27 followed by '[' announces a third. If the bytes run out midway, those already read are
// dropped and KEY_NONE is returned, so a lone Escape has no effect.
cmdl::key cmdl::read_key() {
  key k;
  if (!keys_->key_ready()) return k;
  const int c = read_echoed();
  if (c < 0) return k;
  switch (c) {
    case 255:
      std::fputs("<E>", out_);
      return k;
    case 0:
    case 224: {
      const int code = read_echoed();
      if (code < 0) return k;
      k.kind = c == 0 ? KEY_FUNCTION : KEY_EXTENDED;
      k.code = code;
      return k;
    }
    case 27: {
      const int n = read_echoed();
      if (n < 0) return k;
      if (n == '[') {
        const int code = read_echoed();
        if (code < 0) return k;
        k.kind = KEY_ESCAPE;
        k.code = code;
      } else {
        std::fprintf(out_, "<UNK:%d>\n", n);
        k.kind = KEY_PLAIN;
        k.code = n;
      }
      return k;
    }
    default:
      k.kind = KEY_PLAIN;
      k.code = c;
      return k;
  }
}

void cmdl::dump_state() {
  std::fprintf(out_, "=< [%d:%d]:=[%d:%d] '%s' >\n", previous_cursor_, previous_length_, cursor_,
               static_cast<int>(text_.size()), text_.c_str());
  // The dump ends in a newline, so the console is at column 0 and the next render_line must not
  // backspace.
  previous_cursor_ = 0;
}

// Hands the line to the callback and takes the returned string as the new text. Both outcomes end
// with a newline, which is why the callers draw the prompt again.
void cmdl::handle_tab() {
  if (!tab_callback_) {
    std::fputs("<tab>\n", out_);
    dump_state();
    return;
  }
  std::fputs("\n", out_);
  const std::string result = tab_callback_(std::string(text_));
  if (result == text_) {
    if (tab_reports_) std::fputs("< unchanged >", out_);
    std::fputs("\n", out_);
    return;
  }
  if (tab_reports_) std::fprintf(out_, "< edited: '%s':='%s' >", text_.c_str(), result.c_str());
  std::fputs("\n", out_);
  // The old length is kept so that the next redraw can blank what was there.
  previous_length_ = static_cast<int>(text_.size());
  text_ = result;
  if (cursor_ > static_cast<int>(text_.size())) cursor_ = static_cast<int>(text_.size());
}

// Applies typing, backspace and Tab to the text, but only reports Enter and the arrows, leaving
// their effect to the caller. The length and cursor are saved first because render_line needs the
// state before the edit to erase the old drawing.
int cmdl::process_key(const key& k) {
  previous_length_ = static_cast<int>(text_.size());
  previous_cursor_ = cursor_;
  if (k.kind == KEY_NONE) return ACT_NONE;
  if (k.kind == KEY_ESCAPE || k.kind == KEY_EXTENDED) {
    const bool esc = k.kind == KEY_ESCAPE;
    // Arrow codes differ by prefix: Up is 'A' after the escape sequence and 72 after byte 224.
    if (k.code == (esc ? 'A' : 72)) return ACT_UP;
    if (k.code == (esc ? 'B' : 80)) return ACT_DOWN;
    if (k.code == (esc ? 'C' : 77)) return ACT_RIGHT;
    if (k.code == (esc ? 'D' : 75)) return ACT_LEFT;
    return ACT_NONE;
  }
  switch (k.code) {
    case 0:
      std::fputs("<0>", out_);
      return ACT_NONE;
    // Terminals send either 8 or 127 for the backspace key.
    case 8:
    case 127:
      if (cursor_ > 0) {
        text_.erase(static_cast<size_t>(cursor_ - 1), 1);
        cursor_--;
      } else {
        bell();
      }
      return ACT_EDIT;
    case 9:
      handle_tab();
      return ACT_TAB;
    case 10:
    case 13:
      std::fputs("\n", out_);
      return ACT_ENTER;
    default:
      text_.insert(static_cast<size_t>(cursor_), 1, static_cast<char>(k.code));
      cursor_++;
      return ACT_EDIT;
  }
}

// Handles at most one key per call and returns at once when none is waiting. Enter on an empty
// line also returns true, but adds nothing to the history.
bool cmdl::pending(const std::string& prompt) {
  int act = ACT_NONE;
  const key k = read_key();
  if (k.kind != KEY_NONE) {
    act = process_key(k);
    std::fflush(out_);
  }
  if (act == ACT_NONE) return false;

  if (act == ACT_ENTER) {
    if (!text_.empty()) {
      while (static_cast<int>(history_.size()) >= history_limit_) history_.pop_front();
      history_.push_back(text_);
      // The end position means that no entry is recalled, so the next Up shows the newest line.
      history_pos_ = history_.end();
    }
    render_prompt(prompt);
    return true;
  }

  if (act == ACT_TAB) {
    cursor_ = static_cast<int>(text_.size());
    render_prompt(prompt);
    // handle_tab moved to a new line and the prompt was just drawn, so there is no old text to
    // back over.
    previous_cursor_ = 0;
  } else {
    // With history a, b: Up shows b, Up again shows a, and a third Up rings the bell. Down then
    // returns to b, a second Down clears the line, and a third rings.
    if (!history_.empty()) {
      if (act == ACT_UP) {
        if (history_pos_ == history_.begin()) {
          bell();
        } else {
          --history_pos_;
          text_ = *history_pos_;
          cursor_ = static_cast<int>(text_.size());
        }
      } else if (act == ACT_DOWN) {
        if (history_pos_ == history_.end()) {
          bell();
        } else if (++history_pos_ == history_.end()) {
          text_.clear();
          cursor_ = 0;
        } else {
          text_ = *history_pos_;
          cursor_ = static_cast<int>(text_.size());
        }
      }
    }
    if (!text_.empty()) {
      if (act == ACT_LEFT) {
        if (cursor_ > 0) {
          cursor_--;
        } else {
          bell();
        }
      } else if (act == ACT_RIGHT) {
        if (cursor_ < static_cast<int>(text_.size())) {
          cursor_++;
        } else {
          bell();
        }
      }
    }
  }

  if (state_dump_) {
    dump_state();
    // The dump pushed the output to a new line, so the prompt has to be drawn again before the
    // text.
    render_prompt(prompt);
  }
  render_line(show_spaces_);
  std::fflush(out_);
  return false;
}

// Swapping moves the line out and leaves the buffer empty for the next entry. Until this is
// called, further keys would extend the entered line.
std::string cmdl::take_line() {
  if (text_.empty()) return std::string();
  std::string line;
  line.swap(text_);
  previous_length_ = static_cast<int>(line.size());
  cursor_ = 0;
  return line;
}

// Returns true when the loop should end, which any line starting with q requests. T loads sample
// text and the other letters flip one display switch each; unknown lines are ignored.
bool cmdl::handle_loop_command(const std::string& line) {
  if (line == "T") {
    set_text("test");
  } else if (line == "k") {
    key_echo_ = !key_echo_;
  } else if (line == "l") {
    state_dump_ = !state_dump_;
  } else if (line == "t") {
    tab_reports_ = !tab_reports_;
  } else if (line == "d") {
    show_spaces_ = !show_spaces_;
  } else if (!line.empty() && line[0] == 'q') {
    return true;
  }
  return false;
}

// The string that the nested loop returns becomes this editor's text through handle_tab. The
// prompt comes before set_text because set_text draws the line right behind it.
void cmdl::start_test_loop(const std::string& prompt, const std::string& text,
                           std::string (cmdl::*nested_loop)(const std::string&)) {
  // Tab runs the next loop in a nested editor on the same keys and output.
  set_tab_callback([this, nested_loop](const std::string& line) {
    cmdl nested(keys_);
    nested.set_output(out_);
    return (nested.*nested_loop)(line);
  });
  render_prompt(prompt);
  set_text(text);
}

void cmdl::end_test_loop(const char* exit_mark) {
  std::fputs(exit_mark, out_);
  std::fputs("\n", out_);
  std::fflush(out_);
}

// Calls read_key and process_key directly, so there is no history here and an arrow key appends a
// visible mark instead of moving the cursor.
std::string cmdl::test_keys(const std::string& text) {
  const std::string prompt = "q> ";
  start_test_loop(prompt, text, &cmdl::test_pending);
  for (;;) {
    const key k = read_key();
    if (k.kind == KEY_NONE) {
      // End of input is checked only when no key was read, so waiting keys are handled first.
      if (keys_->at_end()) break;
      idle_pause();
      continue;
    }
    const int act = process_key(k);
    if (state_dump_) dump_state();
    if (act == ACT_ENTER) {
      if (handle_loop_command(take_line())) break;
      render_prompt(prompt);
    } else if (act >= ACT_UP && act <= ACT_RIGHT) {
      static const char* const kMarks[] = {"<U>", "<D>", "<L>", "<R>"};
      if (state_dump_) render_prompt(prompt);
      // The marks follow the order of the action values: ACT_LEFT is 5, minus ACT_UP 3 gives index
      // 2, "<L>".
      set_text(kMarks[act - ACT_UP], true);
    } else if (act == ACT_TAB) {
      cursor_ = static_cast<int>(text_.size());
      render_prompt(prompt);
      previous_cursor_ = 0;
      render_line(show_spaces_);
    } else if (act == ACT_EDIT) {
      if (state_dump_) render_prompt(prompt);
      render_line(show_spaces_);
    }
    std::fflush(out_);
  }
  end_test_loop("<q:exit>");
  return "q";
}

std::string cmdl::test_pending(const std::string& text) {
  const std::string prompt = "P> ";
  start_test_loop(prompt, text, &cmdl::test_editor);
  for (;;) {
    if (pending(prompt)) {
      // pending has already drawn the next prompt.
      if (handle_loop_command(take_line())) break;
    } else if (keys_->at_end()) {
      break;
    } else if (!keys_->key_ready()) {
      idle_pause();
    }
    std::fflush(out_);
  }
  end_test_loop("<P:exit>");
  return "q";
}

// Alternates between editing and answering. The first entered line becomes the candidate, and the
// next one decides its fate: r reloads the given text, c reopens the candidate, anything else
// saves it. If input ends before a save, the given text is returned unchanged.
std::string cmdl::test_editor(const std::string& text) {
  const std::string prompt = "E: ";
  const std::string given = text;
  std::fprintf(out_, "<< Mini-edit: '%s':\n", given.c_str());
  start_test_loop(prompt, given, &cmdl::test_keys);

  std::string result = given;
  std::string edited;
  bool answering = false;
  for (;;) {
    if (pending(prompt)) {
      const std::string line = take_line();
      if (!answering) {
        std::fprintf(out_, ">< '%s':='%s' %s: ", given.c_str(), line.c_str(), kEditQuestion);
        edited = line;
        answering = true;
      } else if (line == "r") {
        set_text(given);
        answering = false;
      } else if (line == "c") {
        set_text(edited);
        answering = false;
      } else {
        result = edited;
        std::fflush(out_);
        break;
      }
    } else if (keys_->at_end()) {
      break;
    } else if (!keys_->key_ready()) {
      idle_pause();
    }
    std::fflush(out_);
  }
  const std::string exit_mark = ">< Mini-exit: '" + result + "' >>";
  end_test_loop(exit_mark.c_str());
  return result;
}

}  // namespace qarn
