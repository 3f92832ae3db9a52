// session.cpp - the session at a terminal: pasted text, the window size, and the wiring
// of completion, the history file, pasted lines and the terminal's modes.
//
// Pasted text must reach the line as text, never as keys: a pasted Tab would complete and
// a pasted newline would run a half-pasted command. So bracketed paste is on, before the
// user's inputrc is read, which may still turn it off; the lines of a paste then run one
// by one once the user accepts it (pasted_lines.cpp), and a terminal that sends a paste
// without the brackets has it taken line by line as typed. Readline learns of a resize only
// while it reads a line; one made while a program ran (a pager, an editor) would leave the
// next prompt at the old width, so the size is read again before every prompt. On a pipe
// or a file none of this acts and nothing printed changes.
#include <readline/readline.h>
#include <unistd.h>

#include "execution.h"
#include "terminal/pasted_lines.h"
#include "terminal/program_end.h"
#include "terminal/session.h"
#include "terminal/suggestions.h"
#include "terminal/terminal_modes.h"

namespace ox {

void terminal_defaults() {
    if (isatty(STDIN_FILENO))
        rl_variable_bind("enable-bracketed-paste", "on");
    name_suggestion_commands();
}

terminal_session::terminal_session(t_list **env) : on_(isatty(STDIN_FILENO) != 0) {
    if (!on_)
        return;
    take_terminal_modes();
    on_program_end(program_ended);
    completer_.emplace(env);
    history_ = history_file(env);
    run_pasted_lines_one_by_one();
    install_suggestions(env);
}

void terminal_session::before_prompt() {
    if (on_)
        rl_reset_screen_size();
}

void terminal_session::line_read() {
    history_.append_last();
}

} // namespace ox
