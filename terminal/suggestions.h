// suggestions.h - the suggestion from history and the command words in colour, at the
// terminal.
#ifndef TANSY_TERMINAL_SUGGESTIONS_H
#define TANSY_TERMINAL_SUGGESTIONS_H

#include <cstdio>
#include <readline/readline.h>

#include "tansy.h"

namespace ox {

// Gives readline the names of the suggestion's commands, so that the user's inputrc may
// bind keys to them. Runs before readline reads that file.
void name_suggestion_commands();

// The readline hooks that show the suggestion and the colours: the output stream they draw
// through, and hooks that each wrap readline's own, which install_suggestions takes as they
// stand; all null when the feature is off.
struct suggestion_hooks {
    FILE *outstream = nullptr;
    rl_getc_func_t *getc = nullptr;
    rl_voidfunc_t *deprep_term = nullptr;
    rl_hook_func_t *signal_event = nullptr;
};

// Sets up the suggestion and the colours for lines read at a terminal, as the environment
// of env asks, gives the suggestion to the keys that move right, and returns the hooks the
// session's set-up installs. Runs once the inputrc has been read, so that the keys it left
// moving right are the ones that take the suggestion.
suggestion_hooks install_suggestions(t_list **env);

} // namespace ox

#endif
