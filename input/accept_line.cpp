// accept_line.cpp - the key function that ends a line the user typed.
//
// At the end of every line readline releases the line's undo list, and on the way compares
// it with the data of every history entry, which makes each line cost more the longer the
// session runs. No history entry can hold the list of a line typed afresh, so it is
// released here first and readline's search finds nothing to do.
#include <cstdlib>
#include <initializer_list>
#include <readline/history.h>
#include <readline/readline.h>

#include "input/accept_line.h"

namespace ox {

int accept_line(int count, int key) {
    if (current_history() == nullptr) {
        UNDO_LIST *undo = rl_undo_list;
        rl_undo_list = nullptr;
        while (undo != nullptr) {
            UNDO_LIST *next = undo->next;
            std::free(undo->text);
            std::free(undo);
            undo = next;
        }
    }
    return rl_newline(count, key);
}

void bind_accept_line() {
    Keymap map = rl_get_keymap();
    for (int key : {'\n', '\r'})
        if (map[key].type == ISFUNC && map[key].function == rl_newline)
            rl_bind_key(key, accept_line);
}

} // namespace ox
