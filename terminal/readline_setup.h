// readline_setup.h - every readline variable, hook and key binding of the session, set in one
// place.
#ifndef TANSY_TERMINAL_READLINE_SETUP_H
#define TANSY_TERMINAL_READLINE_SETUP_H

#include "tansy.h"

namespace ox {

// Which reader gives readline its bytes off a terminal: the shell's own (input/reader.h), or
// readline's own, which the tests build the shell with once more as the reference for what
// the shell's must print.
enum class text_reader { shell, readline };

// Decides whether standard input is a terminal and sets readline up for it: at a terminal
// for typing (the user's inputrc, completion, pasted lines run one by one), off it for
// reading text (no inputrc, every byte but the newline inserted as it is). env is the
// shell's, whose variables switch the suggestion and the colours. Call once at start-up,
// before the first line; returns whether standard input is a terminal.
bool setup_readline(t_list **env, text_reader reader);

// Before each prompt: the size of the screen readline lays lines out for. At a terminal it
// is read again, since the terminal may have been resized while a program ran; and a screen
// too narrow for readline's layout is taken as the narrowest it can lay out.
void screen_size_before_prompt(bool at_terminal);

// After each line the read loop adds to readline's history: the history in memory is kept
// to the history file's limit of lines.
void history_line_added(bool at_terminal);

} // namespace ox

#endif
