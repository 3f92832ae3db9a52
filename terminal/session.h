// session.h - what the shell does only when its standard input is a terminal.
#ifndef TANSY_TERMINAL_SESSION_H
#define TANSY_TERMINAL_SESSION_H

#include <optional>

#include "tansy.h"
#include "terminal/completion.h"
#include "terminal/history.h"
#include "terminal/readline_setup.h"

namespace ox {

// Completion, the history file, the window size and the terminal's modes kept across
// programs, for a session at a terminal; none of it when standard input is anything else.
// Made once the variables exist, before the first prompt; it sets readline up
// (readline_setup.h) with the reader given.
class terminal_session {
  public:
    terminal_session(t_list **env, text_reader reader);

    // Before each prompt: the terminal may have been resized while a program ran.
    void before_prompt();
    // After each line read at the prompt.
    void line_read();

  private:
    bool on_;
    std::optional<completer> completer_;
    history_file history_;
};

} // namespace ox

#endif
