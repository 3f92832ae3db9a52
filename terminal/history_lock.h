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
    unique_fd fd; // locked until unlocked or closed; invalid on a fault
    struct stat st {};
    history_fault fault = history_fault::none;
    int err = 0;
};

// Locks the file `name` in the directory `dir`, exclusively to write or shared to read, and
// gives its descriptor and its status once locked. held is what an earlier call gave, since
// unlocked, or nothing: while the name still stands for that file it is locked again, else
// it is let go and the file is opened, made with mode 0600 when missing and writing. The
// lock is on the file itself, so every session of the user shares it whatever path led
// there. The file must be a regular file of the user's, closed to others; a link in its
// place is never followed. What is locked is the file the name stands for once the lock is
// held: a file that another session's cut replaced while this one waited is let go and the
// new one taken.
locked_history lock_history(int dir, const char *name, bool write, locked_history held = {});

// Lets the lock go and keeps the descriptor, for the next lock_history; on a failure, lets
// the descriptor go too.
void unlock_history(locked_history &file);

} // namespace ox

#endif
