// execution.h - the runner's builtin table and the hook it calls once a program has ended.
//
// The runner dispatches a command word through this table; completion offers the same
// words, so a builtin added or renamed here is completed without a second list to keep.
// What a terminal must see after a program (its modes back, a killed program named) belongs
// to the terminal layer, above the stages; that layer registers it here at start-up, so the
// runner calls up without including it.
#ifndef TANSY_EXECUTION_H
#define TANSY_EXECUTION_H

#include <span>

#include "tansy.h"

namespace ox {

// A word that the runner runs inside the shell process instead of starting a program.
struct builtin {
    const char *word;
    int (*run)(t_list **env, t_cmd *cmd);
};

// The builtins, in the order in which the runner compares the command word with them.
std::span<const builtin> builtins();

// The builtin whose word is exactly word, or null: the runner's test, which whatever must
// say what the runner will do asks too.
const builtin *find_builtin(const char *word);

// Called with the raw wait status of every program the runner has waited for.
using program_end_hook = void (*)(int status);

// Makes hook the one the runner calls after each program; until it is set, or after it is
// set to nullptr, nothing is called. Set once at start-up, before the first line runs.
void on_program_end(program_end_hook hook);

} // namespace ox

#endif
