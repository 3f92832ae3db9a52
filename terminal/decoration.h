// decoration.h - what the drawing of the decorations offers the suggestion's keys.
#ifndef TANSY_TERMINAL_DECORATION_H
#define TANSY_TERMINAL_DECORATION_H

#include <cstdio>
#include <readline/readline.h>
#include <string_view>

#include "tansy.h"
#include "terminal/decoration_style.h"

namespace ox::decoration {

// Starts drawing for env's session in style; false when readline's output cannot be
// buffered, and nothing is drawn.
bool start(t_list **env, const decoration_style &style);

// The hooks readline is given: its output stream, which start() made, its getc, its
// terminal restoration and its signal event.
FILE *stream();
int getc_hook(FILE *in);
void deprep_hook();
int signal_hook();
// The functions they stand in front of.
void set_inner(rl_getc_func_t *getc, rl_voidfunc_t *deprep);

// The rest of the line now shown after the cursor; empty for none.
std::string_view shown_suggestion();
// The shown suggestion's line leaves the history; false when none is shown.
bool forget_shown();
// Text was put into the line by taking a suggestion: a suggestion may follow it.
void taken();
// Turns suggestions off or on again.
void toggle();

} // namespace ox::decoration

#endif
