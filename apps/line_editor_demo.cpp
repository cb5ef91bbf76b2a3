// Interactive check of the console line editor: type, edit with the cursor keys, recall
// earlier lines with Up and Down. "quit" (or end of input) leaves; "mini" runs the mini-edit
// of the last line; Tab runs a tab callback that upper-cases the line.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "gm/qarn_cmdl.h"
#include "gm/qarn_key_source.h"

int main() {
  qarn::cmdl editor;  // the terminal, in raw mode until exit
  editor.set_tab_callback([](const std::string& text) {
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
  });
  const std::string prompt = "demo> ";
  std::string last;
  std::printf("line editor demo: type a line and Enter; Up/Down recall, Left/Right move, "
              "Tab upper-cases, \"mini\" edits the last line, \"quit\" ends\n");
  editor.render_prompt(prompt);
  std::fflush(stdout);
  int polls = 0;
  for (;;) {
    if (editor.pending(prompt)) {
      const std::string line = editor.take_line();
      if (line == "quit") break;
      if (line == "mini") {
        std::printf("\n");
        last = editor.test_editor(last);
        editor.render_prompt(prompt);
      } else {
        // Printed above the fresh prompt that pending has drawn.
        std::printf("\r[got '%s' after %d polls, history %zu]\n", line.c_str(), polls,
                    editor.history().size());
        if (!line.empty()) last = line;
        editor.render_prompt(prompt);
      }
      std::fflush(stdout);
      polls = 0;
    } else if (editor.keys()->at_end()) {
      break;
    } else {
      // The editor never blocks: the host's frame loop would run here.
      polls++;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::printf("\nbye\n");
  return 0;
}
