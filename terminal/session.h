// session.h - what the shell does only when its standard input is a terminal.
#ifndef TANSY_TERMINAL_SESSION_H
#define TANSY_TERMINAL_SESSION_H

#include <optional>

#include "tansy.h"
#include "terminal/completion.h"
#include "terminal/history.h"

namespace ox {

// Sets the line editor's defaults that the user's inputrc may still change, so it runs
// before readline reads that file: pasted text goes into the line as text.
void terminal_defaults();

// Completion, the history file, the window size, the lines of a paste run one by one and
// the terminal's modes kept across programs, for a session at a terminal; none of it when
// standard input is anything else. Made once the line editor and the variables exist,
// before the first prompt.
class terminal_session {
  public:
    explicit terminal_session(t_list **env);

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
