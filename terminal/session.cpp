// session.cpp - the session at a terminal: the window size, and the wiring of completion,
// the history file and the terminal's modes.
//
// readline is set up for the session first (readline_setup.cpp), at a terminal and off it.
// Readline learns of a resize only while it reads a line; one made while a program ran (a
// pager, an editor) would leave the next prompt at the old width, so the size is read again
// before every prompt. On a pipe or a file none of this acts and nothing printed changes.
#include <readline/readline.h>
#include <unistd.h>

#include "execution.h"
#include "terminal/program_end.h"
#include "terminal/session.h"
#include "terminal/terminal_modes.h"

namespace ox {

terminal_session::terminal_session(t_list **env, text_reader reader)
    : on_(setup_readline(env, reader)) {
    if (!on_)
        return;
    take_terminal_modes();
    on_program_end(program_ended);
    completer_.emplace(env);
    history_ = history_file(env);
}

void terminal_session::before_prompt() {
    screen_size_before_prompt(on_);
}

void terminal_session::line_read() {
    history_line_added(on_);
    history_.append_last();
}

} // namespace ox
