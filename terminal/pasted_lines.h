// pasted_lines.h - the lines of one accepted text, run one by one as if typed.
#ifndef TANSY_TERMINAL_PASTED_LINES_H
#define TANSY_TERMINAL_PASTED_LINES_H

#include <readline/readline.h>

namespace ox {

// At a terminal, where a bracketed paste puts text with newlines into the line: the key
// that accepts the line accepts it up to its first pasted newline and keeps the rest, and
// each readline call after it, whatever its prompt, gets the next kept line inserted and
// accepted with the same key. A newline that got into the line otherwise cuts nothing.
// The session's set-up installs these functions: in the emacs and both vi keymaps, accept
// for the keys that end a line with readline's own accept-line, operate for those bound to
// operate-and-get-next, paste for readline's bracketed-paste key; and pre_input as
// readline's pre-input hook.
struct pasted_lines_functions {
    rl_command_func_t *accept;
    rl_command_func_t *operate;
    rl_command_func_t *paste;
    rl_hook_func_t *pre_input;
};
pasted_lines_functions pasted_lines();

// The next kept line, for the prompt, when readline would do no more than show it behind
// prompt and accept it: it is shown so, prompt, line and newline, and returned as a text
// the caller frees, without the cost of a readline call for each line of a long paste.
// Null when no line is kept, or readline must take it (its prompt or text is not plain, it
// does not fit on the row, operate-and-get-next accepted the paste); readline's pre-input
// hook then gives it.
char *take_pasted_line(const char *prompt);

} // namespace ox

#endif
