// history_lock.h - the history file opened and locked, as it stands under its name.
#ifndef TANSY_TERMINAL_HISTORY_LOCK_H
#define TANSY_TERMINAL_HISTORY_LOCK_H

#include <sys/stat.h>

#include "support/unique_fd.h"

namespace ox {

// Why a history file was not taken.
enum class history_fault {
    none,
    error,          // the system refused it: err says why
    not_regular,    // the name holds no regular file: the user keeps no history
    not_owned,      // the file belongs to another user
    open_to_others, // others may read or write it
};

struct locked_history {
    unique_fd fd; // locked until closed; invalid on a fault
    struct stat st {};
    history_fault fault = history_fault::none;
    int err = 0;
};

// Opens the file `name` in the directory `dir` and locks it, exclusively to write (the file
// is made with mode 0600 when missing) or shared to read. The lock is on the file itself,
// so every session of the user shares it whatever path led there. The file must be a
// regular file of the user's, closed to others; a link in its place is never followed.
// What is locked is the file the name stands for once the lock is held: a file that
// another session's cut replaced while this one waited is let go and the new one taken.
locked_history lock_history(int dir, const char *name, bool write);

} // namespace ox

#endif
