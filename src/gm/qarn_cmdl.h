/*
 * Declares a command line editor that adds key decoding, history and completion to the plain line
 * editor. Its input comes from a key source and its drawing goes to the inherited output stream,
 * so both can be replaced. Nested editors can share the same source.
 */
#pragma once

#include <functional>
#include <list>
#include <string>

#include "avatera_export.h"
#include "gm/qarn_line_editor.h"

namespace qarn {

class key_source;

// Console command line with history and a tab callback, polled without blocking:
// call pending(prompt) repeatedly and take_line() once it returns true.
class AVATERA_API cmdl : public line_editor {
 public:
  using tab_callback = std::function<std::string(const std::string&)>;

  // Tells how the key arrived, since the same code means different things after different
  // prefixes: 72 is Up as KEY_EXTENDED but the letter H as KEY_PLAIN.
  enum key_kind { KEY_NONE, KEY_PLAIN, KEY_FUNCTION, KEY_ESCAPE, KEY_EXTENDED };
  // test_keys indexes a table by the distance from ACT_UP, so the four arrow values must stay
  // consecutive and in this order.
  enum action {
    ACT_NONE = 0,
    ACT_ENTER = 1,
    ACT_EDIT = 2,
    ACT_UP = 3,
    ACT_DOWN = 4,
    ACT_LEFT = 5,
    ACT_RIGHT = 6,
    ACT_TAB = 7
  };
  struct key {
    key_kind kind = KEY_NONE;
    int code = 0;
  };

  static constexpr int kHistoryLimit = 100;

  // Null keys: the process's terminal.
  explicit cmdl(key_source* keys = nullptr);
  ~cmdl() override;
  // A copied history_pos_ would still point into the other editor's list.
  cmdl(const cmdl&) = delete;
  cmdl& operator=(const cmdl&) = delete;

  void render_prompt(const std::string& prompt);
  // Polls one key; true when a line was entered.
  bool pending(const std::string& prompt);
  std::string take_line();

  // Returns KEY_NONE when nothing is waiting or a sequence is cut short.
  key read_key();
  int process_key(const key& k);
  void dump_state();

  // Built-in interactive test loops.
  std::string test_editor(const std::string& text);
  std::string test_keys(const std::string& text);
  std::string test_pending(const std::string& text);

  void set_tab_callback(tab_callback callback) { tab_callback_ = std::move(callback); }
  void set_key_echo(bool on) { key_echo_ = on; }
  void set_state_dump(bool on) { state_dump_ = on; }
  void set_tab_reports(bool on) { tab_reports_ = on; }
  void set_show_spaces(bool on) { show_spaces_ = on; }
  bool key_echo() const { return key_echo_; }
  bool state_dump() const { return state_dump_; }
  bool tab_reports() const { return tab_reports_; }
  bool show_spaces() const { return show_spaces_; }

  int instance_index() const { return instance_index_; }
  static int instance_count();
  const std::list<std::string>& history() const { return history_; }
  key_source* keys() const { return keys_; }

 private:
  int read_echoed();
  void bell();
  void handle_tab();
  bool handle_loop_command(const std::string& line);
  void start_test_loop(const std::string& prompt, const std::string& text,
                       std::string (cmdl::*nested_loop)(const std::string&));
  void end_test_loop(const char* exit_mark);

  // Not owned: the source must outlive the editor.
  key_source* keys_;
  tab_callback tab_callback_;
  bool key_echo_ = false;
  bool state_dump_ = false;
  bool tab_reports_ = false;
  bool show_spaces_ = false;
  int instance_index_ = 0;
  int history_limit_ = kHistoryLimit;
  std::list<std::string> history_;
  // Stays valid while the list grows; pending resets it whenever it stores a line.
  std::list<std::string>::iterator history_pos_;
};

}  // namespace qarn
