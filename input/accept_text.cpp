// accept_text.cpp - the key that ends a line of text read off a terminal.
//
// At the end of every line readline frees the line's undo list, and on the way looks through
// every history entry for one whose data is that list, which makes a line cost more the
// longer the history is: a third of a line's time off a terminal with the history full. Off
// a terminal no key can recall a history entry or edit one, so no entry can hold the list;
// readline frees it here, through its own rl_free_undo_list, while the history is set aside,
// and then has nothing left to look for.
#include <cstdlib>
#include <readline/history.h>
#include <readline/readline.h>

#include "input/accept_text.h"

namespace ox {

namespace {

// A history this short costs less to look through than to set aside.
constexpr int short_history = 64;

} // namespace

int accept_text(int count, int key) {
    if (rl_undo_list != nullptr && history_length > short_history) {
        HISTORY_STATE *kept = history_get_history_state();
        if (kept != nullptr) {
            HISTORY_STATE none = *kept;
            none.length = 0;
            history_set_history_state(&none);
            rl_free_undo_list();
            history_set_history_state(kept);
            std::free(kept);
        }
    }
    return rl_newline(count, key);
}

} // namespace ox
