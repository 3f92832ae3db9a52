// execution.h - the runner's builtin table, for the code that must know the builtin words.
//
// The runner dispatches a command word through this table; completion offers the same
// words, so a builtin added or renamed here is completed without a second list to keep.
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

} // namespace ox

#endif
