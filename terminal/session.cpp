// session.cpp - the session at a terminal: pasted lines, the window size, and the wiring
// of completion and the history file.
//
// Readline hands a bracketed paste over as one line, newlines and all, and the shell would
// run it as one command. With the mode off, the terminal sends pasted text as if typed,
// so each pasted line runs behind its own prompt and a here-document pasted with its
// command reads its body from the lines that follow. Readline learns of a resize only
// while it reads a line; one made while a program ran (a pager, an editor) would leave the
// next prompt at the old width, so the size is read again before every prompt. On a pipe
// or a file none of this acts and nothing printed changes.
#include <readline/readline.h>
#include <unistd.h>

#include "terminal/session.h"

namespace ox {

void terminal_defaults() {
    if (isatty(STDIN_FILENO))
        rl_variable_bind("enable-bracketed-paste", "off");
}

terminal_session::terminal_session(t_list **env) : on_(isatty(STDIN_FILENO) != 0) {
    if (!on_)
        return;
    completer_.emplace(env);
    history_ = history_file(env);
}

void terminal_session::before_prompt() {
    if (on_)
        rl_reset_screen_size();
}

void terminal_session::line_read() {
    history_.append_last();
}

} // namespace ox
