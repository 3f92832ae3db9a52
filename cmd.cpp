// cmd.cpp - filling and releasing one command record.
//
// Every word is expanded before its quotes are removed, so quotes decide what is expanded
// and quotes that a value brought in are removed too when they pair up within the word. The
// words were cut before expansion, so a value holding blanks never splits into more words.
#include <cstdlib>
#include <cstring>

#include "tansy.h"

// Expands and unquotes every word of args in place and stores the table in the record held
// by element, with executable as args[0] itself (null for an empty table). Returns 0, or 1
// when args is null or an expansion fails; the table is then not stored and stays complete
// with the caller, the words before the failing one already in their final form.
int ox_cmd_filler(t_list *element, char **args, t_list **env) {
    if (!args || !element || !element->content)
        return 1;
    for (size_t i = 0; args[i]; i++) {
        // A word without a $ expands to itself, so it is unquoted where it stands instead
        // of being copied first.
        if (std::strchr(args[i], '$')) {
            char *word = ox_env_filler(env, args[i]);
            if (!word)
                return 1;
            std::free(args[i]);
            args[i] = word;
        }
        ox_quote_remover(args[i]);
    }
    t_cmd *cmd = static_cast<t_cmd *>(element->content);
    cmd->args = args;
    cmd->executable = args[0];
    return 0;
}

// Releaser for ox_lstclear and ox_lstdelone. executable is released only when the runner
// has put a text of its own there; while it is still args[0] the table releases it. The
// descriptors belong to the runner and are left open.
void ox_cmddel(void *ptr) {
    if (!ptr)
        return;
    t_cmd *cmd = static_cast<t_cmd *>(ptr);
    const char *first_word = cmd->args ? cmd->args[0] : nullptr;
    if (cmd->executable && cmd->executable != first_word)
        std::free(cmd->executable);
    ox_freer_tab(cmd->args);
    std::free(cmd);
}
